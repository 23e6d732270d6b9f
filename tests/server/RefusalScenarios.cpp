/*
 * Drives one DbSession through writes that fail in different ways and checks what RpcError each
 * becomes and whether the session keeps its connection. A worker thread owns the session and
 * records an Outcome per attempt; the calling thread joins it before it reads the map, so no lock
 * is needed. Blocker, on a third thread, supplies the lock that makes the engine busy. Set-up and
 * kill statements go through runAdmin on connections of their own. The attempts run in a fixed
 * order, because the blocker must start after those that need the table free and be gone before
 * the connection is killed.
 */
#include "RefusalScenarios.h"

#include "ServerFixture.h"

#include "host/db/DatabaseConnection.h"
#include "server/db/DbSession.h"
#include "server/rpc/RpcError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace servertest {

namespace {

using appserver::DbSession;
using appserver::RpcError;

// What one attempt left behind. An empty connectionAfter means that the identity could not be read
// again after the write.
struct Outcome
{
    int code = 0;  // 0: the write succeeded
    std::string message, data;
    QString connectionBefore, connectionAfter;  // who the session's connection is, before and after
};

// Indexed by step, then by engineIndex(). PostgreSQL needs the function and Firebird the exception
// before the trigger that uses it; SQLite does it in one statement, so its second step is empty.
// The trigger refuses supplier '10' alone, which lets the inserts of '3' pass while it is in
// place.
const char *kTriggerSql[][3] = {
    // SQLite, PostgreSQL, Firebird
    {"CREATE TRIGGER ERP_TEST_RECUSA BEFORE INSERT ON FORNCMPEXTRA WHEN NEW.CDFORNECED = '10' "
     "BEGIN SELECT RAISE(ABORT, 'fornecedor bloqueado'); END",
     "CREATE OR REPLACE FUNCTION ERP_TEST_RECUSA() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
     "IF NEW.CDFORNECED = '10' THEN RAISE EXCEPTION 'fornecedor bloqueado'; END IF; RETURN NEW; END $$",
     "CREATE OR ALTER EXCEPTION ERP_TEST_BLOQUEADO 'fornecedor bloqueado'"},
    {"", "CREATE TRIGGER ERP_TEST_RECUSA BEFORE INSERT ON FORNCMPEXTRA FOR EACH ROW EXECUTE FUNCTION ERP_TEST_RECUSA()",
     "CREATE OR ALTER TRIGGER ERP_TEST_RECUSA FOR FORNCMPEXTRA BEFORE INSERT AS BEGIN "
     "IF (NEW.CDFORNECED = '10') THEN EXCEPTION ERP_TEST_BLOQUEADO; END"},
};

// The order must match the columns of kTriggerSql.
int engineIndex(DatabaseEngine engine)
{
    return engine == DatabaseEngine::SQLite ? 0 : engine == DatabaseEngine::PostgreSQL ? 1 : 2;
}

// Returns a text that stays the same for as long as the session keeps one connection. SQLite has
// no connection id to ask for, so a random number is stored once per connection and IF NOT EXISTS
// keeps it on later calls. It touches no row of FORNCMPEXTRA, so it can still answer while the
// blocker holds its lock.
QString connectionIdentity(DbSession &session)
{
    QString id;
    session.read([&] {
        QString sql;
        switch (session.engine()) {
        case DatabaseEngine::SQLite:  // a temporary table lives and dies with its connection
            session.execDirect(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ERP_TEST_ID AS SELECT RANDOM() AS ID"), "id");
            sql = QStringLiteral("SELECT ID FROM temp.ERP_TEST_ID");
            break;
        case DatabaseEngine::PostgreSQL: sql = QStringLiteral("SELECT pg_backend_pid()"); break;
        case DatabaseEngine::Firebird: sql = QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"); break;
        }
        QSqlQuery &q = session.query(sql);
        DbSession::exec(q, "id");
        if (q.next())
            id = q.value(0).toString();
        // The query is a reference that outlives this lambda, so its result set is ended here and
        // not left open on the connection.
        q.finish();
    }, true);
    return id;
}

// Another connection that holds a lock on FORNCMPEXTRA, on a thread of its own, from start()
// until release() (Firebird: commits its change, so that a waiting writer meets a conflict).
class Blocker
{
public:
    explicit Blocker(const QString &url) : url_(url) {}
    ~Blocker() { release(); }
    void start()
    {
        // Qt lets a connection be used only by the thread that made it, so opening, locking,
        // ending and closing all happen in here.
        thread_ = std::thread([this] {
            const QString name = QStringLiteral("refusal-blocker");
            {
                // The inner block destroys q and db before closeDatabase(), since Qt expects no
                // handle to remain on a connection that is being removed.
                QSqlDatabase db = openDatabase(url_, name);
                QSqlQuery q(db);
                const DatabaseEngine engine = DatabaseUrl::parse(url_).engine;
                if (engine == DatabaseEngine::SQLite) {
                    // Takes SQLite's write lock at once; a plain BEGIN would lock nothing until
                    // the first write.
                    q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                } else {
                    db.transaction();
                    // PostgreSQL locks the whole table. Firebird leaves an uncommitted version of
                    // row 1058SP0001/1, and the busy attempt updates that same row to run into it.
                    q.exec(engine == DatabaseEngine::PostgreSQL
                               ? QStringLiteral("LOCK TABLE FORNCMPEXTRA IN ACCESS EXCLUSIVE MODE")
                               : QStringLiteral("UPDATE FORNCMPEXTRA SET CDFORNECED = CDFORNECED WHERE CDPAIS = '1058' "
                                                "AND SGESTADO = 'SP' AND CDMUNICIPIO = '0001' AND CDFORNECED = '1'"));
                }
                if (q.lastError().isValid())
                    qWarning("blocker: %s", qPrintable(q.lastError().text()));
                q.finish();
                // Set even when the lock statement failed, so that start() does not wait forever.
                ready_ = true;
                while (!released_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (engine == DatabaseEngine::SQLite)
                    q.exec(QStringLiteral("ROLLBACK"));
                else if (engine == DatabaseEngine::Firebird)
                    db.commit();
                else
                    db.rollback();
            }
            closeDatabase(name);
        });
        // Returns only once the lock statement has run; otherwise the busy attempt could get in
        // first.
        while (!ready_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Lets the blocker end its transaction (release() also waits for it).
    void letGo() { released_ = true; }
    // May be called more than once, or without start(): after the first join the thread is no
    // longer joinable, so the destructor has nothing left to do.
    void release()
    {
        released_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    QString url_;
    std::atomic<bool> ready_{false}, released_{false};
    std::thread thread_;
};

// Runs a set-up statement; false (with a warning) when the engine refuses it.
bool runAdmin(const QString &url, const QString &sql)
{
    // An engine that needs no statement for this step counts as success.
    if (sql.isEmpty())
        return true;
    try {
        execSql(url, sql);
        return true;
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
        return false;
    }
}

} // namespace

// Expects the fixture's rows: the statements below rely on supplier 3 and 10 existing, 999 not
// existing, and 1058SP0002 having no suppliers.
void checkRefusalClassification(const QString &url)
{
    appserver::DatabaseSettings settings;
    settings.url = DatabaseUrl::parse(url);
    settings.transientRetries = 1;
    // The blocker holds its lock until the attempt is over, so SQLite has to give up by itself,
    // and soon.
    settings.open.sqliteBusyTimeoutMs = 200;
    const DatabaseEngine engine = settings.url.engine;
    const int e = engineIndex(engine);
    // PostgreSQL needs PL/pgSQL for a trigger; a server whose PL/pgSQL cannot be loaded skips that row.
    const bool trigger = runAdmin(url, QString::fromLatin1(kTriggerSql[0][e])) && runAdmin(url, QString::fromLatin1(kTriggerSql[1][e]));
    if (!trigger)
        qWarning("the trigger could not be created on this server: its row is not checked");
    const QStringList rowsBefore = fornCmpExtraRows(url);

    // Each supplier meets one obstacle: "10" exists, so only the trigger can refuse it; "999"
    // breaks the foreign key; "3" is valid and fails only through a lock or a lost connection.
    const auto insert = [](const char *supplier) {
        return QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                              "VALUES ('1058', 'SP', '0002', '%1')").arg(QLatin1String(supplier));
    };
    std::map<std::string, Outcome> outcomes;
    Blocker blocker(url);
    // The session lives on a thread of its own, as on a worker of the server; the blocker's
    // connection is another one.
    std::thread worker([&] {
        DbSession session(settings, nullptr, QStringLiteral("refusal-session"));
        QString identity;  // of the connection the attempt starts on
        // Reads the identity, runs the work as one write, then reads the identity again. A write
        // that throws nothing leaves code at 0.
        const auto attempt = [&](const std::string &name, const std::function<void()> &work) {
            Outcome o;
            o.connectionBefore = identity = connectionIdentity(session);
            try {
                session.write(work);
            } catch (const RpcError &error) {
                o.code = error.code();
                o.message = error.what();
                o.data = error.data();
            }
            // After a lost connection this read can fail too; the empty connectionAfter then makes
            // check() report that the session did not reconnect.
            try {
                o.connectionAfter = connectionIdentity(session);
            } catch (const RpcError &) {
            }
            outcomes[name] = o;
        };
        if (trigger)
            attempt("trigger refusal", [&] { session.execDirect(insert("10"), "insert"); });
        attempt("constraint", [&] { session.execDirect(insert("999"), "insert"); });  // no such supplier
        // Shows that the session still writes after the refusals before it. Insert and delete
        // share one write, so its success leaves the table unchanged.
        attempt("row that passes", [&] {
            session.execDirect(insert("3"), "insert");
            session.execDirect(QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE CDPAIS = '1058' AND SGESTADO = 'SP' AND "
                                              "CDMUNICIPIO = '0002' AND CDFORNECED = '3'"), "delete");
        });
        blocker.start();
        attempt("busy", [&] {
            // Without a limit the insert would wait for a lock that is released only after this
            // attempt. SET LOCAL ends with the transaction, so later attempts do not inherit it.
            if (engine == DatabaseEngine::PostgreSQL)
                session.execDirect(QStringLiteral("SET LOCAL lock_timeout = '200ms'"), "lock timeout");
            if (engine == DatabaseEngine::Firebird) {  // waits for the blocker, which commits meanwhile
                std::thread letGo([&blocker] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    blocker.letGo();
                });
                // The update is expected to throw, and destroying a thread that is still joinable
                // would end the process; the destructor joins on every way out.
                struct Join { std::thread &t; ~Join() { t.join(); } } join{letGo};
                session.execDirect(QStringLiteral("UPDATE FORNCMPEXTRA SET CDFORNECED = CDFORNECED WHERE CDPAIS = '1058' "
                                                  "AND SGESTADO = 'SP' AND CDMUNICIPIO = '0001' AND CDFORNECED = '1'"),
                                   "update");
            } else {
                session.execDirect(insert("3"), "insert");
            }
        });
        // Waits until the blocker's transaction is over, so that the next insert can fail only
        // through the lost connection.
        blocker.release();
        if (engine != DatabaseEngine::SQLite) {
            attempt("connection lost", [&] {
                // The id read just before this write began, so the kill hits the connection the
                // write is using and the insert is the statement that finds it gone.
                const QString id = identity;
                runAdmin(url, engine == DatabaseEngine::PostgreSQL
                                 ? QStringLiteral("SELECT pg_terminate_backend(%1)").arg(id)
                                 : QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
                session.execDirect(insert("3"), "insert");
            });
        }
    });
    worker.join();

    const std::string urlText = url.toStdString();
    // QVERIFY2 returns from this lambda only, so a failed check is recorded and the later ones
    // still run. With sameConnection false a usable connection afterwards is enough; its id is not
    // compared.
    const auto check = [&](const std::string &name, int code, bool sameConnection) {
        const auto it = outcomes.find(name);
        QVERIFY2(it != outcomes.end(), name.c_str());
        const Outcome &o = it->second;
        const std::string what = name + ": " + std::to_string(o.code) + " " + o.message + " / " + o.data;
        QVERIFY2(o.code == code, what.c_str());
        if (sameConnection)
            QVERIFY2(!o.connectionBefore.isEmpty() && o.connectionAfter == o.connectionBefore, what.c_str());
        else
            QVERIFY2(!o.connectionAfter.isEmpty(), (what + " (the session did not reconnect)").c_str());
        // The length limit also catches driver text that holds neither the URL nor "sql".
        if (code == appserver::kDatabaseUnavailable) {
            QVERIFY2(o.data.find(urlText) == std::string::npos && o.data.find("sql") == std::string::npos
                         && o.data.size() < 40,
                     what.c_str());
        }
    };
    if (trigger)
        check("trigger refusal", appserver::kRowConflict, true);
    check("constraint", appserver::kRowConflict, true);
    check("row that passes", 0, true);
    check("busy", appserver::kDatabaseUnavailable, true);
    // A lost connection has the same code, so the text is what tells the client that the database
    // is merely busy.
    QVERIFY2(outcomes["busy"].message.find("ocupado") != std::string::npos, outcomes["busy"].message.c_str());
    if (engine != DatabaseEngine::SQLite)
        check("connection lost", appserver::kDatabaseUnavailable, false);
    // Proves that each refused write was rolled back whole.
    QCOMPARE(fornCmpExtraRows(url), rowsBefore);
    // PostgreSQL names a trigger together with its table. The function and the exception stay
    // behind, which their OR REPLACE and OR ALTER forms accept on a later run.
    if (trigger)
        runAdmin(url, QStringLiteral("DROP TRIGGER ERP_TEST_RECUSA%1").arg(engine == DatabaseEngine::PostgreSQL ? " ON FORNCMPEXTRA" : ""));
}

} // namespace servertest
