#include "server/db/SqliteStatements.h"

#include "server/db/SqlFailure.h"

#include <QSqlError>
#include <sqlite3.h>

namespace appserver {

SqliteStatements::SqliteStatements(sqlite3 *db) : db_(db) {}

SqliteStatements::~SqliteStatements()
{
    for (auto &entry : statements_)
        sqlite3_finalize(entry.second);
}

void SqliteStatements::fail(int code, const char *context) const
{
    throw SqlFailure(QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(db_)),
                               QSqlError::StatementError, QString::number(code)),
                     context);
}

sqlite3_stmt *SqliteStatements::prepared(const QString &sql, const char *context)
{
    const auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, sql.utf16(), static_cast<int>(sql.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                        &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, context);
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

void SqliteStatements::select(const QString &sql, const SqlTextParams &params,
                              const std::function<void(RowValues &&)> &onRow, const char *context)
{
    sqlite3_stmt *stmt = prepared(sql, context);
    // Reset on every way out: a statement left mid-step holds a read snapshot of the database.
    struct Reset
    {
        sqlite3_stmt *stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{stmt};
    for (const auto &[name, value] : params) {
        const int index = sqlite3_bind_parameter_index(stmt, name);
        if (index == 0)
            throw SqlFailure(QSqlError(QStringLiteral("Parameter count mismatch"), QString::fromLatin1(name),
                                       QSqlError::StatementError),
                             context);
        const int rc = sqlite3_bind_text16(stmt, index, value.utf16(), static_cast<int>(value.size() * 2),
                                           SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            fail(rc, context);
    }
    const int columns = sqlite3_column_count(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, context);
        RowValues row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
                continue;
            }
            const auto *text = static_cast<const QChar *>(sqlite3_column_text16(stmt, c));
            row.emplace_back(QString(text, sqlite3_column_bytes16(stmt, c) / 2));
        }
        onRow(std::move(row));
    }
}

} // namespace appserver
