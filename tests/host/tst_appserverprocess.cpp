// The erp-appserver child of erp-client --demo and of the end-to-end tests: demo database,
// start on a free loopback port, a connection to it, failures at start, stop.
#include <QtTest>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "host/core/HostSettings.h"
#include "host/core/RemoteResult.h"
#include "host/net/AppServerProcess.h"
#include "host/net/TNetConnection.h"
#include "host/shell/ClientSession.h"

// Drives a real server child process through the host classes, from creating its database to
// stopping it. Each slot works on its own file inside the shared temporary directory, so no slot
// depends on what another left behind. main() runs the slots only after both server binaries have
// been located; otherwise it ends early with a skip status.
class TestAppServerProcess : public QObject {
    Q_OBJECT
private slots:
    void demoDatabaseCreatedOnce();
    void startConnectStop();
    void badDatabaseReportsWhy();
    void demoSessionPointsTheClientAtItsServer();

private:
    QTemporaryDir dir_;
};

void TestAppServerProcess::demoDatabaseCreatedOnce()
{
    // The "sub" directory does not exist yet, so the call has to create the parent as well as the
    // file.
    const QString path = dir_.filePath(QStringLiteral("sub/demo.sqlite"));
    QVERIFY(EnsureDemoDatabase(path));
    QVERIFY(QFileInfo(path).size() > 0);
    const QDateTime written = QFileInfo(path).lastModified();
    QVERIFY(!EnsureDemoDatabase(path)); // an existing file is left alone
    QCOMPARE(QFileInfo(path).lastModified(), written);
}

void TestAppServerProcess::startConnectStop()
{
    const QString path = dir_.filePath(QStringLiteral("demo.sqlite"));
    // The result is ignored, since the server only needs the file to be there.
    EnsureDemoDatabase(path);
    AppServerProcess server;
    server.start(LocateErpBinary(QStringLiteral("erp-appserver")), QStringLiteral("sqlite:") + path);
    QVERIFY(server.running());
    QCOMPARE(server.host(), QStringLiteral("127.0.0.1"));
    // No port was passed in, so it can only be read once start() has returned.
    QVERIFY(server.port() > 0);

    TNetConnection net;
    net.setServerName(QStringLiteral("Cmp08100.rdmFornCmpExtra"));
    net.setHost(server.host());
    net.setPort(server.port());
    net.Open();
    QVERIFY(net.Connected());
    const QVariant unknown = net.AppServer().Call(QStringLiteral("NaoExiste"));
    // Checked before the value is unpacked, because value<RemoteFailure>() on another type would
    // silently give a default object.
    QVERIFY(IsRemoteFailure(unknown));
    QCOMPARE(unknown.value<RemoteFailure>().code, -32601);
    net.Close();

    server.stop();
    QVERIFY(!server.running());
    server.stop(); // twice: nothing
}

void TestAppServerProcess::badDatabaseReportsWhy()
{
    AppServerProcess server;
    try {
        server.start(LocateErpBinary(QStringLiteral("erp-appserver")), QStringLiteral("nosuch:xyz"), {}, 20000);
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        // The message says what the server said about it.
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(QStringLiteral("erp-appserver")) && message.contains(QStringLiteral("nosuch:xyz")),
                 e.what());
    }
    // A failed start leaves the object not running, and the same object is then used again for the
    // second failure.
    QVERIFY(!server.running());

    try {
        server.start(dir_.filePath(QStringLiteral("erp-appserver-que-nao-existe")), QStringLiteral("sqlite:x"));
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("erp-appserver-que-nao-existe")), e.what());
    }
}

void TestAppServerProcess::demoSessionPointsTheClientAtItsServer()
{
    // Set before the session exists, and cleared at the end so that the temporary file does not
    // stay selected.
    SetHostSettingsFile(dir_.filePath(QStringLiteral("client.ini")));
    {
        // The inner scope destroys the session before the checks below, which look at what its
        // destruction undoes.
        ClientSession session;
        session.startDemo(dir_.filePath(QStringLiteral("session.sqlite")));
        QVERIFY(session.demoServerRunning());
        QCOMPARE(WebURL(), QStringLiteral("127.0.0.1"));
        // The demo port overrides WebPort() only; the stored settings keep their own value.
        QVERIFY(WebPort() != ReadHostSettings().serverPort);
        QCOMPARE(session.databaseUrl(), QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("session.sqlite")));
        session.openHostDatabase();
        // With false, database() does not open the connection itself, so isOpen() shows what
        // openHostDatabase() achieved.
        QVERIFY(QSqlDatabase::database(QStringLiteral("dtbGeral"), false).isOpen());
    }
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("dtbGeral")));
    QCOMPARE(WebPort(), ReadHostSettings().serverPort); // back to the settings after the run
    SetHostSettingsFile(QString());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (const char *binary : {"erp-appserver", "erp-admin"}) {
        // A path that is not absolute means the binary was not found.
        if (!QFileInfo(LocateErpBinary(QLatin1String(binary))).isAbsolute()) {
            printf("skipped: %s is not built (looked next to the test and in $ERP_BINARY_DIR/bin)\n", binary);
            return 77;
        }
    }
    TestAppServerProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appserverprocess.moc"
