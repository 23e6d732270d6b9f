/*
 * Runs SQL for the schema code and turns failed statements into a DatabaseError naming the action
 * and the database. Statements either run directly or are prepared and then run with positional
 * values, and both paths report through throwQueryError. A TransactionGuard spans several such
 * calls, so an exception thrown between its construction and commit rolls the work back.
 */
#include "host/db/SqlExec.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"

#include <QSqlDriver>
#include <QSqlError>

namespace erpdb_internal {

DatabaseEngine engineOf(const QSqlDatabase &db)
{
    // Names must match exactly, case included, so a variant such as QPSQL7 reaches the throw.
    const QString driver = db.driverName();
    if (driver == QLatin1String("QPSQL"))
        return DatabaseEngine::PostgreSQL;
    if (driver == QLatin1String("QIBASE"))
        return DatabaseEngine::Firebird;
    if (driver == QLatin1String("QSQLITE"))
        return DatabaseEngine::SQLite;
    throw DatabaseError(QStringLiteral("O banco de dados %1 usa o driver %2, que não é suportado aqui.")
                            .arg(databaseDisplayName(db), driver));
}

void throwQueryError(const QSqlDatabase &db, const QSqlQuery &query, const QString &what)
{
    const QSqlError e = query.lastError();
    QString detail = e.databaseText().trimmed();
    if (detail.isEmpty())
        detail = e.driverText().trimmed();
    throw DatabaseError(QStringLiteral("Erro ao %1 no banco de dados %2: %3").arg(what, databaseDisplayName(db), detail));
}

void execOrThrow(const QSqlDatabase &db, const QString &sql, const QString &what)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throwQueryError(db, q, what);
}

QSqlQuery prepareOrThrow(const QSqlDatabase &db, const QString &sql, const QString &what)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throwQueryError(db, q, what);
    return q;
}

void execPrepared(const QSqlDatabase &db, QSqlQuery &query, const QVariantList &values, const QString &what)
{
    // Values fill the placeholders by position from 0, so the list must follow the order of the
    // question marks.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        throwQueryError(db, query, what);
}

bool tableExists(const QSqlDatabase &db, const QString &table)
{
    const QStringList tables = db.tables(QSql::Tables);
    // PostgreSQL folds unquoted names to lower case, so VERSAOESQUEMA is listed as versaoesquema
    // and only a case-blind comparison finds it.
    for (const QString &t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TransactionGuard::TransactionGuard(QSqlDatabase db, const QString &what) : m_db(std::move(db)), m_what(what)
{
    if (!m_db.transaction())
        throw DatabaseError(QStringLiteral("Não foi possível iniciar a transação para %1 no banco de dados %2: %3")
                                .arg(m_what, databaseDisplayName(m_db), m_db.lastError().text()));
    m_active = true;
}

TransactionGuard::~TransactionGuard()
{
    if (m_active)
        m_db.rollback();
}

void TransactionGuard::commit()
{
    // A failed commit throws with m_active still true, so the destructor still attempts the
    // rollback.
    if (!m_db.commit())
        throw DatabaseError(QStringLiteral("Não foi possível gravar (commit) %1 no banco de dados %2: %3")
                                .arg(m_what, databaseDisplayName(m_db), m_db.lastError().text()));
    m_active = false;
}

}  // namespace erpdb_internal
