// erp-appserver over PostgreSQL or Firebird (ERP_TEST_ENGINE is PG or FB): the methods, concurrent
// writers, the database going away and coming back behind a TCP relay, and a server killed during
// a long call. Each run uses a
// database of its own, created here and dropped at the end.
#include "JournalScenarios.h"
#include "ServerFixture.h"
#include "ServerProcess.h"
#include "RefusalScenarios.h"
#include "ServerScenarios.h"
#include "TcpRelay.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseUrl.h"
#include "host/db/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <httplib.h>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace servertest;

namespace {

// Adjacent string literals join at compile time, so with ERP_TEST_ENGINE defined as "PG" this
// reads ERP_TEST_PG_URL; the build, not a run-time option, picks the engine.
const char *kUrlVariable = "ERP_TEST_" ERP_TEST_ENGINE "_URL";
const char *kPasswordVariable = "ERP_TEST_" ERP_TEST_ENGINE "_PASSWORD";

// Feeds the script to isql-fb on standard input. Success needs a normal exit, code 0 and an empty
// error stream, so one message there counts as failure even when the exit code is 0. A program
// that does not start within 10 s gives false.
bool runIsql(const QString &script, const QStringList &args = {})
{
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q")} + args);
    if (!isql.waitForStarted(10000))
        return false;
    isql.write(script.toUtf8());
    // End of input is what makes isql finish; without it the program would wait for more
    // statements until the time limit.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    const QByteArray err = isql.readAllStandardError();
    if (!err.isEmpty())
        qWarning("isql-fb: %s", err.constData());
    return isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0 && err.isEmpty();
}

} // namespace

// QtTest runs the slots in the order they are declared, with initTestCase first, init before each
// test and cleanupTestCase last. The tests share one database, and each starts the servers it
// needs, so a new slot belongs above the last one.
class tst_ServerEngine : public QObject
{
    Q_OBJECT

public:
    explicit tst_ServerEngine(QString sharedUrl) : sharedUrl_(std::move(sharedUrl)) {}

private:
    QString sharedUrl_;
    DatabaseUrl own_;
    QString ownUrl_;
    // Same database as ownUrl_, but reached through relay_. Only a server under test uses it, so
    // set-up and counts still work while the relay is cut.
    QString relayUrl_;
    std::unique_ptr<TcpRelay> relay_;

    // Runs on the shared database, because PostgreSQL cannot drop the database a session is
    // connected to.
    bool adminExec(const QString &sql)
    {
        // The inner block destroys the query and the connection handle before the connection is
        // closed by name; Qt requires that no such object is still in use by then.
        bool ok = false;
        {
            QSqlDatabase db = openDatabase(sharedUrl_, QStringLiteral("engine-admin"));
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        closeDatabase(QStringLiteral("engine-admin"));
        return ok;
    }
    QString password() const { return QString::fromUtf8(qgetenv(kPasswordVariable)); }

    // One number from the test's own database.
    long long ownCount(const QString &sql)
    {
        // Stays -1 when the query fails or gives no row, so a failed count is never taken for an
        // empty table.
        long long n = -1;
        {
            QSqlDatabase db = openDatabase(ownUrl_, QStringLiteral("engine-count"));
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toLongLong();
            else
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        closeDatabase(QStringLiteral("engine-count"));
        return n;
    }

    // Other sessions on the database (a killed server's orphans) gone: the engine noticed its client is gone.
    void waitForOrphans()
    {
        // Both queries leave out the session that asks, since ownCount opens one of its own and
        // the result could otherwise never reach 0. On Firebird the flag also leaves out the
        // engine's internal attachments.
        const QString sessions = own_.engine == DatabaseEngine::PostgreSQL
                                     ? QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                      "current_database() AND pid <> pg_backend_pid()")
                                     : QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID "
                                                      "<> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
        // Asks again until the count is 0, for five minutes at most. A failed query gives -1 and
        // so keeps the wait going.
        QTRY_COMPARE_WITH_TIMEOUT(ownCount(sessions), 0LL, 300000);
    }

private slots:
    void initTestCase()
    {
        const DatabaseUrl shared = DatabaseUrl::parse(sharedUrl_);
        own_ = shared;
        // The process id keeps runs going on at the same time apart: process 4242 uses
        // erp_appserver_4242.
        const QString name = QStringLiteral("erp_appserver_%1").arg(::getpid());
        if (shared.engine == DatabaseEngine::PostgreSQL) {
            own_.database = name;
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
            // PostgreSQL accepts an encoding other than the template's own only when copying
            // template0.
            QVERIFY(adminExec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name)));
        } else {
            // A Firebird database is a file, so it goes beside the shared one: /data/test.fdb
            // leads to /data/erp_appserver_4242.fdb.
            own_.database = QFileInfo(shared.database).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".fdb");
            QVERIFY(runIsql(QStringLiteral("CREATE DATABASE '%1:%2' USER '%3' PASSWORD '%4' PAGE_SIZE 8192 DEFAULT "
                                           "CHARACTER SET UTF8;\n")
                                .arg(shared.host, own_.database, shared.user, password())));
        }
        ownUrl_ = own_.toString();
        relay_ = std::make_unique<TcpRelay>(shared.effectivePort());
        DatabaseUrl relayed = own_;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay_->port();
        relayUrl_ = relayed.toString();
    }

    void init() { createFixture(ownUrl_, false); }

    void cleanupTestCase()
    {
        // The relay goes first, so that no connection through it is left to keep the database in
        // use when it is dropped.
        relay_.reset();
        // PostgreSQL drops the database from outside, over the shared one; Firebird's DROP
        // DATABASE acts on the attached database, so isql connects to the very one it removes.
        if (own_.engine == DatabaseEngine::PostgreSQL)
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + own_.database);
        else
            runIsql(QStringLiteral("DROP DATABASE;\n"),
                    {QStringLiteral("-user"), own_.user, QStringLiteral("-password"), password(),
                     own_.host + QLatin1Char(':') + own_.database});
    }

    void methodsOverHttp()
    {
        ServerProcess server({QStringLiteral("--database"), ownUrl_});
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        checkMethodsOverHttp(server.port(), ownUrl_);
    }

    void refusalsAreClassified() { checkRefusalClassification(ownUrl_); }

    void upgradeFromVersion1KeepsEveryRow() { checkUpgradeFromVersion1(ownUrl_); }

    void upgradeFromVersion4KeepsEveryBatch() { checkUpgradeFromVersion4(ownUrl_, QStringList{QStringLiteral("--database"), ownUrl_}); }

    void exclusionBesideAnotherWriter()
    {
        ServerProcess server(QStringList{QStringLiteral("--database"), ownUrl_});
        QVERIFY(server.started());
        checkExclusionBesideAnotherWriter(server.port(), ownUrl_);
    }

    void journalRecordsExactlyWhatChangedAndUndoRestoresIt()
    {
        ServerProcess server({QStringLiteral("--database"), ownUrl_});
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        checkJournalExactness(server.port(), ownUrl_);
    }

    void undoAfterOtherChangesTwiceAndConcurrently()
    {
        ServerProcess server({QStringLiteral("--database"), ownUrl_});
        QVERIFY(server.started());
        checkUndo(server.port(), ownUrl_);
    }

    void historyFiltersAndHostileArguments()
    {
        ServerProcess server({QStringLiteral("--database"), ownUrl_});
        QVERIFY(server.started());
        checkHistoryAndHostileInput(server.port(), ownUrl_);
    }

    void concurrentWriters()
    {
        ServerProcess server({QStringLiteral("--database"), ownUrl_, QStringLiteral("--log-level"), QStringLiteral("warning")});
        QVERIFY(server.started());
        checkConcurrentWriters(server.port(), ownUrl_);
    }

    // One server process lives through the whole outage: it must answer with an error while the
    // path is cut and recover without a restart.
    void databaseGoesAwayAndComesBack()
    {
        ServerProcess server({QStringLiteral("--database"), relayUrl_, QStringLiteral("--threads"), QStringLiteral("4")});
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        const nlohmann::json call = request("GetMunicipio", {"1"});
        httplib::Client client("127.0.0.1", server.port());
        // Eight calls for four threads make it likely, not certain, that several workers hold a
        // database session when the path is cut.
        for (int i = 0; i < 8; ++i)  // open connections on several workers
            QVERIFY(postRpc(server.port(), call).contains("result"));
        relay_->cut();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(postRpc(server.port(), call)["error"]["code"].get<int>(), -32001);
        QCOMPARE(client.Get("/health")->status, 503);
        relay_->restore();
        // No call may fail here: a worker still holding a session broken by the cut has to replace
        // it within the same request.
        for (int i = 0; i < 8; ++i) {
            const nlohmann::json r = postRpc(server.port(), call);
            QVERIFY2(r.contains("result"), r.dump().c_str());
        }
        QCOMPARE(client.Get("/health")->status, 200);
    }

    void killDuringUndoOfALargeBatchLeavesNoPartialChange()
    {
        checkKillDuringUndo(ownUrl_, {QStringLiteral("--database"), ownUrl_}, [this] { waitForOrphans(); });
    }

    // The server dies mid-transaction: the engine ends the orphaned session and nothing of the
    // call remains. Runs last: it leaves 5,564 municipalities and 100 suppliers behind.
    void killDuringLongAutomaticaLeavesNoPartialChange()
    {
        {
            QSqlDatabase db = openDatabase(ownUrl_, QStringLiteral("engine-big"));
            DemoOptions demo;
            demo.suppliers = 100;
            demo.municipalitiesPerSupplier = 0;
            loadDemoData(db, demo);
        }
        closeDatabase(QStringLiteral("engine-big"));
        const QString countSql = QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA");
        // Taken after the demo data is loaded and before the server starts, so the later
        // difference can only come from the killed call.
        const long long before = ownCount(countSql);
        ServerProcess server({QStringLiteral("--database"), ownUrl_, QStringLiteral("--threads"), QStringLiteral("2")});
        QVERIFY(server.started());
        QVERIFY2(killDuringAutomatica(server), "the call ended before the kill: make it longer");
        // Uncommitted rows are invisible to other sessions, so a count taken while the orphan
        // lives would match whatever became of its transaction.
        waitForOrphans();
        // A timeout inside waitForOrphans returns only from that function, so the failure has to
        // be checked here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ownCount(countSql), before);
        // A fresh server must also start and answer on the same database after the kill.
        ServerProcess again({QStringLiteral("--database"), ownUrl_});
        QVERIFY(again.started());
        QVERIFY(postRpc(again.port(), request("GetMunicipio", {"1"})).contains("result"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString url = QString::fromUtf8(qgetenv(kUrlVariable));
    if (url.isEmpty()) {
        const bool ci = qgetenv("CI") == "true";
        std::printf("%s: %s is not set (scripts/engines/start-all.sh exports it)%s\n", argv[0], kUrlVariable,
                    ci ? "; CI=true requires the engine" : "; skipped");
        // Without a URL the run ends with 77, reported as skipped, but with 1 when CI is exactly
        // "true", so a missing engine cannot pass unnoticed there.
        return ci ? 1 : 77;
    }
    // The fixture's connections and the server children read the password from here.
    qputenv("ERP_DB_PASSWORD", qgetenv(kPasswordVariable));
    tst_ServerEngine test(url);
    // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverengines.moc"
