#include "host/query/TParam.h"

#include <QMetaType>

QVariant TParam::Value() const { return null_ ? QVariant() : QVariant(value_); }

void TParam::setValue(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        Clear();
    else
        setAsString(value.toString());
}

void TParam::setAsString(const QString &value) {
    // A null QString is still a string value here: keep it as "" so it never turns into NULL.
    value_ = value.isNull() ? QStringLiteral("") : value;
    null_ = false;
}

void TParam::Clear() {
    value_ = QString();
    null_ = true;
}

QVariant TParam::boundValue() const {
    return null_ ? QVariant(QMetaType::fromType<QString>()) : QVariant(value_);
}
