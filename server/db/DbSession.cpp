/*
 * Runs units of database work for one worker thread on a connection that is opened on first use.
 * read() and write() own the attempt loop: they run the caller's work, then commit or finish its
 * statements. On a SqlFailure they roll back first and then ask afterFailure(), which either
 * returns, so that the loop runs the work again, or throws RpcError. Statements come from query(),
 * which keeps them by SQL text or, on Firebird, only until the attempt ends; on SQLite the select
 * methods go to SqliteStatements instead. drop() clears all state tied to the connection, so the
 * next database() call starts afresh.
 */
#include "server/db/DbSession.h"

#include "host/db/DatabaseError.h"
#include "server/db/SqlFailure.h"
#include "server/log/Log.h"
#include "server/rpc/RpcError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace appserver {

namespace {

const char *kBusyMessage = "O banco de dados está ocupado. Tente novamente em instantes.";

// Attempts count from 1: attempt 3 waits 10 << 2 = 40 ms plus 0 to 19 ms of jitter. From attempt 6
// on the shift stays at 5, which caps the wait at 320 ms plus jitter.
void pauseBeforeRetry(int attempt)
{
    // One generator per thread needs no lock, and separate seeds keep workers that collided from
    // waking in step.
    thread_local std::minstd_rand random(std::random_device{}());
    // Exponential back-off with jitter: 10, 20, 40 ... 320 ms, so eight attempts ride out about 1 s
    // of lock conflicts (a loaded machine with many writers on the same keys).
    const int millis = (10 << std::min(attempt - 1, 5)) + static_cast<int>(random() % 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

// Shared by all sessions of the process: once one of them has been through the check, the others
// skip it without taking the mutex.
std::atomic<bool> firebirdKeyTableChecked{false};
std::mutex firebirdKeyTableMutex;

} // namespace

DbSession::DbSession(DatabaseSettings settings, std::mutex *sqliteWriters, QString connectionName)
    : settings_(std::move(settings)), sqliteWriters_(sqliteWriters), connectionName_(std::move(connectionName))
{
}

DbSession::~DbSession()
{
    drop();
}

// A failed open leaves here as RpcError, which the SqlFailure handlers of read() and write() do
// not catch, so it ends the call instead of starting another attempt.
QSqlDatabase &DbSession::database()
{
    if (!db_.isValid() || !db_.isOpen())
        open();
    return db_;
}

void DbSession::open()
{
    // A connection found closed may still have statements and a registered name; both must go
    // before the name is used again.
    drop();
    try {
        db_ = openDatabase(settings_.url, connectionName_, settings_.open);
    } catch (const DatabaseError &e) {
        drop();
        // The URL and the driver's text stay in the server's log; the client learns only the kind.
        logLine(LogLevel::Warning, std::string("database open failed: ") + e.what());
        throw RpcError(kDatabaseUnavailable, defaultRpcMessage(kDatabaseUnavailable), "database unavailable");
    }
    if (engine() == DatabaseEngine::Firebird)
        ensureFirebirdKeyTable();
}

// The order matters: statements are destroyed while their connection still exists, because
// finalizing them needs its handle. Closing also ends an open transaction, hence the cleared flag.
void DbSession::drop()
{
    sqliteStatements_.reset();
    scratch_.clear();
    prepared_.clear();
    inTransaction_ = false;
    normalCacheSize_.clear();
    if (db_.isValid()) {
        // Qt wants no copy of a connection left when it is removed by name, so the member gives up
        // its own first.
        db_ = QSqlDatabase();
        closeDatabase(connectionName_);
    }
}

// The key table lives in the schema as a global temporary table; created once if missing.
void DbSession::ensureFirebirdKeyTable()
{
    if (firebirdKeyTableChecked.load())
        return;
    std::lock_guard lock(firebirdKeyTableMutex);
    // A thread that waited for the mutex finds the work already done by the one before it.
    if (firebirdKeyTableChecked.load())
        return;
    QSqlQuery check(db_);
    check.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1'")
                      .arg(QLatin1String(kFirebirdKeyTable)));
    if (check.exec() && check.next() && check.value(0).toInt() == 0) {
        // Ends the read of the system table before the DDL runs on the same connection.
        check.finish();
        QSqlQuery ddl(db_);
        const QString sql = QStringLiteral("CREATE GLOBAL TEMPORARY TABLE %1 (LISTA SMALLINT NOT NULL, "
                                           "CHAVE VARCHAR(21) NOT NULL) ON COMMIT DELETE ROWS")
                                .arg(QLatin1String(kFirebirdKeyTable));
        if (!ddl.exec(sql))
            logLine(LogLevel::Warning, "could not create the key table: " + ddl.lastError().text().toStdString());
    }
    firebirdKeyTableChecked.store(true);
}

// The reference stays valid until drop(), or on Firebird until the attempt's commit, rollback or
// end. Elsewhere the same text returns the same object, so executing it again while looping over
// its rows discards the rows still to come.
QSqlQuery &DbSession::query(const QString &sql)
{
    QSqlDatabase &db = database();
    // QIBASE binds a prepared statement to the transaction it was prepared in: never keep one.
    if (engine() == DatabaseEngine::Firebird) {
        auto q = std::make_unique<QSqlQuery>(db);
        if (!q->prepare(sql))
            throw SqlFailure(q->lastError(), "prepare");
        scratch_.push_back(std::move(q));
        return *scratch_.back();
    }
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        auto q = std::make_unique<QSqlQuery>(db);
        // Rows are only walked with next(), so the driver need not cache those already passed.
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            throw SqlFailure(q->lastError(), "prepare");
        // Stored only after a successful prepare, so a text that failed is prepared anew next
        // time.
        it = prepared_.emplace(sql, std::move(q)).first;
    }
    return *it->second;
}

SqliteStatements &DbSession::sqliteStatements(const char *context)
{
    if (!sqliteStatements_) {
        const QVariant handle = database().driver()->handle();
        // The cast below is valid only if the variant really holds an sqlite3 pointer, so its type
        // name is checked first.
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            throw SqlFailure(QSqlError(QStringLiteral("no SQLite handle"), {}, QSqlError::ConnectionError), context);
        // constData() points at the stored pointer, hence the extra level of indirection. The
        // handle is the one Qt uses, so these statements run inside the transaction begin()
        // opened.
        sqliteStatements_ = std::make_unique<SqliteStatements>(*static_cast<sqlite3 *const *>(handle.constData()));
    }
    return *sqliteStatements_;
}

void DbSession::selectText(const QString &sql, const SqlTextParams &params, const TextRowHandler &onRow,
                           const char *context)
{
    if (engine() == DatabaseEngine::SQLite) {
        sqliteStatements(context).selectText(sql, params, onRow, context);
        return;
    }
    // Both buffers are reused from row to row: the views given to onRow are valid only during that
    // call.
    std::vector<QByteArray> texts;
    std::vector<std::string_view> row;
    selectRows(
        sql, params,
        [&](RowValues &&values) {
            texts.resize(values.size());
            row.resize(values.size());
            for (size_t c = 0; c < values.size(); ++c) {
                if (!values[c]) {
                    // NULL is a view whose data pointer is null; an empty text has length 0 but a
                    // non-null pointer, so onRow can tell them apart.
                    row[c] = std::string_view();
                    continue;
                }
                texts[c] = values[c]->toUtf8();
                row[c] = std::string_view(texts[c].constData(), static_cast<size_t>(texts[c].size()));
            }
            onRow(row.data());
        },
        context);
}

void DbSession::selectRows(const QString &sql, const SqlTextParams &params,
                           const std::function<void(RowValues &&)> &onRow, const char *context)
{
    if (engine() == DatabaseEngine::SQLite) {
        sqliteStatements(context).select(sql, params, onRow, context);
        return;
    }
    QSqlQuery &q = query(sql);
    for (const auto &[name, value] : params)
        q.bindValue(QLatin1String(name), value);
    exec(q, context);
    const int columns = q.record().count();
    while (q.next()) {
        RowValues row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const QVariant value = q.value(c);
            row.emplace_back(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
        }
        onRow(std::move(row));
    }
    // next() returns false both at the end of the rows and on a failure; only the error tells a
    // complete result from a truncated one.
    if (q.lastError().isValid())
        throw SqlFailure(q.lastError(), context);
}

void DbSession::exec(QSqlQuery &query, const char *context)
{
    if (!query.exec())
        throw SqlFailure(query.lastError(), context);
}

void DbSession::execDirect(const QString &sql, const char *context)
{
    QSqlQuery q(database());
    if (!q.exec(sql))
        throw SqlFailure(q.lastError(), context);
}

// Does not go through database(), which would reopen a lost connection and hide the loss from
// afterFailure().
bool DbSession::probe()
{
    if (!db_.isValid() || !db_.isOpen())
        return false;
    QSqlQuery q(db_);
    const bool ok = q.exec(engine() == DatabaseEngine::Firebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                                                                : QStringLiteral("SELECT 1"))
                    && q.next();
    return ok;
}

bool DbSession::healthy()
{
    try {
        database();
        if (probe())
            return true;
        // The first probe may have failed only because the connection went stale, so a fresh one
        // gets a second chance before the answer is false.
        drop();
        database();
        return probe();
    } catch (const RpcError &) {
        return false;
    }
}

void DbSession::begin()
{
    if (engine() == DatabaseEngine::SQLite) {
        // IMMEDIATE takes the write lock at once (waiting up to the busy timeout), so a
        // transaction never fails half-way because another writer came first.
        execDirect(QStringLiteral("BEGIN IMMEDIATE"), "begin");
    } else if (!database().transaction()) {
        throw SqlFailure(db_.lastError(), "begin");
    }
    // Set only after the start succeeded, so rollbackQuietly() sends no rollback for a transaction
    // that never began.
    inTransaction_ = true;
}

void DbSession::commit()
{
    // Open cursors end before the transaction does: on SQLite a SELECT still being stepped would
    // keep its read snapshot past the COMMIT.
    scratch_.clear();
    for (auto &entry : prepared_)
        entry.second->finish();
    if (engine() == DatabaseEngine::SQLite) {
        execDirect(QStringLiteral("COMMIT"), "commit");
    } else if (!db_.commit()) {
        throw SqlFailure(db_.lastError(), "commit");
    }
    // Not reached when the commit throws: the flag then stays set and the caller's
    // rollbackQuietly() still rolls back.
    inTransaction_ = false;
}

// Errors of the rollback itself are ignored, so the failure that led here remains the one
// reported. It also serves reads without a transaction, where it only releases the statements.
void DbSession::rollbackQuietly()
{
    scratch_.clear();
    for (auto &entry : prepared_)
        entry.second->finish();
    if (!inTransaction_ || !db_.isValid() || !db_.isOpen())
        return;
    // Cleared before the attempt, so a second call does not roll back again.
    inTransaction_ = false;
    if (engine() == DatabaseEngine::SQLite) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        db_.rollback();
    }
}

void DbSession::raise(const std::exception &failure)
{
    logLine(LogLevel::Warning, std::string("unclassified database failure: ") + failure.what());
    throw RpcError(kInternalError, kUnclassifiedFailureMessage, "unclassified database failure");
}

// Decides what a failed attempt leads to: returns to run the work again, or throws RpcError.
void DbSession::afterFailure(const SqlFailure &failure, int attempt, bool mayReconnect, bool retryOnConstraint)
{
    // The caller rolled back first: the probe runs on a clean connection, so its failure means the
    // connection is gone, not that the failed transaction refuses further statements.
    SqlFailureKind kind = classifySqlFailure(engine(), failure.error());
    if (kind == SqlFailureKind::Other && inTransaction_)
        rollbackQuietly();
    // Only an unclassified failure costs a probe. A syntax error, for example, leaves the
    // connection answering, stays Other and ends in raise().
    if (kind == SqlFailureKind::Other && !probe())
        kind = SqlFailureKind::Connection;
    if (kind == SqlFailureKind::Connection) {
        logLine(LogLevel::Warning, std::string("database connection lost: ") + failure.what());
        drop();
        // Returning is enough to reconnect, since the next attempt's database() call reopens. A
        // loss on attempt 2 or later ends the call.
        if (mayReconnect && attempt == 1)
            return;
        throw RpcError(kDatabaseUnavailable, defaultRpcMessage(kDatabaseUnavailable), "connection lost");
    }
    if (kind == SqlFailureKind::Transient || (kind == SqlFailureKind::Constraint && retryOnConstraint)) {
        // With the default of 8, attempts 1 to 7 pause for 10+20+40+80+160+320+320 = 950 ms plus
        // jitter, and the eighth failure throws. A constraint failure retried to the limit thus
        // ends as busy, not as a row conflict.
        if (attempt < settings_.transientRetries) {
            pauseBeforeRetry(attempt);
            return;
        }
        throw RpcError(kDatabaseUnavailable, kBusyMessage, "database busy");
    }
    if (kind == SqlFailureKind::Constraint) {
        logLine(LogLevel::Warning, std::string("sql refusal: ") + failure.what());
        throw RpcError(kRowConflict, defaultRpcMessage(kRowConflict), failure.what());
    }
    raise(failure);
}

void DbSession::read(const std::function<void()> &work, bool inTransaction)
{
    // The Firebird key table empties at every commit, so its rows reach the next statement only
    // inside one explicit transaction.
    const bool transactional = inTransaction && engine() == DatabaseEngine::Firebird;
    for (int attempt = 1;; ++attempt) {
        try {
            database();
            if (transactional)
                begin();
            // May run more than once: work must discard what an earlier attempt collected, or rows
            // handed over before the failure appear twice.
            work();
            if (transactional)
                commit();
            else
                for (auto &entry : prepared_)
                    entry.second->finish();
            scratch_.clear();
            return;
        } catch (const SqlFailure &failure) {
            rollbackQuietly();
            afterFailure(failure, attempt, true, false);
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
}

// Widens the SQLite page cache for a bulk write; the pages are given back by restoreCache().
void DbSession::widenCache()
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA cache_size")) || !q.next())
        throw SqlFailure(q.lastError(), "cache size");
    normalCacheSize_ = q.value(0).toString();
    q.finish();
    // A negative cache_size counts KiB, a positive one pages: -262144 is 256 MiB. The setting
    // outlives the transaction, hence restoreCache().
    execDirect(QStringLiteral("PRAGMA cache_size = -%1").arg(kSqliteBulkCacheKiB), "cache size");
}

void DbSession::restoreCache()
{
    // Empty means the cache was not widened, which lets write() call this on each way out.
    if (normalCacheSize_.isEmpty())
        return;
    if (db_.isValid() && db_.isOpen()) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("PRAGMA cache_size = %1").arg(normalCacheSize_));
    }
    normalCacheSize_.clear();
}

void DbSession::snapshotIsolation()
{
    if (engine() == DatabaseEngine::PostgreSQL)
        execDirect(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"), "snapshot isolation");
}

void DbSession::write(const std::function<void()> &work, bool retryOnConstraint, bool bulk)
{
    const bool widen = bulk && engine() == DatabaseEngine::SQLite;
    for (int attempt = 1;; ++attempt) {
        // Taken anew for each attempt and held from before BEGIN until after the commit or
        // rollback.
        std::unique_lock<std::mutex> writer;
        if (engine() == DatabaseEngine::SQLite && sqliteWriters_)
            writer = std::unique_lock<std::mutex>(*sqliteWriters_);
        bool started = false;
        try {
            database();
            begin();
            started = true;
            if (widen)
                widenCache();
            work();
            commit();
            restoreCache();
            return;
        } catch (const SqlFailure &failure) {
            rollbackQuietly();
            restoreCache();
            // Released before afterFailure() may sleep, so that other writers get on during the
            // pause.
            writer = {};
            // Only a transaction that never started is safe to run again after a lost connection.
            afterFailure(failure, attempt, !started, retryOnConstraint);
        } catch (...) {
            rollbackQuietly();
            restoreCache();
            throw;
        }
    }
}

} // namespace appserver
