// erp-admin as a user runs it: init and demo twice (the second changes nothing), the version, and
// refusals that must name the database but never show a password (URL, variable or file).
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "host/db/Schema.h"

namespace {

struct Run
{
    int exitCode;
    QString out, err;
};

Run admin(const QStringList &args, const QString &password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isNull())
        env.insert(QStringLiteral("ERP_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ERP_ADMIN_BINARY), args);
    if (!p.waitForFinished(120000))
        return {-1, {}, QStringLiteral("erp-admin não terminou")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestAdmin : public QObject
{
    Q_OBJECT
private slots:
    void initAndDemoAreIdempotent()
    {
        QTemporaryDir dir;
        const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("demo.sqlite"));
        Run r = admin({QStringLiteral("init"), url});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("da versão 0 para %1").arg(kSchemaVersion)), qPrintable(r.out));
        r = admin({QStringLiteral("init"), url});
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("já na versão %1").arg(kSchemaVersion)), qPrintable(r.out + r.err));
        r = admin({QStringLiteral("demo"), url, QStringLiteral("--suppliers"), QStringLiteral("40")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("incluídos 27 estados, 5564 municípios, 40 fornecedores")), qPrintable(r.out));
        r = admin({QStringLiteral("demo"), url, QStringLiteral("--suppliers"), QStringLiteral("40")});
        QVERIFY2(r.out.contains(QStringLiteral("incluídos 0 estados, 0 municípios, 0 fornecedores")), qPrintable(r.out));
        r = admin({QStringLiteral("version"), url});
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("esquema versão %1").arg(kSchemaVersion)), qPrintable(r.out + r.err));
    }

    // The database holds the company's data: a new file is the owner's only, whatever the umask
    // lets others read, and the WAL and shared-memory files SQLite adds while it is open likewise.
    void newSqliteFileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("private.sqlite"));
        const mode_t previous = ::umask(022);
        const Run r = admin({QStringLiteral("init"), QStringLiteral("sqlite:") + path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const auto modeOf = [](const QString &file) {
            struct stat st{};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        QCOMPARE(modeOf(path), 0600);
        QProcess writer;  // keeps the database open, so that its WAL and SHM files exist
        writer.start(QStringLiteral("sqlite3"), {path});
        QVERIFY2(writer.waitForStarted(10000), "the sqlite3 tool is needed (scripts/install-deps installs it)");
        writer.write("PRAGMA journal_mode=WAL; CREATE TABLE ERP_PROBE (X INTEGER); INSERT INTO ERP_PROBE VALUES (1);\n");
        QTRY_VERIFY(QFile::exists(path + QStringLiteral("-wal")) && QFile::exists(path + QStringLiteral("-shm")));
        QCOMPARE(modeOf(path + QStringLiteral("-wal")), 0600);
        QCOMPARE(modeOf(path + QStringLiteral("-shm")), 0600);
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(10000));
        ::umask(previous);
    }

    void refusalsNameTheDatabaseNeverThePassword_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shown");  // what the message must contain
        const QString secret = QStringLiteral("Segredo-4471");
        QTest::newRow("senha na URL") << QStringList{"init", "postgresql://erp:" + secret + "@127.0.0.1:1/compras"}
                                      << QStringLiteral("postgresql://erp:***@127.0.0.1:1/compras");
        // Nothing listens on port 1: the connection fails with the password from the variable.
        QTest::newRow("servidor fora do ar") << QStringList{"init", "postgresql://erp@127.0.0.1:1/compras"}
                                             << QStringLiteral("postgresql://erp@127.0.0.1:1/compras");
        QTest::newRow("firebird fora do ar") << QStringList{"init", "firebird://erp@127.0.0.1:1/var/lib/x.fdb"}
                                             << QStringLiteral("firebird://erp@127.0.0.1:1/var/lib/x.fdb");
    }
    void refusalsNameTheDatabaseNeverThePassword()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        const Run r = admin(args, QStringLiteral("Segredo-4471"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(shown), qPrintable(r.err));
        QVERIFY2(!(r.out + r.err).contains(QStringLiteral("Segredo-4471")), qPrintable(r.err));
    }

    void passwordFileReadableByOthersIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("senha"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Segredo-4471\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                 | QFileDevice::ReadOther));
        const Run r = admin({QStringLiteral("init"), QStringLiteral("postgresql://erp@127.0.0.1:1/compras"),
                             QStringLiteral("--password-file"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(path) && r.err.contains(QStringLiteral("chmod 600")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("Segredo-4471")));
    }

    void badCommandLineShowsUsage()
    {
        const Run r = admin({QStringLiteral("init"), QStringLiteral("sqlite:/tmp/x.sqlite"), QStringLiteral("--senha")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Opção desconhecida: --senha")) && r.err.contains(QStringLiteral("Uso:")),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
