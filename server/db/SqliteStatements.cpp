/*
 * Runs SELECTs directly on SQLite's C interface, over a connection handle it borrows. Both select
 * methods take the same path: bound() gets the cached statement from prepared() and binds the
 * parameters, a loop steps it and hands each row to the callback, and Reset makes the statement
 * reusable on the way out. Errors become SqlFailure. The object must be destroyed before the
 * connection closes, since its destructor finalizes the statements.
 */
#include "server/db/SqliteStatements.h"

#include "server/db/SqlFailure.h"

#include "host/packet/PacketText.h"

#include <QSqlError>
#include <sqlite3.h>

namespace appserver {

SqliteStatements::SqliteStatements(sqlite3 *db) : db_(db) {}

SqliteStatements::~SqliteStatements()
{
    for (auto &entry : statements_)
        sqlite3_finalize(entry.second);
}

// The result code travels as the native error code, which classifySqlFailure() reads: an extended
// code such as 261 is masked there to 5, busy, and is retried.
void SqliteStatements::fail(int code, const char *context) const
{
    throw SqlFailure(QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(db_)),
                               QSqlError::StatementError, QString::number(code)),
                     context);
}

// The same text gives the same statement, so a row callback must not select again with the text it
// is being called for.
sqlite3_stmt *SqliteStatements::prepared(const QString &sql, const char *context)
{
    const auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    // The length is in bytes, two per UTF-16 unit. The persistent flag tells SQLite that the
    // statement will be kept for long.
    const int rc = sqlite3_prepare16_v3(db_, sql.utf16(), static_cast<int>(sql.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                        &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, context);
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

// Names must carry their prefix, as in ":NAME". A parameter of the statement missing from params
// reads as NULL, because each run ends with its bindings cleared.
sqlite3_stmt *SqliteStatements::bound(const QString &sql, const SqlTextParams &params, const char *context)
{
    sqlite3_stmt *stmt = prepared(sql, context);
    for (const auto &[name, value] : params) {
        const int index = sqlite3_bind_parameter_index(stmt, name);
        if (index == 0) {
            // The caller's Reset does not exist until this method has returned, so bindings made
            // so far are cleared here.
            sqlite3_clear_bindings(stmt);
            throw SqlFailure(QSqlError(QStringLiteral("Parameter count mismatch"), QString::fromLatin1(name),
                                       QSqlError::StatementError),
                             context);
        }
        // SQLITE_TRANSIENT makes SQLite copy the text, so params need not outlive the call. An
        // empty string binds as empty text, not as NULL.
        const int rc = sqlite3_bind_text16(stmt, index, value.utf16(), static_cast<int>(value.size() * 2),
                                           SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(stmt);
            fail(rc, context);
        }
    }
    return stmt;
}

namespace {

// Resets on every way out: a statement left mid-step holds a read snapshot of the database.
struct Reset
{
    sqlite3_stmt *stmt;
    ~Reset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

} // namespace

void SqliteStatements::select(const QString &sql, const SqlTextParams &params,
                              const std::function<void(RowValues &&)> &onRow, const char *context)
{
    const Reset reset{bound(sql, params, context)};
    sqlite3_stmt *stmt = reset.stmt;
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
            // The size is asked after the text, once the value has been converted to UTF-16; bytes
            // / 2 gives the number of QChars.
            row.emplace_back(QString(text, sqlite3_column_bytes16(stmt, c) / 2));
        }
        onRow(std::move(row));
    }
}

void SqliteStatements::selectText(const QString &sql, const SqlTextParams &params, const TextRowHandler &onRow,
                                  const char *context)
{
    const Reset reset{bound(sql, params, context)};
    sqlite3_stmt *stmt = reset.stmt;
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string_view> row(static_cast<size_t>(columns));
    std::vector<QByteArray> repaired;  // columns whose bytes were not valid UTF-8
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, context);
        // The previous row's views may point into these buffers, which is one reason a view must
        // not be kept after onRow returns.
        repaired.clear();
        for (int c = 0; c < columns; ++c) {
            // The type is asked only when there is no text: NULL, an empty value, or no memory.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const int bytes = sqlite3_column_bytes(stmt, c);
            if (!text) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row[c] = std::string_view();
                    continue;
                }
                if (sqlite3_errcode(db_) == SQLITE_NOMEM)
                    fail(SQLITE_NOMEM, context);
                // A non-null pointer with length 0 marks an empty value, as opposed to the null
                // view for NULL.
                row[c] = std::string_view("", 0);
                continue;
            }
            if (packettext::isValidUtf8(text, bytes)) {
                row[c] = std::string_view(text, static_cast<size_t>(bytes));
                continue;
            }
            // What the UTF-16 reading gives, so that such text reads as it always did.
            const auto *text16 = static_cast<const QChar *>(sqlite3_column_text16(stmt, c));
            repaired.reserve(static_cast<size_t>(columns));
            const QByteArray &utf8 =
                repaired.emplace_back(QString(text16, sqlite3_column_bytes16(stmt, c) / 2).toUtf8());
            row[c] = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
        }
        // Views of valid text point into SQLite's own memory, which the next step overwrites or
        // frees: onRow must copy what it keeps.
        onRow(row.data());
    }
}

} // namespace appserver
