/*
 * Collects rows as one flat list of values and writes them through prepared INSERT statements, one
 * kept for full batches and one for a remainder. flush() has to follow the last add(), or the rows
 * of an unfinished batch are not written.
 */
#include "host/db/BulkInserter.h"

#include "host/db/SqlExec.h"

namespace erpdb_internal {

BulkInserter::BulkInserter(QSqlDatabase db, const QString &table, const QStringList &columns)
    : m_db(std::move(db)), m_table(table), m_columns(columns)
{
    m_rowsPerStatement = engineOf(m_db) == DatabaseEngine::Firebird ? 1 : 200;
}

QSqlQuery &BulkInserter::statementFor(int rows)
{
    // With 450 rows and 200 per statement, two batches share m_full and the last 50 use m_partial,
    // which is prepared again only when the remainder's size changes.
    std::optional<QSqlQuery> &slot = rows == m_rowsPerStatement ? m_full : m_partial;
    if (!slot || (rows != m_rowsPerStatement && m_partialRows != rows)) {
        QString one = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QLatin1Char(',')));
        sql += QStringList(rows, one).join(QLatin1Char(','));
        slot = prepareOrThrow(m_db, sql, QStringLiteral("preparar a inclusão em %1").arg(m_table));
        if (rows != m_rowsPerStatement)
            m_partialRows = rows;
    }
    return *slot;
}

void BulkInserter::add(const QVariantList &row)
{
    // Appends the row's values one by one, so they must come in column order to match the
    // placeholders.
    m_pending += row;
    if (++m_pendingRows == m_rowsPerStatement)
        flush();
}

void BulkInserter::flush()
{
    if (m_pendingRows == 0)
        return;
    QSqlQuery &q = statementFor(m_pendingRows);
    execPrepared(m_db, q, m_pending, QStringLiteral("incluir linhas em %1").arg(m_table));
    m_inserted += m_pendingRows;
    m_pending.clear();
    m_pendingRows = 0;
}

}  // namespace erpdb_internal
