// Database URLs: sqlite:PATH, postgresql://USER@HOST:PORT/DB, firebird://USER@HOST:PORT/PATH-OR-ALIAS.
// A URL never carries a password (see DatabasePassword.h).
#pragma once

#include <QString>

enum class DatabaseEngine { SQLite, PostgreSQL, Firebird };

struct DatabaseUrl
{
    DatabaseEngine engine = DatabaseEngine::SQLite;
    QString user;      // empty for SQLite
    QString host;      // empty for SQLite
    int port = 0;      // 0 = the engine's default port (5432, 3050)
    QString database;  // SQLite file path, PostgreSQL database name, Firebird path or alias

    // Throws DatabaseError on a malformed URL or one that holds a password ("user:pass@").
    static DatabaseUrl parse(const QString &text);

    QString toString() const;    // canonical form, as accepted by parse()
    QString driverName() const;  // QSQLITE, QPSQL or QIBASE
    int effectivePort() const;   // port, or the engine's default
};
