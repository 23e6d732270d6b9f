// The municipality filter CMP08104 driven as a user would, over the real main screen and a real
// erp-appserver: SQLite always, PostgreSQL and Firebird when their test servers are up (one
// executable per engine). Lookups and messages go through the scripted interaction seam.
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "filter/CriaFiltroFornCmpExtra.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/HostSettings.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/screens/TOptionSetStore.h"
#include "host/keys/KeyList.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/QtInteraction.h"
#include "host/ui/TListLookupDialog.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/CriaFornCmpExtra.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"
#include "tests/db/ModuleQueryTexts.h"
#include "tests/db/TestEngine.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/ServerProcess.h"

using servertest::ServerProcess;
using Filter = TfrmFiltroFornCmpExtra;

namespace {

// The fixture's municipalities in the main screen's order (country, state, name).
const QStringList kAllMunicipalities = {"0055SP0001", "1058RJ0002", "1058RJ0001", "1058SP0002", "1058SP0001"};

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

QStringList mainList()
{
    return rowsOf(frmFornCmpExtra->qryMunicipio, {"CDPAIS", "SGESTADO", "CDMUNICIPIO"});
}

// Runs act on the filter once it is up as the modal dialog. Whatever act leaves open is closed
// afterwards without confirming, so a failed check cannot hang the test; stayedOpen tells.
class FilterDriver {
public:
    explicit FilterDriver(std::function<void(Filter &)> act) : act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    bool ran = false;
    bool stayedOpen = false;

private:
    void poll()
    {
        if (!frmFiltroFornCmpExtra || QApplication::activeModalWidget() != frmFiltroFornCmpExtra)
            return;
        // Keys and focus moves reach the dialog only once it is the active window; after about
        // two seconds act anyway, so that the checks report it instead of the test hanging.
        if (QApplication::activeWindow() != frmFiltroFornCmpExtra && ++waited_ < 200) {
            frmFiltroFornCmpExtra->activateWindow();
            return;
        }
        timer_.stop();
        ran = true;
        act_(*frmFiltroFornCmpExtra);
        if (frmFiltroFornCmpExtra && frmFiltroFornCmpExtra->isVisible()) {
            stayedOpen = true;
            frmFiltroFornCmpExtra->reject();
        }
    }
    std::function<void(Filter &)> act_;
    QTimer timer_;
    int waited_ = 0;
};

// The window system hands the activation back to the dialog once a lookup over it has closed;
// the offscreen platform has no window manager to do it.
void backToFilter(Filter &f)
{
    if (QApplication::activeWindow() != &f)
        f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class TestFilter : public QObject {
    Q_OBJECT
public:
    explicit TestFilter(const TestEngine &engine) : engine_(engine) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cancelAtFirstActivationLeavesListClosed();
    void databaseErrorKeepsTheDialogOpen(); // second: before any confirmation of this process
    void bothAllListsEverythingOrdered();
    void choicesSelectTheMunicipalities_data();
    void choicesSelectTheMunicipalities();
    void lookupsFollowTheStateChoiceAndReread();
    void municipalityOfARemovedStateIsNotListed();
    void reopenShowsPreviousChoiceAndConfirmReloads();
    void missingListRefusesConfirmAndSave_data();
    void missingListRefusesConfirmAndSave();
    void optionSetsSaveAndLoadTheLists();
    void reopenedMainScreenStartsAFreshFilter();
    void keyboardAndLook();
    void keyboardThroughTheRealLookup();
    void queryTextsAreTheOnesRunOnEveryEngine();

private:
    // Opens the module; act runs on the filter of the first activation.
    void openModule(const std::function<void(Filter &)> &act);
    // Opens the filter again with the main screen's filter command.
    enum class Reopen { Command, Button, Shortcut };
    void reopenFilter(const std::function<void(Filter &)> &act, Reopen how = Reopen::Command);
    void closeModule();
    // The list radio, then the lookup (search button or F9) answered with keys.
    void chooseList(TSelectionGroup *group, const QStringList &keys, bool withF9 = false);
    int serverCalls(const char *method);
    // The count once the server's log has been quiet for a moment: it logs a request after
    // answering it, so the line of a call that has just returned may still be on its way.
    int settledServerCalls(const char *method);

    TestEngine engine_;
    QTemporaryDir dir_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<ScopedScriptedInteraction> script_;
    std::unique_ptr<FilterDriver> driver_;
    QStringList pick_;     // keys the scripted lookup chooses (those it is offered)
    QStringList offered_;  // keys the last lookup offered
};

void TestFilter::initTestCase()
{
    QVERIFY(dir_.isValid());
    SetHostSettingsFile(dir_.filePath("erp-client.ini"));
    if (!engine_.passwordVariable.isEmpty())
        qputenv("ERP_DB_PASSWORD", qgetenv(engine_.passwordVariable.toLatin1().constData()));
    servertest::createFixture(engine_.url, true);
    QVERIFY(openDatabase(engine_.url, kHostConnectionName, engine_.openOptions()).isOpen());
    server_ = std::make_unique<ServerProcess>(QStringList{"--database", engine_.url});
    QVERIFY2(server_->started(), qPrintable(server_->firstLine() + server_->standardError()));
    SetSessionAppServer(QStringLiteral("127.0.0.1"), server_->port());
}

void TestFilter::init()
{
    script_ = std::make_unique<ScopedScriptedInteraction>();
    (*script_)->onChooseMany = [this](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        offered_ = rowsOf(source->DataSet(), {keyField});
        QStringList chosen;
        for (const QString &key : pick_)
            if (offered_.contains(key))
                chosen << key;
        list = BuildKeyList(chosen);
        return true;
    };
    pick_.clear();
    offered_.clear();
}

void TestFilter::cleanup()
{
    // The tests' answers capture their locals; closing the module must not reach them.
    (*script_)->onCall = {};
    (*script_)->onAskText = {};
    closeModule();
    driver_.reset();
    script_.reset();
}

void TestFilter::cleanupTestCase()
{
    server_.reset();
    closeDatabase(kHostConnectionName);
}

void TestFilter::openModule(const std::function<void(Filter &)> &act)
{
    driver_ = std::make_unique<FilterDriver>(act);
    CriaFornCmpExtra();
    frmFornCmpExtra->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(driver_->ran, 15000);
    // Back from the modal dialog opened by the activation.
    QTRY_VERIFY(!frmFiltroFornCmpExtra->isVisible());
}

void TestFilter::reopenFilter(const std::function<void(Filter &)> &act, Reopen how)
{
    driver_ = std::make_unique<FilterDriver>(act);
    // The window system gives the main screen the activation back once the filter has closed.
    frmFornCmpExtra->activateWindow();
    if (!QTest::qWaitForWindowActive(frmFornCmpExtra))
        qWarning("main screen not active");
    switch (how) {
    case Reopen::Command:
        frmFornCmpExtra->mnuFiltroClick(frmFornCmpExtra->sbtFiltro);
        break;
    case Reopen::Button:
        // Into the municipality list first, as a user would before reaching for the toolbar.
        click(frmFornCmpExtra->dbgMunicipio->viewport());
        QVERIFY2(frmFornCmpExtra->sbtFiltro->isEnabled(), "the Filtro button is disabled");
        click(frmFornCmpExtra->sbtFiltro);
        break;
    case Reopen::Shortcut:
        QTest::keyClick(frmFornCmpExtra, Qt::Key_L, Qt::ControlModifier);
        break;
    }
}

void TestFilter::closeModule()
{
    if (!boStCriado)
        return;
    frmFornCmpExtra->close();
    QTRY_VERIFY(!boStCriado);
}

void TestFilter::chooseList(TSelectionGroup *group, const QStringList &keys, bool withF9)
{
    click(group->rbtLista());
    QVERIFY(group->rbtLista()->isChecked());
    QVERIFY(group->sbtPesq()->isEnabled());
    pick_ = keys;
    if (withF9)
        QTest::keyClick(group->rbtLista(), Qt::Key_F9);
    else
        click(group->sbtPesq());
}

int TestFilter::serverCalls(const char *method)
{
    return server_->loggedCalls(method);
}

int TestFilter::settledServerCalls(const char *method)
{
    return server_->settledLoggedCalls(method);
}

// ---- first activation and the choices ----------------------------------------------------

void TestFilter::cancelAtFirstActivationLeavesListClosed()
{
    // Runs first: nothing has confirmed the filter since the module was loaded.
    bool hourglassGaveWay = false;
    openModule([&](Filter &f) {
        hourglassGaveWay = QGuiApplication::overrideCursor()
                           && QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        QVERIFY(f.grupoEstado->rbtTodos()->isChecked());
        QVERIFY(f.grupoMunicipio->rbtTodos()->isChecked());
        QVERIFY(!f.grupoEstado->sbtPesq()->isEnabled());
        QVERIFY(!f.grupoMunicipio->sbtPesq()->isEnabled());
        QVERIFY(f.ListaEstado().isEmpty() && f.ListaMunicipio().isEmpty());
        f.close();
    });
    QVERIFY(!driver_->stayedOpen);
    QVERIFY(hourglassGaveWay);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!boConfirma);
    QVERIFY(!frmFornCmpExtra->qryMunicipio->Active());
    QCOMPARE(frmFornCmpExtra->cdsFornCmpExtra->RecordCount(), 0);

    // Activating the main screen again does not reopen it.
    frmFornCmpExtra->activateWindow();
    QTest::qWait(100);
    QVERIFY(!frmFiltroFornCmpExtra->isVisible());

    // Closing again through the creation routine reports no confirmation.
    driver_ = std::make_unique<FilterDriver>([](Filter &f) { f.close(); });
    QVERIFY(!CriaFiltroFornCmpExtra());
    QVERIFY(driver_->ran);
}

void TestFilter::bothAllListsEverythingOrdered()
{
    const int before = settledServerCalls("GetFornCmpExtra");
    openModule([](Filter &f) { click(f.sbtConfirma); });
    QVERIFY(!driver_->stayedOpen);
    QVERIFY(boConfirma);
    TADOIBQuery *q = frmFornCmpExtra->qryMunicipio;
    QCOMPARE(q->ParamByName("P_TSGESTADO")->AsString(), QStringLiteral("T"));
    QCOMPARE(q->ParamByName("P_TCDMUNICIPIO")->AsString(), QStringLiteral("T"));
    QVERIFY(!q->ParamByName("P_SGESTADO")->IsNull() && q->ParamByName("P_SGESTADO")->AsString().isEmpty());
    QVERIFY(!q->ParamByName("P_CDMUNICIPIO")->IsNull() && q->ParamByName("P_CDMUNICIPIO")->AsString().isEmpty());
    QCOMPARE(mainList(), kAllMunicipalities);
    // The first municipality's suppliers were fetched.
    QTRY_COMPARE(serverCalls("GetFornCmpExtra"), before + 1);
    QCOMPARE(frmFornCmpExtra->CachedMunicipalities(), 1);

    // The creation routine returns the confirmation.
    driver_ = std::make_unique<FilterDriver>([](Filter &f) { click(f.sbtConfirma); });
    QVERIFY(CriaFiltroFornCmpExtra());
}

void TestFilter::choicesSelectTheMunicipalities_data()
{
    QTest::addColumn<QStringList>("states");        // empty: "Todos"
    QTest::addColumn<QStringList>("municipalities"); // empty: "Todos"
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one state, every municipality")
        << QStringList{"1058SP"} << QStringList{} << QStringList{"1058SP0002", "1058SP0001"};
    QTest::newRow("same state code in another country")
        << QStringList{"0055SP"} << QStringList{} << QStringList{"0055SP0001"};
    QTest::newRow("two states") << QStringList{"1058RJ", "0055SP"} << QStringList{}
                                << QStringList{"0055SP0001", "1058RJ0002", "1058RJ0001"};
    QTest::newRow("every state, chosen municipalities")
        << QStringList{} << QStringList{"1058SP0001", "0055SP0001", "1058RJ0002"}
        << QStringList{"0055SP0001", "1058RJ0002", "1058SP0001"};
    QTest::newRow("states and municipalities")
        << QStringList{"1058SP", "1058RJ"} << QStringList{"1058SP0002", "1058RJ0001"}
        << QStringList{"1058RJ0001", "1058SP0002"};
}

void TestFilter::choicesSelectTheMunicipalities()
{
    QFETCH(QStringList, states);
    QFETCH(QStringList, municipalities);
    QFETCH(QStringList, expected);
    openModule([&](Filter &f) {
        if (!states.isEmpty())
            chooseList(f.grupoEstado, states);
        if (!municipalities.isEmpty())
            chooseList(f.grupoMunicipio, municipalities, true);
        click(f.sbtConfirma);
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(mainList(), expected);
    TADOIBQuery *q = frmFornCmpExtra->qryMunicipio;
    QCOMPARE(q->ParamByName("P_SGESTADO")->AsString(), BuildKeyList(states));
    QCOMPARE(q->ParamByName("P_TSGESTADO")->AsString(), states.isEmpty() ? QStringLiteral("T") : QString());
    QCOMPARE(q->ParamByName("P_CDMUNICIPIO")->AsString(), BuildKeyList(municipalities));
    QCOMPARE(q->ParamByName("P_TCDMUNICIPIO")->AsString(), municipalities.isEmpty() ? QStringLiteral("T") : QString());
}

void TestFilter::lookupsFollowTheStateChoiceAndReread()
{
    auto codes = [](const QStringList &keys) {
        QStringList result;
        for (const QString &key : keys)
            result << key.mid(6);
        return result;
    };
    openModule([&](Filter &f) {
        // States on "Todos": every municipality, ordered by code.
        chooseList(f.grupoMunicipio, {"1058RJ0002"});
        QStringList sorted = offered_;
        sorted.sort();
        QStringList all = kAllMunicipalities;
        all.sort();
        QCOMPARE(sorted, all);
        QCOMPARE(codes(offered_), (QStringList{"0001", "0001", "0001", "0002", "0002"}));

        // States on "Lista": only theirs, as chosen at the moment of the search.
        chooseList(f.grupoEstado, {"1058RJ"});
        sorted = offered_;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"0055SP", "1058RJ", "1058SP"}));
        click(f.grupoMunicipio->sbtPesq());
        QCOMPARE(offered_, (QStringList{"1058RJ0001", "1058RJ0002"}));

        // A state added meanwhile is offered at the next search; without municipalities of its
        // own, the municipality search shows the empty-lookup message and keeps the list.
        QSqlQuery sql(QSqlDatabase::database(kHostConnectionName));
        QVERIFY(sql.exec("INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058', 'MG', 'Minas Gerais')"));
        pick_ = QStringList{"1058MG"};
        click(f.grupoEstado->sbtPesq());
        QVERIFY(sql.exec("DELETE FROM ESTADO WHERE CDPAIS = '1058' AND SGESTADO = 'MG'"));
        QCOMPARE(offered_.size(), 4);
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058MG'"));
        const QString kept = f.ListaMunicipio();
        (*script_)->clear();
        click(f.grupoMunicipio->sbtPesq());
        QCOMPARE((*script_)->texts(), QStringList{"Não há município cadastrado."});
        QCOMPARE((*script_)->count("chooseMany"), 0);
        QCOMPARE(f.ListaMunicipio(), kept);

        // "Todos" empties its own list only.
        click(f.grupoEstado->rbtTodos());
        QVERIFY(f.ListaEstado().isEmpty());
        QVERIFY(!f.grupoEstado->sbtPesq()->isEnabled());
        QCOMPARE(f.ListaMunicipio(), kept);
        f.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

void TestFilter::municipalityOfARemovedStateIsNotListed()
{
    openModule([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058SP", "1058RJ"});
        chooseList(f.grupoMunicipio, {"1058SP0002", "1058RJ0001"});
        QCOMPARE(f.ListaMunicipio(), QStringLiteral("'1058SP0002','1058RJ0001'"));
        pick_ = QStringList{"1058RJ"};
        click(f.grupoEstado->sbtPesq());
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058RJ'"));
        QCOMPARE(f.ListaMunicipio(), QStringLiteral("'1058SP0002','1058RJ0001'"));
        click(f.sbtConfirma);
    });
    QCOMPARE(mainList(), QStringList{"1058RJ0001"});
}

void TestFilter::reopenShowsPreviousChoiceAndConfirmReloads()
{
    openModule([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058SP"});
        click(f.sbtConfirma);
    });
    QCOMPARE(mainList(), (QStringList{"1058SP0002", "1058SP0001"}));
    // Visit the second municipality: two in the cache.
    frmFornCmpExtra->qryMunicipio->Next();
    QTRY_COMPARE(frmFornCmpExtra->CachedMunicipalities(), 2);
    const Filter *first = frmFiltroFornCmpExtra;

    // Closing without confirming leaves the list as it was.
    reopenFilter([&](Filter &f) {
        QCOMPARE(&f, first);
        QVERIFY(f.grupoEstado->rbtLista()->isChecked());
        QVERIFY(f.grupoEstado->sbtPesq()->isEnabled());
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058SP'"));
        QVERIFY(f.grupoMunicipio->rbtTodos()->isChecked());
        click(f.grupoEstado->rbtTodos()); // changed, then closed without confirming
        f.close();
    }, Reopen::Shortcut);
    QVERIFY(driver_->ran && !driver_->stayedOpen);
    QCOMPARE(mainList(), (QStringList{"1058SP0002", "1058SP0001"}));
    QCOMPARE(frmFornCmpExtra->CachedMunicipalities(), 2);

    // Same choice confirmed again: the list is read anew, the cache emptied and the first
    // municipality fetched from the server again.
    reopenFilter([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058SP"});
        click(f.sbtConfirma);
    }, Reopen::Button);
    QVERIFY(driver_->ran && !driver_->stayedOpen);
    const int before = settledServerCalls("GetFornCmpExtra");
    reopenFilter([&](Filter &f) {
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058SP'"));
        click(f.sbtConfirma);
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(mainList(), (QStringList{"1058SP0002", "1058SP0001"}));
    QCOMPARE(frmFornCmpExtra->CachedMunicipalities(), 1);
    QTRY_COMPARE(serverCalls("GetFornCmpExtra"), before + 1);
}

// ---- refusals and failures ---------------------------------------------------------------

void TestFilter::missingListRefusesConfirmAndSave_data()
{
    QTest::addColumn<bool>("stateOnList");
    QTest::addColumn<bool>("municipalityOnList");
    QTest::addColumn<bool>("save"); // the save button, else confirm
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    const QString estado = QStringLiteral("Estado deve ser informado.");
    const QString municipio = QStringLiteral("Município deve ser informado.");
    QTest::newRow("confirm, state") << true << false << false << estado << "rbtListaEstado";
    QTest::newRow("confirm, municipality") << false << true << false << municipio << "rbtListaMunicipio";
    QTest::newRow("confirm, both: the state only") << true << true << false << estado << "rbtListaEstado";
    QTest::newRow("save, municipality") << false << true << true << municipio << "rbtListaMunicipio";
    QTest::newRow("save, both: the state only") << true << true << true << estado << "rbtListaEstado";
}

void TestFilter::missingListRefusesConfirmAndSave()
{
    QFETCH(bool, stateOnList);
    QFETCH(bool, municipalityOnList);
    QFETCH(bool, save);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    openModule([](Filter &f) { click(f.sbtConfirma); });
    const QStringList listed = mainList();
    const QString setName = QStringLiteral("recusado-%1").arg(QTest::currentDataTag());
    TOptionSetStore store;
    store.Remove("CMP08104", setName);
    (*script_)->onAskText = [&](const QString &, const QString &, QString &text) {
        text = setName;
        return true;
    };
    QString focusAtMessage;
    (*script_)->onCall = [&](const InteractionCall &call) {
        if (call.kind == QLatin1String("message") && QApplication::focusWidget())
            focusAtMessage = QApplication::focusWidget()->objectName();
    };
    reopenFilter([&](Filter &f) {
        // "Lista" clicked after "Todos": the list stays empty until a search.
        if (stateOnList)
            click(f.grupoEstado->rbtLista());
        if (municipalityOnList)
            click(f.grupoMunicipio->rbtLista());
        (*script_)->clear();
        click(save ? f.btfSaveOpc : f.sbtConfirma);
    });
    QVERIFY(driver_->stayedOpen);
    QCOMPARE((*script_)->texts(), QStringList{message});
    QCOMPARE(focusAtMessage, focused);
    QCOMPARE((*script_)->count("askText"), 0);
    QVERIFY(!store.Exists("CMP08104", setName));
    QCOMPARE(mainList(), listed);
}

void TestFilter::optionSetsSaveAndLoadTheLists()
{
    const QString full = QStringLiteral("filtro completo");
    const QString empty = QStringLiteral("filtro vazio");
    TOptionSetStore store;
    store.Remove("CMP08104", full);
    store.Remove("CMP08104", empty);
    QString name;
    (*script_)->onAskText = [&](const QString &, const QString &, QString &text) {
        text = name;
        return true;
    };
    openModule([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058SP", "1058RJ"});
        chooseList(f.grupoMunicipio, {"1058SP0001"});
        name = full;
        click(f.btfSaveOpc);
        QCOMPARE(store.Load("CMP08104", full),
                 (QStringList{"stEstado='1058SP','1058RJ'", "stMunicipio='1058SP0001'"}));

        // Both on "Todos": the lists are empty and both names leave the option list.
        click(f.grupoEstado->rbtTodos());
        click(f.grupoMunicipio->rbtTodos());
        name = empty;
        click(f.btfSaveOpc);
        QVERIFY(store.Exists("CMP08104", empty));
        QCOMPARE(store.Load("CMP08104", empty), QStringList{});
        QCOMPARE(f.OptionList().Lines(), QStringList{});

        // Loading puts the lists back, and with them the groups on "Lista".
        QVERIFY(f.LoadOptionSet(full));
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058SP','1058RJ'"));
        QCOMPARE(f.ListaMunicipio(), QStringLiteral("'1058SP0001'"));
        QVERIFY(f.grupoEstado->rbtLista()->isChecked() && f.grupoMunicipio->rbtLista()->isChecked());
        QVERIFY(f.grupoEstado->sbtPesq()->isEnabled() && f.grupoMunicipio->sbtPesq()->isEnabled());
        click(f.sbtConfirma);
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(mainList(), QStringList{"1058SP0001"});

    // Loading a set without the names empties both lists.
    reopenFilter([&](Filter &f) {
        QVERIFY(f.LoadOptionSet(empty));
        QVERIFY(f.ListaEstado().isEmpty() && f.ListaMunicipio().isEmpty());
        QVERIFY(f.grupoEstado->rbtTodos()->isChecked() && f.grupoMunicipio->rbtTodos()->isChecked());
        QVERIFY(!f.grupoEstado->sbtPesq()->isEnabled());
        f.close();
    });
    QVERIFY(driver_->ran);
}

void TestFilter::databaseErrorKeepsTheDialogOpen()
{
    openModule([](Filter &f) { f.close(); });
    TADOIBQuery *q = frmFornCmpExtra->qryMunicipio;
    const QString connection = q->ConnectionName();
    reopenFilter([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058RJ"});
        q->setConnectionName(QStringLiteral("conexao-inexistente"));
        (*script_)->clear();
        QVERIFY(!boConfirma);
        click(f.sbtConfirma);
        QVERIFY(f.isVisible());
        QCOMPARE((*script_)->count("message"), 1);
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtError);
        QVERIFY(!q->Active());
        QVERIFY(boConfirma);
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058RJ'"));
        QVERIFY(f.grupoEstado->rbtLista()->isChecked());
        // Once the database answers, the same choice confirms.
        q->setConnectionName(connection);
        click(f.sbtConfirma);
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(mainList(), (QStringList{"1058RJ0002", "1058RJ0001"}));
}

void TestFilter::reopenedMainScreenStartsAFreshFilter()
{
    openModule([&](Filter &f) {
        chooseList(f.grupoEstado, {"1058SP"});
        chooseList(f.grupoMunicipio, {"1058SP0001"});
        click(f.sbtConfirma);
    });
    closeModule();
    QCOMPARE(frmFiltroFornCmpExtra, nullptr);
    openModule([](Filter &f) {
        QVERIFY(f.grupoEstado->rbtTodos()->isChecked() && f.grupoMunicipio->rbtTodos()->isChecked());
        QVERIFY(!f.grupoEstado->sbtPesq()->isEnabled() && !f.grupoMunicipio->sbtPesq()->isEnabled());
        QVERIFY(f.ListaEstado().isEmpty() && f.ListaMunicipio().isEmpty());
        f.close();
    });
    QVERIFY(!driver_->stayedOpen);
    QVERIFY(!frmFornCmpExtra->qryMunicipio->Active());
}

// ---- keyboard and look -------------------------------------------------------------------

void TestFilter::keyboardAndLook()
{
    openModule([&](Filter &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Filtro Fornecedores para Compras Extras"));
        QCOMPARE(f.width(), 314);
        QVERIFY(f.height() >= 165);
        QCOMPARE(f.grbFiltroPadrao->geometry(), QRect(0, 0, 259, f.height()));
        // Nothing on the side panel covers another control.
        const QRect help(f.sbtHelp->mapTo(f.panMenu, QPoint()), f.sbtHelp->size());
        QVERIFY(!f.sbtDesfazer->geometry().intersects(help));
        QVERIFY(!help.intersects(f.lblCodTela->geometry()));
        QCOMPARE(f.grupoEstado->groupBox()->geometry(), QRect(7, 9, 98, 69));
        QCOMPARE(f.grupoMunicipio->groupBox()->geometry(), QRect(108, 9, 98, 69));
        QCOMPARE(f.grupoMunicipio->sbtPesq()->geometry(), QRect(62, 40, 21, 21));
        QCOMPARE(f.sbtDesfazer->geometry().topLeft().y(), 117);
        QCOMPARE(f.sbtDesfazer->Hint(), QStringLiteral("Desfazer"));
        QCOMPARE(f.lblCodTela->text(), QStringLiteral("CMP08104"));

        // Tab from "Todos" of the states reaches "Lista"; F9 there searches, on "Todos" it does not.
        f.grupoEstado->rbtTodos()->setFocus();
        QTest::keyClick(f.grupoEstado->rbtTodos(), Qt::Key_F9);
        QCOMPARE((*script_)->count("chooseMany"), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // radios move with the arrows
        QCOMPARE(QApplication::focusWidget(), f.grupoEstado->rbtLista());
        QVERIFY(f.grupoEstado->rbtLista()->isChecked());
        pick_ = QStringList{"1058SP", "1058RJ"};
        QTest::keyClick(f.grupoEstado->rbtLista(), Qt::Key_F9, Qt::ShiftModifier);
        QCOMPARE((*script_)->count("chooseMany"), 1);
        QCOMPARE(f.ListaEstado(), QStringLiteral("'1058SP','1058RJ'"));

        // From the last search button Tab walks the side panel from top to bottom, then back to
        // the state group.
        backToFilter(f);
        f.grupoMunicipio->sbtPesq()->setEnabled(true);
        f.grupoMunicipio->sbtPesq()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        QCOMPARE(walked, (QStringList{"sbtConfirma", "btfSaveOpc", "btfLoadOpc", "sbtDesfazer", "sbtHelp",
                                      "rbtListaEstado"}));
        f.grupoMunicipio->sbtPesq()->setEnabled(false);

        const QImage shot = f.grab().toImage();
        QCOMPARE(shot.size(), f.size());
        const QString dir = qEnvironmentVariable("ERP_BINARY_DIR");
        const QString png = (dir.isEmpty() ? QDir::tempPath() : dir + "/tests") + "/filter-dialog.png";
        QVERIFY(shot.save(png));
        qInfo("dialog saved to %s", qPrintable(png));
        f.close();
    });
    QVERIFY(!driver_->stayedOpen);
}

// Two states and three municipalities chosen with the keyboard alone in the host's real lookup,
// opened with F9, and the dialog confirmed with Tab and the space bar.
void TestFilter::keyboardThroughTheRealLookup()
{
    (*script_)->onChooseMany = [](TDataSource *source, const QString &keyField, const QString &title, QString &list) {
        return QtInteraction().chooseMany(source, keyField, title, list);
    };
    // Marks, in the lookup that comes up next, the row each filter text leaves, then OK.
    auto lookupMarks = [](const QStringList &filters, QString *title) {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, filters, title] {
            auto *dialog = qobject_cast<TListLookupDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            *title = dialog->windowTitle();
            for (const QString &text : filters) {
                dialog->filterEdit()->setFocus();
                QTest::keyClick(dialog->filterEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(dialog->filterEdit(), text);
                QCOMPARE(dialog->filterModel()->rowCount(), 1);
                QTest::keyClick(dialog->filterEdit(), Qt::Key_Down);
                QTest::keyClick(dialog->view(), Qt::Key_Space);
            }
            QTest::keyClick(dialog->view(), Qt::Key_Return);
        });
        timer->start();
    };
    QString stateTitle, municipalityTitle;
    openModule([&](Filter &f) {
        f.grupoEstado->rbtTodos()->setFocus();
        QTest::keyClick(f.grupoEstado->rbtTodos(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grupoEstado->rbtLista());
        lookupMarks({"1058 sp", "1058 rj"}, &stateTitle);
        QTest::keyClick(f.grupoEstado->rbtLista(), Qt::Key_F9);
        QStringList states = ParseKeyList(f.ListaEstado());
        states.sort();
        QCOMPARE(states, (QStringList{"1058RJ", "1058SP"}));

        // Tab on to the municipality group: "Lista" with the arrow key, F9 for its lookup.
        backToFilter(f);
        QWidget *w = QApplication::focusWidget();
        for (int i = 0; i < 6 && w != f.grupoMunicipio->rbtTodos() && w != f.grupoMunicipio->rbtLista(); ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        QVERIFY(w == f.grupoMunicipio->rbtTodos());
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grupoMunicipio->rbtLista());
        lookupMarks({"campinas", "NITEROI", "rio janeiro"}, &municipalityTitle);
        QTest::keyClick(f.grupoMunicipio->rbtLista(), Qt::Key_F9);
        QCOMPARE(ParseKeyList(f.ListaMunicipio()).size(), 3);
        backToFilter(f);
        QCOMPARE(QApplication::focusWidget(), f.grupoMunicipio->rbtLista());

        // Confirm: Tab reaches the confirm button, the space bar presses it.
        w = QApplication::focusWidget();
        for (int i = 0; i < 10 && w != f.sbtConfirma; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        QCOMPARE(w, f.sbtConfirma);
        QTest::keyClick(w, Qt::Key_Space);
    });
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(stateTitle, QStringLiteral("Estado"));
    QCOMPARE(municipalityTitle, QStringLiteral("Município"));
    QCOMPARE(mainList(), (QStringList{"1058RJ0002", "1058RJ0001", "1058SP0002"}));
}

// The municipality lookup's texts are the ones the database suites run on every engine, and the
// text this engine runs is its dialect's.
void TestFilter::queryTextsAreTheOnesRunOnEveryEngine()
{
    Filter f;
    auto checked = [](const char *name) {
        for (const ModuleQueryText &text : kModuleQueryTexts)
            if (QLatin1String(text.name) == QLatin1String(name))
                return QString::fromUtf8(text.sql);
        return QString();
    };
    QCOMPARE(f.qryMunicipio->SQL.join(' '), checked("filtro/relatorio qryMunicipio SQL"));
    QCOMPARE(f.qryMunicipio->SQL_ORACLE.join(' '), checked("filtro/relatorio qryMunicipio SQL_ORACLE"));
    QCOMPARE(f.qryMunicipio->SQL_IB.join(' '), checked("filtro/relatorio qryMunicipio SQL_IB"));
    const bool firebird = engine_.name == QLatin1String("firebird");
    QCOMPARE(f.qryMunicipio->DialectText(), (firebird ? f.qryMunicipio->SQL_IB : f.qryMunicipio->SQL).join('\n'));
    QCOMPARE(f.qryEstado->DialectText(), (firebird ? f.qryEstado->SQL_IB : f.qryEstado->SQL).join('\n'));
}

int main(int argc, char **argv)
{
    // The engine first: a skipped suite needs no display.
    QTemporaryDir sqliteDir;
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), sqliteDir.filePath("filtro.db"));
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    QApplication app(argc, argv);
    TestFilter test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filter.moc"
