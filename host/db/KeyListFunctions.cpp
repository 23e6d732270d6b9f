#include "host/db/KeyListFunctions.h"

#include "host/db/DatabaseError.h"
#include "host/db/SqlExec.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using namespace erpdb_internal;

namespace {

const QString kWhat = QStringLiteral("criar as funções INSTR e PARAM");

// ---- PostgreSQL ------------------------------------------------------------------------------

// Plain SQL functions: IMMUTABLE lets the planner inline them and evaluate, once per statement,
// every part that depends only on a constant list (a bound parameter). A list written as quoted
// keys of one length joined by commas ('1058SP','1058RJ') then becomes a map from each key to its
// position, and a row costs one look-up instead of a scan of the list. Exact: in such a list a
// text of the keys' length without quotes or commas can only occur as a whole key; any other
// list or key is searched with strpos. The high COST keeps the planner from a generic plan, in
// which these would run per row.
QStringList postgresHelpers()
{
    return {QStringLiteral("CREATE OR REPLACE FUNCTION instr_key_length(l text) RETURNS integer "
                           "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE COST 100000 AS $$ "
                           "SELECT CASE WHEN l ~ ('^''[^'',]{' || k || '}''(,''[^'',]{' || k || '}'')*$') "
                           "THEN k END FROM (SELECT CASE WHEN strpos(l, ''',''') > 0 "
                           "THEN strpos(l, ''',''') - 2 ELSE length(l) - 2 END k) s WHERE k BETWEEN 1 AND 255 $$"),
            // Key -> position of its first occurrence (jsonb keeps the last of equal keys: fed backwards).
            QStringLiteral("CREATE OR REPLACE FUNCTION instr_key_positions(l text) RETURNS jsonb "
                           "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE COST 100000 AS $$ "
                           "SELECT jsonb_object_agg(t, 2 + (j - 1) * (length(t) + 3) ORDER BY j DESC) "
                           "FROM unnest(string_to_array(substr(l, 2, length(l) - 2), ''',''')) "
                           "WITH ORDINALITY u(t, j) $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION param(x text) RETURNS TABLE(param text) "
                           "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT x $$")};
}

const QString kPostgresPlainInstr =
    QStringLiteral("CREATE OR REPLACE FUNCTION instr(text, text) RETURNS integer "
                   "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ "
                   "SELECT CASE WHEN instr_key_length($1) IS NOT NULL "
                   "THEN coalesce((instr_key_positions($1) ->> $2)::integer, "
                   "CASE WHEN length($2) = strpos($1, ''',''') - 2 AND strpos($2, '''') = 0 "
                   "AND strpos($2, ',') = 0 THEN 0 ELSE strpos($1, $2) END) "
                   "ELSE strpos($1, $2) END $$");

// The extension's C function behind a SQL wrapper the planner inlines: each INSTR in a statement
// becomes a direct call with its own cache of the indexed list.
const QString kPostgresPluginInstr =
    QStringLiteral("CREATE OR REPLACE FUNCTION instr(text, text) RETURNS integer "
                   "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT erp_keylist_instr($1, $2) $$");

bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql);
}

bool postgresExtensionAvailable(const QSqlDatabase &db, const QString &plugin)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name = ?")))
        throwQueryError(db, q, kWhat);
    q.addBindValue(plugin);
    if (!q.exec())
        throwQueryError(db, q, kWhat);
    return q.next();
}

InstrImplementation createPostgres(const QSqlDatabase &db, const QString &plugin)
{
    for (const QString &sql : postgresHelpers())
        execOrThrow(db, sql, kWhat);
    // The extension is created only where its files are installed, inside a savepoint: a user who
    // may not create it keeps the SQL definition, and the caller's transaction goes on.
    if (postgresExtensionAvailable(db, plugin)) {
        execOrThrow(db, QStringLiteral("SAVEPOINT erp_keylist"), kWhat);
        if (exec(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS %1").arg(plugin)) && exec(db, kPostgresPluginInstr)) {
            execOrThrow(db, QStringLiteral("RELEASE SAVEPOINT erp_keylist"), kWhat);
            return InstrImplementation::ServerPlugin;
        }
        execOrThrow(db, QStringLiteral("ROLLBACK TO SAVEPOINT erp_keylist"), kWhat);
        execOrThrow(db, QStringLiteral("RELEASE SAVEPOINT erp_keylist"), kWhat);
    }
    execOrThrow(db, kPostgresPlainInstr, kWhat);
    return InstrImplementation::Plain;
}

// ---- Firebird --------------------------------------------------------------------------------

// BLOB, not VARCHAR: a VARCHAR holds at most 8191 UTF8 characters, and key lists are longer.
const QString kFirebirdPlainInstr =
    QStringLiteral("CREATE OR ALTER FUNCTION INSTR (ALIST BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
                   "AKEY VARCHAR(1000) CHARACTER SET UTF8) RETURNS INTEGER DETERMINISTIC "
                   "AS BEGIN RETURN POSITION(AKEY IN ALIST); END");
// The module reads the list's bytes as UTF-8 (what the parameters and PARAM carry). Declared as a
// binary BLOB: for a UTF8 text argument Firebird re-checks the whole BLOB on every call, which
// costs more than the search itself.
const QString kFirebirdPluginInstr =
    QStringLiteral("CREATE OR ALTER FUNCTION INSTR (ALIST BLOB SUB_TYPE BINARY, "
                   "AKEY VARCHAR(1000) CHARACTER SET UTF8) RETURNS INTEGER DETERMINISTIC "
                   "EXTERNAL NAME '%1!instr' ENGINE UDR");
const QString kFirebirdParam = QStringLiteral("CREATE OR ALTER PROCEDURE PARAM (X BLOB SUB_TYPE TEXT CHARACTER SET UTF8) "
                                              "RETURNS (PARAM BLOB SUB_TYPE TEXT CHARACTER SET UTF8) "
                                              "AS BEGIN PARAM = X; SUSPEND; END");

InstrImplementation createFirebird(const QSqlDatabase &db, const QString &plugin)
{
    execOrThrow(db, kFirebirdParam, kWhat);
    // Firebird refuses to create a UDR function whose module it cannot load, when the DDL commits.
    // The attempt runs in an autonomous transaction that the server itself rolls back on failure
    // (a client-side commit that fails leaves its transaction open, holding INSTR locked).
    QString ddl = kFirebirdPluginInstr.arg(plugin);
    ddl.replace(QLatin1Char('\''), QStringLiteral("''"));
    QSqlQuery attempt(db);
    attempt.setForwardOnly(true);
    if (attempt.exec(QStringLiteral("EXECUTE BLOCK RETURNS (OK INTEGER) AS BEGIN OK = 1; BEGIN "
                                    "EXECUTE STATEMENT '%1' WITH AUTONOMOUS TRANSACTION; WHEN ANY DO OK = 0; END "
                                    "SUSPEND; END").arg(ddl))
        && attempt.next() && attempt.value(0).toInt() == 1) {
        attempt.finish();
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT INSTR('ab', 'b') FROM RDB$DATABASE")) && probe.next()
            && probe.value(0).toInt() == 2)
            return InstrImplementation::ServerPlugin;
    }
    attempt.finish();
    execOrThrow(db, kFirebirdPlainInstr, kWhat);
    return InstrImplementation::Plain;
}

}  // namespace

InstrImplementation createKeyListFunctions(const QSqlDatabase &db, const QString &plugin)
{
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!identifier.match(plugin).hasMatch())
        throw DatabaseError(QStringLiteral("Nome de extensão inválido: %1.").arg(plugin));
    switch (engineOf(db)) {
    case DatabaseEngine::PostgreSQL:
        return createPostgres(db, plugin);
    case DatabaseEngine::Firebird:
        return createFirebird(db, plugin);
    case DatabaseEngine::SQLite:
        break;
    }
    return InstrImplementation::Connection;
}

InstrImplementation instrImplementation(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    switch (engineOf(db)) {
    case DatabaseEngine::PostgreSQL:
        if (!q.exec(QStringLiteral("SELECT prosrc FROM pg_proc WHERE oid = 'instr(text,text)'::regprocedure")))
            throwQueryError(db, q, QStringLiteral("ler a definição de INSTR"));
        return q.next() && q.value(0).toString().contains(QLatin1String("erp_keylist_instr"))
                   ? InstrImplementation::ServerPlugin
                   : InstrImplementation::Plain;
    case DatabaseEngine::Firebird:
        if (!q.exec(QStringLiteral("SELECT TRIM(RDB$ENGINE_NAME) FROM RDB$FUNCTIONS "
                                   "WHERE RDB$FUNCTION_NAME = 'INSTR' AND RDB$PACKAGE_NAME IS NULL")))
            throwQueryError(db, q, QStringLiteral("ler a definição de INSTR"));
        return q.next() && q.value(0).toString() == QLatin1String("UDR") ? InstrImplementation::ServerPlugin
                                                                         : InstrImplementation::Plain;
    case DatabaseEngine::SQLite:
        break;
    }
    return InstrImplementation::Connection;
}
