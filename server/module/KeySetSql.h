// A parsed key list inside SQL without pasting it: a subquery over a bound parameter
// (SQLite json_each, PostgreSQL string_to_array) or, on Firebird, over rows loaded into the
// connection's global temporary key table within the current transaction.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace appserver {

class DbSession;

class KeySetSql
{
public:
    // slot: 1 or 2, so one statement can use two lists.
    KeySetSql(DatabaseEngine engine, int slot);

    // "(SELECT ... )" yielding one column of keys; fixed text for the engine and slot.
    QString subquery() const;
    // Firebird: inserts the keys into the key table (must run inside the transaction).
    void load(DbSession &session, const QStringList &keys) const;
    // SQLite and PostgreSQL: binds the keys to the subquery's parameter.
    void bind(QSqlQuery &query, const QStringList &keys) const;

private:
    QString placeholder() const;
    DatabaseEngine engine_;
    int slot_;
};

} // namespace appserver
