// Schema, demo data, INSTR/PARAM and the module's key-list queries on one engine (chosen at build
// time: ERP_TEST_ENGINE), checked against a reference computed here from the loaded rows.
#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/KeyListFunctions.h"
#include "host/db/PortugueseCollation.h"
#include "host/db/Schema.h"
#include "host/db/SqlDialect.h"
#include "tests/db/ModuleQueryTexts.h"
#include "tests/db/TestEngine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

const QString kConn = QStringLiteral("tst_dbengine");

struct Municipality
{
    QString pais, uf, codigo, nome;
    QString stateKey() const { return pais + uf; }
    QString key() const { return pais + uf + codigo; }
};

QString quotedList(const QStringList &keys)
{
    QStringList q;
    for (const QString &k : keys)
        q << QLatin1Char('\'') + k + QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

}  // namespace

class TestDbEngine : public QObject
{
    Q_OBJECT
public:
    explicit TestDbEngine(TestEngine engine) : m_engine(std::move(engine)) {}

private slots:
    void initTestCase();
    void schemaIsIdempotent();
    void demoLoadCounts();
    void longNamesKeptWhole();
    void paramYieldsOneRow_data();
    void paramYieldsOneRow();
    void instrSemantics_data();
    void instrSemantics();
    void instrMatchesReferenceOnKeyLists();
    void instrMatchesPlainDefinitionRowByRow();
    void instrWithoutServerPlugin();
    void moduleQueries_data();
    void moduleQueries();
    void hostileParametersChangeOnlyTheResult_data();
    void hostileParametersChangeOnlyTheResult();
    void wrongPasswordOrDownServerNamesTheDatabase();
    void cleanupTestCase();

private:
    QSqlDatabase db() const { return QSqlDatabase::database(kConn, false); }
    QVariant scalar(const QString &sql, const QVariantMap &binds);
    QStringList runModuleQuery(const ModuleQueryText &text, const QVariant &ufList, const QVariant &ufFlag,
                               const QVariant &munList, const QVariant &munFlag, QString *orderError);
    void checkInstrRowByRow();
    QStringList expectedKeys(const QVariant &ufList, const QVariant &ufFlag, const QVariant &munList,
                             const QVariant &munFlag, bool municipalityGroup) const;

    TestEngine m_engine;
    std::vector<Municipality> m_municipalities;
    QString m_oneRowTable;
};

void TestDbEngine::initTestCase()
{
    QSqlDatabase d = openDatabase(m_engine.url, kConn, m_engine.openOptions());
    QVERIFY(d.isOpen());
    // A throw-away database: start from empty tables so that the counts below are exact.
    initSchema(d);
    for (const char *t : {"FORNCMPEXTRA", "FORNECEDOR", "MUNICIPIO", "ESTADO", "OPCAOFILTRO"}) {
        QSqlQuery q(d);
        QVERIFY2(q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t))), qPrintable(q.lastError().text()));
    }
    m_oneRowTable = QStringLiteral("VERSAOESQUEMA");
}

void TestDbEngine::schemaIsIdempotent()
{
    initSchema(db());
    initSchema(db());
    QCOMPARE(schemaVersion(db()), kSchemaVersion);
    QSqlQuery q(db());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM VERSAOESQUEMA")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    for (const char *t : {"ESTADO", "MUNICIPIO", "FORNECEDOR", "FORNCMPEXTRA", "OPCAOFILTRO"})
        QVERIFY2(db().tables().contains(QLatin1String(t), Qt::CaseInsensitive), t);
}

void TestDbEngine::demoLoadCounts()
{
    DemoOptions options;
    options.suppliers = 250;
    const DemoCounts first = loadDemoData(db(), options);
    QCOMPARE(first.states, 27);
    QCOMPARE(first.municipalities, 5564);
    QCOMPARE(first.suppliers, 250);
    QVERIFY(first.supplierMunicipalities >= 250 * 2);
    const DemoCounts again = loadDemoData(db(), options);
    QCOMPARE(again.states + again.municipalities + again.suppliers + again.supplierMunicipalities, 0);

    QSqlQuery q(db());
    q.setForwardOnly(true);
    QVERIFY(q.exec(QStringLiteral("SELECT IDTPIJURFORN, COUNT(*) FROM FORNECEDOR GROUP BY IDTPIJURFORN")));
    QMap<QString, int> perType;
    while (q.next())
        perType[q.value(0).toString()] = q.value(1).toInt();
    QCOMPARE(perType.keys(), (QStringList{"F", "I", "J", "O"}));
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), first.supplierMunicipalities);

    QVERIFY(q.exec(QStringLiteral("SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO")));
    while (q.next())
        m_municipalities.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString()});
    QCOMPARE(int(m_municipalities.size()), 5564);
}

void TestDbEngine::longNamesKeptWhole()
{
    int longest = 0;
    for (const Municipality &m : m_municipalities)
        longest = std::max(longest, int(m.nome.size()));
    QVERIFY2(longest > 30, "real municipality names beyond 30 characters must come back whole");
    const auto it = std::find_if(m_municipalities.begin(), m_municipalities.end(),
                                 [](const Municipality &m) { return m.nome.contains(QChar(0xE3)); });  // 'ã'
    QVERIFY(it != m_municipalities.end());
}

QVariant TestDbEngine::scalar(const QString &sql, const QVariantMap &binds)
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return QStringLiteral("prepare: ") + q.lastError().text();
    for (auto it = binds.begin(); it != binds.end(); ++it)
        if (sql.contains(it.key()))
            q.bindValue(it.key(), it.value());
    if (!q.exec())
        return QStringLiteral("exec: ") + q.lastError().text();
    if (!q.next())
        return QStringLiteral("sem linha ") + q.lastError().text();
    QVariant v = q.value(0);
    if (q.next())
        return QStringLiteral("mais de uma linha");
    return v;
}

void TestDbEngine::paramYieldsOneRow_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("NULL") << QVariant();
    QTest::newRow("vazio") << QVariant(QString(""));
    QTest::newRow("lista") << QVariant(QStringLiteral("'1058SP','1058RJ'"));
    QTest::newRow("acentos") << QVariant(QStringLiteral("São João d'Aliança"));
}

void TestDbEngine::paramYieldsOneRow()
{
    QFETCH(QVariant, value);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("SELECT P_X.PARAM FROM %1, PARAM(:P_X) P_X").arg(m_oneRowTable)));
    q.bindValue(QStringLiteral(":P_X"), value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY2(q.next(), "PARAM must yield one row, also for NULL");
    const QVariant got = q.value(0);
    QCOMPARE(got.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(got.toString(), value.toString());
    QVERIFY(!q.next());
}

void TestDbEngine::instrSemantics_data()
{
    QTest::addColumn<QVariant>("list");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariant>("expected");  // invalid = NULL
    QTest::newRow("posição") << QVariant("abcabc") << QVariant("ca") << QVariant(3);
    QTest::newRow("primeira ocorrência") << QVariant("'1058SP','1058SP'") << QVariant("1058SP") << QVariant(2);
    QTest::newRow("ausente") << QVariant("'1058SP'") << QVariant("1058RJ") << QVariant(0);
    QTest::newRow("maiúsculas") << QVariant("'1058SP'") << QVariant("1058sp") << QVariant(0);
    QTest::newRow("posição em caracteres") << QVariant("ãéí'1058SP'") << QVariant("1058SP") << QVariant(5);
    QTest::newRow("lista NULL") << QVariant() << QVariant("1058SP") << QVariant();
    QTest::newRow("chave NULL") << QVariant("'1058SP'") << QVariant() << QVariant();
    QTest::newRow("lista vazia") << QVariant("") << QVariant("1058SP") << QVariant(0);
    QTest::newRow("chave vazia") << QVariant("'1058SP'") << QVariant("") << QVariant(1);
    QTest::newRow("chave maior que a lista") << QVariant("ab") << QVariant("abc") << QVariant(0);
    const QString a300(300, QLatin1Char('A')), b300(300, QLatin1Char('B'));
    QTest::newRow("chaves de 300 caracteres") << QVariant("'" + a300 + "','" + b300 + "'") << QVariant(b300)
                                              << QVariant(305);
}

void TestDbEngine::instrSemantics()
{
    QFETCH(QVariant, list);
    QFETCH(QVariant, key);
    QFETCH(QVariant, expected);
    // QIBASE cannot bind NULL to a parameter Firebird describes as not nullable (a function's
    // argument): it sends '' instead. The database's INSTR itself is checked with a literal NULL.
    const bool literalNulls = m_engine.name == QLatin1String("firebird");
    const QString l = literalNulls && list.isNull() ? QStringLiteral("NULL") : QStringLiteral(":L");
    const QString k = literalNulls && key.isNull() ? QStringLiteral("NULL") : QStringLiteral(":K");
    const QVariant direct = scalar(QStringLiteral("SELECT INSTR(%1, %2) FROM %3").arg(l, k, m_oneRowTable),
                                   {{":L", list}, {":K", key}});
    const QVariant viaParam = scalar(QStringLiteral("SELECT INSTR(P_L.PARAM, %1) FROM %2, PARAM(:L) P_L").arg(k, m_oneRowTable),
                                     {{":L", list}, {":K", key}});
    for (const auto &[form, got] : {std::pair{"INSTR(:L, :K)", direct}, std::pair{"INSTR(PARAM(:L).PARAM, :K)", viaParam}}) {
        if (!expected.isValid()) {
            QVERIFY2(got.isNull(), qPrintable(QStringLiteral("%1 = %2").arg(QLatin1String(form), got.toString())));
        } else {
            QVERIFY2(!got.isNull(), form);
            QCOMPARE(got.toString(), expected.toString());
        }
    }
}

// INSTR against QString::indexOf on lists in the key-list form (where PostgreSQL uses its key map)
// and just off it, with keys that are whole keys, parts of keys, spans across keys, other cases,
// quotes and commas. Only BMP characters, so UTF-16 positions are character positions.
void TestDbEngine::instrMatchesReferenceOnKeyLists()
{
    std::mt19937 rng(8100);
    const QString alphabet = QStringLiteral("AB1ã'");
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto randomText = [&](int length, bool withSeparators) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet[pick(withSeparators ? 5 : 4)];
        return t;
    };
    QSqlQuery q(db());
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("SELECT INSTR(P_L.PARAM, :K), INSTR(:L2, :K2) FROM %1, PARAM(:L) P_L").arg(m_oneRowTable)));
    int canonical = 0;
    for (int round = 0; round < 300; ++round) {
        const int keyLength = 1 + pick(4);
        QStringList keys;
        for (int n = 1 + pick(6); n > 0; --n)
            keys << (keys.isEmpty() || pick(3) ? randomText(keyLength, false) : keys[pick(int(keys.size()))]);
        QString list = QLatin1Char('\'') + keys.join(QStringLiteral("','")) + QLatin1Char('\'');
        switch (pick(4)) {  // sometimes just off the key-list form
        case 0: list.insert(pick(int(list.size())), alphabet[pick(5)]); break;
        case 1: list.remove(pick(int(list.size())), 1); break;
        default: ++canonical; break;
        }
        for (int k = 0; k < 6; ++k) {
            QString key;
            switch (pick(5)) {
            case 0: key = keys[pick(int(keys.size()))]; break;
            case 1: key = keys[pick(int(keys.size()))].toLower(); break;
            case 2: key = list.mid(pick(int(list.size())), keyLength); break;
            case 3: key = randomText(keyLength, true); break;
            default: key = list.mid(pick(int(list.size())), 1 + pick(keyLength + 3)); break;
            }
            q.bindValue(QStringLiteral(":L"), list);
            q.bindValue(QStringLiteral(":K"), key);
            q.bindValue(QStringLiteral(":L2"), list);
            q.bindValue(QStringLiteral(":K2"), key);
            QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
            const int expected = int(list.indexOf(key)) + 1;
            const QString where = QStringLiteral("INSTR(%1, %2)").arg(list, key);
            QVERIFY2(q.value(0).toInt() == expected, qPrintable(where + " via PARAM = " + q.value(0).toString()));
            QVERIFY2(q.value(1).toInt() == expected, qPrintable(where + " = " + q.value(1).toString()));
        }
    }
    QVERIFY(canonical > 100);
}

// Many rows against one list (the list a parameter, directly and through PARAM, several lists in
// turn through one prepared statement), and a list per row (a column, runs of rows sharing a list):
// every row's INSTR against the engine's plain definition (strpos, POSITION) and against
// QString::indexOf. Lists long enough to be indexed, with accents, and keys present, absent, of
// several lengths, spanning keys, empty.
void TestDbEngine::checkInstrRowByRow()
{
    std::mt19937 rng(1858);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QString alphabet = QStringLiteral("AB12ãé',");
    auto randomText = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet[pick(int(alphabet.size()))];
        return t;
    };
    auto randomList = [&] {
        QStringList keys;
        const int keyLength = 2 + pick(6);
        for (int n = 1 + pick(120); n > 0; --n)
            keys << randomText(keyLength);
        QString list = quotedList(keys);
        if (pick(4) == 0)
            list.insert(pick(int(list.size())), randomText(1 + pick(3)));
        return list;
    };
    auto keyFor = [&](const QString &list) {
        switch (pick(5)) {
        case 0: return randomText(1 + pick(8));
        case 1: return QStringLiteral("");
        default: return list.mid(pick(int(list.size())), 1 + pick(9));
        }
    };
    const bool firebird = m_engine.name == QLatin1String("firebird");
    const QString plain = m_engine.name == QLatin1String("postgresql") ? QStringLiteral("strpos(%1, %2)")
                          : firebird                                  ? QStringLiteral("POSITION(%2 IN %1)")
                                                                      : QString();
    static int tables = 0;
    const QString table = QStringLiteral("INSTRCASO%1").arg(++tables);
    QSqlQuery ddl(db());
    ddl.exec(QStringLiteral("DROP TABLE ") + table); // left by an interrupted run on a shared database
    QVERIFY2(ddl.exec(QStringLiteral("CREATE TABLE %2 (N INTEGER NOT NULL PRIMARY KEY, L %1, K VARCHAR(1000))")
                          .arg(firebird ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("TEXT"), table)),
             qPrintable(ddl.lastError().text()));
    std::vector<std::pair<QString, QString>> rows;
    QString list = randomList();
    for (int n = 0; n < 600; ++n) {
        if (pick(8) == 0)
            list = randomList();  // runs of rows share a list
        rows.emplace_back(list, keyFor(list));
    }
    QSqlQuery ins(db());
    QVERIFY(ins.prepare(QStringLiteral("INSERT INTO %1 (N, L, K) VALUES (?, ?, ?)").arg(table)));
    for (int n = 0; n < int(rows.size()); ++n) {
        ins.addBindValue(n);
        ins.addBindValue(rows[n].first);
        ins.addBindValue(rows[n].second);
        QVERIFY2(ins.exec(), qPrintable(ins.lastError().text()));
    }
    const QString plainPerRow = plain.isEmpty() ? QStringLiteral("0") : plain.arg(QStringLiteral("L"), QStringLiteral("K"));
    QSqlQuery perRow(db());
    perRow.setForwardOnly(true);
    QVERIFY2(perRow.exec(QStringLiteral("SELECT N, INSTR(L, K), %1 FROM %2 ORDER BY N").arg(plainPerRow, table)),
             qPrintable(perRow.lastError().text()));
    int seen = 0;
    while (perRow.next()) {
        const auto &[l, k] = rows[perRow.value(0).toInt()];
        const QString where = QStringLiteral("linha %1: INSTR('%2', '%3')").arg(perRow.value(0).toString(), l.left(60), k);
        QVERIFY2(perRow.value(1).toInt() == l.indexOf(k) + 1, qPrintable(where + " = " + perRow.value(1).toString()));
        if (!plain.isEmpty())
            QVERIFY2(perRow.value(1).toInt() == perRow.value(2).toInt(), qPrintable(where + " != " + perRow.value(2).toString()));
        ++seen;
    }
    QCOMPARE(seen, int(rows.size()));

    const QString plainConstant = plain.isEmpty() ? QStringLiteral("0") : plain.arg(QStringLiteral(":L3"), QStringLiteral("K"));
    QSqlQuery constant(db());
    constant.setForwardOnly(true);
    QVERIFY(constant.prepare(QStringLiteral("SELECT N, INSTR(:L, K), INSTR(P_L.PARAM, K), %1 FROM %2, PARAM(:L2) P_L "
                                            "ORDER BY N").arg(plainConstant, table)));
    for (int round = 0; round < 8; ++round) {
        const QString l = round % 2 ? rows[pick(int(rows.size()))].first : randomList();
        constant.bindValue(QStringLiteral(":L"), l);
        constant.bindValue(QStringLiteral(":L2"), l);
        if (!plain.isEmpty())
            constant.bindValue(QStringLiteral(":L3"), l);
        QVERIFY2(constant.exec(), qPrintable(constant.lastError().text()));
        seen = 0;
        while (constant.next()) {
            const QString &k = rows[constant.value(0).toInt()].second;
            const int expected = int(l.indexOf(k)) + 1;
            const QString where = QStringLiteral("lista %1, INSTR('%2', '%3')").arg(round).arg(l.left(60), k);
            QVERIFY2(constant.value(1).toInt() == expected, qPrintable(where + " = " + constant.value(1).toString()));
            QVERIFY2(constant.value(2).toInt() == expected, qPrintable(where + " via PARAM = " + constant.value(2).toString()));
            if (!plain.isEmpty())
                QVERIFY2(constant.value(3).toInt() == expected, qPrintable(where + " (plain) = " + constant.value(3).toString()));
            ++seen;
        }
        QCOMPARE(seen, int(rows.size()));
    }
    constant.finish();
    perRow.finish();
    ins.finish();
    QVERIFY2(ddl.exec(QStringLiteral("DROP TABLE %1").arg(table)), qPrintable(ddl.lastError().text()));
}

void TestDbEngine::instrMatchesPlainDefinitionRowByRow()
{
    // Under CI the install step has put the server plug-ins in place: this checks them.
    if (qEnvironmentVariable("CI") == QLatin1String("true") && m_engine.name != QLatin1String("sqlite"))
        QCOMPARE(instrImplementation(db()), InstrImplementation::ServerPlugin);
    checkInstrRowByRow();
}

// Without the plug-in (here: one that is not installed) INSTR is the plain definition, and exact.
void TestDbEngine::instrWithoutServerPlugin()
{
    if (m_engine.name == QLatin1String("sqlite"))
        QSKIP("SQLite registers instr on the connection");
    QSqlDatabase d = db();
    auto recreate = [&](const QString &plugin) {
        const bool postgres = m_engine.name == QLatin1String("postgresql");
        if (postgres)
            d.transaction();  // the extension is tried inside a savepoint of the caller's transaction
        const InstrImplementation got = createKeyListFunctions(d, plugin);
        if (postgres)
            d.commit();
        return got;
    };
    QCOMPARE(recreate(QStringLiteral("erp_keylist_nao_instalado")), InstrImplementation::Plain);
    QCOMPARE(instrImplementation(d), InstrImplementation::Plain);
    checkInstrRowByRow();
    const InstrImplementation restored = recreate(QLatin1String(kKeyListPlugin));
    QCOMPARE(instrImplementation(d), restored);
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QCOMPARE(restored, InstrImplementation::ServerPlugin);
}

QStringList TestDbEngine::runModuleQuery(const ModuleQueryText &text, const QVariant &ufList, const QVariant &ufFlag,
                                         const QVariant &munList, const QVariant &munFlag, QString *orderError)
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(text.sql)))
        return {QStringLiteral("prepare: ") + q.lastError().text()};
    q.bindValue(QStringLiteral(":P_SGESTADO"), ufList);
    q.bindValue(QStringLiteral(":P_TSGESTADO"), ufFlag);
    if (text.municipalityList) {
        q.bindValue(QStringLiteral(":P_CDMUNICIPIO"), munList);
        q.bindValue(QStringLiteral(":P_TCDMUNICIPIO"), munFlag);
    }
    if (!q.exec())
        return {QStringLiteral("exec: ") + q.lastError().text()};
    const QStringList orderColumns = QString::fromLatin1(text.orderBy).split(QLatin1Char(','));
    QStringList keys;
    QStringList previous;
    while (q.next()) {
        const QSqlRecord r = q.record();
        keys << r.value(QStringLiteral("CDPAIS")).toString() + r.value(QStringLiteral("SGESTADO")).toString()
                    + r.value(QStringLiteral("CDMUNICIPIO")).toString();
        if (r.indexOf(QStringLiteral("CHAVE")) >= 0 && r.value(QStringLiteral("CHAVE")).toString() != keys.last())
            *orderError = QStringLiteral("CHAVE errada em ") + keys.last();
        QStringList current;
        for (const QString &c : orderColumns)
            current << r.value(c).toString();
        // Keys in code-point order (UTF-16 and UTF-8 agree for them), names (NM...) as Portuguese names.
        const auto before = [&orderColumns](const QStringList &a, const QStringList &b) {
            for (int i = 0; i < a.size(); ++i) {
                const QByteArray x = a[i].toUtf8(), y = b[i].toUtf8();
                const int order = orderColumns[i].trimmed().startsWith(QLatin1String("NM"))
                                      ? ComparePortuguese({x.constData(), size_t(x.size())}, {y.constData(), size_t(y.size())})
                                      : (a[i] < b[i] ? -1 : b[i] < a[i] ? 1 : 0);
                if (order)
                    return order < 0;
            }
            return false;
        };
        if (!previous.isEmpty() && before(current, previous) && orderError->isEmpty())
            *orderError = QStringLiteral("fora de ordem: %1 depois de %2").arg(current.join('/'), previous.join('/'));
        previous = current;
    }
    if (q.lastError().isValid())
        keys << QStringLiteral("next: ") + q.lastError().text();
    return keys;
}

QStringList TestDbEngine::expectedKeys(const QVariant &ufList, const QVariant &ufFlag, const QVariant &munList,
                                       const QVariant &munFlag, bool municipalityGroup) const
{
    auto listed = [](const QVariant &list, const QString &key) { return !list.isNull() && list.toString().contains(key); };
    QStringList keys;
    for (const Municipality &m : m_municipalities) {
        const bool ufOk = ufFlag.toString() == QLatin1String("T") || listed(ufList, m.stateKey());
        const bool munOk = !municipalityGroup || munFlag.toString() == QLatin1String("T") || listed(munList, m.key());
        if (ufOk && munOk)
            keys << m.key();
    }
    return keys;
}

void TestDbEngine::moduleQueries_data()
{
    QTest::addColumn<int>("text");
    QTest::addColumn<QVariant>("ufList");
    QTest::addColumn<QVariant>("ufFlag");
    QTest::addColumn<QVariant>("munList");
    QTest::addColumn<QVariant>("munFlag");
    QTest::addColumn<int>("minimumRows");  // guards against a reference that is empty by mistake

    QStringList all;
    for (const Municipality &m : m_municipalities)
        all << m.key();
    const QVariant null;
    const QVariant empty(QString(""));
    const QVariant T(QStringLiteral("T"));
    struct Case { const char *name; QVariant ufList, ufFlag, munList, munFlag; int minimumRows; };
    const Case cases[] = {
        {"ambos T, listas NULL", null, T, null, T, 5564},
        {"ambos T, listas vazias", empty, T, empty, T, 5564},
        {"só lista de estados", QStringLiteral("'1058SP','1058RJ'"), empty, null, T, 700},
        {"lista de estados, flag NULL", QStringLiteral("'1058SP'"), null, null, T, 600},
        {"só lista de municípios", null, T, QStringLiteral("'1058SP0001','1058RJ0002'"), empty, 2},
        {"município de estado fora da lista", QStringLiteral("'1058SP'"), empty,
         QStringLiteral("'1058SP0001','1058RJ0002'"), empty, 1},
        {"listas NULL, flags vazios", null, empty, null, empty, 0},
        {"listas vazias, flags vazios", empty, empty, empty, empty, 0},
        {"chave em minúsculas", QStringLiteral("'1058sp'"), empty, null, T, 0},
        {"município em minúsculas", null, T, QStringLiteral("'1058sp0001','1058SP0002'"), empty, 1},
        {"todas as 5564 chaves", null, T, quotedList(all), empty, 5564},
        {"todas as chaves e dois estados", QStringLiteral("'1058SP','1058RJ'"), empty, quotedList(all), empty, 700},
    };
    for (int t = 0; t < int(std::size(kModuleQueryTexts)); ++t)
        for (const Case &c : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1 | %2").arg(QLatin1String(kModuleQueryTexts[t].name), QLatin1String(c.name))))
                << t << c.ufList << c.ufFlag << c.munList << c.munFlag << c.minimumRows;
}

void TestDbEngine::moduleQueries()
{
    QFETCH(int, text);
    QFETCH(QVariant, ufList);
    QFETCH(QVariant, ufFlag);
    QFETCH(QVariant, munList);
    QFETCH(QVariant, munFlag);
    QFETCH(int, minimumRows);
    const ModuleQueryText &t = kModuleQueryTexts[text];
    QString orderError;
    QStringList got = runModuleQuery(t, ufList, ufFlag, munList, munFlag, &orderError);
    QVERIFY2(orderError.isEmpty(), qPrintable(orderError));
    QStringList expected = expectedKeys(ufList, ufFlag, munList, munFlag, t.municipalityList);
    QVERIFY(expected.size() >= minimumRows);
    got.sort();
    expected.sort();
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

void TestDbEngine::hostileParametersChangeOnlyTheResult_data()
{
    QTest::addColumn<QString>("munList");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("aspas e OR") << QStringLiteral("'1058SP0001') OR (1=1") << QStringList{"1058SP0001"};
    QTest::newRow("comentário") << QStringLiteral("'1058RJ0002' --") << QStringList{"1058RJ0002"};
    QTest::newRow("curinga %") << QStringLiteral("%") << QStringList{};
    QTest::newRow("ponto e vírgula") << QStringLiteral("'; DELETE FROM MUNICIPIO; --") << QStringList{};
    QString big;
    big.reserve(10 * 1024 * 1024 + 20);
    while (big.size() < 10 * 1024 * 1024)
        big += QStringLiteral("'X%--ã',");
    big += QStringLiteral("'1058AC0003'");
    QTest::newRow("10 MB") << big << QStringList{"1058AC0003"};
}

void TestDbEngine::hostileParametersChangeOnlyTheResult()
{
    QFETCH(QString, munList);
    QFETCH(QStringList, expected);
    const bool huge = munList.size() > 1000000;
    // PostgreSQL and Firebird scan the whole list per row: the 10 MB list goes through one row there.
    if (huge && m_engine.name != QLatin1String("sqlite")) {
        const QVariant pos = scalar(QStringLiteral("SELECT INSTR(P_L.PARAM, :K) FROM %1, PARAM(:L) P_L").arg(m_oneRowTable),
                                    {{":L", munList}, {":K", QStringLiteral("1058AC0003")}});
        QCOMPARE(pos.toLongLong(), qlonglong(munList.size() - 10));
        const QVariant back = scalar(QStringLiteral("SELECT P_L.PARAM FROM %1, PARAM(:L) P_L").arg(m_oneRowTable),
                                     {{":L", munList}});
        QCOMPARE(back.toString().size(), munList.size());
    } else {
        QString orderError;
        QStringList got = runModuleQuery(kModuleQueryTexts[0], QVariant(), QStringLiteral("T"), munList, QString(""), &orderError);
        QCOMPARE(got, expected);
    }
    QSqlQuery q(db());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM MUNICIPIO")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5564);
}

void TestDbEngine::wrongPasswordOrDownServerNamesTheDatabase()
{
    QStringList urls;
    const QString secret = QStringLiteral("Senha-Errada-7319");
    qputenv("ERP_TEST_WRONG_PASSWORD", secret.toUtf8());
    DatabaseOpenOptions wrong;
    wrong.password.environmentVariable = QStringLiteral("ERP_TEST_WRONG_PASSWORD");
    if (m_engine.name == QLatin1String("sqlite")) {
        urls << QStringLiteral("sqlite:/nao/existe/banco.sqlite");
    } else {
        urls << m_engine.url;
        DatabaseUrl down = DatabaseUrl::parse(m_engine.url);
        down.port = 1;
        urls << down.toString();
    }
    for (const QString &url : urls) {
        try {
            openDatabase(url, QStringLiteral("tst_wrong"), wrong);
            QFAIL(qPrintable(QStringLiteral("abriu %1").arg(url)));
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(DatabaseUrl::parse(url).toString()), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
        }
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("tst_wrong")));
    }
}

void TestDbEngine::cleanupTestCase()
{
    closeDatabase(kConn);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), dir.filePath("t.sqlite"));
    if (const int rc = checkEngineAvailable(engine); rc >= 0)
        return rc;
    TestDbEngine test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbengine.moc"
