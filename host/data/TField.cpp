/*
 * A field keeps its attributes itself, while its value stays in the data set's current record. The
 * typed accessors all go through Value and setValue, so a write from any of them gets the data
 * set's handling of a field assignment. Attribute setters emit attributesChanged instead.
 */
#include "host/data/TField.h"

#include "host/data/TDataSet.h"

// The data set is also the QObject parent, so it deletes a field that still exists when it is
// destroyed.
TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType type, int size)
    : QObject(dataSet), dataSet_(dataSet), fieldName_(fieldName), type_(type), size_(size) {
    setObjectName(fieldName);
}

int TField::Index() const { return dataSet_->indexOfField(this); }

void TField::setDisplayLabel(const QString &label) {
    displayLabel_ = label;
    emit attributesChanged();
}

int TField::DisplayWidth() const {
    // A negative width means unset: a string field of size 30 then gives 30, an integer field 10.
    // An explicit 0 is kept.
    if (displayWidth_ >= 0)
        return displayWidth_;
    return type_ == TFieldType::ftString ? size_ : 10;
}

void TField::setDisplayWidth(int width) {
    displayWidth_ = width;
    emit attributesChanged();
}

void TField::setVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    emit attributesChanged();
}

void TField::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    emit attributesChanged();
}

void TField::setEditMask(const QString &mask) {
    editMask_ = mask;
    emit attributesChanged();
}

QVariant TField::Value() const { return dataSet_->currentValue(Index()); }

void TField::setValue(const QVariant &value) { dataSet_->setCurrentValue(this, value); }

bool TField::IsNull() const { return Value().isNull(); }

QString TField::AsString() const {
    const QVariant v = Value();
    return v.isNull() ? QString() : v.toString();
}

void TField::setAsString(const QString &value) {
    // "" stays the empty string for string fields; for other types an empty text is NULL.
    if (type_ != TFieldType::ftString && value.isEmpty())
        setValue(QVariant());
    else
        setValue(value.isNull() && type_ == TFieldType::ftString ? QString("") : value);
}

// NULL and text that is not a number both give 0; IsNull tells NULL apart.
int TField::AsInteger() const { return Value().toInt(); }

void TField::setAsInteger(int value) { setValue(value); }

void TField::Clear() { setValue(QVariant()); }

QString TField::textFor(bool displayText) const {
    QString text = AsString();
    // The handler starts from the stored text and may replace it.
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, displayText);
    return text;
}

QString TField::DisplayText() const { return textFor(true); }

QString TField::Text() const { return textFor(false); }

void TField::FocusControl() { dataSet_->requestFocus(this); }
