// One worker thread's database connection: opened lazily, reopened after a loss, with
// prepared statements kept per thread. Qt SQL connections belong to the thread that opens them.
#pragma once

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseUrl.h"
#include "server/db/SqliteStatements.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace appserver {

class SqlFailure;

struct DatabaseSettings
{
    DatabaseUrl url;
    DatabaseOpenOptions open;
    int transientRetries = 8;  // attempts for busy / deadlock / lock conflicts
};

class DbSession
{
public:
    // sqliteWriters serialises writing transactions of this process on SQLite (may be null).
    DbSession(DatabaseSettings settings, std::mutex *sqliteWriters, QString connectionName);
    ~DbSession();
    DbSession(const DbSession &) = delete;
    DbSession &operator=(const DbSession &) = delete;

    DatabaseEngine engine() const { return settings_.url.engine; }

    // Runs reads. inTransaction: inside one transaction (needed for Firebird's key table).
    // A lost connection is reopened and the work run once more. Throws RpcError.
    void read(const std::function<void()> &work, bool inTransaction = false);
    // Runs work in one writing transaction: all of it or nothing. Busy and conflict failures
    // are retried with the whole transaction. Throws RpcError; the transaction is rolled back.
    // retryOnConstraint: a uniqueness failure means a concurrent writer got there first (inserts
    // that skip existing rows without an upsert clause): run again, seeing its rows.
    // bulk: one statement over very many rows; on SQLite the connection's page cache is widened
    // for the transaction (the indexes' working set must fit, or every row costs a page miss).
    void write(const std::function<void()> &work, bool retryOnConstraint = false, bool bulk = false);

    // Inside write()'s work, before any other statement: the transaction sees one snapshot of the
    // database in all its statements (PostgreSQL: REPEATABLE READ for this transaction only; a
    // row another writer changes meanwhile fails it with a serialization error, and write() runs
    // it again). SQLite runs one writer at a time and Firebird's transactions are snapshots already.
    void snapshotIsolation();

    // A prepared statement for this text, kept for the thread where the driver allows it.
    QSqlQuery &query(const QString &sql);
    // Runs a SELECT with named text parameters (":NAME") and hands each row to onRow. On SQLite
    // through the library directly (SqliteStatements), elsewhere through a prepared QSqlQuery.
    void selectRows(const QString &sql, const SqlTextParams &params, const std::function<void(RowValues &&)> &onRow,
                    const char *context);
    // As selectRows, with each column as UTF-8 text (on SQLite the library's own, uncopied).
    void selectText(const QString &sql, const SqlTextParams &params, const TextRowHandler &onRow, const char *context);
    // exec() or throw SqlFailure.
    static void exec(QSqlQuery &query, const char *context);
    void execDirect(const QString &sql, const char *context);

    // Opens the connection if needed and runs a trivial statement.
    bool healthy();

private:
    QSqlDatabase &database();
    SqliteStatements &sqliteStatements(const char *context);
    void open();
    void drop();
    bool probe();
    void ensureFirebirdKeyTable();
    void begin();
    void commit();
    void rollbackQuietly();
    [[noreturn]] void raise(const std::exception &failure);
    void afterFailure(const SqlFailure &failure, int attempt, bool mayReconnect, bool retryOnConstraint);
    void widenCache();
    void restoreCache();

    DatabaseSettings settings_;
    std::mutex *sqliteWriters_;
    QString connectionName_;
    QSqlDatabase db_;
    bool inTransaction_ = false;
    QString normalCacheSize_;  // PRAGMA cache_size before a bulk write widened it; empty otherwise
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    std::unique_ptr<SqliteStatements> sqliteStatements_;
    std::vector<std::unique_ptr<QSqlQuery>> scratch_;
};

// Page cache of an SQLite connection during a bulk write, in KiB: the working set of the indexes
// while 11 million pairs go in (one INSERT...SELECT measured: 2 MB, the default, 94 s; 16 MB 50 s;
// 64 MB 48 s; 256 MB 41 s). The pages are given back when the write ends.
inline constexpr int kSqliteBulkCacheKiB = 256 * 1024;

// Message of a database failure no class fits: neither a refusal, nor busy, nor a lost connection.
inline constexpr const char *kUnclassifiedFailureMessage =
    "Erro interno do servidor de aplicação ao acessar o banco de dados. A operação não foi concluída.";

// Name of the per-connection key table on Firebird (a global temporary table).
inline constexpr const char *kFirebirdKeyTable = "ERP_CHAVELISTA";

} // namespace appserver
