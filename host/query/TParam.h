#pragma once
// A parameter of a query, of data type string: a text, the empty string or NULL.
#include <QString>
#include <QVariant>

class TParam {
public:
    explicit TParam(const QString &name) : name_(name) {}

    QString Name() const { return name_; }
    bool IsNull() const { return null_; }
    // NULL reads as an invalid QVariant, any other value as a QString ("" stays "").
    QVariant Value() const;
    // Null or invalid variants give NULL; anything else is stored as its text.
    void setValue(const QVariant &value);
    QString AsString() const { return value_; } // NULL reads as ""
    void setAsString(const QString &value);
    void Clear(); // NULL

    // What is handed to the driver: a typed null string for NULL.
    QVariant boundValue() const;

private:
    QString name_;
    QString value_;
    bool null_ = true;
};
