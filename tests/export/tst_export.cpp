// The export screen CMP08101 driven as a user would, over the real main screen and a real
// erp-appserver reached through a recording proxy (the parameters of every remote call, and
// failures injected on the way): SQLite always, PostgreSQL and Firebird when their test servers
// are up (one executable per engine). Lookups and messages go through the scripted seam.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "export/CriaExporta.h"
#include "export/TfrmExpFornCmpExtra.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/HostSettings.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/keys/KeyList.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TAnimate.h"
#include "host/ui/TBtnPesquisa.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/TMaskEdit.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/CriaFornCmpExtra.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"
#include "tests/db/TestEngine.h"
#include "tests/export/RecordingProxy.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/ServerProcess.h"

using nlohmann::json;
using servertest::ServerProcess;
using Export = TfrmExpFornCmpExtra;

#include "tests/support/ModalDriver.h"

namespace {

// Gives one string per row in the dataset's order, the named fields joined without a separator:
// {"CDFORNECED"} over suppliers 1 and 2 gives {"1", "2"}. A closed dataset gives an empty list,
// the same as an open one without rows.
QStringList rowsOf(TDataSet *dataSet, const QStringList &fields)
{
    QStringList rows;
    if (!dataSet->Active())
        return rows;
    for (int row = 0; row < dataSet->RecordCount(); ++row) {
        QString key;
        for (const QString &field : fields)
            key += dataSet->valueAt(row, dataSet->FieldByName(field)->Index()).toString();
        rows << key;
    }
    return rows;
}

// The event is handled inside the call, so a click that opens a modal dialog returns after that
// dialog has closed. openExport and the scripted lookups count on this.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The window system gives the activation back once a dialog over the screen has closed; the
// offscreen platform has no window manager to do it.
void backTo(QWidget &w)
{
    if (QApplication::activeWindow() != &w)
        w.activateWindow();
    // A failed QVERIFY leaves this helper alone; the calling test runs on with the failure
    // recorded.
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Filled by push_back so that a single value stays an array: strings({"1"}) dumps as ["1"], the
// shape in which the proxy records the params of a call.
json strings(std::initializer_list<const char *> values)
{
    json a = json::array();
    for (const char *v : values)
        a.push_back(v);
    return a;
}

// JSON as text, for QCOMPARE.
QString dumped(const json &value)
{
    return QString::fromStdString(value.dump());
}

// Wraps the recorded calls of one method in an outer array, in call order: two calls with "1" and
// "2" give [["1"],["2"]].
QString dumped(const std::vector<json> &values)
{
    return dumped(json(values));
}

// The key list in the form the screen keeps and sends: keys 3 and 10 give '3','10'. The order of
// the keys is kept, so expected values must list them in the order they were picked.
QString quoted(const QStringList &keys)
{
    return BuildKeyList(keys);
}

// Proxy hooks: the call forwarded after a delay, or answered by the proxy itself.
RecordingProxy::Hook delayed(int ms)
{
    // The sleep holds the proxy's thread that serves the call, while the screen waits for its
    // reply. The empty optional then makes the proxy forward the call unchanged.
    return [ms](const json &) {
        QThread::msleep(ms);
        return std::optional<RecordingProxy::Reply>();
    };
}

// Status and body are copied into the hook, which outlives this call. A call answered here doesn't
// reach the server, so it counts in proxy_->count() but not in settledServerCalls().
RecordingProxy::Hook answered(int status, const std::string &body)
{
    return [status, body](const json &) { return std::optional<RecordingProxy::Reply>({status, body}); };
}

// A well-formed JSON-RPC error. It is sent with HTTP status 200, so the body alone tells the
// client that the call failed.
const std::string kDatabaseDown =
    R"({"jsonrpc":"2.0","id":0,"error":{"code":-32001,"message":"Banco de dados indisponível."}})";
// Not JSON. Sent with status 502, it stands for a failure on the way to the server, as opposed to
// an error the server reports.
const std::string kBadGateway = "<html>bad gateway</html>";

// Runs probe every 20 ms while it lives (also while a remote call blocks the screen).
class Sampler {
public:
    // The probe runs from timer events on the thread that made the sampler, so it samples just
    // while an event loop turns there. The probes hold references to locals of the test, hence the
    // narrow block around each sampler.
    explicit Sampler(std::function<void()> probe) : probe_(std::move(probe))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { probe_(); });
        // A call delayed by 300 ms leaves room for about 15 samples, where the export test asks
        // for more than 3. At 150 ms there are about 7, and one is enough to catch the waiting
        // text.
        timer_.start(20);
    }

private:
    // Declared before timer_ and so destroyed after it: no timeout can reach a probe that is
    // already gone.
    std::function<void()> probe_;
    QTimer timer_;
};

} // namespace

// One server process, one proxy and one database serve the whole run; init() puts the data back
// and renews the script before each test. A typical test calls openModule(), then openExport()
// with a lambda that works on the modal screen and closes it, and checks the database or the main
// screen afterwards. Remote calls go from the screen to proxy_ and on to server_, so they can be
// checked by their params at the proxy or by their number in the server's log.
class TestExport : public QObject {
    Q_OBJECT
public:
    explicit TestExport(const TestEngine &engine) : engine_(engine) {}

private slots:
    // Qt Test calls these four by name: initTestCase and cleanupTestCase once for the run, init
    // and cleanup around each test function and, where a _data function supplies rows, around each
    // row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openedByButtonAndMenuFreshEachTime();
    void layoutKeyboardAndLook();
    void originRefusedKeepsFocusAndSelection_data();
    void originRefusedKeepsFocusAndSelection();
    void originTypedLooselyIsLaidOutAndFound_data();
    void originTypedLooselyIsLaidOutAndFound();
    void originChangesResetTheDestinationRadioOnly_data();
    void originChangesResetTheDestinationRadioOnly();
    void originLookupAsksTheServerAtEveryClick();
    void municipalitySearchFollowsTheOrigin();
    void destinationLookupOffersAllButTheOrigin();
    void groupsDiffer();
    void f9SearchesEvenWithTheButtonDisabled_data();
    void f9SearchesEvenWithTheButtonDisabled();
    void validationOrder_data();
    void validationOrder();
    void exportSendsTheSelectionPairs_data();
    void exportSendsTheSelectionPairs();
    void failedExportKeepsEverything_data();
    void failedExportKeepsEverything();
    void longExportIsNotCutShort();
    void keyboardThroughTheWholeExport();

private:
    // Opens the module with every municipality listed and the main screen on municipality key.
    void openModule(const QString &key = QStringLiteral("1058SP0001"));
    void closeModule();
    // Opens the export screen with the main screen's Exportar button and runs act on it.
    void openExport(const std::function<void(Export &)> &act, bool byMenu = false);
    // Types number into the origin edit and leaves it with Tab.
    void typeOrigin(Export &e, const QString &number);
    void chooseList(TSelectionGroup *group, const QStringList &keys);
    int settledServerCalls(const char *method);

    TestEngine engine_;
    // Holds the client's settings file, and goes away with the test object.
    QTemporaryDir dir_;
    std::unique_ptr<ServerProcess> server_;
    // Forwards to server_, so it is made after it and destroyed before it.
    std::unique_ptr<RecordingProxy> proxy_;
    // Answers messages and lookups in place of the user and records them. Its handlers use the
    // pick and offered fields below.
    std::unique_ptr<ScopedScriptedInteraction> script_;
    // Drives one modal dialog at a time: openModule() sets it up for the filter dialog, and
    // openExport() replaces it for the export screen.
    std::unique_ptr<ModalDriver> driver_;
    QStringList pick_;    // keys the scripted multi-choice lookup chooses (those it is offered)
    QStringList offered_; // keys the last multi-choice lookup offered
    QString pickOne_;     // CDFORNECED the scripted single-choice lookup picks
    QStringList offeredOne_; // "type caption|masked number|name" rows it was offered
};

// The order matters: settings file and password come first, then the tables, then the server that
// opens them, then the proxy that needs the server's port, and last the client's address.
void TestExport::initTestCase()
{
    QVERIFY(dir_.isValid());
    SetHostSettingsFile(dir_.filePath("erp-client.ini"));
    // passwordVariable names the environment variable with this engine's password. It is copied
    // before this process opens the database and before the server process is started.
    if (!engine_.passwordVariable.isEmpty())
        qputenv("ERP_DB_PASSWORD", qgetenv(engine_.passwordVariable.toLatin1().constData()));
    servertest::createFixture(engine_.url, true);
    // The test process has its own connection beside the server's, because the screen reads some
    // data, such as the destination suppliers, straight from the tables.
    QVERIFY(openDatabase(engine_.url, kHostConnectionName, engine_.openOptions()).isOpen());
    server_ = std::make_unique<ServerProcess>(QStringList{"--database", engine_.url});
    // On failure the report carries the server's first line and its error output, since the cause
    // lies in another process.
    QVERIFY2(server_->started(), qPrintable(server_->firstLine() + server_->standardError()));
    proxy_ = std::make_unique<RecordingProxy>(server_->port());
    QVERIFY(proxy_->port() > 0);
    // The client gets the proxy's port and not the server's. With the server's own port the calls
    // would still work, but nothing would be recorded and no hook would run.
    SetSessionAppServer(QStringLiteral("127.0.0.1"), proxy_->port());
}

void TestExport::init()
{
    // Tests delete suppliers and add pairs, so each starts from the fixture's rows again.
    servertest::createFixture(engine_.url, false);
    proxy_->clearHooks();
    // With the records emptied, count() starts at 0 and params(...).at(0) is the first call of the
    // current test, not one left by an earlier test.
    proxy_->clear();
    script_ = std::make_unique<ScopedScriptedInteraction>();
    (*script_)->onChooseMany = [this](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        // Noted before anything is chosen, so a test can check what was offered even when none of
        // its picks is there.
        offered_ = rowsOf(source->DataSet(), {keyField});
        // Keys are taken in the order of pick_, not in the order offered. With 1058RJ0001 and
        // 1058SP0001 offered and SP picked before RJ, the list becomes '1058SP0001','1058RJ0001'.
        // A picked key that isn't offered is dropped without an error.
        QStringList chosen;
        for (const QString &key : pick_)
            if (offered_.contains(key))
                chosen << key;
        list = BuildKeyList(chosen);
        return true;
    };
    (*script_)->onChooseOne = [this](TDataSource *source, const QString &) {
        TDataSet *set = source->DataSet();
        offeredOne_.clear();
        for (int row = 0; row < set->RecordCount(); ++row)
            offeredOne_ << set->displayTextAt(row, set->FieldByName("IDTPIJURFORN")) + '|'
                               + set->displayTextAt(row, set->FieldByName("NRINSJURFORN")) + '|'
                               + set->displayTextAt(row, set->FieldByName("NMRAZSOCFORN"));
        // Locate puts the dataset on the picked row, which is how the choice reaches the caller.
        // An empty pickOne_ returns false before Locate runs, as if the user had cancelled.
        return !pickOne_.isEmpty() && set->Locate("CDFORNECED", pickOne_);
    };
    // Emptied so that a choice set by an earlier test doesn't answer this one's lookups.
    pick_.clear();
    offered_.clear();
    pickOne_.clear();
    offeredOne_.clear();
}

// A test that failed halfway may leave the module open and onCall set. The handler holds
// references to locals of a lambda that has ended, so it is dropped before closing the module can
// raise a message.
void TestExport::cleanup()
{
    (*script_)->onCall = {};
    // Closed while the script still exists, so a message raised on the way is answered by it and
    // doesn't wait for a user.
    closeModule();
    driver_.reset();
    script_.reset();
    proxy_->clearHooks();
}

// The proxy goes first: its destructor joins the listening thread, so no call is being forwarded
// when the server process ends.
void TestExport::cleanupTestCase()
{
    proxy_.reset();
    server_.reset();
    closeDatabase(kHostConnectionName);
}

void TestExport::openModule(const QString &key)
{
    // Set up before the module is created, as creating it brings up the filter dialog. The first
    // lambda reads the global pointer anew at each call, because the dialog doesn't exist yet.
    // Confirming the filter untouched lists all municipalities.
    driver_ = std::make_unique<ModalDriver>([] { return frmFiltroFornCmpExtra; },
                                            [](QDialog &) { click(frmFiltroFornCmpExtra->sbtConfirma); });
    CriaFornCmpExtra();
    frmFornCmpExtra->activateWindow();
    // The filter appears from the event loop after the main screen is activated, not inside
    // CriaFornCmpExtra(), hence the polling, with up to 15 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(driver_->ran, 15000);
    QTRY_VERIFY(!frmFiltroFornCmpExtra->isVisible());
    QVERIFY(frmFornCmpExtra->qryMunicipio->Active());
    // The key has fixed widths of 4 and 2 characters, then the rest: "1058SP0001" gives 1058, SP
    // and 0001.
    const QString pais = key.left(4), estado = key.mid(4, 2), municipio = key.mid(6);
    TADOIBQuery *q = frmFornCmpExtra->qryMunicipio;
    // Walks the rows from the first until the three fields joined equal the key, which leaves the
    // main screen on that municipality. An unknown key runs to the end, and the check on Eof below
    // reports it.
    q->First();
    while (!q->Eof() && q->FieldByName("CDPAIS")->AsString() + q->FieldByName("SGESTADO")->AsString()
                                + q->FieldByName("CDMUNICIPIO")->AsString() != pais + estado + municipio)
        q->Next();
    QVERIFY(!q->Eof());
}

// Does nothing when the module isn't up, so cleanup() can call it after a test that failed before
// opening it.
void TestExport::closeModule()
{
    if (!boStCriado)
        return;
    frmFornCmpExtra->close();
    // The flag falls after close() has returned, once the event loop has released the module; the
    // next openModule() must not start before that.
    QTRY_VERIFY(!boStCriado);
}

// The click or menu trigger blocks in the modal screen while the driver runs act on it. A failed
// check inside act returns from act alone, before its closing e.close(), so callers look at
// stayedOpen afterwards.
void TestExport::openExport(const std::function<void(Export &)> &act, bool byMenu)
{
    // act is copied into the driver, which stays in driver_ after this function has returned.
    driver_ = std::make_unique<ModalDriver>([] { return frmExpFornCmpExtra; },
                                            [act](QDialog &d) { act(static_cast<Export &>(d)); });
    frmFornCmpExtra->activateWindow();
    // A missing activation is just a warning here; the checks that follow decide whether the
    // screen can be opened.
    if (!QTest::qWaitForWindowActive(frmFornCmpExtra))
        qWarning("main screen not active");
    // Both ways in must be enabled, whichever of them this call uses.
    QVERIFY(frmFornCmpExtra->sbtExportar->isEnabled());
    QVERIFY(frmFornCmpExtra->mnuExportar->isEnabled());
    if (byMenu)
        frmFornCmpExtra->mnuExportar->trigger();
    else
        click(frmFornCmpExtra->sbtExportar);
    // Can be checked without waiting: click() and trigger() come back after the modal show has
    // ended.
    QVERIFY(driver_->ran);
    // Released once the modal show has returned and control is back in the event loop.
    QTRY_COMPARE(frmExpFornCmpExtra, nullptr);
}

// Works whatever the edit holds: select all and Delete empty it, then number is typed key by key.
// The final Tab makes the screen validate the number. On success the focus goes to the lookup
// button; after a refusal it is back in the edit.
void TestExport::typeOrigin(Export &e, const QString &number)
{
    e.medTipoMask->setFocus(Qt::TabFocusReason);
    QTest::keyClick(e.medTipoMask, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e.medTipoMask, Qt::Key_Delete);
    QTest::keyClicks(e.medTipoMask, number);
    QTest::keyClick(e.medTipoMask, Qt::Key_Tab);
}

// Leaves the group on "Lista" with keys as its choice, by way of a real search. The origin must be
// valid before this is used on the municipalities, as that search refuses otherwise.
void TestExport::chooseList(TSelectionGroup *group, const QStringList &keys)
{
    click(group->rbtLista());
    QVERIFY(group->rbtLista()->isChecked());
    // Set before the click, because the scripted lookup reads it while the click is being handled.
    pick_ = keys;
    click(group->sbtPesq());
}

// Counts calls in the server's own log. The server lives for the whole run, so tests take a number
// before the action and compare the difference.
int TestExport::settledServerCalls(const char *method)
{
    return server_->settledLoggedCalls(method);
}

// ---- opening and look ---------------------------------------------------------------------

void TestExport::openedByButtonAndMenuFreshEachTime()
{
    openModule();
    // Two rounds, by button and by menu. The second also shows that nothing of the first round's
    // origin and destination choice is carried over.
    for (const bool byMenu : {false, true}) {
        // Planted in the shared lists before opening, so the check that they are empty proves that
        // opening the screen clears them.
        stListaForn = QStringLiteral("'2'");
        stListaMunicipio = QStringLiteral("'1058SP0001'");
        bool arrowWhileUp = false;
        openExport([&](Export &e) {
            // The check for a null pointer comes first, as overrideCursor() returns null when no
            // override is set. The result is kept in a variable and checked after the screen has
            // closed.
            arrowWhileUp = QGuiApplication::overrideCursor()
                           && QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            QVERIFY(stListaForn.isEmpty() && stListaMunicipio.isEmpty());
            QVERIFY(e.grupoMunicipio->rbtTodos()->isChecked() && e.grupoForn->rbtTodos()->isChecked());
            QVERIFY(!e.grupoMunicipio->sbtPesq()->isEnabled() && !e.grupoForn->sbtPesq()->isEnabled());
            // No mask is set yet: the layout follows from the kind of number, and that is known
            // once one has been typed and the edit left.
            QVERIFY(e.medTipoMask->EditText().isEmpty() && e.medTipoMask->EditMask().isEmpty());
            QVERIFY(e.edtRazSocForn->text().isEmpty() && !e.edtRazSocForn->isEnabled());
            QVERIFY(!e.qryFornecedor->Active() && !e.cdsInscricaoOrigem->Active());
            QVERIFY(!e.cdsMunicipio->Active() && !e.qryInscricaoDestino->Active());
            QVERIFY(!e.panMensagem1->isVisible() && !e.amnTempo->Active());
            QCOMPARE(QApplication::focusWidget(), e.medTipoMask);
            // Leave a choice behind: the next screen must not see it.
            typeOrigin(e, "11222333000181");
            chooseList(e.grupoForn, {"2"});
            QCOMPARE(stListaForn, QStringLiteral("'2'"));
            e.close();
        }, byMenu);
        QVERIFY(!driver_->stayedOpen);
        QVERIFY(arrowWhileUp);
        // The override must be taken back on closing, or the arrow would stay over the whole
        // application.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
}

void TestExport::layoutKeyboardAndLook()
{
    openModule();
    openExport([&](Export &e) {
        QCOMPARE(e.windowTitle(), QStringLiteral("Exportação de Fornecedores para Compras Extras"));
        QCOMPARE(e.size(), QSize(431, 207));
        // Equal minimum and maximum sizes mean the user can't resize the screen, so the fixed
        // positions checked below hold.
        QCOMPARE(e.minimumSize(), e.maximumSize());
        QCOMPARE(e.lblCodTela->text(), QStringLiteral("CMP08101"));
        QCOMPARE(e.grbDadosRel->geometry(), QRect(0, 0, 376, 207));
        // The side panel starts where the data box ends, at 376, which leaves 431 - 376 = 55
        // pixels for its width.
        QCOMPARE(e.panMenu->geometry().left(), 376);
        QCOMPARE(e.sbtImportExport->Hint(), QStringLiteral("Exportar"));
        QCOMPARE(e.sbtImportExport->Glyph(), e.ExportGlyph());
        QVERIFY(!e.panProgresso->isVisible() && !e.panProgresso->isEnabled());
        QCOMPARE(e.grbOrigem->title(), QStringLiteral("Origem"));
        QVERIFY(e.grbOrigem->font().bold() && e.GroupBox2->font().bold());
        QCOMPARE(e.GroupBox2->title(), QStringLiteral("Fornecedor de Origem"));
        QCOMPARE(e.grupoMunicipio->groupBox()->title(), QStringLiteral("Município Atendido"));
        QCOMPARE(e.grupoMunicipio->groupBox()->parentWidget(), e.grbOrigem);
        QCOMPARE(e.grbDestino->title(), QStringLiteral("Destino"));
        QCOMPARE(e.grupoForn->groupBox()->objectName(), QStringLiteral("grbFilial"));
        QCOMPARE(e.grupoForn->groupBox()->title(), QStringLiteral("Fornecedor de Destino"));
        QCOMPARE(e.grupoForn->sbtPesq()->objectName(), QStringLiteral("sbtPesqListaForn"));
        QVERIFY(e.grupoForn->sbtPesq()->AllowAllUp());
        QCOMPARE(e.btnFornecedor->Title(), QStringLiteral("Fornecedor"));
        QCOMPARE(e.btnFornecedor->Hint(), QStringLiteral("Pesquisar"));
        QCOMPARE(e.btnFornecedor->EmptyError(), QStringLiteral("Não há fornecedor cadastrado."));
        QCOMPARE(e.medTipoMask->palette().color(QPalette::Base), e.palette().color(QPalette::ToolTipBase));
        // The resting position, with y at 0. While an export runs the panel sits at y = 44, which
        // exportSendsTheSelectionPairs checks.
        QCOMPARE(e.panMensagem1->geometry(), QRect(44, 0, 280, 100));
        QCOMPARE(e.panMensagem2->geometry(), QRect(5, 5, 270, 90));
        QCOMPARE(e.Label2->text(), QStringLiteral("Exportando Filial não Atendida"));
        QCOMPARE(e.amnTempo->StopFrame(), 23);
        // Every group lies inside the screen, none over another.
        const QList<QWidget *> boxes{e.GroupBox2, e.grupoMunicipio->groupBox(), e.grupoForn->groupBox()};
        for (QWidget *box : boxes) {
            // The boxes have different parents, so their own coordinates can't be compared; mapTo
            // brings them all into the screen's.
            const QRect r(box->mapTo(&e, QPoint()), box->size());
            QVERIFY2(e.grbDadosRel->geometry().contains(r), qPrintable(box->objectName()));
            for (QWidget *other : boxes)
                if (other != box)
                    QVERIFY(!r.intersects(QRect(other->mapTo(&e, QPoint()), other->size())));
        }
        // The message table, whole and in order.
        QFile table(":/messages/CMP08101");
        QVERIFY(table.open(QIODevice::ReadOnly));
        QStringList keys;
        // A line of the table is a key, a bar and the text. The part before the first bar is
        // taken, and blank lines are skipped.
        for (const QByteArray &line : table.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                keys << QString::fromUtf8(line).section('|', 0, 0);
        QCOMPARE(keys, (QStringList{"Insc_Vazio", "Insc_NCad", "Insc_SFil", "FISICA", "JURIDICA", "OUTROS",
                                    "INSC_JURIDICA", "Forn_Dest_ni", "EXPORT_REALIZADA", "GetRecebendo",
                                    "Titulo_Municipio", "Municipio_DINF", "N_Municipio", "Fornecedor"}));
        QCOMPARE(e.msgPadrao->Msg("Insc_SFil"),
                 QStringLiteral("Não há filial não atendida cadastrada para o fornecedor informado."));

        // Tab order with a valid origin: edit, its lookup button, both groups, the side panel.
        typeOrigin(e, "11222333000181");
        QCOMPARE(QApplication::focusWidget(), e.btnFornecedor);
        e.grupoMunicipio->sbtPesq()->setEnabled(true);
        e.grupoForn->sbtPesq()->setEnabled(true);
        QStringList walked;
        // Six steps from the lookup button reach the close button. The "Lista" radios are missing
        // from the result because Tab stops at the checked radio of a group and the arrow keys
        // reach the other.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"rbtTodosMunicipio", "sbtPesqMunicipio", "rbtTodosForn", "sbtPesqListaForn",
                                      "sbtImportExport", "sbtFechar"}));
        e.grupoMunicipio->sbtPesq()->setEnabled(false);
        e.grupoForn->sbtPesq()->setEnabled(false);
        // Whatever can take the focus needs a name for screen readers. Labels and group boxes are
        // left out of this check.
        for (QWidget *w : e.findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel *>(w) && !qobject_cast<QGroupBox *>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));

        // The look with the message panel up (as during an export) and without.
        const QString dir = qEnvironmentVariable("ERP_BINARY_DIR");
        // Without ERP_BINARY_DIR the pictures go to the system's temporary directory. With it, the
        // tests directory below it must exist, since save() doesn't create one.
        const QString base = dir.isEmpty() ? QDir::tempPath() : dir + "/tests";
        QVERIFY(e.grab().save(base + "/export-screen.png"));
        // No export runs here, so the panel is placed and shown by hand at the height it has
        // during one.
        e.panMensagem1->move(44, 44);
        e.panMensagem1->show();
        e.amnTempo->setActive(true);
        // Lets the event loop turn so that the animation gets past frame 0, which the next check
        // needs.
        QTest::qWait(200);
        QVERIFY(e.amnTempo->Frame() > 0);
        QVERIFY(e.grab().save(base + "/export-running.png"));
        // Stopped and hidden again, so the screen closes in the state it has when no export is
        // running.
        e.amnTempo->setActive(false);
        e.panMensagem1->hide();
        qInfo("screens saved to %s/export-*.png", qPrintable(base));
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

// ---- origin ------------------------------------------------------------------------------

void TestExport::originRefusedKeepsFocusAndSelection_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown"); // the edit's text after the refusal, all of it selected
    QTest::newRow("empty") << "" << "Inscrição deve ser informada." << "";
    QTest::newRow("blanks") << "   " << "Inscrição deve ser informada." << "   ";
    // Typed with punctuation but shown bare after the refusal: the focus is back in the edit,
    // where the number stands without its mask.
    QTest::newRow("unknown CNPJ") << "11.222.333/0001-99" << "Fornecedor não cadastrado." << "11222333000199";
    QTest::newRow("unknown CPF") << "123.456.789-00" << "Fornecedor não cadastrado." << "12345678900";
    // A CPF number among the CNPJs: the type the number implies decides the search.
    QTest::newRow("other form") << "X-78" << "Fornecedor não cadastrado." << "X-78";
    // Supplier 2 has the CPF 12345678909; with three zeros in front it has 14 digits and is
    // searched as a CNPJ, so no match may be found.
    QTest::newRow("CNPJ digits of a CPF supplier") << "00012345678909" << "Fornecedor não cadastrado."
                                                   << "00012345678909";
}

void TestExport::originRefusedKeepsFocusAndSelection()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    openModule();
    openExport([&](Export &e) {
        // Filled by the script while the message is up. Comparing it with the focus afterwards
        // tells apart a focus that came back from one that never left.
        QWidget *focusAtMessage = nullptr;
        (*script_)->onCall = [&](const InteractionCall &) { focusAtMessage = QApplication::focusWidget(); };
        typeOrigin(e, typed);
        QCOMPARE((*script_)->texts(), QStringList{message});
        // The focus moved on to the next control, and came back once the message was closed.
        QVERIFY(focusAtMessage != e.medTipoMask);
        QCOMPARE(QApplication::focusWidget(), e.medTipoMask);
        QCOMPARE(e.medTipoMask->EditText(), shown);
        QCOMPARE(e.medTipoMask->selectedText(), shown);
        QVERIFY(e.edtRazSocForn->text().isEmpty());

        // The same refusal at the municipality search and at the export, which send nothing.
        (*script_)->clear();
        // Clicking "Lista" takes the focus from the edit and can raise the refusal again. The
        // script is cleared once more after it, so that the two clicks that follow are counted
        // alone.
        click(e.grupoMunicipio->rbtLista());
        (*script_)->clear();
        click(e.grupoMunicipio->sbtPesq());
        click(e.sbtImportExport);
        // One message from the search and one from the export button. A second message for the
        // same click would show here as a third text.
        QCOMPARE((*script_)->texts(), (QStringList{message, message}));
        QCOMPARE(QApplication::focusWidget(), e.medTipoMask);
        QCOMPARE(proxy_->count("GetMunicipio"), 0);
        QCOMPARE(proxy_->count("SetExpFornCmpExt"), 0);
        (*script_)->onCall = {};
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

// The columns are what is typed, the layout shown after leaving the edit, and the code and name of
// the supplier found.
void TestExport::originTypedLooselyIsLaidOutAndFound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("CNPJ bare") << "11222333000181" << "11.222.333/0001-81" << "1" << "Auto Peças Conceição Ltda";
    QTest::newRow("CNPJ punctuated") << "11.222.333/0001-81" << "11.222.333/0001-81" << "1"
                                     << "Auto Peças Conceição Ltda";
    QTest::newRow("CNPJ with blanks") << " 11 222 333 0001 81 " << "11.222.333/0001-81" << "1"
                                      << "Auto Peças Conceição Ltda";
    QTest::newRow("CPF punctuated") << "123.456.789-09" << "123.456.789-09" << "2" << "José da Conceição Araújo";
    // Letters are raised to capitals before the mask and the search: 12.abc.345/01de-35 is looked
    // up as 12ABC34501DE35, the form stored by the test's INSERT.
    QTest::newRow("alphanumeric CNPJ in lower case") << "12.abc.345/01de-35" << "12.ABC.345/01DE-35" << "20"
                                                     << "Alfa Numérica Ltda";
    // The outer blanks go, but no mask is put on, as X-77 is neither a CPF nor a CNPJ.
    QTest::newRow("other form as typed") << " X-77 " << "X-77" << "3" << "Médica \"Irmãos\" & Cia <Zé>";
}

void TestExport::originTypedLooselyIsLaidOutAndFound()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, code);
    QFETCH(QString, name);
    // Inserted for all rows, though just the alphanumeric one needs it, and before the module
    // opens.
    servertest::execSql(engine_.url, "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, "
                                     "NMFANTFORN) VALUES ('20', '12ABC34501DE35', 'J', 'Alfa Numérica Ltda', 'Alfa')");
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, typed);
        QCOMPARE((*script_)->texts(), QStringList{});
        QCOMPARE(e.medTipoMask->EditText(), shown);
        QCOMPARE(e.edtRazSocForn->text(), name);
        QCOMPARE(e.qryFornecedor->FieldByName("CDFORNECED")->AsString(), code);
        // Back into the edit: the bare characters; out again: the layout.
        e.medTipoMask->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(e.medTipoMask->EditMask(), QString());
        QCOMPARE(e.medTipoMask->EditText(), e.medTipoMask->Text());
        // Taking the mask off changes the text, and a changed text clears the supplier's name:
        // 11.222.333/0001-81 becomes 11222333000181 and the name goes. X-77 has no mask, so its
        // text stays the same and the name with it.
        QCOMPARE(e.edtRazSocForn->text(), shown == e.medTipoMask->Text() ? name : QString());
        // Leaving without typing must find the supplier again, since entering the edit may have
        // cleared it.
        QTest::keyClick(e.medTipoMask, Qt::Key_Tab);
        QCOMPARE(e.medTipoMask->EditText(), shown);
        QCOMPARE(e.edtRazSocForn->text(), name);
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::originChangesResetTheDestinationRadioOnly_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("enter") << "enter";
    QTest::newRow("type") << "type";
    QTest::newRow("leave") << "leave";
    QTest::newRow("pick") << "pick";
}

void TestExport::originChangesResetTheDestinationRadioOnly()
{
    QFETCH(QString, change);
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        chooseList(e.grupoMunicipio, {"1058SP0001"});
        chooseList(e.grupoForn, {"3", "10"});
        // Copies of both lists, since the checks below must show that the shared ones are
        // unchanged.
        const QString municipios = stListaMunicipio, fornecedores = stListaForn;
        QVERIFY(!municipios.isEmpty() && !fornecedores.isEmpty());
        backTo(e);
        if (change == "enter") {
            e.medTipoMask->setFocus(Qt::BacktabFocusReason); // the mask comes off: the text changes
            QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("11222333000181"));
        } else if (change == "type") {
            e.medTipoMask->setFocus(Qt::BacktabFocusReason);
            e.grupoForn->rbtLista()->setChecked(true);
            QTest::keyClick(e.medTipoMask, Qt::Key_End);
            QTest::keyClick(e.medTipoMask, Qt::Key_Backspace);
        } else if (change == "leave") {
            // Same preparation as for typing: without "Lista" set again, the reset made on
            // entering would hide whether leaving resets it too.
            e.medTipoMask->setFocus(Qt::BacktabFocusReason);
            e.grupoForn->rbtLista()->setChecked(true);
            QTest::keyClick(e.medTipoMask, Qt::Key_Tab); // the mask goes on again
            QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("11.222.333/0001-81"));
        } else {
            // The lookup writes the bare number of supplier 2 into the edit and its name beside
            // it, without the edit having been left.
            pickOne_ = "2";
            click(e.btnFornecedor);
            QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("12345678909"));
        }
        // A pick shows the new supplier and leaving finds the old one again. After entering or
        // typing the number isn't validated, so the name is empty.
        QCOMPARE(e.edtRazSocForn->text(), change == "pick" ? QStringLiteral("José da Conceição Araújo")
                 : change == "leave"                       ? QStringLiteral("Auto Peças Conceição Ltda")
                                                           : QString());
        // The radio and its search button go back, but the chosen keys stay in stListaForn. The
        // municipality group keeps both its radio and its list.
        QVERIFY(e.grupoForn->rbtTodos()->isChecked());
        QVERIFY(!e.grupoForn->sbtPesq()->isEnabled());
        QCOMPARE(stListaForn, fornecedores);
        QVERIFY(e.grupoMunicipio->rbtLista()->isChecked());
        QCOMPARE(stListaMunicipio, municipios);
        // "Lista" again brings the kept list back into force.
        click(e.grupoForn->rbtLista());
        QCOMPARE(e.grupoForn->SelectionPair().keyList, fornecedores);
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::originLookupAsksTheServerAtEveryClick()
{
    openModule();
    openExport([&](Export &e) {
        // Taken before the two clicks below, because earlier tests have calls in the same log.
        const int before = settledServerCalls("GetInscrOrigem");
        QString waitText;
        proxy_->setHook("GetInscrOrigem", delayed(150));
        {
            Sampler sampler([&] {
                if (ShowAviActive())
                    waitText = ShowAviText();
            });
            // pickOne_ is still empty, so the lookup is cancelled and the edit unchanged; the call
            // to the server is made all the same.
            click(e.btnFornecedor); // nothing picked
        }
        QCOMPARE(waitText, ShowAviDefaultText(saRecebendo));
        // The sampler saw the animation during the call; here it must be gone again, also after a
        // cancelled lookup.
        QVERIFY(!ShowAviActive());
        // The candidates as the server sends them, type captions and masked numbers.
        QCOMPARE(offeredOne_, (QStringList{"Física|123.456.789-09|José da Conceição Araújo",
                                           "Jurídica|11.222.333/0001-81|Auto Peças Conceição Ltda"}));
        pickOne_ = "1";
        click(e.btnFornecedor);
        QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("11222333000181"));
        QCOMPARE(e.edtRazSocForn->text(), QStringLiteral("Auto Peças Conceição Ltda"));
        QCOMPARE(QApplication::focusWidget(), e.medTipoMask);
        // Both clicks send the same params, and the cancelled first one counts as well. The result
        // isn't kept between clicks.
        QCOMPARE(dumped(proxy_->params("GetInscrOrigem")), dumped(std::vector<json>{strings({"", "T"}), strings({"", "T"})}));
        QCOMPARE(settledServerCalls("GetInscrOrigem"), before + 2);
        // Not validated until the edit is left.
        QVERIFY(!e.qryFornecedor->Active());

        // No candidates: the button's own message, no lookup.
        servertest::execSql(engine_.url, "DELETE FROM FORNCMPEXTRA");
        (*script_)->clear();
        // Emptying FORNCMPEXTRA is enough to leave no candidates; the suppliers themselves stay in
        // FORNECEDOR.
        click(e.btnFornecedor);
        QCOMPARE((*script_)->texts(), QStringList{"Não há fornecedor cadastrado."});
        QCOMPARE((*script_)->count("chooseOne"), 0);

        // A server failure: its message once, the animation hidden, no lookup.
        proxy_->setHook("GetInscrOrigem", answered(200, kDatabaseDown));
        (*script_)->clear();
        // The hook replaces the delaying one for this method. The proxy gives the error itself, so
        // the real server isn't asked.
        click(e.btnFornecedor);
        QCOMPARE((*script_)->count("message"), 1);
        QCOMPARE((*script_)->count("chooseOne"), 0);
        QVERIFY(!ShowAviActive());
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

// ---- groups ------------------------------------------------------------------------------

void TestExport::municipalitySearchFollowsTheOrigin()
{
    // A real name longer than 30 characters (the column holds 60) must not refuse the list.
    servertest::execSql(engine_.url, "UPDATE MUNICIPIO SET NMMUNICIPIO = 'Barro Preto (antigo Gov. Lomanto Jr.)' "
                                     "WHERE CDPAIS = '1058' AND SGESTADO = 'RJ' AND CDMUNICIPIO = '0001'");
    // Opened after the UPDATE, so the screen meets the long name from the start.
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        click(e.grupoMunicipio->rbtLista());
        QString waitText;
        // The delay gives the sampler time to see the waiting text, which is gone by the time
        // click() returns.
        proxy_->setHook("GetMunicipio", delayed(150));
        pick_ = QStringList{"1058RJ0001"};
        {
            Sampler sampler([&] {
                if (ShowAviActive())
                    waitText = ShowAviText();
            });
            click(e.grupoMunicipio->sbtPesq());
        }
        QCOMPARE(waitText, QStringLiteral("Recebendo municípios atendidos do servidor..."));
        QCOMPARE(offered_, (QStringList{"1058RJ0001", "1058SP0001"}));
        QCOMPARE(stListaMunicipio, QStringLiteral("'1058RJ0001'"));
        QCOMPARE((*script_)->calls.last().title, QStringLiteral("Município"));
        // Takes the delay away for the searches below. The recorded params stay, so all three
        // searches can be compared further down.
        proxy_->clearHooks();

        // Another origin as the edit holds it now; one that serves nothing keeps the list.
        typeOrigin(e, "123.456.789-09");
        click(e.grupoMunicipio->sbtPesq());
        QCOMPARE(offered_, QStringList{"1058SP0001"});
        typeOrigin(e, "00.111.222/0001-33");
        (*script_)->clear();
        // Kept for both cases below: an origin without municipalities and a failed call must leave
        // the list as it was.
        const QString kept = stListaMunicipio;
        click(e.grupoMunicipio->sbtPesq());
        QCOMPARE((*script_)->texts(), QStringList{"Não há município cadastrado."});
        QCOMPARE((*script_)->count("chooseMany"), 0);
        QCOMPARE(stListaMunicipio, kept);
        // What travels is the supplier's code and not the number typed: 123.456.789-09 is sent as
        // "2" and 00.111.222/0001-33 as "10".
        QCOMPARE(dumped(proxy_->params("GetMunicipio")),
                 dumped(std::vector<json>{strings({"1"}), strings({"2"}), strings({"10"})}));

        // A failure of the call: its message, the animation hidden, the list kept.
        proxy_->setHook("GetMunicipio", answered(502, kBadGateway));
        (*script_)->clear();
        click(e.grupoMunicipio->sbtPesq());
        QCOMPARE((*script_)->count("message"), 1);
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtError);
        QVERIFY(!ShowAviActive());
        QCOMPARE(stListaMunicipio, kept);
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::destinationLookupOffersAllButTheOrigin()
{
    openModule();
    openExport([&](Export &e) {
        // The order is by type and then by number: 2 (CPF), 10 (00111222000133), 1
        // (11222333000181), 3 (X-77). Taking out the origin gives each row, so origin 1 leaves 2,
        // 10, 3.
        for (const auto &[number, expected] :
             std::vector<std::pair<QString, QStringList>>{{"11222333000181", {"2", "10", "3"}},
                                                          {"00111222000133", {"2", "1", "3"}},
                                                          {"X-77", {"2", "10", "1"}}}) {
            typeOrigin(e, number);
            click(e.grupoForn->rbtLista());
            pick_ = QStringList{expected.first()};
            click(e.grupoForn->sbtPesq());
            QCOMPARE(offered_, expected); // ordered by type and number
            QCOMPARE((*script_)->calls.last().title, QStringLiteral("Fornecedor"));
            // The next round types into the edit again, which needs the screen to be the active
            // window after the lookup.
            backTo(e);
        }
        // The destination search reads the table without asking the server.
        QCOMPARE(proxy_->count("GetMunicipio") + proxy_->count("GetInscrOrigem"), 0);
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::groupsDiffer()
{
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        chooseList(e.grupoMunicipio, {"1058SP0001", "1058RJ0001"});
        chooseList(e.grupoForn, {"2"});
        click(e.grupoMunicipio->rbtTodos());
        QVERIFY(stListaMunicipio.isEmpty());
        QVERIFY(!e.grupoMunicipio->sbtPesq()->isEnabled());
        click(e.grupoForn->rbtTodos());
        QCOMPARE(stListaForn, QStringLiteral("'2'"));
        QVERIFY(!e.grupoForn->sbtPesq()->isEnabled());
        QCOMPARE(e.grupoForn->SelectionPair().allFlag, QStringLiteral("T"));
        QVERIFY(e.grupoForn->SelectionPair().keyList.isEmpty());
        click(e.grupoMunicipio->rbtLista());
        // Returning to "Lista" doesn't bring the old municipalities back; they have to be searched
        // for again.
        QVERIFY(stListaMunicipio.isEmpty() && e.grupoMunicipio->sbtPesq()->isEnabled());
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::f9SearchesEvenWithTheButtonDisabled_data()
{
    QTest::addColumn<bool>("municipalities");
    // Held as int, the type the rows and QFETCH use, and turned back into KeyboardModifiers at the
    // key press.
    QTest::addColumn<int>("modifiers");
    QTest::newRow("municipalities") << true << int(Qt::NoModifier);
    QTest::newRow("municipalities, shift") << true << int(Qt::ShiftModifier);
    QTest::newRow("destinations") << false << int(Qt::NoModifier);
    QTest::newRow("destinations, control") << false << int(Qt::ControlModifier);
}

void TestExport::f9SearchesEvenWithTheButtonDisabled()
{
    QFETCH(bool, municipalities);
    QFETCH(int, modifiers);
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        TSelectionGroup *group = municipalities ? e.grupoMunicipio : e.grupoForn;
        // F9 on "Todos" does nothing of the group's.
        group->rbtTodos()->setFocus();
        QTest::keyClick(group->rbtTodos(), Qt::Key_F9, Qt::KeyboardModifiers(modifiers));
        QCOMPARE((*script_)->count("chooseMany"), 0);
        click(group->rbtLista());
        // "Lista" has just enabled the button. It is disabled by hand to show that F9 on the radio
        // starts the search without going through the button.
        group->sbtPesq()->setEnabled(false);
        pick_ = municipalities ? QStringList{"1058SP0001"} : QStringList{"3"};
        QTest::keyClick(group->rbtLista(), Qt::Key_F9, Qt::KeyboardModifiers(modifiers));
        QCOMPARE((*script_)->count("chooseMany"), 1);
        // The same check for both groups, each against its own list. That the list is filled
        // proves the search ran to its end.
        QCOMPARE(municipalities ? stListaMunicipio : stListaForn, quoted(pick_));
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::validationOrder_data()
{
    QTest::addColumn<bool>("municipalityList");
    QTest::addColumn<bool>("destinationList");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // With both lists empty the municipality is reported, as it is checked before the destination,
    // and no second message follows.
    QTest::newRow("both empty lists") << true << true << "Município deve ser informado." << "rbtListaMunicipio";
    QTest::newRow("destination list empty") << false << true << "Fornecedor de destino deve ser informado."
                                            << "rbtListaForn";
    QTest::newRow("municipality list empty") << true << false << "Município deve ser informado."
                                             << "rbtListaMunicipio";
}

void TestExport::validationOrder()
{
    QFETCH(bool, municipalityList);
    QFETCH(bool, destinationList);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    openModule();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        if (municipalityList)
            click(e.grupoMunicipio->rbtLista());
        if (destinationList)
            click(e.grupoForn->rbtLista());
        e.sbtFechar->setFocus(); // the focus elsewhere, so that its move shows
        QWidget *focusAtMessage = nullptr;
        (*script_)->clear();
        (*script_)->onCall = [&](const InteractionCall &) { focusAtMessage = QApplication::focusWidget(); };
        click(e.sbtImportExport);
        QCOMPARE((*script_)->texts(), QStringList{message});
        // While the message is up the focus isn't on the target yet; it moves there once the
        // message has been closed.
        QVERIFY(focusAtMessage && focusAtMessage->objectName() != focus);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(proxy_->count("SetExpFornCmpExt"), 0);
        (*script_)->onCall = {};
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

// ---- the export --------------------------------------------------------------------------

void TestExport::exportSendsTheSelectionPairs_data()
{
    QTest::addColumn<QStringList>("municipalities"); // empty: "Todos"
    QTest::addColumn<QStringList>("destinations");   // empty: "Todos"
    QTest::addColumn<QStringList>("added");          // pairs the export adds
    // Origin 1 serves 1058SP0001 and 1058RJ0001; 2 already has 1058SP0001.
    QTest::newRow("all and all") << QStringList{} << QStringList{}
                                 << QStringList{"1058RJ0001/10", "1058RJ0001/2", "1058RJ0001/3", "1058SP0001/10",
                                                "1058SP0001/3"};
    QTest::newRow("lists") << QStringList{"1058SP0001", "1058RJ0001"} << QStringList{"2", "3", "10"}
                           << QStringList{"1058RJ0001/10", "1058RJ0001/2", "1058RJ0001/3", "1058SP0001/10",
                                          "1058SP0001/3"};
    QTest::newRow("one municipality, all destinations")
        << QStringList{"1058SP0001"} << QStringList{} << QStringList{"1058SP0001/10", "1058SP0001/3"};
    QTest::newRow("all municipalities, one destination")
        << QStringList{} << QStringList{"10"} << QStringList{"1058RJ0001/10", "1058SP0001/10"};
    // The one pair asked for is already stored. The export still reports success and adds no
    // duplicate.
    QTest::newRow("nothing new") << QStringList{"1058SP0001"} << QStringList{"2"} << QStringList{};
}

void TestExport::exportSendsTheSelectionPairs()
{
    QFETCH(QStringList, municipalities);
    QFETCH(QStringList, destinations);
    QFETCH(QStringList, added);
    openModule("1058SP0001");
    // Read before the export, so the expected table is these rows plus the added ones, and a lost
    // or doubled row would show.
    const QStringList before = servertest::fornCmpExtraRows(engine_.url);
    QCOMPARE(rowsOf(frmFornCmpExtra->cdsFornCmpExtra, {"CDFORNECED"}), (QStringList{"1", "2"}));
    const int loads = settledServerCalls("GetFornCmpExtra");
    openExport([&](Export &e) {
        typeOrigin(e, "11.222.333/0001-81");
        if (!municipalities.isEmpty())
            chooseList(e.grupoMunicipio, municipalities);
        if (!destinations.isEmpty())
            chooseList(e.grupoForn, destinations);
        backTo(e);
        // The panel with its running animation while the call runs; the window keeps painting.
        proxy_->setHook("SetExpFornCmpExt", delayed(300));
        bool panelShown = false, animated = false;
        int paints = 0;
        QStringList seen;
        (*script_)->onCall = [&](const InteractionCall &call) {
            seen << call.text;
            // The message comes once the panel is gone.
            QVERIFY(!e.panMensagem1->isVisible());
        };
        {
            Sampler sampler([&] {
                if (e.panMensagem1->isVisible()) {
                    // Overwritten at each sample, so the last one with the panel up decides. The
                    // animation needs just one sample past frame 0, since its first frame may be
                    // seen too.
                    panelShown = e.panMensagem1->y() == 44;
                    animated = animated || (e.amnTempo->Active() && e.amnTempo->Frame() > 0);
                    // Counts samples taken with the panel up. More than 3 of them show that the
                    // event loop turned during the call and the window wasn't frozen.
                    ++paints;
                }
            });
            click(e.sbtImportExport);
        }
        (*script_)->onCall = {};
        QVERIFY(panelShown && animated && paints > 3);
        QVERIFY(!e.panMensagem1->isVisible() && !e.amnTempo->Active());
        QCOMPARE(seen, QStringList{"A exportação foi realizada com sucesso."});
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtInformation);
        const json sent = proxy_->params("SetExpFornCmpExt").at(0);
        QCOMPARE(dumped(sent), dumped(json{quoted(destinations).toStdString(), destinations.isEmpty() ? "T" : "",
                                           quoted(municipalities).toStdString(), municipalities.isEmpty() ? "T" : "",
                                           "1"}));
        // The screen stays with its choice.
        QVERIFY(e.isVisible());
        QCOMPARE(e.grupoMunicipio->rbtLista()->isChecked(), !municipalities.isEmpty());
        QCOMPARE(e.grupoForn->rbtLista()->isChecked(), !destinations.isEmpty());
        QCOMPARE(stListaForn, quoted(destinations));
        QCOMPARE(stListaMunicipio, quoted(municipalities));
        QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("11.222.333/0001-81"));
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
    // Sorted as text after joining, to match the order in which fornCmpExtraRows returns the
    // pairs.
    QStringList expected = before + added;
    expected.sort();
    QCOMPARE(servertest::fornCmpExtraRows(engine_.url), expected);
    // The main screen asked the server again and shows the municipality as it is now.
    QCOMPARE(settledServerCalls("GetFornCmpExtra"), loads + 1);
    QStringList lower;
    for (const QString &row : expected)
        if (row.startsWith("1058SP0001/"))
            lower << row.mid(11);
    // "1058SP0001/" has 11 characters, so mid(11) above turns 1058SP0001/10 into 10. Both lists
    // are sorted as text before comparing, because the dataset has an order of its own.
    QStringList shown = rowsOf(frmFornCmpExtra->cdsFornCmpExtra, {"CDFORNECED"});
    shown.sort();
    lower.sort();
    QCOMPARE(shown, lower);
}

// The first column picks the branch in the hook. The second is a part of the message, as the test
// looks for it inside the text shown.
void TestExport::failedExportKeepsEverything_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("origin removed meanwhile") << "origin" << "O fornecedor de origem não está mais cadastrado.";
    QTest::newRow("destination removed meanwhile")
        << "destination" << "Um fornecedor de destino escolhido não está mais cadastrado.";
    QTest::newRow("server failure") << "server" << "Banco de dados indisponível.";
    QTest::newRow("broken reply") << "transport" << "Falha na comunicação com o servidor de aplicação";
}

void TestExport::failedExportKeepsEverything()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    openModule("1058SP0001");
    // Copied because the hook runs on the proxy's thread; it captures strings by value and doesn't
    // touch the test object.
    const QString url = engine_.url;
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        chooseList(e.grupoMunicipio, {"1058RJ0001"});
        chooseList(e.grupoForn, {"3", "10"});
        backTo(e);
        // Changed between the screen's validation and the server's transaction.
        proxy_->setHook("SetExpFornCmpExt", [failure, url](const json &) -> std::optional<RecordingProxy::Reply> {
            if (failure == "origin") {
                servertest::execSql(url, "DELETE FROM FORNCMPEXTRA WHERE CDFORNECED = '1'");
                servertest::execSql(url, "DELETE FROM FORNECEDOR WHERE CDFORNECED = '1'");
                // Another supplier still serving the municipality: the export would add rows.
                servertest::execSql(url, "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                         "VALUES ('1058', 'RJ', '0001', '2')");
            } else if (failure == "destination") {
                // Of the chosen 3 and 10, just 10 is gone. Supplier 3 could still be exported, so
                // the check further down for 1058RJ0001/3 shows that the server stored no half of
                // the export.
                servertest::execSql(url, "DELETE FROM FORNECEDOR WHERE CDFORNECED = '10'");
            } else if (failure == "server") {
                return RecordingProxy::Reply{200, kDatabaseDown};
            } else {
                return RecordingProxy::Reply{502, kBadGateway};
            }
            // For the two removals the call goes on to the real server, which has to find the
            // missing supplier itself.
            return std::nullopt;
        });
        // Read before the click, and so before the hook changes anything.
        const QStringList rows = servertest::fornCmpExtraRows(url);
        const int loads = settledServerCalls("GetFornCmpExtra");
        (*script_)->clear();
        click(e.sbtImportExport);
        QCOMPARE((*script_)->count("message"), 1);
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtError);
        QVERIFY2((*script_)->calls.value(0).text.contains(message), qPrintable((*script_)->calls.value(0).text));
        QVERIFY(!e.panMensagem1->isVisible() && !e.amnTempo->Active());
        // A failed export must not make the main screen load again.
        QCOMPARE(settledServerCalls("GetFornCmpExtra"), loads);
        // The removals change data through the hook itself, so the whole table is compared just
        // for the two failures that leave it alone.
        if (failure != "origin" && failure != "destination")
            QCOMPARE(servertest::fornCmpExtraRows(url), rows);
        QVERIFY(!servertest::fornCmpExtraRows(url).contains("1058RJ0001/3"));
        // The choice and the origin must survive the failure, so the user can try again without
        // entering them anew.
        QVERIFY(e.grupoMunicipio->rbtLista()->isChecked() && e.grupoForn->rbtLista()->isChecked());
        QCOMPARE(stListaMunicipio, QStringLiteral("'1058RJ0001'"));
        QCOMPARE(stListaForn, QStringLiteral("'3','10'"));
        QCOMPARE(e.medTipoMask->EditText(), QStringLiteral("11.222.333/0001-81"));
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestExport::longExportIsNotCutShort()
{
    openModule("1058SP0001");
    TNetConnection *connection = frmFornCmpExtra->netFornCmpExtra;
    // One second against a delay of 2.5 seconds: a call that keeps the connection's limit has to
    // fail, and one that waits for the server gets its answer.
    connection->setTimeoutSeconds(1);
    // Closed after the change, so that the next call connects again with the new limit in place.
    connection->Close();
    openExport([&](Export &e) {
        typeOrigin(e, "11222333000181");
        const RecordingProxy::Hook slow = delayed(2500);
        // Other calls keep the connection's limit...
        proxy_->setHook("GetMunicipio", slow);
        click(e.grupoMunicipio->rbtLista());
        (*script_)->clear();
        click(e.grupoMunicipio->sbtPesq());
        // Shows that the short limit is in force. Without this the success of the export below
        // would prove nothing.
        QCOMPARE((*script_)->count("message"), 1);
        QVERIFY((*script_)->calls.value(0).text.contains("tempo esgotado"));
        click(e.grupoMunicipio->rbtTodos());
        // ...the export waits for the server.
        proxy_->setHook("SetExpFornCmpExt", slow);
        (*script_)->clear();
        click(e.sbtImportExport);
        QCOMPARE((*script_)->texts(), QStringList{"A exportação foi realizada com sucesso."});
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
    connection->setTimeoutSeconds(0);
    connection->Close();
    // Read from the database, so that the export is known to have been stored and not merely
    // reported.
    QVERIFY(servertest::fornCmpExtraRows(engine_.url).contains("1058RJ0001/10"));
}

// Everything with the keyboard alone: the origin typed with punctuation, F9 in the group lists,
// Tab to the export button and the space bar.
void TestExport::keyboardThroughTheWholeExport()
{
    openModule("1058SP0001");
    openExport([&](Export &e) {
        QCOMPARE(QApplication::focusWidget(), e.medTipoMask);
        QTest::keyClicks(e.medTipoMask, "11.222.333/0001-81");
        // F9 in the edit opens the origin lookup too.
        pickOne_ = "1";
        QTest::keyClick(e.medTipoMask, Qt::Key_F9);
        // Counted before the script is cleared or used again: the key press opened exactly one
        // lookup.
        QCOMPARE((*script_)->count("chooseOne"), 1);
        backTo(e);
        // The lookup wrote the bare number into the edit. Leaving it with Tab validates the
        // number, and the name below comes from that.
        QTest::keyClick(e.medTipoMask, Qt::Key_Tab);
        QCOMPARE(e.edtRazSocForn->text(), QStringLiteral("Auto Peças Conceição Ltda"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), e.grupoMunicipio->rbtTodos());
        QTest::keyClick(e.grupoMunicipio->rbtTodos(), Qt::Key_Right); // the radios lie side by side
        QCOMPARE(QApplication::focusWidget(), e.grupoMunicipio->rbtLista());
        // SP is picked before RJ, the reverse of the order offered; the params checked at the end
        // keep this order.
        pick_ = QStringList{"1058SP0001", "1058RJ0001"};
        QTest::keyClick(e.grupoMunicipio->rbtLista(), Qt::Key_F9);
        backTo(e);
        QWidget *w = QApplication::focusWidget();
        // At most 4 steps, since the number of stops depends on where the lookup left the focus.
        // The limit also makes a broken tab order fail at the check below instead of looping for
        // ever.
        for (int i = 0; i < 4 && w != e.grupoForn->rbtTodos(); ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        QCOMPARE(w, e.grupoForn->rbtTodos());
        QTest::keyClick(w, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), e.grupoForn->rbtLista());
        pick_ = QStringList{"2", "3", "10"};
        QTest::keyClick(e.grupoForn->rbtLista(), Qt::Key_F9);
        backTo(e);
        w = QApplication::focusWidget();
        for (int i = 0; i < 4 && w != e.sbtImportExport; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        QCOMPARE(w, e.sbtImportExport);
        QTest::keyClick(w, Qt::Key_Space);
        QCOMPARE((*script_)->texts(), QStringList{"A exportação foi realizada com sucesso."});
        e.close();
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(dumped(proxy_->params("SetExpFornCmpExt").at(0)),
             dumped(json{"'2','3','10'", "", "'1058SP0001','1058RJ0001'", "", "1"}));
    // 1058SP0001 had suppliers 1 and 2, and the export adds 3 and 10, which makes 4 rows on the
    // main screen.
    QCOMPARE(rowsOf(frmFornCmpExtra->cdsFornCmpExtra, {"CDFORNECED"}).size(), 4);
}

int main(int argc, char **argv)
{
    // The engine first: a skipped suite needs no display.
    QTemporaryDir sqliteDir;
    // The directory is declared first and so removed last, after the test object and its
    // connections are gone. The engine's name is a macro set at build time, which gives one
    // executable per engine.
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), sqliteDir.filePath("export.db"));
    // A code of 0 or more ends the program with it as exit code; a negative one means the tests
    // can run.
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    // Has to exist before the test opens its first window, and outlives the test object declared
    // after it.
    QApplication app(argc, argv);
    TestExport test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export.moc"
