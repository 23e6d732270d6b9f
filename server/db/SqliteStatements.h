// Prepared SELECTs run straight through the SQLite library on a Qt connection's handle. Qt's
// driver describes every column anew on each execution (names, declared types, a QSqlRecord),
// which costs more than the step of a one-row lookup; the server's hot reads skip it here.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

using RowValues = std::vector<std::optional<QString>>;
using SqlTextParams = std::vector<std::pair<const char *, QString>>;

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

private:
    sqlite3_stmt *prepared(const QString &sql, const char *context);
    [[noreturn]] void fail(int code, const char *context) const;

    sqlite3 *db_;
    std::unordered_map<QString, sqlite3_stmt *> statements_;
};

} // namespace appserver
