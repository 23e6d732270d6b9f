// TADOIBQuery against a real database: SQLite always, PostgreSQL and Firebird when their test
// servers are up (one executable per engine, see CMakeLists.txt).
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "host/data/TDataSource.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/query/EQueryError.h"
#include "host/core/EAbort.h"
#include "host/query/TADOIBQuery.h"
#include "tests/db/TestEngine.h"

namespace {

// Longer than the 30 declared for the Nome field, and 33 bytes in UTF-8 because of the í, so a cut
// at the field's size or a mix-up of bytes and characters shows in the comparisons.
const QString kLongName = QStringLiteral("Vila Bela da Santíssima Trindade"); // 32 characters
// The keys of the rows that initTestCase inserts, in ORDER BY order. A test that adds a row must
// delete it again, because others compare the whole table with this list.
const QStringList kCodes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

// It has no base class, so when it reaches the caller it can only be the handler's own exception,
// not a refusal raised by the dataset.
struct ScreenAbort {}; // what a screen's Before* handler throws to stop the operation silently

// Lists one column over the rows read so far, so after a limited fetch it shows only the parts
// already loaded. NULL and empty text both come out as an empty string; tests that must tell them
// apart call valueAt themselves.
QStringList columnValues(const TADOIBQuery &q, const QString &fieldName) {
    QStringList values;
    const int idx = q.FieldByName(fieldName)->Index();
    for (int row = 0; row < q.RecordCount(); ++row)
        values << q.valueAt(row, idx).toString();
    return values;
}

// Runs f, which must throw EQueryError; returns the error's message (empty if nothing was thrown).
template <typename F> QString queryErrorOf(F &&f, QString *driverMessage = nullptr) {
    // Only EQueryError is turned into text; an exception of an unrelated type passes through to
    // the test. Since an empty result stands for "nothing thrown", callers that expect a failure
    // check for content in the message.
    try {
        f();
    } catch (const EQueryError &e) {
        if (driverMessage)
            *driverMessage = e.driverMessage();
        return e.message();
    }
    return {};
}

} // namespace

// Runs TADOIBQuery through opening, parameters, fields, partial reading and failures on one
// engine. initTestCase opens the host connection and fills QRYTESTE with three rows; the tests
// then build fresh queries with query() and compare what they read with those rows, while exec()
// changes the table behind a query's back. The connection and the table are shared by all tests,
// so each must leave the rows as it found them. Qt Test runs initTestCase first, cleanupTestCase
// last and the others in declaration order, a test with a _data partner once per row.
class TestQuery : public QObject {
    Q_OBJECT
public:
    explicit TestQuery(const TestEngine &engine) : engine_(engine) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyDialectTextRunsSql_data();
    void emptyDialectTextRunsSql();
    void dialectFromDriver();
    void parameterValues_data();
    void parameterValues();
    void parameterDeclarationErrors_data();
    void parameterDeclarationErrors();
    void parameterNamesIgnoreCase();
    void hostileParameterChangesOnlyTheResult_data();
    void hostileParameterChangesOnlyTheResult();
    void persistentFieldsMatchColumnsIgnoringCase();
    void declaredFieldMissingFromResult();
    void fieldsFromResultKeepNullAndEmpty();
    void openTwiceDoesNothingReopenRereads();
    void readingInPartsGivesEveryRowOnce();
    void readOnlyRefusesAfterBeforeEvent();
    void databaseErrorCarriesDriverMessage();
    void missingConnectionReported();
    void firebirdErrorOnFirstFetchSurfaces();
    void firebirdCharWithoutDriverPadding();

private:
    // The false keeps Qt from opening a closed connection on lookup, so cleanupTestCase can ask
    // isOpen() without causing an open.
    QSqlDatabase db() const { return QSqlDatabase::database(kHostConnectionName, false); }
    void exec(const QString &sql, const QVariantList &values = {});
    std::unique_ptr<TADOIBQuery> query(const QStringList &sql, const QString &name = QStringLiteral("qryTeste"));

    TestEngine engine_;
};

// The value list picks the path: without values the text goes to the driver unprepared, with
// values it is prepared and bound.
void TestQuery::exec(const QString &sql, const QVariantList &values) {
    QSqlQuery q(db());
    if (values.isEmpty()) { // DDL cannot be prepared on PostgreSQL
        QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));
        return;
    }
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    // Binding is by position: values[0] goes to the first question mark, values[1] to the second,
    // and so on.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    QVERIFY2(q.exec(), qPrintable(sql + ": " + q.lastError().text()));
}

// The caller owns the query. The object name matters because the failure tests look for it in the
// error message; no connection is set here, so the host's one applies.
std::unique_ptr<TADOIBQuery> TestQuery::query(const QStringList &sql, const QString &name) {
    auto q = std::make_unique<TADOIBQuery>();
    q->setObjectName(name);
    q->SQL = sql;
    return q;
}

// Order matters: the connection must be open before the schema is installed, and an old table must
// be gone before CREATE TABLE, or the creation and the inserted keys would collide with it.
void TestQuery::initTestCase() {
    // The host's connection name: queries use it unless told otherwise.
    QSqlDatabase d = openDatabase(engine_.url, kHostConnectionName, engine_.openOptions());
    QVERIFY(d.isOpen());
    initSchema(d); // INSTR and PARAM
    // A run that stopped before cleanup leaves the table behind. The comparison ignores case
    // because PostgreSQL stores unquoted names in lower case.
    if (d.tables().contains(QStringLiteral("QRYTESTE"), Qt::CaseInsensitive))
        exec(QStringLiteral("DROP TABLE QRYTESTE"));
    exec(QStringLiteral("CREATE TABLE QRYTESTE (CODIGO VARCHAR(10) NOT NULL PRIMARY KEY, NOME VARCHAR(100), "
                        "OBS VARCHAR(20))"));
    // A null that still carries the string type, so that the driver binds SQL NULL to a text
    // column.
    const QVariant null(QMetaType::fromType<QString>());
    // The OBS column covers three states across the rows: text in row 1, an empty string in row 2
    // and NULL in row 3. fieldsFromResultKeepNullAndEmpty and readingInPartsGivesEveryRowOnce
    // depend on this layout.
    exec(QStringLiteral("INSERT INTO QRYTESTE (CODIGO, NOME, OBS) VALUES (?, ?, ?)"), {"1", "Alfa", "x"});
    // QString("") is empty but not null; a default-constructed QString would be a null string and
    // could reach the table as NULL.
    exec(QStringLiteral("INSERT INTO QRYTESTE (CODIGO, NOME, OBS) VALUES (?, ?, ?)"), {"2", "Beta", QString("")});
    exec(QStringLiteral("INSERT INTO QRYTESTE (CODIGO, NOME, OBS) VALUES (?, ?, ?)"), {"3", kLongName, null});
}

void TestQuery::cleanupTestCase() {
    // When opening failed in initTestCase there is no table to drop, and the connection is only
    // closed.
    if (db().isOpen())
        exec(QStringLiteral("DROP TABLE QRYTESTE"));
    closeDatabase(kHostConnectionName);
}

// ---- dialect texts ------------------------------------------------------------------------

void TestQuery::emptyDialectTextRunsSql_data() {
    QTest::addColumn<int>("dialect");
    QTest::addColumn<bool>("dialectTextFilled");
    QTest::addColumn<QString>("expected");
    const struct { TSqlDialect dialect; const char *name; const char *own; } dialects[] = {
        {sdOracle, "oracle", "oracle"}, {sdMSSQL, "mssql", "mssql"}, {sdInterBase, "ib", "ib"}};
    // All dialect texts are filled here, yet the plain SQL text must run, since the default
    // dialect has no text of its own.
    QTest::newRow("default") << int(sdDefault) << true << "padrao";
    // Two rows per dialect: oracle filled expects "oracle", oracle empty expects "padrao", the
    // origin written in the plain SQL text.
    for (const auto &d : dialects) {
        QTest::addRow("%s filled", d.name) << int(d.dialect) << true << d.own;
        QTest::addRow("%s empty", d.name) << int(d.dialect) << false << "padrao";
    }
}

// Each text selects its own origin as a literal, so the single result row tells which text was
// run.
void TestQuery::emptyDialectTextRunsSql() {
    QFETCH(int, dialect);
    QFETCH(bool, dialectTextFilled);
    QFETCH(QString, expected);
    auto text = [](const char *origin) {
        return QStringList{QStringLiteral("SELECT '%1' AS ORIGEM").arg(QLatin1String(origin)),
                           QStringLiteral("FROM QRYTESTE WHERE CODIGO = '1'")};
    };
    auto q = query(text("padrao"));
    // A text of blank lines counts as empty too.
    q->SQL_ORACLE = dialectTextFilled ? text("oracle") : QStringList{};
    // The empty case takes a different shape per dialect: no lines for Oracle, one line of spaces
    // here, and two null lines for InterBase.
    q->SQL_MSSQL = dialectTextFilled ? text("mssql") : QStringList{QStringLiteral("  ")};
    q->SQL_IB = dialectTextFilled ? text("ib") : QStringList{QString(), QString()};
    // The override replaces the dialect derived from the driver, so all the choices can be tried
    // on one engine; the texts use only SQL that the engines share.
    q->setDialectOverride(TSqlDialect(dialect));
    q->Open();
    QCOMPARE(columnValues(*q, "ORIGEM"), QStringList{expected});
}

// No override is set, so the choice comes from the connection alone: Firebird gives sdInterBase
// and runs SQL_IB, the other engines give sdDefault and run SQL.
void TestQuery::dialectFromDriver() {
    auto q = query({QStringLiteral("SELECT 'padrao' AS ORIGEM FROM QRYTESTE WHERE CODIGO = '1'")});
    q->SQL_IB = QStringList{QStringLiteral("SELECT 'ib' AS ORIGEM FROM QRYTESTE WHERE CODIGO = '1'")};
    const bool firebird = engine_.name == QLatin1String("firebird");
    QCOMPARE(q->Dialect(), firebird ? sdInterBase : sdDefault);
    q->Open();
    QCOMPARE(columnValues(*q, "ORIGEM"), QStringList{firebird ? "ib" : "padrao"});
}

// ---- parameters ---------------------------------------------------------------------------

void TestQuery::parameterValues_data() {
    // The column holds a function instead of a value, because the rows differ in the way the
    // parameter is assigned, not only in what it holds.
    QTest::addColumn<std::function<void(TParam *)>>("assign");
    QTest::addColumn<QString>("expected");
    using A = std::function<void(TParam *)>;
    QTest::newRow("string") << A([](TParam *p) { p->setAsString("abc"); }) << "[abc]";
    QTest::newRow("empty string") << A([](TParam *p) { p->setAsString(""); }) << "[]";
    // setAsString states that there is text, so even a null QString arrives as an empty string.
    // NULL needs a null variant, Clear() or no assignment, as the last three rows show.
    QTest::newRow("null QString as string") << A([](TParam *p) { p->setAsString(QString()); }) << "[]";
    QTest::newRow("variant text") << A([](TParam *p) { p->setValue(QVariant("T")); }) << "[T]";
    QTest::newRow("variant number") << A([](TParam *p) { p->setValue(QVariant(42)); }) << "[42]";
    QTest::newRow("variant null") << A([](TParam *p) { p->setValue(QVariant()); }) << "nulo";
    QTest::newRow("cleared") << A([](TParam *p) { p->setAsString("x"); p->Clear(); }) << "nulo";
    QTest::newRow("never set") << A([](TParam *) {}) << "nulo";
}

// The SQL makes the bound value visible: NULL becomes "nulo" and anything else is put in brackets,
// so an empty string shows as "[]" and cannot be mistaken for NULL.
void TestQuery::parameterValues() {
    QFETCH(std::function<void(TParam *)>, assign);
    QFETCH(QString, expected);
    // The casts give the placeholder a type, which the expression alone would not. The name occurs
    // twice, so one assignment has to reach both places.
    auto q = query({QStringLiteral("SELECT CASE WHEN CAST(:P_VALOR AS VARCHAR(20)) IS NULL THEN 'nulo'"),
                    QStringLiteral("  ELSE '[' || CAST(:P_VALOR AS VARCHAR(20)) || ']' END AS RESULTADO"),
                    QStringLiteral("FROM QRYTESTE WHERE CODIGO = '1'")});
    q->AddParam("P_VALOR");
    assign(q->ParamByName("P_VALOR"));
    q->Open();
    QCOMPARE(columnValues(*q, "RESULTADO"), QStringList{expected});
}

void TestQuery::parameterDeclarationErrors_data() {
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QStringList>("declared");
    QTest::addColumn<QString>("named"); // parameter the error must name; empty: opens fine
    const QString where = QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE CODIGO = :P_A");
    QTest::newRow("placeholder not declared")
        << QStringList{where + " OR CODIGO = :P_B"} << QStringList{"P_A"} << "P_B";
    QTest::newRow("declared name in no text") << QStringList{where} << QStringList{"P_A", "P_SGESTDO"} << "P_SGESTDO";
    // Both mismatches meet here: P_AA is not declared and P_A is not used. Expecting P_AA makes
    // the check strict, as a message holding only P_A would not contain it.
    QTest::newRow("placeholder differs from declared") << QStringList{"SELECT CODIGO FROM QRYTESTE WHERE CODIGO = :P_AA"}
                                                       << QStringList{"P_A"} << "P_AA";
    // No NOME equals the literal ':P_X', so the condition adds no rows and the result is still
    // code 1.
    QTest::newRow("quoted colon is no placeholder")
        << QStringList{where + " OR NOME = ':P_X'"} << QStringList{"P_A"} << "";
}

// Rows with a name expect Open() to fail, naming both the parameter and the query, and to leave
// the query closed. Rows without one expect code 1, the value given to the declared parameter.
void TestQuery::parameterDeclarationErrors() {
    QFETCH(QStringList, sql);
    QFETCH(QStringList, declared);
    QFETCH(QString, named);
    auto q = query(sql, "qryDeclaracao");
    for (const QString &name : declared)
        q->AddParam(name)->setAsString("1");
    const QString error = queryErrorOf([&] { q->Open(); });
    if (named.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(columnValues(*q, "CODIGO"), QStringList{"1"});
        return;
    }
    QVERIFY2(error.contains(named) && error.contains("qryDeclaracao"), qPrintable(error));
    QVERIFY(!q->Active());

    const QString unknown = queryErrorOf([&] { q->ParamByName("P_NAO_EXISTE"); });
    QVERIFY2(unknown.contains("P_NAO_EXISTE") && unknown.contains("qryDeclaracao"), qPrintable(unknown));
    // Names are unique without regard to case: with P_A declared, adding p_a must be refused.
    QVERIFY(!queryErrorOf([&] { q->AddParam(declared.first().toLower()); }).isEmpty());
}

void TestQuery::parameterNamesIgnoreCase() {
    // Declared in one spelling, written in another: bound under the text's own spelling. A
    // parameter that only the InterBase text uses does not disturb the default text.
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE CODIGO = :P_Codigo ORDER BY CODIGO")});
    // On Firebird this text runs instead, with both parameters bound. Its extra condition compares
    // 'T' with 'T' and is true, so code 2 is the answer on all engines.
    q->SQL_IB = {QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE CODIGO = :p_codigo AND :P_SO_IB = 'T'")};
    q->AddParam("P_CODIGO");
    q->AddParam("P_SO_IB")->setAsString("T");
    q->ParamByName("p_codigo")->setAsString("2");
    q->Open();
    QCOMPARE(columnValues(*q, "CODIGO"), QStringList{"2"});
}

void TestQuery::hostileParameterChangesOnlyTheResult_data() {
    QTest::addColumn<QString>("list");
    // The digits inside the texts decide the result. This one contains only 1, so row 1 is
    // expected, while running it as SQL would empty the table; the next contains only 2, but
    // spliced into the text it could match other rows.
    QTest::newRow("quotes") << "'1'); DELETE FROM QRYTESTE; --";
    QTest::newRow("closing quote") << "' OR '2'='2";
    // A percent sign must stay plain text: no code occurs in "%", so no row is expected, where a
    // LIKE wildcard would match them all.
    QTest::newRow("percent") << "%";
    QTest::newRow("percent around key") << "%3%";
    QTest::newRow("comment") << "-- '3'";
    QTest::newRow("backslash and semicolon") << "\\'; '2';";
    // The value has 10,485,763 characters: the quoted 3 in front and 10 * 1024 * 1024 letters x.
    // The 3 must still be found.
    QTest::newRow("10 MB") << QStringLiteral("'3'") + QString(10 * 1024 * 1024, u'x');
}

void TestQuery::hostileParameterChangesOnlyTheResult() {
    QFETCH(QString, list);
    // The module's key-list form: membership of the key in the list, INSTR through PARAM on InterBase.
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE INSTR(:P_LISTA, CODIGO) > 0 ORDER BY CODIGO")});
    q->SQL_IB = {QStringLiteral("SELECT CODIGO FROM QRYTESTE, PARAM(:P_LISTA) P_LISTA"),
                 QStringLiteral("WHERE INSTR(P_LISTA.PARAM, CODIGO) > 0 ORDER BY CODIGO")};
    q->AddParam("P_LISTA")->setAsString(list);
    q->Open();
    // The expected codes come from the same substring test done in C++, as INSTR above zero means
    // that the code occurs in the list. For "' OR '2'='2" that gives just 2.
    QStringList expected;
    for (const QString &code : kCodes)
        if (list.contains(code))
            expected << code;
    QCOMPARE(columnValues(*q, "CODIGO"), expected);

    // A second query without parameters reads the whole table, so a deleted or added row would
    // show even when the first result was right.
    auto all = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE ORDER BY CODIGO")});
    all->Open();
    QCOMPARE(columnValues(*all, "CODIGO"), kCodes);
}

// ---- fields -------------------------------------------------------------------------------

void TestQuery::persistentFieldsMatchColumnsIgnoringCase() {
    // The column names are written in lower case here and the fields are declared as CODIGO and
    // Nome, so the match cannot hang on the spelling.
    auto q = query({QStringLiteral("select codigo, nome, obs"), QStringLiteral("from qryteste order by codigo")});
    TADOIBStringField *code = q->AddStringField("CODIGO", 10);
    code->setOrigin("QRYTESTE.CODIGO");
    code->setDisplayLabel("Código");
    code->setDisplayWidth(6);
    code->setReadOnly(true);
    code->setEditMask("0000;0;_");
    TADOIBStringField *name = q->AddStringField("Nome", 30);
    name->setVisible(false);
    // DisplayText() calls this with displayText true and gets capitals. Text() passes false, the
    // handler leaves the text alone and the stored value is returned.
    name->OnGetText = [](TField *f, QString &text, bool displayText) {
        if (displayText)
            text = f->AsString().toUpper();
    };
    q->Open();

    QCOMPARE(q->FieldCount(), 2); // undeclared columns are not fields
    QVERIFY(!q->FindField("OBS"));
    // The field found after Open() must be the very object declared before it, so pointers kept by
    // a screen stay valid and the properties set above survive.
    QCOMPARE(q->FieldByName("codigo"), code);
    QCOMPARE(code->Origin(), QString("QRYTESTE.CODIGO"));
    QCOMPARE(code->DisplayLabel(), QString("Código"));
    QCOMPARE(code->DisplayWidth(), 6);
    QVERIFY(code->ReadOnly());
    QCOMPARE(code->EditMask(), QString("0000;0;_"));
    QVERIFY(!name->Visible());
    QCOMPARE(columnValues(*q, "CODIGO"), kCodes);
    // Kept whole beyond the field's size of 30.
    QCOMPARE(columnValues(*q, "NOME"), (QStringList{"Alfa", "Beta", kLongName}));
    // The field reads the current record, so the cursor has to move to row 3, where the
    // 32-character name is.
    q->Last();
    QCOMPARE(name->AsString().size(), kLongName.size());
    QCOMPARE(name->DisplayText(), kLongName.toUpper());
    QCOMPARE(name->Text(), kLongName);
}

// A declared field without a column makes Open() fail, naming the field and the query, instead of
// leaving a field with no data behind.
void TestQuery::declaredFieldMissingFromResult() {
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE")}, "qryCampos");
    q->AddStringField("CODIGO", 10);
    q->AddStringField("NMMUNICIPIO", 30);
    const QString error = queryErrorOf([&] { q->Open(); });
    QVERIFY2(error.contains("NMMUNICIPIO") && error.contains("qryCampos"), qPrintable(error));
    QVERIFY(!q->Active());
}

// With no field declared, the query builds one field per result column.
void TestQuery::fieldsFromResultKeepNullAndEmpty() {
    auto q = query({QStringLiteral("SELECT CODIGO, NOME, OBS FROM QRYTESTE ORDER BY CODIGO")});
    q->Open();
    QCOMPARE(q->FieldCount(), 3);
    const TField *obs = q->FieldByName("obs");
    QCOMPARE(obs->DataType(), TFieldType::ftString);
    QCOMPARE(q->valueAt(0, obs->Index()), QVariant("x"));
    // Checked through isNull() on the variant, because toString() gives the same empty text for
    // row 2 (empty) and row 3 (NULL).
    const QVariant empty = q->valueAt(1, obs->Index());
    QVERIFY(!empty.isNull());
    QCOMPARE(empty.toString(), QString(""));
    QVERIFY(q->valueAt(2, obs->Index()).isNull());
    QCOMPARE(q->valueAt(2, q->FieldByName("NOME")->Index()).toString(), kLongName);

    // The fields follow the result at every open.
    q->Close();
    q->SQL = {QStringLiteral("SELECT NOME FROM QRYTESTE WHERE CODIGO = '2'")};
    q->Open();
    QCOMPARE(q->FieldCount(), 1);
    QVERIFY(!q->FindField("CODIGO"));
    QCOMPARE(q->FieldByName("NOME")->AsString(), QString("Beta"));
}

// ---- open, close, read-only ---------------------------------------------------------------

void TestQuery::openTwiceDoesNothingReopenRereads() {
    // The parameter names the code to leave out, so the result tells which value was used: "1"
    // gives 2 and 3, and "2" gives 1, 3 and, once inserted, 4.
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE CODIGO <> :P_EXCETO ORDER BY CODIGO")});
    q->AddParam("P_EXCETO")->setAsString("1");
    QStringList events;
    q->AfterOpen = [&](TDataSet *) { events << "AfterOpen"; };
    q->AfterClose = [&](TDataSet *) { events << "AfterClose"; };
    q->AfterScroll = [&](TDataSet *) { events << "AfterScroll"; };
    q->Open();
    QVERIFY(q->Active());
    QVERIFY(!q->IsEmpty());
    // The table and the parameter both change while the query is open. Neither may show before
    // Close() and the next Open().
    exec(QStringLiteral("INSERT INTO QRYTESTE (CODIGO, NOME) VALUES ('4', 'Delta')"));
    q->ParamByName("P_EXCETO")->setAsString("2");
    q->Open(); // already open: nothing is read, no event
    QCOMPARE(columnValues(*q, "CODIGO"), (QStringList{"2", "3"}));
    QCOMPARE(events, (QStringList{"AfterOpen", "AfterScroll"}));

    q->Close();
    QVERIFY(!q->Active());
    q->Open();
    QCOMPARE(columnValues(*q, "CODIGO"), (QStringList{"1", "3", "4"}));
    QCOMPARE(events, (QStringList{"AfterOpen", "AfterScroll", "AfterClose", "AfterOpen", "AfterScroll"}));
    // Removes the extra row, because later tests expect exactly the three original codes.
    exec(QStringLiteral("DELETE FROM QRYTESTE WHERE CODIGO = '4'"));

    q->Close();
    // No code is empty, so the query opens with no rows. The new text still uses P_EXCETO, since a
    // declared parameter found in no text makes Open() fail.
    q->ParamByName("P_EXCETO")->setAsString("");
    q->SQL = {QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE CODIGO = :P_EXCETO")};
    q->Open();
    QVERIFY(q->IsEmpty());
}

void TestQuery::readingInPartsGivesEveryRowOnce() {
    auto q = query({QStringLiteral("SELECT CODIGO, OBS FROM QRYTESTE ORDER BY CODIGO")});
    // With three rows and a limit of 2, Open() loads codes 1 and 2 and leaves one row pending,
    // with the cursor on the first record.
    q->setFetchLimit(2);
    q->Open();
    QCOMPARE(columnValues(*q, "CODIGO"), (QStringList{"1", "2"}));
    QVERIFY(q->FetchPending());
    QCOMPARE(q->RecNo(), 1);
    // The last part ends the reading; a NULL read in a later part stays NULL.
    QVERIFY(!q->FetchMore(5));
    QVERIFY(!q->FetchPending());
    QCOMPARE(columnValues(*q, "CODIGO"), (QStringList{"1", "2", "3"}));
    QVERIFY(q->valueAt(2, q->FieldByName("OBS")->Index()).isNull());
    QVERIFY(!q->FetchMore());
    QCOMPARE(q->RecordCount(), 3);
    // Closing drops what was not read; reopening starts over with the same limit.
    q->Close();
    q->Open();
    QCOMPARE(q->RecordCount(), 2);
    q->Close();
    // On a closed query FetchMore() answers false instead of throwing.
    QVERIFY(!q->FetchMore());
    // A limit of 0 means no limit: all three rows are loaded by Open() and nothing is pending.
    q->setFetchLimit(0);
    q->Open();
    QCOMPARE(q->RecordCount(), 3);
    QVERIFY(!q->FetchPending());
}

void TestQuery::readOnlyRefusesAfterBeforeEvent() {
    auto q = query({QStringLiteral("SELECT CODIGO, NOME FROM QRYTESTE ORDER BY CODIGO")});
    TDataSource source;
    // Query() hands out the same object seen as a TDataSet, so the data source and the test watch
    // one state.
    source.setDataSet(q->Query());
    QCOMPARE(source.DataSet(), static_cast<TDataSet *>(q.get()));
    QStringList events;
    q->BeforeInsert = [&](TDataSet *) { events << "BeforeInsert"; };
    q->BeforeEdit = [&](TDataSet *) { events << "BeforeEdit"; };
    q->BeforeDelete = [&](TDataSet *) { events << "BeforeDelete"; };
    q->Open();
    QVERIFY(!q->CanModify());
    // Each call fires its Before* event first and is refused afterwards, so a screen's handler
    // runs even on a query that cannot be changed. The event list below proves it, one entry per
    // call.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Insert());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Edit());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Delete());
    QCOMPARE(events, (QStringList{"BeforeInsert", "BeforeEdit", "BeforeDelete"}));
    QCOMPARE(source.State(), TDataSetState::dsBrowse);
    QCOMPARE(columnValues(*q, "CODIGO"), kCodes);

    // A screen's handler that aborts silently wins over the read-only refusal.
    q->BeforeEdit = [](TDataSet *) { throw ScreenAbort{}; };
    // The exception that arrives is the handler's, which holds only if the event fires before the
    // read-only check. The state must still be dsBrowse afterwards.
    QVERIFY_THROWS_EXCEPTION(ScreenAbort, q->Edit());
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
}

// ---- failures -----------------------------------------------------------------------------

void TestQuery::databaseErrorCarriesDriverMessage() {
    auto q = query({QStringLiteral("SELECT CODIGO FROM NAOEXISTE")}, "qryErro");
    QString driverMessage;
    const QString error = queryErrorOf([&] { q->Open(); }, &driverMessage);
    // Case is ignored because engines report the unknown table in their own spelling; PostgreSQL
    // folds it to lower case.
    QVERIFY2(driverMessage.contains("NAOEXISTE", Qt::CaseInsensitive), qPrintable(driverMessage));
    QVERIFY2(error.contains(driverMessage) && error.contains("qryErro"), qPrintable(error));
    QVERIFY(!q->Active());
    // The same query opens once its text is right.
    q->SQL = {QStringLiteral("SELECT CODIGO FROM QRYTESTE")};
    q->Open();
    QCOMPARE(q->RecordCount(), 3);
}

void TestQuery::missingConnectionReported() {
    // The user is told what to do, once; the names of the query and the connection go to the log.
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE")}, "qrySemConexao");
    q->setConnectionName("conexaoInexistente");
    const QRegularExpression detail(QStringLiteral("qrySemConexao.*conexaoInexistente"));
    // Qt Test fails the test if an announced message never comes, so each failing Open() below has
    // its own announcement. The log entry is thus required even when the user is shown nothing.
    QTest::ignoreMessage(QtWarningMsg, detail);
    const QString error = queryErrorOf([&] { q->Open(); });
    QCOMPARE(error, QStringLiteral("Nenhum banco de dados configurado: Arquivo > Configurações."));
    QTest::ignoreMessage(QtWarningMsg, detail);
    // The second failure in a row raises EAbort, the silent exception, in place of the message
    // already given.
    QVERIFY_THROWS_EXCEPTION(EAbort, q->Open());
    // Once a query has found its database again, a new loss is told again.
    auto good = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE")}, "qryComConexao");
    // This is a different query object from the failing one, so what has been told to the user is
    // remembered across queries, and any successful open resets it.
    good->Open();
    QTest::ignoreMessage(QtWarningMsg, detail);
    QCOMPARE(queryErrorOf([&] { q->Open(); }), error);
    QTest::ignoreMessage(QtWarningMsg, detail);
    QVERIFY_THROWS_EXCEPTION(EAbort, q->Open());
    // The last failure left the loss marked as told. One more successful open resets that for
    // whatever runs next.
    good->Close();
    good->Open();

    auto noText = query({}, "qrySemTexto");
    noText->SQL_IB = {QStringLiteral("SELECT CODIGO FROM QRYTESTE")}; // another dialect's text does not stand in
    // Without the override, Firebird would choose the InterBase text and the query would open.
    noText->setDialectOverride(sdDefault);
    const QString textError = queryErrorOf([&] { noText->Open(); });
    QVERIFY2(textError.contains("qrySemTexto") && textError.contains("sem texto SQL"), qPrintable(textError));
}

void TestQuery::firebirdErrorOnFirstFetchSurfaces() {
    if (engine_.name != QLatin1String("firebird"))
        QSKIP("only Firebird reports this error while fetching");
    // The flag is typed CHAR(1) from the literal: two characters overflow on the first fetch.
    auto q = query({QStringLiteral("SELECT CODIGO FROM QRYTESTE WHERE :P_FLAG = 'T'")}, "qryFlag");
    q->AddParam("P_FLAG")->setAsString("TT");
    QString driverMessage;
    // Open() itself must raise the error although it arises while reading rows; otherwise the
    // failed fetch would look like a result without rows.
    const QString error = queryErrorOf([&] { q->Open(); }, &driverMessage);
    QVERIFY2(driverMessage.contains("truncation", Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(error.contains("qryFlag"));
    QVERIFY(!q->Active());
}

void TestQuery::firebirdCharWithoutDriverPadding() {
    if (engine_.name != QLatin1String("firebird"))
        QSKIP("only QIBASE pads CHAR values to their byte length");
    auto q = query({QStringLiteral("SELECT CAST('ab' AS CHAR(5)) AS FIXO, CAST('ab  ' AS VARCHAR(5)) AS VARIAVEL"),
                    QStringLiteral("FROM QRYTESTE WHERE CODIGO = '1'")});
    q->Open();
    // CHAR(5) stores "ab" with three blanks behind it, and the query must drop them. The VARCHAR
    // value keeps its two blanks and stays four characters long.
    QCOMPARE(columnValues(*q, "FIXO"), QStringList{"ab"});
    QCOMPARE(columnValues(*q, "VARIAVEL"), QStringList{"ab  "}); // blanks of VARCHAR are data
}

// The application object comes first because Qt loads SQL driver plugins through it. The temporary
// directory is declared before the test object and so outlives it, keeping the SQLite file in
// place for the whole run.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), dir.filePath("query.sqlite"));
    // A result of zero or more is an exit code to stop with; a negative one means that the engine
    // can be used.
    if (const int rc = checkEngineAvailable(engine); rc >= 0)
        return rc;
    TestQuery test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_query.moc"
