// Inserts many rows through one prepared statement, several rows per statement where the engine
// has multi-row VALUES (SQLite, PostgreSQL), so that big loads are not one round trip per row.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace erpdb_internal {

class BulkInserter
{
public:
    BulkInserter(QSqlDatabase db, const QString &table, const QStringList &columns);
    void add(const QVariantList &row);
    void flush();
    int inserted() const { return m_inserted; }

private:
    QSqlQuery &statementFor(int rows);
    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QVariantList m_pending;
    int m_pendingRows = 0;
    int m_inserted = 0;
    std::optional<QSqlQuery> m_full;
    std::optional<QSqlQuery> m_partial;
    int m_partialRows = 0;
};

}  // namespace erpdb_internal
