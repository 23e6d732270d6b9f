#pragma once
// The find dialog over an open data set: a text, the field to look in (or every visible field),
// whole beginning or any part; "Localizar" moves the data set to the next record that matches,
// going round past the last one. Matching ignores case and accents and uses the shown texts.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDataSet;
class TField;

// The first record after startRow (0-based; -1 starts at the first), going round, whose text of
// field (every visible field when null) holds text (anyPart) or begins with it; -1 when none.
int FindRecord(const TDataSet *dataSet, const TField *field, const QString &text, bool anyPart, int startRow);

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    TFindDialog(TDataSet *dataSet, const QString &title, QWidget *parent = nullptr);

    // Runs one search from the current record; moves the data set and returns true when found,
    // otherwise tells the user and returns false.
    bool findNext();
    bool foundAny() const { return foundAny_; }

    QLineEdit *textEdit() const { return edtTexto_; }
    QComboBox *fieldCombo() const { return cbxCampo_; }
    QCheckBox *anyPartCheck() const { return chkQualquerParte_; }

private:
    TDataSet *dataSet_;
    QLineEdit *edtTexto_;
    QComboBox *cbxCampo_;
    QCheckBox *chkQualquerParte_;
    QPushButton *btnLocalizar_;
    bool foundAny_ = false;
};
