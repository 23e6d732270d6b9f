#pragma once
// Failure of a data-set operation or of the database, with a user-facing message.
#include <stdexcept>
#include <QString>

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
