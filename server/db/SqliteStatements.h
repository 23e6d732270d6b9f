// Prepared SELECTs run straight through the SQLite library on a Qt connection's handle. Qt's
// driver describes every column anew on each execution (names, declared types, a QSqlRecord),
// which costs more than the step of a one-row lookup; the server's hot reads skip it here.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

using RowValues = std::vector<std::optional<QString>>;
using SqlTextParams = std::vector<std::pair<const char *, QString>>;
// One row's columns as UTF-8, valid until the next row: a view with data() == nullptr is NULL.
using TextRowHandler = std::function<void(const std::string_view *columns)>;

class SqliteStatements
{
public:
    explicit SqliteStatements(sqlite3 *db);
    ~SqliteStatements();  // finalizes every statement: call before the connection closes
    SqliteStatements(const SqliteStatements &) = delete;
    SqliteStatements &operator=(const SqliteStatements &) = delete;

    // Runs sql with its named parameters bound as text; onRow gets each row's columns (NULL as
    // nullopt). Throws SqlFailure with SQLite's result code as the native code.
    void select(const QString &sql, const SqlTextParams &params, const std::function<void(RowValues &&)> &onRow,
                const char *context);

    // As select, with each column as SQLite's own UTF-8 text (no conversion, no copy). Text that
    // is not valid UTF-8 is given as SQLite's UTF-16 reading of it, converted back.
    void selectText(const QString &sql, const SqlTextParams &params, const TextRowHandler &onRow, const char *context);

private:
    sqlite3_stmt *prepared(const QString &sql, const char *context);
    sqlite3_stmt *bound(const QString &sql, const SqlTextParams &params, const char *context);
    [[noreturn]] void fail(int code, const char *context) const;

    sqlite3 *db_;
    std::unordered_map<QString, sqlite3_stmt *> statements_;
};

} // namespace appserver
