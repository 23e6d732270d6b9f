// Failure of a database operation: a Portuguese message that names the database, never a password.
#pragma once

#include <QString>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message);
    // The message as a QString (what() holds the same text in UTF-8).
    QString message() const { return QString::fromUtf8(what()); }
};
