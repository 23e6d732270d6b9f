// The INSTR(list, key) and PARAM(x) database objects of PostgreSQL and Firebird (SQLite gets them
// on each connection). Where the server has the erp_keylist plug-in (db-extensions/, installed by
// scripts/install-db-extensions), INSTR uses it: the list is indexed once per statement instead of
// scanned for every row. Without it INSTR is plain SQL/PSQL with the same results.
#pragma once

#include <QSqlDatabase>
#include <QString>

enum class InstrImplementation
{
    Connection,    // SQLite: registered on the connection
    ServerPlugin,  // PostgreSQL extension or Firebird UDR module
    Plain,         // SQL function (PostgreSQL) or PSQL function (Firebird)
};

inline constexpr const char *kKeyListPlugin = "erp_keylist";

// Creates or replaces INSTR and PARAM inside the caller's transaction (PostgreSQL) or committing
// each statement (Firebird). plugin names the extension / UDR module to try (tests name a missing
// one to exercise the plain definitions). Returns what INSTR ended up as. Throws DatabaseError.
InstrImplementation createKeyListFunctions(const QSqlDatabase &db, const QString &plugin = QLatin1String(kKeyListPlugin));

// What INSTR is in this database now.
InstrImplementation instrImplementation(const QSqlDatabase &db);
