#pragma once
// One column of a data-aware grid: the field it shows and how (title, width, read-only,
// edit button, visibility). The field is looked up by name in the grid's data set, so a
// column survives the data set being closed, reopened or replaced.
#include <QObject>
#include <QString>

class TDBGridColumns;
class TField;

enum class TColumnButtonStyle {
    cbsAuto,    // no button (this grid has no pick lists or lookup fields)
    cbsEllipsis // a "..." button in the cell editor that raises the grid's OnEditButtonClick
};

class TColumn : public QObject {
    Q_OBJECT
public:
    explicit TColumn(TDBGridColumns *owner, const QString &fieldName = {});

    TDBGridColumns *Collection() const { return owner_; }
    int Index() const;

    QString FieldName() const { return fieldName_; }
    void setFieldName(const QString &fieldName);
    // The bound field of the grid's current data set; nullptr when unbound or absent.
    TField *Field() const;

    // Title caption; the field's label (or the field name) until one is set.
    QString TitleCaption() const;
    void setTitleCaption(const QString &caption);
    // Width in pixels; until one is set, the field's display width in average characters.
    int Width() const;
    void setWidth(int width);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void setButtonStyle(TColumnButtonStyle style);
    bool Visible() const { return visible_; }
    void setVisible(bool visible);

signals:
    void changed(); // any attribute above

private:
    void notify();

    TDBGridColumns *owner_;
    QString fieldName_;
    QString titleCaption_;
    int width_ = -1;
    bool readOnly_ = false;
    TColumnButtonStyle buttonStyle_ = TColumnButtonStyle::cbsAuto;
    bool visible_ = true;
};
