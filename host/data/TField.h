#pragma once
// A field of a data set: its description (name, size, label, display attributes)
// and typed access to the value of the data set's current record.
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;

enum class TFieldType { ftString, ftInteger, ftLargeint, ftFloat, ftBoolean, ftDate, ftDateTime };

// Provider flags: how a client data set's field takes part in a delta.
enum TProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = int;

class TField : public QObject {
    Q_OBJECT
public:
    // Get-text handler: fills text for the current record; displayText is true when the text is
    // shown (grid cell, label) and false when it is edited.
    using GetTextHandler = std::function<void(TField *sender, QString &text, bool displayText)>;
    using NotifyHandler = std::function<void(TField *sender)>;

    TField(TDataSet *dataSet, const QString &fieldName, TFieldType type = TFieldType::ftString, int size = 0);

    TDataSet *DataSet() const { return dataSet_; }
    QString FieldName() const { return fieldName_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Index() const; // position among the data set's fields

    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void setDisplayLabel(const QString &label);
    // Width in characters; defaults to the size (or 10 for non-strings).
    int DisplayWidth() const;
    void setDisplayWidth(int width);
    bool Visible() const { return visible_; }
    void setVisible(bool visible);
    // Read-only refuses editing through controls (grid, edits); code may still assign values.
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    QString EditMask() const { return editMask_; }
    void setEditMask(const QString &mask);
    QString Origin() const { return origin_; }
    void setOrigin(const QString &origin) { origin_ = origin; }
    TProviderFlags ProviderFlags() const { return providerFlags_; }
    void setProviderFlags(TProviderFlags flags) { providerFlags_ = flags; }

    GetTextHandler OnGetText;
    NotifyHandler OnChange;   // after a new value is stored in the record
    NotifyHandler OnValidate; // before a new value is stored; throwing refuses it

    // Value of the current record (null QVariant for NULL). Assigning requires edit or insert state.
    QVariant Value() const;
    void setValue(const QVariant &value);
    bool IsNull() const;
    QString AsString() const; // NULL reads as ""
    void setAsString(const QString &value);
    int AsInteger() const;
    void setAsInteger(int value);
    void Clear(); // sets NULL

    // Text through the get-text handler (displayText true), or the plain string.
    QString DisplayText() const;
    // Text for editing: get-text handler with displayText false, or the plain string.
    QString Text() const;

    // Asks the controls bound to this field's data set to put the focus on this field.
    void FocusControl();

signals:
    void attributesChanged(); // label, width, visibility, read-only or mask changed

private:
    QString textFor(bool displayText) const;

    TDataSet *dataSet_;
    QString fieldName_;
    TFieldType type_;
    int size_;
    QString displayLabel_;
    int displayWidth_ = -1;
    bool visible_ = true;
    bool readOnly_ = false;
    QString editMask_;
    QString origin_;
    TProviderFlags providerFlags_ = pfInUpdate | pfInWhere;
};
