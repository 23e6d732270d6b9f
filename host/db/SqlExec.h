// Small helpers shared by the schema and the demo loader: run a statement or throw DatabaseError.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace erpdb_internal {

DatabaseEngine engineOf(const QSqlDatabase &db);
[[noreturn]] void throwQueryError(const QSqlDatabase &db, const QSqlQuery &query, const QString &what);
void execOrThrow(const QSqlDatabase &db, const QString &sql, const QString &what);
QSqlQuery prepareOrThrow(const QSqlDatabase &db, const QString &sql, const QString &what);
void execPrepared(const QSqlDatabase &db, QSqlQuery &query, const QVariantList &values, const QString &what);
bool tableExists(const QSqlDatabase &db, const QString &table);

// Commits on commit(); rolls back when destroyed without it (or does nothing when not started).
class TransactionGuard
{
public:
    TransactionGuard(QSqlDatabase db, const QString &what);
    ~TransactionGuard();
    void commit();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

private:
    QSqlDatabase m_db;
    QString m_what;
    bool m_active = false;
};

}  // namespace erpdb_internal
