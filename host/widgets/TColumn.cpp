/*
 * Holds one grid column's settings and works out defaults from the field, which is looked up anew
 * on each request. Setters report through changed(), so the grid can lay itself out again.
 */
#include "host/widgets/TColumn.h"

#include "host/data/TDataSet.h"
#include "host/widgets/TDBGridColumns.h"

TColumn::TColumn(TDBGridColumns *owner, const QString &fieldName)
    : QObject(owner), owner_(owner), fieldName_(fieldName) {}

int TColumn::Index() const { return owner_->IndexOf(this); }

void TColumn::notify() { emit changed(); }

void TColumn::setFieldName(const QString &fieldName) {
    if (fieldName_ == fieldName)
        return;
    fieldName_ = fieldName;
    notify();
}

TField *TColumn::Field() const {
    TDataSet *ds = owner_->DataSet();
    return ds && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
}

QString TColumn::TitleCaption() const {
    if (!titleCaption_.isEmpty())
        return titleCaption_;
    if (TField *f = Field())
        return f->DisplayLabel();
    return fieldName_;
}

void TColumn::setTitleCaption(const QString &caption) {
    titleCaption_ = caption;
    notify();
}

int TColumn::Width() const {
    // -1 means no width has been set; 0 counts as a set width.
    if (width_ >= 0)
        return width_;
    const TField *f = Field();
    const int chars = f ? f->DisplayWidth() : 10;
    // Room for the title as well, as the cell padding the style adds.
    const int titleChars = int(TitleCaption().size());
    // With a display width of 10, the title "Cidade" (6 characters) and characters 7 pixels wide,
    // this gives 10 * 7 + 8 = 78. The count is kept within 3 to 64, so a field of 200 characters
    // counts as 64.
    return qBound(3, qMax(chars, titleChars), 64) * owner_->CharWidth() + 8;
}

void TColumn::setWidth(int width) {
    if (width_ == width)
        return;
    width_ = width;
    notify();
}

void TColumn::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    notify();
}

void TColumn::setButtonStyle(TColumnButtonStyle style) {
    if (buttonStyle_ == style)
        return;
    buttonStyle_ = style;
    notify();
}

void TColumn::setVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    notify();
}
