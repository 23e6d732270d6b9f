// Names sort as a Portuguese reader expects on every engine (ERP_TEST_ENGINE): a fixed list of
// accented names against the order of the module's own query texts, on a fresh schema and on one
// upgraded from version 1 with its rows in place.
#include "host/db/DatabaseConnection.h"
#include "host/db/PortugueseCollation.h"
#include "host/db/Schema.h"
#include "tests/db/TestEngine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// All methods reach the database through this one connection name.
const QString kConn = QStringLiteral("tst_namecollation");

// In the order expected: accents and case count only between names otherwise equal (unaccented,
// then lower case first); blanks and hyphens come before letters.
const QStringList kReference{
    "abadia",      "Abaeté",      "Água Branca", "Águas da Prata", "Embu das Artes", "Embu-Guaçu",
    "ilha Grande", "Itaú",        "Itaúna",      "ÓBIDOS",         "sao fidelis",    "Sao Fidelis",
    "São Fidélis", "São Paulo",   "Sumidouro",   "Zacarias",       "Zé Doca",
};

// The tables as version 1 of the schema created them, before the names had their collation.
const char *const kVersion1Tables[] = {
    "CREATE TABLE ESTADO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, NMESTADO VARCHAR(60), "
    "CONSTRAINT PK_ESTADO PRIMARY KEY (CDPAIS, SGESTADO))",
    "CREATE TABLE MUNICIPIO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT "
    "NULL, NMMUNICIPIO VARCHAR(60), CONSTRAINT PK_MUNICIPIO PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO))",
    "CREATE TABLE FORNECEDOR (CDFORNECED VARCHAR(21) NOT NULL, NRINSJURFORN VARCHAR(20), IDTPIJURFORN VARCHAR(1), "
    "NMRAZSOCFORN VARCHAR(60), NMFANTFORN VARCHAR(60), CONSTRAINT PK_FORNECEDOR PRIMARY KEY (CDFORNECED))",
    "CREATE INDEX IX_FORNECEDOR_NRINSJURFORN ON FORNECEDOR (NRINSJURFORN)",
    "CREATE TABLE FORNCMPEXTRA (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT "
    "NULL, CDFORNECED VARCHAR(21) NOT NULL, CONSTRAINT PK_FORNCMPEXTRA PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO, "
    "CDFORNECED), CONSTRAINT FK_FORNCMPEXTRA_MUNICIPIO FOREIGN KEY (CDPAIS, SGESTADO, CDMUNICIPIO) REFERENCES "
    "MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO), CONSTRAINT FK_FORNCMPEXTRA_FORNECEDOR FOREIGN KEY (CDFORNECED) "
    "REFERENCES FORNECEDOR (CDFORNECED))",
    "CREATE INDEX IX_FORNCMPEXTRA_CDFORNECED ON FORNCMPEXTRA (CDFORNECED)",
};

}  // namespace

// The slots depend on their order: initTestCase() opens the connection and brings the schema up to
// date, the fresh-schema test uses those tables, and the upgrade test then drops them and builds
// the old ones. insertReference() and checkOrder() serve both paths, so both are held to the same
// expected list. The engine comes in through the constructor, which is why the file has its own
// main().
class TestNameCollation : public QObject
{
    Q_OBJECT
public:
    explicit TestNameCollation(TestEngine engine) : m_engine(std::move(engine)) {}

private slots:
    void initTestCase();
    void comparisonLevels_data();
    void comparisonLevels();
    void freshSchemaSortsNames();
    void upgradeFromVersion1KeepsRowsAndSortsNames();
    void cleanupTestCase();

private:
    // With false, a connection that is closed stays closed instead of being opened silently, which
    // cleanupTestCase() relies on.
    QSqlDatabase db() const { return QSqlDatabase::database(kConn, false); }
    // A failure is recorded by QVERIFY2, which leaves only this method; the calling method carries
    // on with its next statement.
    void exec(const QString &sql, const QVariantList &values = {});
    // Fills the four tables with the reference names, in shuffled order.
    void insertReference();
    // Every name column read with ORDER BY, as the screens' queries order them.
    void checkOrder();
    int count(const QString &table);

    TestEngine m_engine;
};

void TestNameCollation::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    // Without values the text runs at once; with values it is only prepared here, and runs after
    // they are bound to the question marks in order.
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (ok && !values.isEmpty())
        ok = q.exec();
    QVERIFY2(ok, qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

int TestNameCollation::count(const QString &table)
{
    QSqlQuery q(db());
    // No table has -1 rows, so a failed query also fails the caller's comparison.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

void TestNameCollation::insertReference()
{
    // FORNCMPEXTRA refers to MUNICIPIO and FORNECEDOR, so it has to be emptied before them.
    for (const char *t : {"FORNCMPEXTRA", "FORNECEDOR", "MUNICIPIO", "ESTADO"})
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    QStringList shuffled = kReference;
    // Shuffling makes the insertion and key order differ from the name order, so rows read back
    // unsorted do not pass by chance. The seed is fixed to keep runs repeatable.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(8100));
    for (int i = 0; i < shuffled.size(); ++i) {
        // Pads to two digits, 7 becoming "07". The 17 names get "00" to "16", which fits the two
        // characters of SGESTADO; more than 100 names would not.
        const QString code = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        exec(QStringLiteral("INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058', ?, ?)"), {code, shuffled[i]});
        exec(QStringLiteral("INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES "
                            "('1058', 'SP', ?, ?)"),
             {code, shuffled[i]});
        exec(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
                            "VALUES (?, ?, 'O', ?, ?)"),
             {code, code, shuffled[i], shuffled[i]});
    }
    // Both foreign keys point to rows with code "00", which the loop has just inserted. This gives
    // the upgrade a dependent row to carry over.
    exec(QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES "
                        "('1058', 'SP', '00', '00')"));
}

void TestNameCollation::checkOrder()
{
    // The municipality list's own order; the others sort by the name alone.
    const QStringList queries{
        "SELECT NMMUNICIPIO FROM MUNICIPIO ORDER BY CDPAIS, SGESTADO, NMMUNICIPIO",
        "SELECT NMESTADO FROM ESTADO ORDER BY NMESTADO",
        "SELECT NMRAZSOCFORN FROM FORNECEDOR ORDER BY NMRAZSOCFORN",
        "SELECT NMFANTFORN FROM FORNECEDOR ORDER BY NMFANTFORN",
    };
    // All municipalities share the same country and state, so in the first query too the name
    // decides. Comparing whole lists also catches missing or repeated rows.
    for (const QString &sql : queries) {
        QSqlQuery q(db());
        QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, kReference);
    }
    // Equality stays exact: case and accents still tell names apart.
    QSqlQuery q(db());
    // The list also holds "sao fidelis" and "São Fidélis", so the count would be 2 if equality
    // ignored case and 3 if it ignored accents as well.
    QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM MUNICIPIO WHERE NMMUNICIPIO = ?")));
    q.addBindValue(QStringLiteral("Sao Fidelis"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestNameCollation::initTestCase()
{
    QSqlDatabase d = openDatabase(m_engine.url, kConn, m_engine.openOptions());
    QVERIFY(d.isOpen());
    initSchema(d);
}

void TestNameCollation::comparisonLevels_data()
{
    // The order column is the exact result expected for a against b: -1, 0 or 1, not just any
    // number of that sign.
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("order");
    // By bytes alone "Á", which starts with 0xC3 in UTF-8, would come after "Z", which is 0x5A.
    QTest::newRow("letters before accents") << QByteArray("Águas") << QByteArray("Zacarias") << -1;
    QTest::newRow("letters before accents, ã") << QByteArray("São Fidélis") << QByteArray("Sumidouro") << -1;
    // The first difference is ç against d. Read as c, it comes first.
    QTest::newRow("cedilla is a c") << QByteArray("Embu-Guaçu") << QByteArray("Embu-Guadalupe") << -1;
    QTest::newRow("unaccented first") << QByteArray("Sao") << QByteArray("São") << -1;
    QTest::newRow("lower case first") << QByteArray("sao") << QByteArray("Sao") << -1;
    // The two levels disagree here: case alone would put "são" first, but the accent is weighed
    // before it.
    QTest::newRow("accent outranks case") << QByteArray("Sao") << QByteArray("são") << -1;
    // The texts part after "Santa", where a blank meets an n.
    QTest::newRow("blank before letters") << QByteArray("Santa Rita") << QByteArray("Santana") << -1;
    QTest::newRow("prefix first") << QByteArray("Itaú") << QByteArray("Itaúna") << -1;
    QTest::newRow("identical") << QByteArray("São Paulo") << QByteArray("São Paulo") << 0;
    // The byte 0xFF cannot occur in UTF-8, yet it needs a fixed place, here after the letters.
    QTest::newRow("invalid bytes are ordered too") << QByteArray("\xff") << QByteArray("a") << 1;
    // A lead byte without its continuation still counts, so the text does not become equal to "S".
    QTest::newRow("cut sequence") << QByteArray("S\xc3") << QByteArray("S") << 1;
    // Runs of ASCII are compared without decoding; these cross from such a run into the rest.
    QTest::newRow("case decides after an ASCII run") << QByteArray("Sao Paulo") << QByteArray("SAO PAULO") << -1;
    QTest::newRow("accent decides after an ASCII run") << QByteArray("Sao Jose") << QByteArray("Sao José") << -1;
    QTest::newRow("letter after an accent decides") << QByteArray("São Josf") << QByteArray("Sao Jose") << 1;
    // The bytes CC 83 are a combining tilde. Passing over it leaves o against p, so the letters
    // decide.
    QTest::newRow("mark after an ASCII letter is skipped") << QByteArray("Sa\xcc\x83o") << QByteArray("Sap") << -1;
    QTest::newRow("empty first") << QByteArray("") << QByteArray("a") << -1;
}

void TestNameCollation::comparisonLevels()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, order);
    // The views carry their length and point into a and b, which must outlive them.
    const std::string_view va(a.constData(), size_t(a.size()));
    const std::string_view vb(b.constData(), size_t(b.size()));
    QCOMPARE(ComparePortuguese(va, vb), order);
    // Swapping the arguments must reverse the sign, or sorting would have no consistent order. For
    // identical texts both results are 0.
    QCOMPARE(ComparePortuguese(vb, va), -order);
}

void TestNameCollation::freshSchemaSortsNames()
{
    QCOMPARE(schemaVersion(db()), kSchemaVersion);
    insertReference();
    checkOrder();
}

void TestNameCollation::upgradeFromVersion1KeepsRowsAndSortsNames()
{
    // The database as version 1 left it, with rows.
    for (const char *t : {"FORNCMPEXTRA", "FORNECEDOR", "MUNICIPIO", "ESTADO"})
        exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    // The tables are created in the order of the array, so those named by the foreign keys exist
    // before FORNCMPEXTRA.
    for (const char *sql : kVersion1Tables)
        exec(QString::fromLatin1(sql));
    // The schema calls above left the current version number in place. Setting it back to 1 makes
    // it agree with the old tables, so that initSchema() has an upgrade to do.
    exec(QStringLiteral("UPDATE VERSAOESQUEMA SET NRVERSAO = 1 WHERE CDCOMPONENTE = 'ERP'"));
    QCOMPARE(schemaVersion(db()), 1);
    // The rows go in before the upgrade, so they have to survive it. The same statements work on
    // the old tables because the column names are unchanged.
    insertReference();

    initSchema(db());
    QCOMPARE(schemaVersion(db()), kSchemaVersion);
    // Each of the three name tables must still have its 17 rows, and the dependent table its
    // single one.
    QCOMPARE(count(QStringLiteral("ESTADO")), kReference.size());
    QCOMPARE(count(QStringLiteral("MUNICIPIO")), kReference.size());
    QCOMPARE(count(QStringLiteral("FORNECEDOR")), kReference.size());
    QCOMPARE(count(QStringLiteral("FORNCMPEXTRA")), 1);
    checkOrder();
    // The columns keep their places and the foreign keys still hold.
    const QList<QPair<QString, QStringList>> columns{
        {"ESTADO", {"CDPAIS", "SGESTADO", "NMESTADO"}},
        {"MUNICIPIO", {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO"}},
        {"FORNECEDOR", {"CDFORNECED", "NRINSJURFORN", "IDTPIJURFORN", "NMRAZSOCFORN", "NMFANTFORN"}},
    };
    QSqlQuery q(db());
    // SELECT * returns the columns in table order, so a column that was dropped and added again at
    // the end would show. Engines differ in the case of the names they report, hence toUpper().
    for (const auto &[table, names] : columns) {
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM %1").arg(table)));
        QStringList actual;
        for (int i = 0; i < q.record().count(); ++i)
            actual << q.record().fieldName(i).toUpper();
        QCOMPARE(actual, names);
    }
    // Supplier "00" exists and municipality "99" does not, and the key is new, so it is the
    // foreign key to MUNICIPIO that must refuse this row.
    QVERIFY(!q.exec(QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES "
                                   "('1058', 'SP', '99', '00')")));

    // Running it again changes nothing; a new connection sees the same order.
    initSchema(db());
    checkOrder();
    // A collation registered on a connection is gone once that connection closes, so opening has
    // to supply whatever the order needs.
    closeDatabase(kConn);
    QVERIFY(openDatabase(m_engine.url, kConn, m_engine.openOptions()).isOpen());
    checkOrder();
}

void TestNameCollation::cleanupTestCase()
{
    // A server's database outlives the temporary directory, so the rows are removed, dependent
    // table first. Nothing is attempted if the connection never opened, and the results are
    // ignored.
    if (db().isOpen())
        for (const char *t : {"FORNCMPEXTRA", "FORNECEDOR", "MUNICIPIO", "ESTADO"})
            QSqlQuery(db()).exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    closeDatabase(kConn);
}

int main(int argc, char **argv)
{
    // Qt needs the application object before it can load its SQL driver plugins.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The engine's name is a string literal set at compile time, so each build of this program
    // tests one engine.
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), dir.filePath("t.sqlite"));
    // Zero or more is an exit code that ends the program before any test runs; a negative value
    // means go on.
    if (const int rc = checkEngineAvailable(engine); rc >= 0)
        return rc;
    TestNameCollation test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_namecollation.moc"
