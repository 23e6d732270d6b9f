// The server's log as a process sees it: one line per call, all of them written by a clean stop,
// and calls answered as usual when standard error is closed or is a pipe nobody reads.
#include "ServerFixture.h"
#include "ServerProcess.h"
#include "host/db/DatabaseConnection.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace servertest;

class tst_ServerLog : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString url;

    // Every call must be answered with its rows.
    static bool callsAnswered(int port, int calls, QString *failure)
    {
        for (int i = 0; i < calls; ++i) {
            const nlohmann::json r = postRpc(port, request("GetFornCmpExtra", {"1058", "SP", "0001"}, i));
            if (!r.contains("result") || packetRows(r["result"].get<std::string>(), {"CDFORNECED"}) != QStringList{"1", "2"}) {
                *failure = QStringLiteral("chamada %1: %2").arg(i).arg(QString::fromStdString(r.dump()));
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(appServerBinary()));
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("log.sqlite"));
        createFixture(url, true);
    }

    void everyCallLoggedByACleanStop()
    {
        const int calls = 300;
        ServerProcess server({QStringLiteral("--database"), url, QStringLiteral("--log-level"), QStringLiteral("info")});
        QVERIFY2(server.started(), qPrintable(server.firstLine() + server.standardError()));
        QString failure;
        QVERIFY2(callsAnswered(server.port(), calls, &failure), qPrintable(failure));
        server.process().terminate();
        QVERIFY(server.process().waitForFinished(10000));
        QCOMPARE(server.process().exitCode(), 0);
        const QString log = server.standardError();
        QVERIFY(log.endsWith(QLatin1Char('\n')));
        const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z (INFO|WARN|ERROR) \\S.*$"));
        for (const QString &l : lines)
            QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
        QCOMPARE(log.count(QStringLiteral(" method=GetFornCmpExtra ")), calls);
        QCOMPARE(log.count(QStringLiteral(" INFO stopping on signal ")), 1);
    }

    void closedOrUnreadStandardErrorNeverHoldsCalls_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::newRow("fechado") << QStringLiteral("2>&-");
        // A FIFO the server itself holds open for reading and writing: nobody ever reads it, so
        // it fills after 64 KiB and a write() to it would wait forever.
        QTest::newRow("pipe cheio") << QStringLiteral("2<>\"$1\"");
    }

    void closedOrUnreadStandardErrorNeverHoldsCalls()
    {
        QFETCH(QString, redirect);
        const QString fifo = dir.filePath(QStringLiteral("stderr.fifo"));
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --listen 127.0.0.1:0 --database \"$2\" --log-level info %1")
                                                .arg(redirect),
                      appServerBinary(), fifo, url});
        QVERIFY(server.waitForStarted(10000));
        while (!server.canReadLine() && server.state() == QProcess::Running)
            server.waitForReadyRead(200);
        const QString first = QString::fromUtf8(server.readLine()).trimmed();
        QVERIFY2(first.startsWith(QLatin1String("listening on 127.0.0.1:")), qPrintable(first));
        const int port = first.section(QLatin1Char(':'), -1).toInt();
        // ~150 bytes of log per call: far more than the pipe holds.
        QString failure;
        QVERIFY2(callsAnswered(port, 1500, &failure), qPrintable(failure));
        server.terminate();
        QVERIFY2(server.waitForFinished(15000), "o servidor não parou");
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        // With standard error closed, no log line may have gone into a file the server opened.
        // Opened as every program of the system opens it: checking the name index needs PTBR.
        {
            QSqlQuery q(openDatabase(url, QStringLiteral("check")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        }
        closeDatabase(QStringLiteral("check"));
    }
};

QTEST_GUILESS_MAIN(tst_ServerLog)
#include "tst_serverlog.moc"
