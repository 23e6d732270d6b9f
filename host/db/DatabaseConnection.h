// Opening Qt SQL connections from database URLs, with this system's database objects in place.
#pragma once

#include "host/db/DatabasePassword.h"
#include "host/db/DatabaseUrl.h"

#include <QSqlDatabase>
#include <QString>

struct DatabaseOpenOptions
{
    DatabasePasswordSource password;
    bool createSqliteFile = false;  // false: a missing SQLite file is an error (a typo must not create one)
    int sqliteBusyTimeoutMs = 5000;
    int connectTimeoutSeconds = 10;  // PostgreSQL connect_timeout
};

// Opens (adding it to QSqlDatabase's registry) a connection named connectionName; a previous
// connection of that name is closed and replaced. On SQLite: WAL, busy_timeout, foreign keys on,
// and the PARAM table function and the indexed instr() registered on the handle.
// Throws DatabaseError (message names the database, never the password); nothing is left registered.
QSqlDatabase openDatabase(const DatabaseUrl &url, const QString &connectionName,
                          const DatabaseOpenOptions &options = {});
QSqlDatabase openDatabase(const QString &url, const QString &connectionName,
                          const DatabaseOpenOptions &options = {});

// Closes and removes the named connection (no-op when unknown). Call after every QSqlDatabase and
// QSqlQuery copy of it is gone.
void closeDatabase(const QString &connectionName);

// "URL" text for messages and logs, e.g. "postgresql://erp@127.0.0.1:5432/erp" (no password).
QString databaseDisplayName(const QSqlDatabase &db);

// Registers PARAM and the indexed instr() on an already open QSQLITE connection (openDatabase does
// this). Throws DatabaseError when db is not an open SQLite connection.
void registerSqliteFunctions(const QSqlDatabase &db);
