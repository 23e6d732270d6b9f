// The report screen CMP08105 and the report CMP081 on a real database (SQLite always, PostgreSQL
// and Firebird when their test servers are up): the groups' validation and report parameters, and
// the rendered rows (CSV and the PDF's text) against a direct query of the tables for each choice.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QPrinter>
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include "PdfText.h"

#include "host/core/EditMask.h"
#include "host/core/HostSettings.h"
#include "host/core/Registration.h"
#include "host/core/TMessages.h"
#include "host/query/TADOIBQuery.h"
#include "host/report/TReportEditDialog.h"
#include "host/data/TDataSource.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/query/TParam.h"
#include "host/screens/CreateForm.h"
#include "host/keys/KeyList.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "module/ModuleState.h"
#include "report/CriaRelFornCmpExtra.h"
#include "report/TfrmRelFornCmpExtra.h"
#include "host/report/TReportPreview.h"
#include "shared/TSelectionGroup.h"
#include "tests/db/TestEngine.h"
#include "tests/server/ServerFixture.h"

namespace {

// The captions the report should show for each type code, kept apart from the definition file so
// that expectedRows does not depend on the code under test. An unknown code gives an empty caption
// through value().
const QMap<QString, QString> kTypeCaption{{"F", "Física"}, {"J", "Jurídica"}, {"O", "Outros"}, {"I", "Insc. Jurídica"}};

// Quotes a cell by the rule the saved CSV is expected to follow: Médica "Irmãos"; Cia becomes
// "Médica ""Irmãos""; Cia", while plain text is returned as it is.
QString csvField(const QString &text)
{
    // The trimmed comparison sends text with leading or trailing blanks to the quoted form too.
    if (!text.contains(';') && !text.contains('"') && text.trimmed() == text)
        return text;
    return '"' + QString(text).replace("\"", "\"\"") + '"';
}

} // namespace

// Drives the real screen with mouse clicks while ScopedScriptedInteraction answers the dialogs. Qt
// Test calls init and cleanup around each test function and each data row, so a row starts with a
// new screen and an empty script; the database and dir_ are shared by the whole run. No test
// writes to the tables after initTestCase, which lets expectedRows query them at any point.
class TestReport : public QObject {
    Q_OBJECT
public:
    explicit TestReport(const TestEngine &engine) : engine_(engine) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void settingsAndMessageTable();
    void parametersFollowTheGroups_data();
    void parametersFollowTheGroups();
    void emptyListRefusesEveryAction_data();
    void emptyListRefusesEveryAction();
    void municipalityListSurvivesAStateChange();
    void definitionDeclaringOnlyTheStateSetsOnlyIt();
    void renderedRowsEqualTheTables_data();
    void renderedRowsEqualTheTables();
    void brokenDefinitionKeepsTheScreenUsable();
    void editValidatesBeforeSaving();
    void printAndPreviewRunTheReport();
    void everyCallCreatesANewModalScreen();
    void editStartsANewDefinitionUnderANewTitle();

private:
    // Puts a group on "Lista" and picks the keys through its search button, as a user would.
    void choose(TSelectionGroup *group, const QStringList &keys);
    // The report's rows computed from the tables with plain queries, as CSV lines.
    QStringList expectedRows(const QStringList &forn, const QStringList &estados, const QStringList &municipios);
    // Saves the report under a name in dir_ and returns the full path; the extension in the name
    // is what makes the result a CSV or a PDF.
    QString save(const QString &name);

    // Held by value, so it does not depend on the lifetime of the object passed to the
    // constructor.
    TestEngine engine_;
    // Holds the settings file and the saved reports, and is removed with its content when the test
    // object goes.
    QTemporaryDir dir_;
    // Created anew by init. Its callbacks capture this and read pick_ and saveTo_ at the moment
    // they are called.
    std::unique_ptr<ScopedScriptedInteraction> script_;
    // The same object as the global frmRelFornCmpExtra, deleted by cleanup. A test that deletes it
    // earlier must set it to null, as everyCallCreatesANewModalScreen does.
    TfrmRelFornCmpExtra *screen_ = nullptr;
    // Keys the scripted list choice will tick; set it before clicking a group's search button.
    QStringList pick_;
    // The answer to the scripted file dialog; set it before clicking the save button.
    QString saveTo_;
};

// The order matters: the settings file and password variable are set before a connection is made,
// the fixture creates the tables before the extra pairs are inserted, and the connection the
// screen uses is opened last.
void TestReport::initTestCase()
{
    QVERIFY(dir_.isValid());
    SetHostSettingsFile(dir_.filePath("erp-client.ini"));
    // Copies the engine's own password variable to the name ERP_DB_PASSWORD. An engine that names
    // no variable leaves the environment as it is.
    if (!engine_.passwordVariable.isEmpty())
        qputenv("ERP_DB_PASSWORD", qgetenv(engine_.passwordVariable.toLatin1().constData()));
    servertest::createFixture(engine_.url, true);
    // More pairs: supplier "10" (whose code holds "1") in three municipalities, "3" abroad.
    for (const char *pair : {"'1058', 'SP', '0002', '10'", "'1058', 'RJ', '0002', '10'", "'1058', 'SP', '0001', '10'",
                             "'0055', 'SP', '0001', '3'", "'1058', 'RJ', '0001', '2'"})
        servertest::execSql(engine_.url, QString("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                                 "VALUES (%1)").arg(pair));
    // Opened under kHostConnectionName, the name expectedRows looks up and cleanupTestCase closes.
    QVERIFY(openDatabase(engine_.url, kHostConnectionName, engine_.openOptions()).isOpen());
}

// Sets up the script before the screen exists, then creates and shows the screen.
void TestReport::init()
{
    script_ = std::make_unique<ScopedScriptedInteraction>();
    (*script_)->onChooseMany = [this](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        // Answers the list choice by walking the rows the source offers, so the keys come out in
        // row order. A key in pick_ that the source does not offer is dropped here, and choose
        // notices it when it compares the lists.
        QStringList chosen;
        TDataSet *ds = source->DataSet();
        for (int row = 0; row < ds->RecordCount(); ++row) {
            const QString key = ds->valueAt(row, ds->FieldByName(keyField)->Index()).toString();
            if (pick_.contains(key))
                chosen << key;
        }
        list = BuildKeyList(chosen);
        return true;
    };
    (*script_)->onSaveFileName = [this](const QString &, const QString &) { return saveTo_; };
    // CreateForm fills the global pointer, which is then read into screen_; reading it earlier
    // would give the old value.
    CreateForm(frmRelFornCmpExtra, nullptr);
    screen_ = frmRelFornCmpExtra;
    screen_->show();
    // The clicks and the focus checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(screen_));
}

// Runs after failed tests too. The screen goes before the script, so the callbacks still exist
// while it is being destroyed.
void TestReport::cleanup()
{
    delete screen_;
    screen_ = nullptr;
    // Deleting the screen must also clear the global pointer, otherwise the next user of it would
    // reach a destroyed object.
    QVERIFY(!frmRelFornCmpExtra);
    script_.reset();
}

void TestReport::cleanupTestCase()
{
    closeDatabase(kHostConnectionName);
}

void TestReport::choose(TSelectionGroup *group, const QStringList &keys)
{
    QTest::mouseClick(group->rbtLista(), Qt::LeftButton);
    QVERIFY(group->rbtLista()->isChecked());
    // Set before the click, since the scripted choice reads pick_ while the click is being
    // handled.
    pick_ = keys;
    QTest::mouseClick(group->sbtPesq(), Qt::LeftButton);
    // Both sides are sorted because the group's list follows the row order of the source, not the
    // order of the keys asked for.
    QStringList got = ParseKeyList(group->keyList()), want = keys;
    got.sort();
    want.sort();
    QCOMPARE(got, want);
}

QString TestReport::save(const QString &name)
{
    saveTo_ = dir_.filePath(name);
    // An earlier file of the same name would make a failed save look successful. The script is
    // cleared as well, so the messages a test reads afterwards belong to this save.
    QFile::remove(saveTo_);
    (*script_)->clear();
    QTest::mouseClick(screen_->sbtSalvarComo, Qt::LeftButton);
    return saveTo_;
}

// Checks what the screen brings along from its creation: title, codes, message table and the
// starting state of the three groups.
void TestReport::settingsAndMessageTable()
{
    QCOMPARE(screen_->windowTitle(), QString("Fornecedores para Compras Extras"));
    QCOMPARE(screen_->ScreenCode(), QString("CMP08105"));
    QCOMPARE(screen_->ReportCode(), QString("CMP081"));
    QCOMPARE(screen_->msgPadrao->Messages().size(), 16);
    // Each entry starts with its key up to the first '|'. Checking the first and last keys along
    // with the count shows that the table was neither cut nor reordered.
    QCOMPARE(screen_->msgPadrao->Messages().first().section('|', 0, 0), QString("Arq_Rel_Err"));
    QCOMPARE(screen_->msgPadrao->Messages().last().section('|', 0, 0), QString("Titulo_Fornecedor"));
    for (TSelectionGroup *g : {screen_->grupoForn, screen_->grupoEstado, screen_->grupoMunicipio}) {
        QVERIFY(g->rbtTodos()->isChecked());
        QVERIFY(!g->sbtPesq()->isEnabled());
        QCOMPARE(g->groupBox()->size(), QSize(98, 69));
        QCOMPARE(g->groupBox()->y(), 45);
    }
    QCOMPARE(screen_->grupoForn->groupBox()->objectName(), QString("grbFornecedor"));
    QCOMPARE(screen_->grupoMunicipio->sbtPesq()->objectName(), QString("sbtPesqMunicipio"));
}

void TestReport::parametersFollowTheGroups_data()
{
    QTest::addColumn<QStringList>("forn");
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<QStringList>("municipios");
    QTest::newRow("all Todos") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("two suppliers") << QStringList{"1", "10"} << QStringList{} << QStringList{};
    // Keys are joined codes: 1058SP is country 1058 with state SP, and 1058SP0001 adds
    // municipality 0001, because a state or municipality code alone is not unique.
    QTest::newRow("states and municipalities") << QStringList{} << QStringList{"1058SP"} << QStringList{"1058SP0001"};
}

// Calls the handler that fills the query parameters directly, so the values are checked without
// rendering a report.
void TestReport::parametersFollowTheGroups()
{
    QFETCH(QStringList, forn);
    QFETCH(QStringList, estados);
    QFETCH(QStringList, municipios);
    const QList<std::pair<TSelectionGroup *, QStringList>> choices{
        {screen_->grupoForn, forn}, {screen_->grupoEstado, estados}, {screen_->grupoMunicipio, municipios}};
    for (const auto &[group, keys] : choices)
        if (!keys.isEmpty())
            choose(group, keys);
    // Three names the groups answer for and one that belongs to none. The parameter list takes
    // their addresses, so they must live as long as params does.
    TParam l1("L_CDFORNECED"), l2("L_SGESTADO"), l3("L_CDMUNICIPIO"), other("L_OUTRO");
    TReportParams params({&l1, &l2, &l3, &other});
    bool accept = false;
    screen_->rpddPadraoBeforeGetQueryParams(params, accept);
    // The handler must leave the flag it was given at false.
    QCOMPARE(accept, false);
    // The value expected of a group: "T" when everything is chosen, otherwise the key list exactly
    // as the group holds it.
    auto value = [](TSelectionGroup *g) { return g->AllChecked() ? QString("T") : g->keyList(); };
    QCOMPARE(l1.AsString(), forn.isEmpty() ? QString("T") : value(screen_->grupoForn));
    QCOMPARE(l2.AsString(), estados.isEmpty() ? QString("T") : value(screen_->grupoEstado));
    QCOMPARE(l3.AsString(), municipios.isEmpty() ? QString("T") : value(screen_->grupoMunicipio));
    // Parsing the parameter back guards against a list that lost a key or ran two together: "1"
    // and "10" must come back as two keys.
    if (!forn.isEmpty())
        QCOMPARE(ParseKeyList(l1.AsString()).size(), forn.size());
    // A parameter the screen does not know must stay null and not receive another group's value.
    QVERIFY(other.IsNull());
}

// The number is the position in the list of groups built by the test, which is also the order in
// which the screen checks them.
void TestReport::emptyListRefusesEveryAction_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("message");
    QTest::newRow("supplier") << 0 << "Fornecedor deve ser informado.";
    QTest::newRow("state") << 1 << "Estado deve ser informado.";
    QTest::newRow("municipality") << 2 << "Município deve ser informado.";
}

void TestReport::emptyListRefusesEveryAction()
{
    QFETCH(int, group);
    QFETCH(QString, message);
    const QList<TSelectionGroup *> groups{screen_->grupoForn, screen_->grupoEstado, screen_->grupoMunicipio};
    // The failing group and every later one on "Lista": only the first is reported.
    for (int g = group; g < 3; ++g)
        QTest::mouseClick(groups[g]->rbtLista(), Qt::LeftButton);
    // A path is ready for the file dialog, so a save that was not refused would leave a file for
    // the last check to find.
    saveTo_ = dir_.filePath("nada.csv");
    for (TButtonFlat *action : {screen_->sbtPrint, screen_->sbtPreview, screen_->sbtSalvarComo, screen_->sbtReportEdit}) {
        (*script_)->clear();
        // Takes the focus off the groups, so that finding it on the radio button afterwards proves
        // the refusal moved it there in this turn.
        screen_->setFocus();
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE((*script_)->texts(), QStringList{message});
        QCOMPARE((*script_)->calls.size(), 1); // no print dialog, file dialog or prompt
        QCOMPARE(QApplication::focusWidget(), groups[group]->rbtLista());
    }
    QVERIFY(!QFile::exists(saveTo_));
}

// Picks a municipality of RJ and then changes the state to SP: the municipality choice is kept
// although its state is no longer chosen.
void TestReport::municipalityListSurvivesAStateChange()
{
    choose(screen_->grupoEstado, {"1058RJ"});
    choose(screen_->grupoMunicipio, {"1058RJ0002"});
    choose(screen_->grupoEstado, {"1058SP"});
    QCOMPARE(screen_->ListaMunicipio(), BuildKeyList({"1058RJ0002"}));
    // The state list offers the municipalities of the chosen states only.
    QCOMPARE(screen_->qryMunicipio->RecordCount(), 2);
    const QString csv = save("estado_mudou.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // SP and the RJ municipality: no row passes both.
    QCOMPARE(QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts).size(), 1);
}

// Writes a variant of the shipped definition that knows one parameter, to show that the screen
// fills only what a definition declares.
void TestReport::definitionDeclaringOnlyTheStateSetsOnlyIt()
{
    QTemporaryDir reports;
    QFile shipped(qEnvironmentVariable("ERP_SOURCE_DIR") + "/reports/CMP081.json");
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(shipped.readAll()).object();
    root["parameters"] = QJsonArray{"L_SGESTADO"};
    // Replaces the whole query object, so this text is the only one in the definition. It keeps
    // the selected columns of the report but compares the state directly with the parameter.
    root["query"] = QJsonObject{{"sql", QJsonArray{"SELECT M.CDPAIS, M.SGESTADO, E.NMESTADO, M.CDMUNICIPIO, M.NMMUNICIPIO, "
                                                   "F.CDFORNECED, F.NRINSJURFORN, F.IDTPIJURFORN, F.NMRAZSOCFORN, F.NMFANTFORN",
                                                   "FROM FORNCMPEXTRA X JOIN MUNICIPIO M ON M.CDPAIS = X.CDPAIS AND "
                                                   "M.SGESTADO = X.SGESTADO AND M.CDMUNICIPIO = X.CDMUNICIPIO",
                                                   "LEFT JOIN ESTADO E ON E.CDPAIS = M.CDPAIS AND E.SGESTADO = M.SGESTADO",
                                                   "JOIN FORNECEDOR F ON F.CDFORNECED = X.CDFORNECED",
                                                   "WHERE M.SGESTADO = :L_SGESTADO"}}};
    QFile copy(reports.filePath("CMP081.json"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(root).toJson());
    copy.close();
    // Points only this screen at the temporary folder; the next test's screen starts with its own
    // setting again.
    screen_->rpddPadrao->ReportsFolder = reports.path();
    // The parameter gets the group's value as it stands ("T" here, so no row has that state).
    choose(screen_->grupoForn, {"1"});
    const QString csv = save("so_estado.csv");
    QCOMPARE((*script_)->count("message"), 1); // the "saved" note, no error
    QVERIFY((*script_)->texts().first().startsWith("Relatório gravado em"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts).size(), 1);
}

// Joins the tables without any restriction and filters the rows here, so an error in the report's
// own filtering cannot repeat itself in the expected result. An empty list restricts nothing.
QStringList TestReport::expectedRows(const QStringList &forn, const QStringList &estados, const QStringList &municipios)
{
    QSqlQuery q(QSqlDatabase::database(kHostConnectionName));
    // The ORDER BY must give the order the report prints in, because the rows are later compared
    // one by one. The codes after the names settle ties between equal names.
    const bool ok = q.exec("SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO, M.NMMUNICIPIO, F.CDFORNECED, F.NRINSJURFORN, "
                           "F.IDTPIJURFORN, F.NMRAZSOCFORN, F.NMFANTFORN FROM FORNCMPEXTRA X, MUNICIPIO M, FORNECEDOR F "
                           "WHERE M.CDPAIS = X.CDPAIS AND M.SGESTADO = X.SGESTADO AND M.CDMUNICIPIO = X.CDMUNICIPIO "
                           "AND F.CDFORNECED = X.CDFORNECED "
                           "ORDER BY M.CDPAIS, M.SGESTADO, M.NMMUNICIPIO, M.CDMUNICIPIO, F.NMRAZSOCFORN, F.CDFORNECED");
    // A check macro such as QVERIFY returns without a value and cannot be used in a function that
    // returns a list, so a failed query ends the run.
    if (!ok)
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList rows;
    while (q.next()) {
        auto v = [&](int i) { return q.value(i).toString(); };
        // The keys are rebuilt by joining the codes, as in "1058" + "SP" + "0001", and compared
        // whole: a choice of "10" does not let supplier "1" through.
        if ((!forn.isEmpty() && !forn.contains(v(4))) || (!estados.isEmpty() && !estados.contains(v(0) + v(1))) ||
            (!municipios.isEmpty() && !municipios.contains(v(0) + v(1) + v(2))))
            continue;
        // Eight cells in the order of the CSV header. The mask follows the type code of the row,
        // and only the two name cells go through the quoting rule.
        rows << QStringList{v(0), v(1), v(2), v(3), FormatMaskText(PictPess(v(6)), v(5)), kTypeCaption.value(v(6)),
                            csvField(v(7)), csvField(v(8))}
                    .join(';');
    }
    return rows;
}

void TestReport::renderedRowsEqualTheTables_data()
{
    QTest::addColumn<QStringList>("forn");
    QTest::addColumn<QStringList>("estados");
    QTest::addColumn<QStringList>("municipios");
    QTest::newRow("all Todos") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("two suppliers") << QStringList{"1", "3"} << QStringList{} << QStringList{};
    // Supplier code "10" contains "1", so a filter that searched for the key as a piece of text
    // would mix the two up.
    QTest::newRow("supplier 10, not 1") << QStringList{"10"} << QStringList{} << QStringList{};
    QTest::newRow("a state") << QStringList{} << QStringList{"1058SP"} << QStringList{};
    // The code SP exists in countries 0055 and 1058, so a filter on the state code alone would
    // bring rows of both.
    QTest::newRow("same state code, other country") << QStringList{} << QStringList{"0055SP"} << QStringList{};
    QTest::newRow("municipalities") << QStringList{} << QStringList{} << QStringList{"1058RJ0001", "1058SP0002"};
    QTest::newRow("all three") << QStringList{"1", "10"} << QStringList{"1058SP", "1058RJ"} << QStringList{"1058SP0001"};
    QTest::newRow("nothing matches") << QStringList{"3"} << QStringList{"1058RJ"} << QStringList{};
}

// Saves the same choices twice, as CSV and as PDF, and compares both with the rows computed from
// the tables. The CSV is compared cell for cell; the PDF is first brought back to its detail
// lines.
void TestReport::renderedRowsEqualTheTables()
{
    QFETCH(QStringList, forn);
    QFETCH(QStringList, estados);
    QFETCH(QStringList, municipios);
    if (!forn.isEmpty())
        choose(screen_->grupoForn, forn);
    if (!estados.isEmpty())
        choose(screen_->grupoEstado, estados);
    if (!municipios.isEmpty())
        choose(screen_->grupoMunicipio, municipios);
    const QStringList expected = expectedRows(forn, estados, municipios);

    QFile csv(save("rel.csv"));
    // When there is no file to open, the messages shown on the screen tell why.
    QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable((*script_)->texts().join('\n')));
    // Empty parts are kept here: the last line also ends in a line break, so the part after it
    // must be empty, which the takeLast check confirms.
    QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n");
    QCOMPARE(lines.takeFirst(), QString("País;Estado;Código do município;Município;Inscrição;Tipo;Razão Social;Nome Fantasia"));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines, expected);

    const QString pdf = save("rel.pdf");
    QVERIFY(QFile::exists(pdf));
    // With ERP_GRAB_DIR set, a copy of each PDF is kept there under the name of its data row.
    if (!qEnvironmentVariableIsEmpty("ERP_GRAB_DIR"))
        QFile::copy(pdf, qEnvironmentVariable("ERP_GRAB_DIR") + "/" + QTest::currentDataTag() + ".pdf");
    // The CSV has been fully checked by this point, so the skip leaves out only the PDF
    // comparison.
    const std::optional<QString> shownText = pdfText(pdf);
    if (!shownText)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString &text = *shownText;
    // The detail lines of the PDF, cells apart by runs of blanks, against the expected rows' cells.
    QStringList shown;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        // The prefix "Fornecedores" covers both the report title and the group totals such as
        // "Fornecedores no município: 2". What passes these tests is taken as a detail line, so a
        // new kind of line in the report needs a prefix here.
        if (line.isEmpty() || line.startsWith("Fornecedores") || line.startsWith("Emitido em") ||
            line.startsWith("Inscrição") || line.startsWith("Estado:") || line.startsWith("Município:") ||
            line.startsWith("Total geral"))
            continue;
        // Two or more blanks separate cells, while a single blank belongs to the text, as inside a
        // company name.
        shown << line.split(QRegularExpression("\\s{2,}")).join('|');
    }
    QStringList wanted;
    for (const QString &row : expected) {
        // The first four cells, country to municipality name, are printed in the PDF's group
        // headers and not on the detail lines.
        QStringList cells = row.split(';').mid(4);
        // Undoes the CSV quoting, since the PDF shows the text itself.
        for (QString &c : cells)
            if (c.startsWith('"'))
                c = c.mid(1, c.size() - 2).replace("\"\"", "\"");
        // An empty cell leaves only a wider gap in the PDF text, so it cannot appear as a cell in
        // the lines read back.
        cells.removeAll(QString());
        wanted << cells.join('|');
    }
    QCOMPARE(shown, wanted);
    QVERIFY(text.contains(QString("Total geral de fornecedores: %1").arg(expected.size())));
    // The fixture's rows fit on one page; adding many more would break this check.
    QVERIFY(text.contains("Página 1 de 1"));
}

// Goes through two unusable definitions and then a missing one. Each must end in one message, with
// no file written and the screen still open.
void TestReport::brokenDefinitionKeepsTheScreenUsable()
{
    QTemporaryDir reports;
    screen_->rpddPadrao->ReportsFolder = reports.path();
    saveTo_ = dir_.filePath("quebrado.csv");
    QFile::remove(saveTo_);
    // A query that fails, then an unknown column.
    QFile shipped(qEnvironmentVariable("ERP_SOURCE_DIR") + "/reports/CMP081.json");
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonObject badQuery = root;
    badQuery["query"] = QJsonObject{{"sql", QJsonArray{"SELECT * FROM TABELA_QUE_NAO_EXISTE"}}};
    // The failing text uses no parameter, so none is declared and the query itself is the only
    // thing wrong.
    badQuery["parameters"] = QJsonArray{};
    QJsonObject badColumn = root;
    QJsonArray columns = root["columns"].toArray();
    // The query stays good here, so this fault shows only when the columns are matched with what
    // the query brings.
    columns.append(QJsonObject{{"field", "NMCAMPOINEXISTENTE"}, {"title", "X"}});
    badColumn["columns"] = columns;
    // Only the start of each message is compared, because the failed query's message goes on with
    // further text after the colon.
    for (const auto &[json, start] : {std::pair{badQuery, QString("A consulta do relatório de código 'CMP081' falhou: ")},
                                      std::pair{badColumn, QString("O relatório de código 'CMP081' usa o campo "
                                                                   "\"NMCAMPOINEXISTENTE\", que a sua consulta não traz.")}}) {
        // Overwrites the same file on each turn; the screen has to read the definition again for
        // the second fault to appear.
        QFile file(reports.filePath("CMP081.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(json).toJson());
        file.close();
        (*script_)->clear();
        QTest::mouseClick(screen_->sbtSalvarComo, Qt::LeftButton);
        QCOMPARE((*script_)->count("message"), 1);
        QVERIFY2((*script_)->texts().first().startsWith(start), qPrintable((*script_)->texts().first()));
        QVERIFY(!QFile::exists(saveTo_));
    }
    // Still usable: the missing definition is reported with both values.
    QFile::remove(reports.filePath("CMP081.json"));
    (*script_)->clear();
    // The same screen object is used after both failures, this time through another action.
    QTest::mouseClick(screen_->sbtPreview, Qt::LeftButton);
    QCOMPARE((*script_)->texts(), QStringList{QString("O arquivo contendo a definição do relatório de código 'CMP081' não "
                                                      "foi encontrado no diretório '%1'.").arg(reports.path())});
    QVERIFY(screen_->isVisible());
}

namespace {
// Runs act on the edit dialog once it is up as the modal dialog; closes it afterwards if act left it open.
void onEditDialog(const std::function<void(TReportEditDialog &)> &act, bool *ran)
{
    // Must be called before the click that opens the dialog: that click does not return until the
    // dialog closes, and the timer fires in the dialog's own event loop. The lambda holds its own
    // copy of act, but ran must outlive it.
    QTimer::singleShot(50, [act, ran] {
        auto *dialog = qobject_cast<TReportEditDialog *>(QApplication::activeModalWidget());
        // With no edit dialog up, ran stays false and the caller's check on it fails.
        if (!dialog)
            return;
        *ran = true;
        act(*dialog);
        // Also reached when a check inside act fails, as that returns from act only. Without
        // closing the dialog the click that opened it would never return.
        if (dialog->isVisible())
            dialog->reject();
    });
}
} // namespace

// Tries to save three times in one dialog: with a failing query, with an unused parameter, and
// with both put right. Only the third may touch the file.
void TestReport::editValidatesBeforeSaving()
{
    QTemporaryDir reports;
    const QString path = reports.filePath("CMP081.json");
    QVERIFY(QFile::copy(qEnvironmentVariable("ERP_SOURCE_DIR") + "/reports/CMP081.json", path));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The bytes before editing, to prove that a refused save changes nothing.
    const QByteArray before = original.readAll();
    original.close();
    screen_->rpddPadrao->ReportsFolder = reports.path();
    bool ran = false;
    QStringList messages;
    onEditDialog([&](TReportEditDialog &d) {
        QCOMPARE(d.edtTitulo->text(), QString("Fornecedores para Compras Extras"));
        // The dialect text run here refers to a table that does not exist: refused, file kept.
        const bool firebird = engine_.name == "firebird";
        // Firebird runs the text in memSqlIb, the other engines the one in memSql. Spoiling the
        // text of another dialect would not make the query fail here.
        QPlainTextEdit *text = firebird ? d.memSqlIb : d.memSql;
        const QString good = text->toPlainText();
        text->setPlainText(QString(good).replace("FORNCMPEXTRA X", "FORNCMPEXTRA_X X"));
        // The new title is typed before the refused save and never typed again, so finding it in
        // the saved file shows that the dialog kept it.
        d.edtTitulo->setText("Fornecedores por município");
        QTest::mouseClick(d.btnSalvar, Qt::LeftButton);
        // Copied out now because the script is cleared before the next attempt; the copy is
        // checked after the dialog has closed.
        messages = (*script_)->texts();
        QVERIFY(d.isVisible());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // A declared parameter the texts do not use is refused as well.
        text->setPlainText(good);
        d.edtParametros->setText("L_CDFORNECED, L_SGESTADO, L_CDMUNICIPIO, L_NOVO");
        (*script_)->clear();
        QTest::mouseClick(d.btnSalvar, Qt::LeftButton);
        QCOMPARE((*script_)->count("message"), 1);
        QVERIFY(d.isVisible());
        // With the query text and the parameters both valid again, this save goes through and
        // closes the dialog.
        d.edtParametros->setText("L_CDFORNECED, L_SGESTADO, L_CDMUNICIPIO");
        QTest::mouseClick(d.btnSalvar, Qt::LeftButton);
        QVERIFY(!d.isVisible());
    }, &ran);
    // Returns only after the dialog has closed, which is why the local variables the lambda refers
    // to are still alive while it runs.
    QTest::mouseClick(screen_->sbtReportEdit, Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith("A consulta do relatório de código 'CMP081' falhou: "), qPrintable(messages.first()));
    // Reads the result back through the loader, so the saved file must also be valid; the column
    // and group counts show that editing the title lost nothing of the layout.
    const TReportDefinition saved = LoadReportDefinition(path, "CMP081");
    QCOMPARE(saved.title, QString("Fornecedores por município"));
    QCOMPARE(saved.columns.size(), 4);
    QCOMPARE(saved.groups.size(), 2);
    QCOMPARE(saved.groups[1].columns.size(), 2);
}

// With an empty reports folder the edit button asks for a title and opens the dialog on a
// definition that does not exist yet.
void TestReport::editStartsANewDefinitionUnderANewTitle()
{
    QTemporaryDir reports;
    screen_->rpddPadrao->ReportsFolder = reports.path();
    QStringList asked;
    (*script_)->onAskText = [&](const QString &title, const QString &label, QString &text) {
        // Records each question, so the comparison below also proves that it was asked exactly
        // once.
        asked << title << label;
        text = "Relatório novo";
        return true;
    };
    bool ran = false;
    onEditDialog([&](TReportEditDialog &d) {
        QCOMPARE(d.edtTitulo->text(), QString("Relatório novo"));
        // Nothing to run yet: refused, no file.
        QTest::mouseClick(d.btnSalvar, Qt::LeftButton);
        QVERIFY(d.isVisible());
        QVERIFY(!QFile::exists(reports.filePath("CMP081.json")));
    }, &ran);
    QTest::mouseClick(screen_->sbtReportEdit, Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(asked, (QStringList{"Título do relatório", "Informe o título do relatório:"}));
    // The refusal names the empty field; the dialog itself is closed by onEditDialog.
    QVERIFY((*script_)->texts().first().contains("\"query.sql\""));
}

// Goes through the print button twice and the preview once, with one scripted print dialog serving
// all three and dialogs counting its uses.
void TestReport::printAndPreviewRunTheReport()
{
    choose(screen_->grupoEstado, {"1058SP"});
    // Print: the dialog cancelled prints nothing; confirmed, the chosen printer gets the pages.
    int dialogs = 0;
    const QString printed = dir_.filePath("impresso.pdf");
    QFile::remove(printed);
    bool confirm = false;
    QPair<int, int> range;
    (*script_)->onPrintSetup = [&](QPrinter *printer) -> bool {
        ++dialogs;
        // Read before anything is changed, so it holds the page range the report offered: 1 to 1,
        // as the report has one page.
        range = {printer->fromPage(), printer->toPage()};
        // Sends the output to a file. This is done on the cancelled call too, so a report printed
        // despite the cancel would leave that file behind.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        return confirm;
    };
    QTest::mouseClick(screen_->sbtPrint, Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    QCOMPARE(range, qMakePair(1, 1));
    QVERIFY(!QFile::exists(printed));
    confirm = true;
    QTest::mouseClick(screen_->sbtPrint, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    // A missing file has size 0, so this covers both that the file exists and that it has content.
    QVERIFY(QFileInfo(printed).size() > 0);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", printed, "-"});
    // Without pdftotext only these text checks are left out, and the rest of the test still runs.
    if (pdftotext.waitForStarted() && pdftotext.waitForFinished()) {
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY(text.contains("Estado: SP - São Paulo (país 1058)"));
        QVERIFY(!text.contains("Rio de Janeiro"));
    }

    // Preview: opens on the first page of all, prints from there too.
    bool ran = false;
    // Armed before the click for the same reason as in onEditDialog: the click at the end of the
    // test blocks until the preview closes.
    QTimer::singleShot(50, [&] {
        auto *preview = qobject_cast<TReportPreview *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        ran = true;
        // CurrentPage counts from 0, whereas the label shows the number of pages.
        QCOMPARE(preview->CurrentPage(), 0);
        QCOMPARE(preview->lblPaginas->text(), QString("de 1"));
        QCOMPARE(preview->PagesRendered(), 1);
        // Removes the earlier output, so the file found after the click was printed from the
        // preview.
        QFile::remove(printed);
        QTest::mouseClick(preview->btnImprimir, Qt::LeftButton);
        QVERIFY(QFile::exists(printed));
        // Closing the preview is what lets the click that opened it return.
        QTest::mouseClick(preview->btnFechar, Qt::LeftButton);
    });
    QTest::mouseClick(screen_->sbtPreview, Qt::LeftButton);
    QVERIFY(ran);
    // The preview's print button went through the same print dialog: two calls before it and one
    // from it.
    QCOMPARE(dialogs, 3);
}

// Calls the entry function twice and leaves a choice behind in the first call, which the second
// must not see.
void TestReport::everyCallCreatesANewModalScreen()
{
    // The entry function creates its own screen under the global pointer, so the one from init has
    // to go first. The null lets cleanup delete the pointer again without harm.
    delete screen_;
    screen_ = nullptr;
    QList<TfrmRelFornCmpExtra *> seen;
    for (int call = 0; call < 2; ++call) {
        bool ran = false;
        // The entry function blocks while its screen is open, so the checks run from a timer
        // inside that screen's event loop.
        QTimer::singleShot(50, [&] {
            QCOMPARE(QApplication::activeModalWidget(), frmRelFornCmpExtra);
            ran = true;
            seen << frmRelFornCmpExtra;
            // Up with the arrow, every group back on "Todos" with an empty list.
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
            for (TSelectionGroup *g : {frmRelFornCmpExtra->grupoForn, frmRelFornCmpExtra->grupoEstado,
                                       frmRelFornCmpExtra->grupoMunicipio}) {
                QVERIFY(g->rbtTodos()->isChecked());
                QVERIFY(g->keyList().isEmpty());
            }
            // Makes a choice the next call would show if the state of the screen were kept.
            pick_ = {"1"};
            QTest::mouseClick(frmRelFornCmpExtra->grupoForn->rbtLista(), Qt::LeftButton);
            QTest::mouseClick(frmRelFornCmpExtra->grupoForn->sbtPesq(), Qt::LeftButton);
            QCOMPARE(frmRelFornCmpExtra->ListaForn(), QString("'1'"));
            QTest::mouseClick(frmRelFornCmpExtra->sbtFechar, Qt::LeftButton);
        });
        CriaRelFornCmpExtra();
        QVERIFY(ran);
        QVERIFY(!frmRelFornCmpExtra);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
    QCOMPARE(seen.size(), 2);
}

// The engine is fixed when the test is built. The temporary directory is declared first, so the
// SQLite file outlives the test object that uses it.
int main(int argc, char **argv)
{
    QTemporaryDir sqliteDir;
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), sqliteDir.filePath("relatorio.db"));
    // A result of 0 or more is an exit code that ends the program here; a negative one means the
    // engine can be used.
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    QApplication app(argc, argv);
    TestReport test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_report.moc"
