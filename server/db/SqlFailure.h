// A failed SQL statement, and what kind of failure it is for the caller.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QSqlError>
#include <stdexcept>

namespace appserver {

enum class SqlFailureKind {
    Constraint,  // unique, foreign key, not null, a trigger's exception: the row is refused
    Transient,   // busy, lock conflict, deadlock, serialisation: worth one more attempt
    Connection,  // the connection is gone
    Other,
};

class SqlFailure : public std::runtime_error
{
public:
    SqlFailure(const QSqlError &error, const char *context);
    const QSqlError &error() const { return error_; }

private:
    QSqlError error_;
};

// Classifies by the driver's native code (SQLite result code, PostgreSQL SQLSTATE, Firebird
// SQLCODE); Other when the code says nothing, so that the caller probes the connection.
SqlFailureKind classifySqlFailure(DatabaseEngine engine, const QSqlError &error);

} // namespace appserver
