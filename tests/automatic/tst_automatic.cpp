// The automatic inclusion and exclusion dialog CMP08103 driven as a user would, over the real main
// screen and a real erp-appserver: SQLite always, PostgreSQL and Firebird when their test servers
// are up (one executable per engine). Lookups and messages go through the scripted interaction seam; the
// server's request log counts the calls; the database is read alongside.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "automatic/CriaAutFornCmpExtra.h"
#include "automatic/TfrmAutFornCmpExtra.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/HostSettings.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/core/HandlerGuard.h"
#include "host/keys/KeyList.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/QtInteraction.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/TListLookupDialog.h"
#include "host/ui/WaitAnimation.h"
#include "host/ui/WaitOverlay.h"
#include "host/ui/HostWindow.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/CriaFornCmpExtra.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"
#include "tests/db/TestEngine.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/ServerProcess.h"

using servertest::ServerProcess;
using Auto = TfrmAutFornCmpExtra;

#include "tests/support/ModalDriver.h"

namespace {

// The fixture (tests/server/ServerFixture.h): five municipalities, suppliers 1, 2, 3 and 10, and
// FORNCMPEXTRA 1058SP0001/1, 1058SP0001/2, 1058RJ0001/1.
const QStringList kMunicipalities = {"0055SP0001", "1058RJ0001", "1058RJ0002", "1058SP0001", "1058SP0002"};
const QStringList kSuppliers = {"1", "10", "2", "3"};
const QStringList kFixtureRows = {"1058RJ0001/1", "1058SP0001/1", "1058SP0001/2"};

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

// Every pair of municipalities x suppliers as "municipality/supplier", sorted.
QStringList pairs(const QStringList &municipalities, const QStringList &suppliers)
{
    QStringList out;
    for (const QString &m : municipalities)
        for (const QString &s : suppliers)
            out << m + QLatin1Char('/') + s;
    out.sort();
    return out;
}

QStringList united(QStringList a, const QStringList &b)
{
    for (const QString &row : b)
        if (!a.contains(row))
            a << row;
    a.sort();
    return a;
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The window system hands the activation back to the dialog once a lookup or message over it has
// closed; the offscreen platform has no window manager to do it.
void backTo(QDialog &d)
{
    if (QApplication::activeWindow() != &d)
        d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
}

// Notes the indicator's step at every paint of the wait animation, and hands the overlay to
// onPaint: every showing is seen, however short the call (the animation paints as it shows).
class OverlayPaints : public QObject {
public:
    QList<int> phases;
    std::function<void(WaitOverlay &)> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *overlay = qobject_cast<WaitOverlay *>(watched)) {
                phases << overlay->phase();
                if (onPaint)
                    onPaint(*overlay);
            }
        return false;
    }
};

} // namespace

class TestAutomatic : public QObject {
    Q_OBJECT
public:
    explicit TestAutomatic(const TestEngine &engine) : engine_(engine) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startStateAndLook();
    void bothModes_data();
    void bothModes();
    void choicesReachTheServer_data();
    void choicesReachTheServer();
    void confirmingRightAfterASuccessAsksForTheSuppliers();
    void successReloadsTheCurrentMunicipality_data();
    void successReloadsTheCurrentMunicipality();
    void reopeningInTheOtherModeKeepsTheChoice();
    void failureKeepsTheListsAndReloadsNothing_data();
    void failureKeepsTheListsAndReloadsNothing();
    void keyboardThroughTheRealLookups();
    void killedServerMidCallLeavesNothingApplied(); // last: it loads a large register

private:
    void startServer();
    void openModule();
    void closeModule();
    enum class Command { Menu, PopUp };
    // Opens the dialog with the main screen's command for mode; act runs on it.
    void openAutomatic(const QString &mode, const std::function<void(Auto &)> &act, Command how = Command::Menu);
    // The list radio, then the lookup (search button or F9) answered with keys.
    void chooseList(TSelectionGroup *group, const QStringList &keys, bool withF9 = false);
    int serverCalls(const char *method);
    // The count once the server's log has been quiet for a moment: it logs a request after
    // answering it, so the line of a call that has just returned may still be on its way.
    int settledServerCalls(const char *method);
    QStringList dbRows() const { return servertest::fornCmpExtraRows(engine_.url); }
    QStringList mainSuppliers() const
    {
        return rowsOf(frmFornCmpExtra->cdsFornCmpExtra, {"CDFORNECED"});
    }

    TestEngine engine_;
    QTemporaryDir dir_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<ScopedScriptedInteraction> script_;
    std::unique_ptr<ModalDriver> driver_;
    QStringList pick_;    // keys the scripted lookup chooses (among those it is offered)
    QString pickedList_;  // when set, the list the scripted lookup returns as it is
    QStringList offered_; // keys the last lookup offered
};

void TestAutomatic::initTestCase()
{
    QVERIFY(dir_.isValid());
    SetHostSettingsFile(dir_.filePath("erp-client.ini"));
    if (!engine_.passwordVariable.isEmpty())
        qputenv("ERP_DB_PASSWORD", qgetenv(engine_.passwordVariable.toLatin1().constData()));
    servertest::createFixture(engine_.url, true);
    QVERIFY(openDatabase(engine_.url, kHostConnectionName, engine_.openOptions()).isOpen());
    startServer();
    // The host's main window: the main screen is its MDI child, the wait animation shows over it.
    mainWindow_ = std::make_unique<QMainWindow>();
    auto *mdi = new QMdiArea(mainWindow_.get());
    mainWindow_->setCentralWidget(mdi);
    mainWindow_->resize(1000, 700);
    SetHostMainWindow(mainWindow_.get(), mdi);
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow_.get()));
}

void TestAutomatic::startServer()
{
    // A small body limit, so that a list over it is refused (-32005).
    server_ = std::make_unique<ServerProcess>(QStringList{"--database", engine_.url, "--max-body-mib", "1"});
    QVERIFY2(server_->started(), qPrintable(server_->firstLine() + server_->standardError()));
    SetSessionAppServer(QStringLiteral("127.0.0.1"), server_->port());
}

void TestAutomatic::init()
{
    servertest::createFixture(engine_.url, false);
    script_ = std::make_unique<ScopedScriptedInteraction>();
    (*script_)->onChooseMany = [this](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        offered_ = rowsOf(source->DataSet(), {keyField});
        if (!pickedList_.isEmpty()) {
            list = pickedList_;
            return true;
        }
        QStringList chosen;
        for (const QString &key : pick_)
            if (offered_.contains(key))
                chosen << key;
        list = BuildKeyList(chosen);
        return true;
    };
    pick_.clear();
    pickedList_.clear();
    offered_.clear();
    openModule();
}

void TestAutomatic::cleanup()
{
    (*script_)->onCall = {};
    (*script_)->onMessage = {};
    closeModule();
    driver_.reset();
    script_.reset();
}

void TestAutomatic::cleanupTestCase()
{
    SetHostMainWindow(nullptr, nullptr);
    mainWindow_.reset();
    server_.reset();
    closeDatabase(kHostConnectionName);
}

void TestAutomatic::openModule()
{
    // The filter of the first activation, confirmed on "Todos"/"Todos": every municipality listed.
    driver_ = std::make_unique<ModalDriver>([] { return frmFiltroFornCmpExtra; }, [](QDialog &) {
        RunHandler([] { frmFiltroFornCmpExtra->sbtConfirma->Click(); });
    });
    CriaFornCmpExtra();
    frmFornCmpExtra->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(driver_->ran, 15000);
    QTRY_VERIFY(!frmFiltroFornCmpExtra->isVisible());
    QVERIFY(frmFornCmpExtra->qryMunicipio->Active());
}

void TestAutomatic::closeModule()
{
    if (!boStCriado)
        return;
    frmFornCmpExtra->close();
    QTRY_VERIFY(!boStCriado);
}

void TestAutomatic::openAutomatic(const QString &mode, const std::function<void(Auto &)> &act, Command how)
{
    driver_ = std::make_unique<ModalDriver>([] { return frmAutFornCmpExtra; },
                                            [act](QDialog &d) { act(static_cast<Auto &>(d)); });
    frmFornCmpExtra->activateWindow();
    if (!QTest::qWaitForWindowActive(frmFornCmpExtra))
        qWarning("main screen not active");
    const bool inclusao = mode == QLatin1String("I");
    QAction *command = how == Command::Menu ? (inclusao ? frmFornCmpExtra->mnuIncl : frmFornCmpExtra->mnuExcl)
                                            : (inclusao ? frmFornCmpExtra->mnuInclusao : frmFornCmpExtra->mnuExclusao);
    QVERIFY2(command->isEnabled(), qPrintable(command->objectName() + " is disabled"));
    command->trigger();
    QVERIFY(driver_->ran);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestAutomatic::chooseList(TSelectionGroup *group, const QStringList &keys, bool withF9)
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

int TestAutomatic::serverCalls(const char *method)
{
    return server_->loggedCalls(method);
}

int TestAutomatic::settledServerCalls(const char *method)
{
    return server_->settledLoggedCalls(method);
}

// ---- the dialog as it comes up -----------------------------------------------------------

void TestAutomatic::startStateAndLook()
{
    bool arrowWhileUp = false;
    openAutomatic("I", [&](Auto &f) {
        arrowWhileUp = QGuiApplication::overrideCursor()
                       && QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        for (TSelectionGroup *g : {f.grupoFornecedor, f.grupoMunicipio}) {
            QVERIFY(g->rbtLista()->isChecked());
            QVERIFY(g->sbtPesq()->isEnabled());
        }
        QVERIFY(f.ListaForn().isEmpty() && f.ListaMunicipio().isEmpty());
        QCOMPARE(f.Modo(), QStringLiteral("I"));
        QCOMPARE(f.lblCodTela->text(), QStringLiteral("CMP08103"));
        QCOMPARE(f.size(), QSize(268, 90));
        QCOMPARE(f.grbDadosRel->geometry(), QRect(0, 0, 213, 90));
        QCOMPARE(f.panMenu->geometry(), QRect(213, 0, 55, 90));
        QCOMPARE(f.grupoFornecedor->groupBox()->objectName(), QStringLiteral("grbFornecedor"));
        QCOMPARE(f.grupoFornecedor->groupBox()->geometry(), QRect(6, 9, 98, 69));
        QCOMPARE(f.grupoMunicipio->groupBox()->geometry(), QRect(108, 9, 98, 69));
        QCOMPARE(f.grupoFornecedor->sbtPesq()->geometry(), QRect(61, 40, 21, 21));
        QCOMPARE(f.grupoMunicipio->sbtPesq()->geometry(), QRect(62, 40, 21, 21));
        QCOMPARE(f.grupoFornecedor->rbtTodos()->pos(), QPoint(6, 15));
        QCOMPARE(f.grupoMunicipio->rbtLista()->pos(), QPoint(6, 40));
        QVERIFY(f.grupoFornecedor->groupBox()->font().bold());
        QCOMPARE(f.grupoFornecedor->sbtPesq()->accessibleName(), QStringLiteral("Pesquisar fornecedor"));
        QCOMPARE(f.grupoMunicipio->sbtPesq()->accessibleName(), QStringLiteral("Pesquisar município"));

        // The message table in its stored order, the repeated key and the leading blanks kept.
        const QStringList table{"Inclusao|Inclusão",
                                "Exclusao|Exclusão",
                                "Titulo_Fornecedor|Fornecedor",
                                "N_Forn_Cad|Não há fornecedor cadastrado.",
                                "Excluindo|Excluindo dados no servidor...",
                                "Atualizando|Atualizando dados no servidor...",
                                "Automatico_OK| automática realizada com sucesso.",
                                "CGC_Pesq|Jurídica",
                                "CPF_Pesq|Física",
                                "OUTROS_Pesq|Outros",
                                "JUR_Pesq|Insc. Jurídica",
                                "Forne_DINF|Fornecedor deve ser informado.",
                                "Automatica| Automática",
                                "Titulo_Fornecedor|Fornecedor",
                                "Titulo_Municipio|Município",
                                "Municipio_DINF|Municipio deve ser informado.",
                                "N_Municipio|Não há município cadastrado."};
        QCOMPARE(f.msgPadrao->Messages(), table);

        // Queries: the dialect texts and the fields in their order.
        QCOMPARE(f.qryMunicipio->SQL.join(' '),
                 QStringLiteral("SELECT SGESTADO, CDPAIS, CDMUNICIPIO, NMMUNICIPIO, CDPAIS||SGESTADO||CDMUNICIPIO CHAVE "
                                "FROM MUNICIPIO ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO"));
        const QString oracle = QStringLiteral("SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO, "
                                              "CDPAIS||SGESTADO||CDMUNICIPIO CHAVE FROM MUNICIPIO ORDER BY CDPAIS, "
                                              "SGESTADO, CDMUNICIPIO");
        QCOMPARE(f.qryMunicipio->SQL_ORACLE.join(' '), oracle);
        QCOMPARE(f.qryMunicipio->SQL_IB.join(' '), oracle);
        QCOMPARE(f.qryMunicipio->SQL_MSSQL.join(' '), QString(oracle).replace("CDPAIS||SGESTADO||CDMUNICIPIO",
                                                                             "CDPAIS+SGESTADO+CDMUNICIPIO"));
        QVERIFY(f.qryPesqForn->SQL_ORACLE.isEmpty() && f.qryPesqForn->SQL_MSSQL.isEmpty()
                && f.qryPesqForn->SQL_IB.isEmpty());
        QStringList fields;
        for (TField *field : f.qryMunicipio->Fields())
            fields << QStringLiteral("%1:%2:%3:%4:%5")
                          .arg(field->FieldName(), field->DisplayLabel())
                          .arg(field->DisplayWidth())
                          .arg(field->Size())
                          .arg(field->Visible());
        QCOMPARE(fields, (QStringList{"CDPAIS:País:6:4:1", "SGESTADO:Estado:4:2:1", "CDMUNICIPIO:Código:6:4:1",
                                      "NMMUNICIPIO:Nome:20:30:1", "CHAVE:CHAVE:12:10:0"}));
        fields.clear();
        for (TField *field : f.qryPesqForn->Fields())
            fields << field->FieldName() + ':' + field->DisplayLabel() + ':' + QString::number(field->Visible());
        QCOMPARE(fields, (QStringList{"IDTPIJURFORN:Tipo:1", "NRINSJURFORN:Inscrição:1", "NMRAZSOCFORN:Razão Social:1",
                                      "NMFANTFORN:Nome Fantasia:1", "CDFORNECED:Código:0"}));
        QCOMPARE(f.qryPesqForn->FieldByName("IDTPIJURFORN")->DisplayWidth(), 12);
        f.close();
    });
    QVERIFY(!driver_->stayedOpen);
    QVERIFY(arrowWhileUp);
}

// ---- runs --------------------------------------------------------------------------------

void TestAutomatic::bothModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("waitText");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QStringList>("after"); // FORNCMPEXTRA after choosing 1058SP0001, 1058SP0002 x 2, 10
    QTest::newRow("inclusão, menu") << "I" << int(Command::Menu) << "Inclusão Automática"
                                    << "Atualizando dados no servidor..." << "Inclusão automática realizada com sucesso."
                                    << QStringList{"1058RJ0001/1", "1058SP0001/1", "1058SP0001/10", "1058SP0001/2",
                                                   "1058SP0002/10", "1058SP0002/2"};
    QTest::newRow("exclusão, pop-up") << "E" << int(Command::PopUp) << "Exclusão Automática"
                                      << "Excluindo dados no servidor..." << "Exclusão automática realizada com sucesso."
                                      << QStringList{"1058RJ0001/1", "1058SP0001/1"};
    QTest::newRow("inclusão, pop-up") << "I" << int(Command::PopUp) << "Inclusão Automática"
                                      << "Atualizando dados no servidor..." << "Inclusão automática realizada com sucesso."
                                      << QStringList{"1058RJ0001/1", "1058SP0001/1", "1058SP0001/10", "1058SP0001/2",
                                                     "1058SP0002/10", "1058SP0002/2"};
    QTest::newRow("exclusão, menu") << "E" << int(Command::Menu) << "Exclusão Automática"
                                    << "Excluindo dados no servidor..." << "Exclusão automática realizada com sucesso."
                                    << QStringList{"1058RJ0001/1", "1058SP0001/1"};
}

void TestAutomatic::bothModes()
{
    QFETCH(QString, mode);
    QFETCH(int, command);
    QFETCH(QString, caption);
    QFETCH(QString, waitText);
    QFETCH(QString, success);
    QFETCH(QStringList, after);
    const int automaticas = settledServerCalls("Automatica");
    // The animation's texts until the success message (the reloads after it show their own).
    QStringList waitTexts;
    bool messageSeen = false;
    // The animation shows over the main window but not under the dialog, which would hide it.
    bool hiddenByTheDialog = false;
    OverlayPaints paints;
    paints.onPaint = [&](WaitOverlay &overlay) {
        if (messageSeen)
            return;
        if (!waitTexts.contains(overlay.text()))
            waitTexts << overlay.text();
        const QRect box(overlay.mapToGlobal(QPoint()), overlay.size());
        hiddenByTheDialog = hiddenByTheDialog || box.intersects(frmAutFornCmpExtra->frameGeometry());
    };
    QString modeAtMessage;
    QString titleSeen;
    openAutomatic(mode, [&](Auto &f) {
        titleSeen = f.windowTitle();
        QCOMPARE(f.Modo(), mode);
        chooseList(f.grupoFornecedor, {"2", "10"});
        chooseList(f.grupoMunicipio, {"1058SP0001", "1058SP0002"}, true);
        (*script_)->clear();
        (*script_)->onCall = [&](const InteractionCall &call) {
            messageSeen = true;
            if (call.kind == QLatin1String("message"))
                modeAtMessage = QString::number(int(call.type)) + (ShowAviActive() ? " shown" : " hidden");
        };
        qApp->installEventFilter(&paints);
        click(f.sbtConfirma);
        qApp->removeEventFilter(&paints);
        QVERIFY(f.isVisible());
        QCOMPARE((*script_)->texts(), QStringList{success});
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtConfirmation);
        // Stays open, radios as they were, lists empty.
        QVERIFY(f.grupoFornecedor->rbtLista()->isChecked() && f.grupoMunicipio->rbtLista()->isChecked());
        QVERIFY(f.ListaForn().isEmpty() && f.ListaMunicipio().isEmpty());
        f.close();
    }, Command(command));
    QVERIFY(!driver_->stayedOpen);
    QCOMPARE(titleSeen, caption);
    QCOMPARE(waitTexts, QStringList{waitText});
    QVERIFY(!hiddenByTheDialog);
    // The animation was hidden before the success message.
    QCOMPARE(modeAtMessage, QString::number(int(TMsgDlgType::mtConfirmation)) + " hidden");
    QCOMPARE(settledServerCalls("Automatica"), automaticas + 1);
    // The mode sent decided what the server did: 2 and 10 added, or 1058SP0001/2 removed.
    QCOMPARE(dbRows(), after);
}

void TestAutomatic::choicesReachTheServer_data()
{
    QTest::addColumn<QStringList>("suppliers");      // empty: "Todos"
    QTest::addColumn<QStringList>("municipalities"); // empty: "Todos"
    QTest::addColumn<QStringList>("included");
    QTest::newRow("Todos, Todos") << QStringList{} << QStringList{} << pairs(kMunicipalities, kSuppliers);
    QTest::newRow("supplier list, municipalities Todos")
        << QStringList{"3", "10"} << QStringList{} << united(kFixtureRows, pairs(kMunicipalities, {"3", "10"}));
    QTest::newRow("suppliers Todos, municipality list")
        << QStringList{} << QStringList{"0055SP0001"} << united(kFixtureRows, pairs({"0055SP0001"}, kSuppliers));
}

void TestAutomatic::choicesReachTheServer()
{
    QFETCH(QStringList, suppliers);
    QFETCH(QStringList, municipalities);
    QFETCH(QStringList, included);
    auto choose = [&](Auto &f) {
        if (suppliers.isEmpty())
            click(f.grupoFornecedor->rbtTodos());
        else
            chooseList(f.grupoFornecedor, suppliers);
        if (municipalities.isEmpty())
            click(f.grupoMunicipio->rbtTodos());
        else
            chooseList(f.grupoMunicipio, municipalities);
        QVERIFY(f.grupoFornecedor->sbtPesq()->isEnabled() == !suppliers.isEmpty());
        click(f.sbtConfirma);
        QCOMPARE((*script_)->count("message"), 1);
        (*script_)->clear();
    };
    openAutomatic("I", [&](Auto &f) {
        choose(f);
        // "Todos" sends "T": so a supplier added after the choice is included too at the next run.
        f.close();
    });
    QCOMPARE(dbRows(), included);
    // The same choice in exclusion leaves what was there before neither of the runs.
    openAutomatic("E", [&](Auto &f) {
        // The radios were kept; choose again what the lists were.
        choose(f);
        f.close();
    });
    const QStringList chosen = pairs(municipalities.isEmpty() ? kMunicipalities : municipalities,
                                     suppliers.isEmpty() ? kSuppliers : suppliers);
    QStringList left = kFixtureRows;
    for (const QString &row : chosen)
        left.removeAll(row);
    QCOMPARE(dbRows(), left);
}

void TestAutomatic::confirmingRightAfterASuccessAsksForTheSuppliers()
{
    const int automaticas = settledServerCalls("Automatica");
    QString focusAtMessage;
    openAutomatic("I", [&](Auto &f) {
        chooseList(f.grupoFornecedor, {"3"});
        chooseList(f.grupoMunicipio, {"1058RJ0002"});
        click(f.sbtConfirma);
        backTo(f);
        (*script_)->clear();
        (*script_)->onCall = [&](const InteractionCall &) {
            focusAtMessage = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        click(f.sbtConfirma);
        QCOMPARE((*script_)->texts(), QStringList{"Fornecedor deve ser informado."});
        QCOMPARE(focusAtMessage, QStringLiteral("rbtListaForn"));
        // With the suppliers given again, the municipalities are reported.
        chooseList(f.grupoFornecedor, {"3"});
        (*script_)->clear();
        click(f.sbtConfirma);
        QCOMPARE((*script_)->texts(), QStringList{"Municipio deve ser informado."});
        QCOMPARE(focusAtMessage, QStringLiteral("rbtListaMunicipio"));
        QVERIFY(f.isVisible());
        f.close();
    });
    QCOMPARE(settledServerCalls("Automatica"), automaticas + 1);
    QCOMPARE(dbRows(), united(kFixtureRows, {"1058RJ0002/3"}));
}

void TestAutomatic::successReloadsTheCurrentMunicipality_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("reloads");
    QTest::newRow("OK") << int(TModalResult::mrOk) << 2;
    QTest::newRow("closed another way") << int(TModalResult::mrCancel) << 1;
}

void TestAutomatic::successReloadsTheCurrentMunicipality()
{
    QFETCH(int, answer);
    QFETCH(int, reloads);
    // The main screen stands on its first municipality, 0055SP0001, which has no supplier yet.
    QCOMPARE(frmFornCmpExtra->qryMunicipio->FieldByName("CDPAIS")->AsString() +
                 frmFornCmpExtra->qryMunicipio->FieldByName("SGESTADO")->AsString(),
             QStringLiteral("0055SP"));
    QVERIFY(mainSuppliers().isEmpty());
    const int before = settledServerCalls("GetFornCmpExtra");
    int duringMessage = -1;
    openAutomatic("I", [&](Auto &f) {
        click(f.grupoMunicipio->rbtTodos());
        chooseList(f.grupoFornecedor, {"3"});
        (*script_)->onMessage = [&](TMsgDlgType, const QString &, const QString &) {
            duringMessage = settledServerCalls("GetFornCmpExtra");
            return TModalResult(answer);
        };
        click(f.sbtConfirma);
        f.close();
    });
    // Nothing reloaded before the message was answered.
    QCOMPARE(duringMessage, before);
    QCOMPARE(settledServerCalls("GetFornCmpExtra"), before + reloads);
    QCOMPARE(mainSuppliers(), QStringList{"3"});
    QCOMPARE(frmFornCmpExtra->CachedMunicipalities(), 1);
}

void TestAutomatic::reopeningInTheOtherModeKeepsTheChoice()
{
    openAutomatic("I", [&](Auto &f) {
        chooseList(f.grupoFornecedor, {"2", "3"});
        click(f.grupoMunicipio->rbtTodos());
        f.close(); // the close box keeps the lists
    });
    QVERIFY(!driver_->stayedOpen);
    Auto *first = frmAutFornCmpExtra;
    openAutomatic("E", [&](Auto &f) {
        QCOMPARE(&f, first);
        QCOMPARE(f.windowTitle(), QStringLiteral("Exclusão Automática"));
        QCOMPARE(f.Modo(), QStringLiteral("E"));
        QVERIFY(f.grupoFornecedor->rbtLista()->isChecked() && f.grupoFornecedor->sbtPesq()->isEnabled());
        QVERIFY(f.grupoMunicipio->rbtTodos()->isChecked() && !f.grupoMunicipio->sbtPesq()->isEnabled());
        QCOMPARE(f.ListaForn(), QStringLiteral("'2','3'"));
        QVERIFY(f.ListaMunicipio().isEmpty());
        // Cancel empties both lists and closes; the radios stay.
        click(f.sbtCancel);
        QVERIFY(!f.isVisible());
    });
    QVERIFY(!driver_->stayedOpen);
    openAutomatic("I", [&](Auto &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Inclusão Automática"));
        QVERIFY(f.ListaForn().isEmpty());
        QVERIFY(f.grupoMunicipio->rbtTodos()->isChecked());
        (*script_)->clear();
        click(f.sbtConfirma);
        QCOMPARE((*script_)->texts(), QStringList{"Fornecedor deve ser informado."});
        f.close();
    });
    QCOMPARE(dbRows(), kFixtureRows);
    // A new main screen starts a new dialog.
    closeModule();
    QCOMPARE(frmAutFornCmpExtra, nullptr);
    openModule();
    openAutomatic("E", [&](Auto &f) {
        QVERIFY(f.grupoMunicipio->rbtLista()->isChecked() && f.ListaForn().isEmpty());
        f.close();
    });
}

void TestAutomatic::failureKeepsTheListsAndReloadsNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("list refused (-32602)")
        << "refused" << "Lista de fornecedores inválida: informe as chaves entre apóstrofos, separadas por vírgulas "
                        "('chave1','chave2').";
    QTest::newRow("request too large (-32005)") << "large" << "Requisição grande demais para o servidor de aplicação.";
    QTest::newRow("server unreachable") << "down" << "";
}

void TestAutomatic::failureKeepsTheListsAndReloadsNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    const int reloads = settledServerCalls("GetFornCmpExtra");
    QStringList shown;
    QString list;
    openAutomatic("I", [&](Auto &f) {
        chooseList(f.grupoMunicipio, {"1058SP0002"});
        if (failure == QLatin1String("refused")) {
            pickedList_ = QStringLiteral("'2', '3'"); // a blank between the keys
        } else if (failure == QLatin1String("large")) {
            QStringList keys;
            for (int i = 0; i < 120000; ++i)
                keys << QStringLiteral("F%1").arg(i, 6, 10, QLatin1Char('0'));
            pickedList_ = BuildKeyList(keys);
        } else {
            pick_ = {"2"};
        }
        chooseList(f.grupoFornecedor, pick_);
        list = f.ListaForn();
        if (failure == QLatin1String("down"))
            server_->killHard();
        (*script_)->clear();
        click(f.sbtConfirma);
        shown = (*script_)->texts();
        QCOMPARE((*script_)->calls.value(0).type, TMsgDlgType::mtError);
        QVERIFY(!ShowAviActive());
        QVERIFY(f.isVisible());
        QCOMPARE(f.ListaForn(), list);
        QCOMPARE(f.ListaMunicipio(), QStringLiteral("'1058SP0002'"));
        f.close();
    });
    QCOMPARE(shown.size(), 1);
    if (message.isEmpty()) {
        QVERIFY2(shown.value(0).contains(QStringLiteral("Falha na comunicação com o servidor de aplicação")),
                 qPrintable(shown.value(0)));
        startServer();
        // The next call reaches the server that is back, with the lists that were kept.
        openAutomatic("I", [&](Auto &f) {
            (*script_)->clear();
            click(f.sbtConfirma);
            QCOMPARE((*script_)->texts(), QStringList{"Inclusão automática realizada com sucesso."});
            f.close();
        });
        QCOMPARE(dbRows(), united(kFixtureRows, {"1058SP0002/2"}));
        return;
    }
    QCOMPARE(shown.value(0), message);
    QCOMPARE(settledServerCalls("GetFornCmpExtra"), reloads);
    QCOMPARE(dbRows(), kFixtureRows);
}

// ---- keyboard ----------------------------------------------------------------------------

// A supplier and two municipalities chosen with the keyboard alone in the host's real lookup,
// opened with F9, and the run confirmed with Enter.
void TestAutomatic::keyboardThroughTheRealLookups()
{
    (*script_)->onChooseMany = [](TDataSource *source, const QString &keyField, const QString &title, QString &list) {
        return QtInteraction().chooseMany(source, keyField, title, list);
    };
    QStringList supplierRows;
    // Marks, in the lookup that comes up next, the row each filter text leaves, then OK.
    auto lookupMarks = [&](const QStringList &filters, QString *title) {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, filters, title, &supplierRows] {
            auto *dialog = qobject_cast<TListLookupDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            *title = dialog->windowTitle();
            if (supplierRows.isEmpty()) {
                QAbstractItemModel *model = dialog->view()->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < model->columnCount(); ++column)
                        cells << model->index(row, column).data().toString();
                    supplierRows << cells.join('|');
                }
            }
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
    QString supplierTitle, municipalityTitle;
    openAutomatic("I", [&](Auto &f) {
        // The dialog opens with the focus on the suppliers' "Lista"; F9 on "Todos" searches nothing.
        f.grupoFornecedor->rbtTodos()->setFocus();
        QTest::keyClick(f.grupoFornecedor->rbtTodos(), Qt::Key_F9);
        QCOMPARE((*script_)->count("chooseMany"), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grupoFornecedor->rbtLista());
        lookupMarks({"dez"}, &supplierTitle);
        QTest::keyClick(f.grupoFornecedor->rbtLista(), Qt::Key_F9);
        QCOMPARE(f.ListaForn(), QStringLiteral("'10'"));

        // Tab on to the municipality group ("Todos" first), the arrow to "Lista", F9 there.
        backTo(f);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the supplier search button
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.grupoMunicipio->rbtTodos());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grupoMunicipio->rbtLista());
        lookupMarks({"campinas", "niteroi"}, &municipalityTitle);
        QTest::keyClick(f.grupoMunicipio->rbtLista(), Qt::Key_F9);
        QCOMPARE(ParseKeyList(f.ListaMunicipio()), (QStringList{"1058RJ0002", "1058SP0002"}));
        backTo(f);

        // Tab walks the municipality search button, then the side panel, then back to the suppliers'
        // checked radio.
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"sbtPesqMunicipio", "sbtConfirma", "sbtCancel", "rbtListaForn"}));

        const QImage shot = f.grab().toImage();
        const QString dir = qEnvironmentVariable("ERP_BINARY_DIR");
        const QString png = (dir.isEmpty() ? QDir::tempPath() : dir + "/tests") + "/automatic-dialog.png";
        QVERIFY(shot.save(png));
        qInfo("dialog saved to %s", qPrintable(png));

        // Enter on a radio confirms.
        (*script_)->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE((*script_)->texts(), QStringList{"Inclusão automática realizada com sucesso."});
        f.close();
    });
    QCOMPARE(supplierTitle, QStringLiteral("Fornecedor"));
    QCOMPARE(municipalityTitle, QStringLiteral("Município"));
    // The supplier lookup shows the type caption by its first letter and the masked number.
    QVERIFY2(supplierRows.contains(QStringLiteral("Jurídica|11.222.333/0001-81|Auto Peças Conceição Ltda|Conceição Peças")),
             qPrintable(supplierRows.join('\n')));
    QVERIFY2(supplierRows.contains(QStringLiteral("Física|123.456.789-09|José da Conceição Araújo|")),
             qPrintable(supplierRows.join('\n')));
    QCOMPARE(dbRows(), united(kFixtureRows, {"1058RJ0002/10", "1058SP0002/10"}));
}

// ---- long runs ---------------------------------------------------------------------------

// "Todos"/"Todos" over every real municipality: the server is killed while the call runs. The
// client reports the failure once, keeps the dialog and its choice, reloads nothing, and the
// database holds nothing of the call once the engine has ended the orphaned session. Run again
// against a server that is back (SQLite), it completes although it outlasts the connection's timeout.
void TestAutomatic::killedServerMidCallLeavesNothingApplied()
{
    {
        QSqlDatabase db = openDatabase(engine_.url, QStringLiteral("automatic-big"), engine_.openOptions());
        DemoOptions demo;
        // Enough pairs for the call to outlast the kill by far (1.1 million; 560,000 on PostgreSQL and
        // Firebird, whose orphaned session the test waits for).
        demo.suppliers = engine_.name == QLatin1String("sqlite") ? 200 : 100;
        demo.municipalitiesPerSupplier = 0;
        loadDemoData(db, demo);
    }
    closeDatabase(QStringLiteral("automatic-big"));
    const QStringList before = dbRows();
    const int reloads = settledServerCalls("GetFornCmpExtra");
    bool killedWhileShown = false;
    QStringList shown;
    OverlayPaints paints;
    openAutomatic("I", [&](Auto &f) {
        click(f.grupoFornecedor->rbtTodos());
        click(f.grupoMunicipio->rbtTodos());
        (*script_)->clear();
        QTimer::singleShot(1000, [&] {
            killedWhileShown = ShowAviActive();
            server_->killHard();
        });
        qApp->installEventFilter(&paints);
        click(f.sbtConfirma);
        qApp->removeEventFilter(&paints);
        shown = (*script_)->texts();
        QVERIFY(!ShowAviActive());
        QVERIFY(f.isVisible());
        QVERIFY(f.grupoFornecedor->rbtTodos()->isChecked() && f.grupoMunicipio->rbtTodos()->isChecked());
        f.close();
    });
    QVERIFY2(killedWhileShown, "the call ended before the kill: make the register larger");
    // The wait animation kept moving while the call ran.
    QVERIFY2(QSet<int>(paints.phases.cbegin(), paints.phases.cend()).size() >= 4,
             qPrintable(QString::number(paints.phases.size())));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.value(0).contains(QStringLiteral("Falha na comunicação com o servidor de aplicação")),
             qPrintable(shown.value(0)));
    QVERIFY(!shown.value(0).contains(QStringLiteral("sucesso")));
    if (engine_.name != QLatin1String("sqlite")) {
        // Other sessions on the database: the orphan, until the engine notices its client is gone.
        const QString sessions = engine_.name == QLatin1String("postgresql")
                                     ? QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                      "current_database() AND pid <> pg_backend_pid()")
                                     : QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID "
                                                      "<> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QSqlQuery q(QSqlDatabase::database(kHostConnectionName));
                q.exec(sessions);
                return q.next() ? q.value(0).toInt() : -1;
            }(),
            0, 300000);
    }
    QCOMPARE(dbRows(), before);
    const int afterKill = settledServerCalls("GetFornCmpExtra");
    QCOMPARE(afterKill, reloads);

    startServer();
    if (engine_.name != QLatin1String("sqlite")) {
        servertest::createFixture(engine_.url, false);
        return;
    }
    // The same run against a server that is back, with the connection's own timeout cut to one
    // second: the bulk call has its own, and completes. (On SQLite only: the timeout is the
    // client's, and a million-row run and its clean-up on a shared server engine take minutes.)
    frmFornCmpExtra->netFornCmpExtra->setConnected(false);
    frmFornCmpExtra->netFornCmpExtra->setTimeoutSeconds(1);
    QElapsedTimer took;
    openAutomatic("I", [&](Auto &f) {
        (*script_)->clear();
        took.start();
        click(f.sbtConfirma);
        QCOMPARE((*script_)->texts(), QStringList{"Inclusão automática realizada com sucesso."});
        f.close();
    });
    frmFornCmpExtra->netFornCmpExtra->setTimeoutSeconds(0);
    QVERIFY2(took.elapsed() > 1500, "the run was too short to outlast the connection's timeout");
    QSqlQuery count(QSqlDatabase::database(kHostConnectionName));
    QVERIFY(count.exec("SELECT (SELECT COUNT(*) FROM MUNICIPIO) * (SELECT COUNT(*) FROM FORNECEDOR), "
                       "(SELECT COUNT(*) FROM FORNCMPEXTRA) FROM ESTADO WHERE SGESTADO = 'SP' AND CDPAIS = '1058'"));
    QVERIFY(count.next());
    QCOMPARE(count.value(1).toLongLong(), count.value(0).toLongLong());
    servertest::createFixture(engine_.url, false);
}

int main(int argc, char **argv)
{
    // The engine first: a skipped suite needs no display.
    QTemporaryDir sqliteDir;
    const TestEngine engine =
        TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), sqliteDir.filePath("automatico.db"));
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    QApplication app(argc, argv);
    TestAutomatic test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_automatic.moc"
