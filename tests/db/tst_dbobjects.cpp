// Engine-free parts of erpdb: URLs, password sources, dialects, check digits, and SQLite's
// indexed instr() against the built-in one on a plain connection.
#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/RegistrationNumbers.h"
#include "host/db/SqlDialect.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <random>

// Qt Test runs the private slots in the order declared, and a slot whose name ends in _data only
// fills the table of rows for the slot named without that ending. The class has no fields. A slot
// that needs files makes its own temporary directory, and one that opens connections closes them
// by name at its end, because Qt keeps connection names for the whole process.
class TestDbObjects : public QObject
{
    Q_OBJECT
private slots:
    void parsesUrls_data();
    void parsesUrls();
    void refusesBadUrls_data();
    void refusesBadUrls();
    void passwordSources();
    void dialectFromDriver();
    void checkDigits();
    void instrMatchesBuiltin();
    void paramOnEveryConnection();
};

void TestDbObjects::parsesUrls_data()
{
    // Columns come before rows, and the values of each row must follow this order and these types.
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("canonical");
    // Everything after "sqlite:" is the path, taken literally: the blank stays a blank in both the
    // database and the canonical text.
    QTest::newRow("sqlite") << "sqlite:/tmp/a b.sqlite" << int(DatabaseEngine::SQLite) << "" << "" << 0 << "/tmp/a b.sqlite"
                            << "sqlite:/tmp/a b.sqlite";
    QTest::newRow("sqlite relativo") << "sqlite:demo.sqlite" << int(DatabaseEngine::SQLite) << "" << "" << 0 << "demo.sqlite"
                                     << "sqlite:demo.sqlite";
    QTest::newRow("postgresql") << "postgresql://erp@db.local:5433/compras" << int(DatabaseEngine::PostgreSQL) << "erp"
                                << "db.local" << 5433 << "compras" << "postgresql://erp@db.local:5433/compras";
    // A URL without a port gives 0, and toString() then leaves the port out instead of writing
    // ":0".
    QTest::newRow("postgresql sem porta") << "postgresql://erp@127.0.0.1/compras" << int(DatabaseEngine::PostgreSQL) << "erp"
                                          << "127.0.0.1" << 0 << "compras" << "postgresql://erp@127.0.0.1/compras";
    // The first slash after the port ends the server part and the second begins the absolute path,
    // so the database is "/var/lib/x.fdb". The canonical text has a single slash there.
    QTest::newRow("firebird caminho") << "firebird://SYSDBA@127.0.0.1:3050//var/lib/x.fdb" << int(DatabaseEngine::Firebird)
                                      << "SYSDBA" << "127.0.0.1" << 3050 << "/var/lib/x.fdb"
                                      << "firebird://SYSDBA@127.0.0.1:3050/var/lib/x.fdb";
    QTest::newRow("firebird alias") << "firebird://erp@srv/compras" << int(DatabaseEngine::Firebird) << "erp" << "srv" << 0
                                    << "compras" << "firebird://erp@srv/compras";
    // The brackets keep the colons of the address apart from the one before the port. They are not
    // part of the host, and toString() puts them back.
    QTest::newRow("ipv6") << "postgresql://erp@[::1]:5432/x" << int(DatabaseEngine::PostgreSQL) << "erp" << "::1" << 5432 << "x"
                          << "postgresql://erp@[::1]:5432/x";
}

void TestDbObjects::parsesUrls()
{
    QFETCH(QString, url);
    QFETCH(int, engine);
    const DatabaseUrl u = DatabaseUrl::parse(url);
    QCOMPARE(int(u.engine), engine);
    // QTEST compares with the column of that name in the current row, so these columns need no
    // QFETCH.
    QTEST(u.user, "user");
    QTEST(u.host, "host");
    QTEST(u.port, "port");
    QTEST(u.database, "database");
    QTEST(u.toString(), "canonical");
    // The canonical text must be stable: parsing it and writing it again gives the same text.
    QCOMPARE(DatabaseUrl::parse(u.toString()).toString(), u.toString());
}

void TestDbObjects::refusesBadUrls_data()
{
    QTest::addColumn<QString>("url");
    // The password here is the text that refusesBadUrls() looks for in the error message.
    QTest::newRow("senha na URL") << "postgresql://erp:Segredo99@h/x";
    QTest::newRow("esquema desconhecido") << "mysql://erp@h/x";
    QTest::newRow("sem banco") << "postgresql://erp@h:5432/";
    // Port numbers are 16 bits wide, so 65535 is the highest.
    QTest::newRow("porta inválida") << "postgresql://erp@h:99999/x";
    QTest::newRow("sqlite sem arquivo") << "sqlite:";
}

void TestDbObjects::refusesBadUrls()
{
    QFETCH(QString, url);
    // QFAIL is reached only if parse() returns normally. An exception of another type is not
    // caught here and fails the test as well.
    try {
        DatabaseUrl::parse(url);
        QFAIL("aceitou");
    } catch (const DatabaseError &e) {
        // The message must not repeat the password of the refused URL. Only the first row contains
        // that text, so the other rows pass this line trivially.
        QVERIFY2(!e.message().contains(QLatin1String("Segredo99")), qPrintable(e.message()));
        QVERIFY(e.message().startsWith(QStringLiteral("Endereço de banco de dados inválido")));
    }
}

void TestDbObjects::passwordSources()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The blank and the non-ASCII letter inside the password must survive, while the line end
    // after it must not become part of it.
    f.write("s3nh@ com espaço\n");
    // Closing writes out the buffered text before the file is read by name.
    f.close();
    DatabasePasswordSource src;
    src.passwordFile = file;
    // One group-read bit is enough for a refusal. The same file with owner-only access is accepted
    // just below, so the mode alone makes the difference.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, resolveDatabasePassword(src, QStringLiteral("db")));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(resolveDatabasePassword(src, QStringLiteral("db")), QStringLiteral("s3nh@ com espaço"));
    // A password file that is named but absent is an error, whereas an unset environment variable,
    // at the end of this test, gives an empty password.
    src.passwordFile = dir.filePath(QStringLiteral("missing"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, resolveDatabasePassword(src, QStringLiteral("db")));

    // A new source, so that no passwordFile is set beside the variable.
    DatabasePasswordSource env;
    env.environmentVariable = QStringLiteral("TST_DBOBJECTS_PW");
    qputenv("TST_DBOBJECTS_PW", "xyz");
    QCOMPARE(resolveDatabasePassword(env, QStringLiteral("db")), QStringLiteral("xyz"));
    qunsetenv("TST_DBOBJECTS_PW");
    // QString() compares equal to an empty string, so a null and an empty result both pass.
    QCOMPARE(resolveDatabasePassword(env, QStringLiteral("db")), QString());
}

void TestDbObjects::dialectFromDriver()
{
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QSQLITE")), sdDefault);
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QPSQL")), sdDefault);
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QIBASE")), sdInterBase);
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QODBC")), sdMSSQL);
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QOCI")), sdOracle);
    // A driver whose URL scheme is refused above still gets the default dialect and no error.
    QCOMPARE(sqlDialectForDriver(QStringLiteral("QMYSQL")), sdDefault);
}

void TestDbObjects::checkDigits()
{
    // Modulus 11 on 529982247: weights 10 to 2 give 295, remainder 9, digit 11 - 9 = 2; with that
    // 2 appended, weights 11 to 2 give 347, remainder 6, digit 5.
    QVERIFY(isValidCpf(QStringLiteral("52998224725")));
    QVERIFY(!isValidCpf(QStringLiteral("52998224724")));
    // Equal digits satisfy the arithmetic (the sums are 54 and 65, both with remainder 10, digit
    // 1), so they need a rule of their own.
    QVERIFY(!isValidCpf(QStringLiteral("11111111111")));
    QVERIFY(isValidCnpj(QStringLiteral("11222333000181")));
    QVERIFY(!isValidCnpj(QStringLiteral("11222333000180")));
    // A letter counts as its ASCII code minus 48, so A is 17. The first sum is 459, remainder 8,
    // digit 3; the second is 424, remainder 6, digit 5.
    QVERIFY(isValidCnpj(QStringLiteral("12ABC34501DE35")));  // published example of the alphanumeric CNPJ
    QVERIFY(!isValidCnpj(QStringLiteral("12ABC34501DE36")));
}

namespace {

// Runs "SELECT k, instr(...) FROM keys" on a connection and returns "k=result" lines.
QStringList instrResults(sqlite3 *db, const char *sql, const QByteArray &list, bool listAsBlob)
{
    sqlite3_stmt *st = nullptr;
    // A failure is returned as a result line, so it shows up in the caller's comparison with
    // SQLite's text.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("prepare: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    // The type matters: instr() counts bytes when both arguments are blobs and characters
    // otherwise.
    if (listAsBlob)
        sqlite3_bind_blob(st, 1, list.constData(), int(list.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_text(st, 1, list.constData(), int(list.size()), SQLITE_TRANSIENT);
    QStringList out;
    int rc;
    // NULL is written out as such because sqlite3_column_int64() would turn it into 0, which is
    // also the answer for "not found".
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::number(sqlite3_column_int64(st, 0)) + QLatin1Char('=')
                   + (sqlite3_column_type(st, 1) == SQLITE_NULL ? QStringLiteral("NULL")
                                                                : QString::number(sqlite3_column_int64(st, 1)));
    // The message has to be read before the statement is finalized. Rows already collected stay in
    // front of it.
    if (rc != SQLITE_DONE)
        out << QStringLiteral("step: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return out;
}

void fillKeys(sqlite3 *db, const std::vector<QVariant> &keys)
{
    // Column k has no declared type, so SQLite stores each key with the type it was bound with and
    // converts nothing.
    sqlite3_exec(db, "DROP TABLE IF EXISTS keys; CREATE TABLE keys(id INTEGER PRIMARY KEY, k)", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO keys(id, k) VALUES (?, ?)", -1, &st, nullptr);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The id is the index in keys, so a differing line such as "57=0" points straight to
        // keys[57].
        sqlite3_bind_int64(st, 1, qint64(i));
        const QVariant &k = keys[i];
        if (k.isNull())
            sqlite3_bind_null(st, 2);
        else if (k.typeId() == QMetaType::QByteArray)
            sqlite3_bind_blob(st, 2, k.toByteArray().constData(), int(k.toByteArray().size()), SQLITE_TRANSIENT);
        else if (k.typeId() == QMetaType::Int)
            sqlite3_bind_int(st, 2, k.toInt());
        else {
            // The named array keeps the bytes alive until SQLite has copied them. An empty string
            // still has a non-null pointer and is therefore stored as empty text, not as NULL.
            const QByteArray u = k.toString().toUtf8();
            sqlite3_bind_text(st, 2, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // A statement that has been stepped must be reset before it can be bound again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

}  // namespace

// Our instr() must give what SQLite's own gives, row by row, also where it answers from its index.
void TestDbObjects::instrMatchesBuiltin()
{
    QTemporaryDir dir;
    QSqlDatabase ours = openDatabase(QStringLiteral("sqlite:") + dir.filePath("a.sqlite"), QStringLiteral("ours"),
                                     DatabaseOpenOptions{{}, true});
    // The driver's handle is a QVariant holding a sqlite3 pointer, so its data is the address of
    // that pointer. The connection still belongs to the driver and must not be closed through it.
    sqlite3 *oursHandle = *static_cast<sqlite3 *const *>(ours.driver()->handle().constData());
    // The reference connection: no functions are registered on it, so its instr() is SQLite's own.
    sqlite3 *plain = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &plain), SQLITE_OK);

    // With a fixed seed and plain modulo, each run draws the same lists and keys, so a failure can
    // be repeated.
    std::mt19937 rng(4711);
    // These take one to four bytes in UTF-8, so byte offsets and character positions drift apart.
    // The letters s and p appear in both cases because instr() distinguishes case.
    const QStringList alphabet = {"1", "0", "5", "8", "S", "P", "'", ",", "ã", "é", "€", "s", "p", "𝄞"};
    auto randomText = [&](int chars) {
        QString s;
        for (int i = 0; i < chars; ++i)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    // Rounds 0 to 4 draw 3000, 8000, 13000, 18000 and 23000 characters; round 5 draws 40.
    for (int round = 0; round < 6; ++round) {
        // Lists long enough to be indexed (and one short), keys cut from the list and random ones.
        const QString listText = round == 5 ? randomText(40) : randomText(3000 + round * 5000);
        std::vector<QVariant> keys;
        for (int i = 0; i < 400; ++i) {
            const int len = 1 + int(rng() % 12);
            if (i % 3 == 0) {
                keys.push_back(randomText(len));
            } else {
                // The start stays below size - len, so the cut has its full length. It may split
                // the two QChars of "𝄞", but both tables are filled from the same keys.
                const int at = int(rng() % std::max<qsizetype>(1, listText.size() - len));
                keys.push_back(listText.mid(at, len));
            }
        }
        // Edge cases: NULL, empty text, a blob, a number, and a text longer than the list, which
        // cannot occur in it.
        keys.push_back(QVariant());
        keys.push_back(QString(""));
        keys.push_back(QByteArray("8S"));
        keys.push_back(58);
        keys.push_back(listText + QStringLiteral("x"));
        fillKeys(oursHandle, keys);
        fillKeys(plain, keys);
        const QByteArray list = listText.toUtf8();
        const char *direct = "SELECT id, instr(?1, k) FROM keys ORDER BY id";
        // PARAM returns its argument as a single row, so the join keeps one row per key.
        const char *viaParam = "SELECT id, instr(P.PARAM, k) FROM keys, PARAM(?1) P ORDER BY id";
        const QStringList expected = instrResults(plain, direct, list, false);
        QCOMPARE(instrResults(oursHandle, direct, list, false), expected);
        QCOMPARE(instrResults(oursHandle, viaParam, list, false), expected);
        // The type of the list can change the positions, so the plain connection is asked again
        // instead of reusing expected.
        QCOMPARE(instrResults(oursHandle, direct, list, true), instrResults(plain, direct, list, true));
    }
    sqlite3_close(plain);
    // Qt wants no QSqlDatabase object left on a connection when it is removed by name.
    ours = QSqlDatabase();
    closeDatabase(QStringLiteral("ours"));
}

void TestDbObjects::paramOnEveryConnection()
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("sqlite:") + dir.filePath("b.sqlite");
    // SQLite functions belong to one connection, so the second one on the same file needs them
    // too. db and q end with each pass, before the connections are closed below.
    for (const char *name : {"c1", "c2"}) {
        QSqlDatabase db = openDatabase(url, QLatin1String(name), DatabaseOpenOptions{{}, true});
        registerSqliteFunctions(db);  // a second registration is harmless
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("SELECT P.PARAM FROM PARAM(:X) P")));
        // A null argument must still give one row holding NULL, not an empty result.
        q.bindValue(QStringLiteral(":X"), QVariant());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QVERIFY(!q.next());
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    }
    closeDatabase(QStringLiteral("c1"));
    closeDatabase(QStringLiteral("c2"));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDbObjects)
#include "tst_dbobjects.moc"
