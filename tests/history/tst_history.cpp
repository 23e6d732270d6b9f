// The change history CMP08106 driven as a user would, over the real main screen and a real
// erp-appserver (SQLite always, PostgreSQL and Firebird when their test servers are up): batches
// with their counts and user, a batch's pairs, the undo with its confirmation. Messages go through
// the scripted interaction seam; the server's request log counts the calls; the database is read alongside.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "automatic/TfrmAutFornCmpExtra.h"
#include "export/TfrmExpFornCmpExtra.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "history/TfrmHistFornCmpExtra.h"
#include "host/core/CheckResultServ.h"
#include "host/core/HandlerGuard.h"
#include "host/core/HostSettings.h"
#include "host/data/TClientDataSet.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/HostWindow.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/TMaskEdit.h"
#include "host/widgets/TDBGrid.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/CriaFornCmpExtra.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"
#include "shared/TfrmSimulacao.h"
#include "tests/db/TestEngine.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/ServerProcess.h"

using servertest::ServerProcess;
using Hist = TfrmHistFornCmpExtra;

#include "tests/support/ModalDriver.h"

namespace {

// Put into the USER variable before the server starts, and expected back as NMUSUARIO of the
// batches in listsTheBatchWithCountsAndUser.
const char kUser[] = "ana.compras";

// Every record of a data set as "v1|v2|..." of the fields' display texts.
QStringList shown(TDataSet *set, const QStringList &fields)
{
    QStringList rows;
    if (!set->Active())
        return rows;
    for (int row = 0; row < set->RecordCount(); ++row) {
        QStringList values;
        for (const QString &field : fields)
            values << set->displayTextAt(row, set->FieldByName(field));
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// The server process, the main window and the host connection live for the whole run, while the
// data, the scripted answers and the module are made anew around every test function by init and
// cleanup. A test prepares batches with call, opens a dialog through a ModalDriver whose callback
// acts on it, then compares the screen with dbRows and the server's log. Since QVERIFY and
// QCOMPARE return from the function they stand in, a failure inside a callback or helper leaves
// just that one, and the test function goes on.
class TestHistory : public QObject {
    Q_OBJECT
public:
    explicit TestHistory(const TestEngine &engine) : engine_(engine) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsTheBatchWithCountsAndUser();
    void pairsShowNamesAndMaskedNumbers();
    void undoAfterConfirmationRestoresTheTable();
    void cancellingTheConfirmationChangesNothing();
    void undoOfABatchUndoneElsewhereShowsTheServerMessageOnce();
    void filtersAndPages();
    void automaticPreviewCountsWhatTheConfirmDoes_data();
    void automaticPreviewCountsWhatTheConfirmDoes();
    void exportPreviewCountsWhatTheExportDoes();
    void longListsShowTheFirstThousandPairs();

private:
    void openModule();
    void closeModule();
    // Opens the history from the main screen's menu item; act runs on it.
    void openHistory(const std::function<void(Hist &)> &act);
    QVariant call(const QString &method, const QStringList &args);
    int serverCalls(const char *method);
    // Presses the preview button of dialog and reads the preview that comes up (then closes it):
    // the per-state rows, the totals, and the pairs listed as shown ("A incluir|1058SP0002/3|...").
    void preview(TButtonFlat *button, QStringList &perState, int &incluir, int &excluir, QStringList &pairs);
    int settledServerCalls(const char *method);
    // The pairs in key order, each as country, state, municipality and supplier, for example
    // "1058SP0002/3". The preview tests build the same form from the dialog's columns to compare
    // the two.
    QStringList dbRows() const { return servertest::fornCmpExtraRows(engine_.url); }

    // Members are destroyed in reverse order, so the driver and the script go before the window,
    // and the server before the temporary directory.
    TestEngine engine_;
    QTemporaryDir dir_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<ScopedScriptedInteraction> script_;
    std::unique_ptr<ModalDriver> driver_;
};

void TestHistory::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Points the settings into the temporary directory, so the run does not use the settings of
    // whoever starts it.
    SetHostSettingsFile(dir_.filePath("erp-client.ini"));
    // The journal's user without a token: the operating-system user the client reports.
    qputenv("USER", kUser);
    // The engine names the variable that holds its password; the value is copied to
    // ERP_DB_PASSWORD. This has to come before the server process is started, because a child
    // process receives the environment as it is at its start.
    if (!engine_.passwordVariable.isEmpty())
        qputenv("ERP_DB_PASSWORD", qgetenv(engine_.passwordVariable.toLatin1().constData()));
    // The fixture is created with true just this once, before the host connection and the server
    // open the database. init repeats it with false while both are connected.
    servertest::createFixture(engine_.url, true);
    QVERIFY(openDatabase(engine_.url, kHostConnectionName, engine_.openOptions()).isOpen());
    server_ = std::make_unique<ServerProcess>(QStringList{"--database", engine_.url});
    QVERIFY2(server_->started(), qPrintable(server_->firstLine() + server_->standardError()));
    // The port is the one the started server reports, so this can come only after started() has
    // been checked.
    SetSessionAppServer(QStringLiteral("127.0.0.1"), server_->port());
    mainWindow_ = std::make_unique<QMainWindow>();
    auto *mdi = new QMdiArea(mainWindow_.get());
    mainWindow_->setCentralWidget(mdi);
    mainWindow_->resize(1200, 800);
    SetHostMainWindow(mainWindow_.get(), mdi);
    mainWindow_->show();
    // Short-cuts and Tab presses depend on an active window, so the run stops here if the desktop
    // does not give the window the focus.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow_.get()));
}

// The tests count batches from nothing (RecordCount of 1 after one call), so the fixture is reset
// before each. The script is installed before the module opens, so that a message raised while
// opening is answered by it and does not wait for a person.
void TestHistory::init()
{
    servertest::createFixture(engine_.url, false);
    script_ = std::make_unique<ScopedScriptedInteraction>();
    openModule();
}

// The module closes first, while the script still stands in for the user; a message raised on
// closing would otherwise have nobody to answer it.
void TestHistory::cleanup()
{
    closeModule();
    driver_.reset();
    script_.reset();
}

void TestHistory::cleanupTestCase()
{
    // The host is told to forget the window and its MDI area before they are destroyed, so it
    // keeps no dangling pointers. The MDI area is a child of the window and goes with it.
    SetHostMainWindow(nullptr, nullptr);
    mainWindow_.reset();
    server_.reset();
    closeDatabase(kHostConnectionName);
}

void TestHistory::openModule()
{
    // The driver must exist before CriaFornCmpExtra, since it is what confirms the filter dialog
    // that comes up with the module. The click goes through RunHandler, as all direct handler
    // clicks in these tests do, so that an exception is handled as in the host.
    driver_ = std::make_unique<ModalDriver>([] { return frmFiltroFornCmpExtra; }, [](QDialog &) {
        RunHandler([] { frmFiltroFornCmpExtra->sbtConfirma->Click(); });
    });
    CriaFornCmpExtra();
    frmFornCmpExtra->activateWindow();
    // The filter may come up and be confirmed after CriaFornCmpExtra has returned, so the wait
    // keeps the event loop running until the driver has acted. An active qryMunicipio then shows
    // that the confirmed filter opened the main query.
    QTRY_VERIFY_WITH_TIMEOUT(driver_->ran, 15000);
    QTRY_VERIFY(!frmFiltroFornCmpExtra->isVisible());
    QVERIFY(frmFornCmpExtra->qryMunicipio->Active());
}

void TestHistory::closeModule()
{
    // cleanup also runs after a failed init, when there may be no form to close. After close the
    // flag falls with a delay, hence the wait; the next openModule must not start while the old
    // form still exists.
    if (!boStCriado)
        return;
    frmFornCmpExtra->close();
    QTRY_VERIFY(!boStCriado);
}

void TestHistory::openHistory(const std::function<void(Hist &)> &act)
{
    // act is captured by copy, so the driver keeps its own function object. The cast holds because
    // the getter hands over frmHistFornCmpExtra itself.
    driver_ = std::make_unique<ModalDriver>([] { return frmHistFornCmpExtra; },
                                            [act](QDialog &d) { act(static_cast<Hist &>(d)); });
    frmFornCmpExtra->activateWindow();
    // A short-cut reaches the menu only in the active window, and a disabled item would ignore it
    // silently; both are checked first so that a failure names its cause.
    QVERIFY(QTest::qWaitForWindowActive(frmFornCmpExtra));
    QVERIFY(frmFornCmpExtra->mnuHistorico->isEnabled());
    // The menu item's short-cut, as a user opens it.
    QTest::keyClick(frmFornCmpExtra, Qt::Key_H, Qt::ControlModifier);
    // No waiting here: the key press returns only once the modal history has closed, so act must
    // have run by now.
    QVERIFY(driver_->ran);
    // Released on close.
    QTRY_COMPARE(frmHistFornCmpExtra, nullptr);
}

// Sends a request straight to the server over the module's own connection, past the dialogs. args
// holds either three values, as for Automatica (municipalities, suppliers, then "I" to include or
// "E" to exclude), or one, as for DesfazerLote; any other count is not supported. The lists are
// quoted codes with commas between them, or "T" for all. CheckResultServ then examines the answer,
// as for the module's own calls.
QVariant TestHistory::call(const QString &method, const QStringList &args)
{
    const TAppServer server = frmFornCmpExtra->ServerConnection()->AppServer();
    const QVariant result = args.size() == 3 ? server.Call(method, args[0], args[1], args[2])
                                             : server.Call(method, args[0]);
    return CheckResultServ(result, false, 0);
}

int TestHistory::serverCalls(const char *method)
{
    return server_->loggedCalls(method);
}

// One server serves all the test functions, so its log also holds calls of earlier ones. A test
// therefore takes the count before the action and compares it afterwards, and does not expect a
// fixed number.
int TestHistory::settledServerCalls(const char *method)
{
    return server_->settledLoggedCalls(method);
}

// ---- the list of batches ----------------------------------------------------------------------

void TestHistory::listsTheBatchWithCountsAndUser()
{
    // Suppliers 1 and 3 in Campinas and São Paulo: 1058SP0001/1 was already there, three are new.
    call("Automatica", {"'1058SP0001','1058SP0002'", "'1','3'", "I"});
    // Removes one of the three pairs of the fixture, which gives the second batch its count of 0
    // included and 1 excluded.
    call("Automatica", {"'1058RJ0001'", "'1'", "E"});
    openHistory([](Hist &h) {
        QCOMPARE(h.lblCodTela->text(), QStringLiteral("CMP08106"));
        QCOMPARE(h.HelpFile, QStringLiteral("Cmphelp.hlp"));
        QCOMPARE(h.HelpContext, 10400706);
        // Newest first; the user unverified (no token).
        QCOMPARE(shown(h.cdsLotes, {"NMUSUARIO", "IDUSUVERIFICADO", "NMMETODO", "QTINCLUIDOS", "QTEXCLUIDOS"}),
                 (QStringList{QStringLiteral("%1|Não|Exclusão automática|0|1").arg(kUser),
                              QStringLiteral("%1|Não|Inclusão automática|3|0").arg(kUser)}));
        // The time in the local time zone, to the second.
        const QString when = h.cdsLotes->FieldByName("DTLOTE")->DisplayText();
        // The text is parsed back with the exact format, so a missing part or another order makes
        // it invalid. The two minutes leave room for a slow run, yet a time shown in UTC would be
        // off by far more in most zones.
        const QDateTime local = QDateTime::fromString(when, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        QVERIFY2(local.isValid(), qPrintable(when));
        QVERIFY(qAbs(local.secsTo(QDateTime::currentDateTime())) < 120);
        QVERIFY(h.sbtDesfazer->isEnabled());
        QVERIFY(!h.sbtMais->isEnabled()); // one short page
        // The keyboard walks the filters, the two grids, then the side panel's enabled buttons.
        h.edtDataIni->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"edtDataFim", "edtUsuario", "edtMunicipio", "edtFornecedor", "dbgLotes",
                                      "dbgPares", "sbtPesquisar", "sbtDesfazer", "sbtFechar",
                                      "edtDataIni"}));
        // Enter in a filter searches again (the list is read anew).
        const int searches = h.cdsLotes->RecordCount();
        QTest::keyClick(h.edtUsuario, Qt::Key_Return);
        QCOMPARE(h.cdsLotes->RecordCount(), searches);
        h.dbgLotes->setFocus(Qt::TabFocusReason);
        // The picture goes to the tests folder of the build when ERP_BINARY_DIR is set, otherwise
        // to the system's temporary folder.
        const QString dir = qEnvironmentVariable("ERP_BINARY_DIR");
        const QString png = (dir.isEmpty() ? QDir::tempPath() : dir + "/tests") + "/history-screen.png";
        QVERIFY(h.grab().toImage().save(png));
        qInfo("screen saved to %s", qPrintable(png));
        // Every control says what it does.
        for (QWidget *w : h.findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus && w->isVisible())
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    });
}

void TestHistory::pairsShowNamesAndMaskedNumbers()
{
    // Two municipalities by two suppliers make four pairs, but 1058SP0001/1 exists already, so the
    // batch holds three. The pair that was there must not appear in the list, as undoing the batch
    // must not remove it.
    call("Automatica", {"'1058SP0001','1058SP0002'", "'1','3'", "I"});
    openHistory([](Hist &h) {
        QCOMPARE(h.cdsLotes->RecordCount(), 1);
        // The pairs it added, in key order, with names and the number under its type's mask.
        QCOMPARE(shown(h.cdsPares, {"IDOPERACAO", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO", "IDTPIJURFORN",
                                    "NRINSJURFORN", "NMRAZSOCFORN"}),
                 (QStringList{"Incluído|SP|0001|São Paulo|Outros|X-77|Médica \"Irmãos\" & Cia <Zé>",
                              "Incluído|SP|0002|Campinas|Jurídica|11.222.333/0001-81|Auto Peças Conceição Ltda",
                              "Incluído|SP|0002|Campinas|Outros|X-77|Médica \"Irmãos\" & Cia <Zé>"}));
        QVERIFY(h.lblPares->text().contains(QStringLiteral("3 listados")));
    });
}

// ---- undo -------------------------------------------------------------------------------------

void TestHistory::undoAfterConfirmationRestoresTheTable()
{
    // The state the undo has to bring back. Counting rows would not do, since a wrong pair could
    // replace a right one.
    const QStringList before = dbRows();
    // "Todos"/"Todos" exclusion: every pair goes.
    call("Automatica", {"T", "T", "E"});
    QVERIFY(dbRows().isEmpty());
    // Taken after the batch and before the history opens, so that a later rise can come only from
    // what happens in the dialog.
    const int reloads = settledServerCalls("GetFornCmpExtra");
    QString question;
    QString lote;
    openHistory([&](Hist &h) {
        QCOMPARE(h.cdsLotes->RecordCount(), 1);
        lote = h.cdsLotes->FieldByName("NRLOTE")->AsString();
        (*script_)->clear();
        // No answer is scripted here, and the script then accepts the confirmation;
        // cancellingTheConfirmationChangesNothing has to ask for mrNo explicitly.
        RunHandler([&] { h.sbtDesfazer->Click(); });
        const QList<InteractionCall> &calls = (*script_)->calls;
        // Exactly two messages: the question, then the result. The script was cleared just before,
        // so the indexes start with this click.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].type, TMsgDlgType::mtConfirmation);
        question = calls[0].text;
        QCOMPARE(calls[1].text, QStringLiteral("Lote %1 desfeito: 3 par(es) alterado(s).").arg(lote));
        // The list is read again: the undo first, the undone batch says who undid it.
        const QString undo = h.cdsLotes->FieldByName("NRLOTE")->AsString();
        QVERIFY(undo.toLongLong() > lote.toLongLong());
        // The two batches point at each other. The undo has the old number in NRLOTEDESFEITO and
        // nothing in NRLOTEDESFEITOPOR; the old batch has it the other way round. With numbers 7
        // and 8 the rows would be "8|Desfazer|3|7|" and "7|Exclusão automática|0||8".
        QCOMPARE(shown(h.cdsLotes, {"NRLOTE", "NMMETODO", "QTINCLUIDOS", "NRLOTEDESFEITO", "NRLOTEDESFEITOPOR"}),
                 (QStringList{undo + "|Desfazer|3|" + lote + "|", lote + "|Exclusão automática|0||" + undo}));
        // Moves to the older, undone batch: the button follows the current record, and a batch can
        // be undone only once.
        h.cdsLotes->Last();
        QVERIFY(!h.sbtDesfazer->isEnabled());
    });
    // The question states the batch's own counts, 0 included and 3 excluded, as upper limits
    // ("até"). It was copied out of the callback, so it can be checked after the dialog is gone.
    QVERIFY2(question.contains(QStringLiteral("Desfazer o lote %1 (Exclusão automática,").arg(lote))
                 && question.contains(QStringLiteral("até 0 par(es) que ele incluiu"))
                 && question.contains(QStringLiteral("até 3 par(es) que ele excluiu")),
             qPrintable(question));
    QCOMPARE(dbRows(), before);
    // The main screen reloaded its current municipality.
    QVERIFY(settledServerCalls("GetFornCmpExtra") > reloads);
}

void TestHistory::cancellingTheConfirmationChangesNothing()
{
    // Neither pair exists in the fixture, so the batch adds two rows and an undo carried out by
    // mistake would show in dbRows.
    call("Automatica", {"'1058SP0002'", "'1','2'", "I"});
    const QStringList after = dbRows();
    const int undos = settledServerCalls("DesfazerLote");
    openHistory([&](Hist &h) {
        (*script_)->messageAnswers = {TModalResult::mrNo};
        RunHandler([&] { h.sbtDesfazer->Click(); });
        // A single message means that the refusal ended the action: no result and no error
        // followed the question.
        QCOMPARE((*script_)->count("message"), 1);
        QCOMPARE(h.cdsLotes->RecordCount(), 1);
        QVERIFY(h.sbtDesfazer->isEnabled());
    });
    QCOMPARE(dbRows(), after);
    // Equal rows alone could hide a request that changed nothing; the log shows that none was
    // sent.
    QCOMPARE(settledServerCalls("DesfazerLote"), undos);
}

void TestHistory::undoOfABatchUndoneElsewhereShowsTheServerMessageOnce()
{
    call("Automatica", {"'1058SP0002'", "'1'", "I"});
    openHistory([&](Hist &h) {
        // Another clerk undoes it while this list is up.
        const QString lote = h.cdsLotes->FieldByName("NRLOTE")->AsString();
        // Goes to the server behind the dialog's back. The list on screen is not read again, so it
        // still offers the batch for undoing.
        call("DesfazerLote", {lote});
        // Read after the other clerk's undo, so the comparison at the end shows that the second
        // attempt wrote nothing.
        const QStringList rows = dbRows();
        (*script_)->clear();
        RunHandler([&] { h.sbtDesfazer->Click(); });
        // The question still comes, as the screen knows nothing of the other undo; the server's
        // refusal then appears once, and not a second time from a handler further out.
        QCOMPARE((*script_)->calls.size(), 2);
        QCOMPARE((*script_)->calls[0].type, TMsgDlgType::mtConfirmation);
        QCOMPARE((*script_)->calls[1].type, TMsgDlgType::mtError);
        QVERIFY2((*script_)->calls[1].text.startsWith(
                     QStringLiteral("O lote de alterações %1 já foi desfeito (lote ").arg(lote)),
                 qPrintable((*script_)->calls[1].text));
        QCOMPARE(dbRows(), rows);
    });
}

void TestHistory::filtersAndPages()
{
    // Two batches that share neither municipality nor supplier, so each filter below can pick out
    // exactly one.
    call("Automatica", {"'1058SP0002'", "'1'", "I"});
    call("Automatica", {"'1058RJ0002'", "'3'", "I"});
    QString first; // the oldest batch
    openHistory([&](Hist &h) {
        QCOMPARE(h.cdsLotes->RecordCount(), 2);
        const QStringList both = shown(h.cdsLotes, {"NRLOTE"});
        // The list runs newest first, so index 1 is the batch of 1058SP0002 and supplier 1. The
        // number is kept for the end of the test, where it must be the last row of all pages.
        first = both[1];
        // Typed in lower case on purpose: the search must still find 1058RJ0002. Each filter is
        // cleared before the next is tried, because filters left filled in would narrow the result
        // together.
        h.edtMunicipio->setText("1058rj0002");
        RunHandler([&] { h.sbtPesquisar->Click(); });
        QCOMPARE(shown(h.cdsLotes, {"NRLOTE"}), QStringList{both[0]});
        h.edtMunicipio->clear();
        h.edtFornecedor->setText("1");
        RunHandler([&] { h.sbtPesquisar->Click(); });
        QCOMPARE(shown(h.cdsLotes, {"NRLOTE"}), QStringList{first});
        h.edtFornecedor->clear();
        // No batch has this user; with an empty list there is nothing to undo, so the button must
        // be off.
        h.edtUsuario->setText("outro");
        RunHandler([&] { h.sbtPesquisar->Click(); });
        QCOMPARE(h.cdsLotes->RecordCount(), 0);
        QVERIFY(!h.sbtDesfazer->isEnabled());
        h.edtUsuario->clear();
        // A date that cannot be read is refused with its message; the list stays.
        (*script_)->clear();
        // The form of the date is right but the day does not exist, so a check of digits and
        // slashes alone would let it pass.
        h.edtDataIni->setText("31/02/2026");
        RunHandler([&] { h.sbtPesquisar->Click(); });
        QCOMPARE((*script_)->texts(), QStringList{"Data inválida: informe a data como dd/mm/aaaa."});
        // The same day as start and end must find today's batches, so the end date has to include
        // the whole day and not stop at its midnight.
        const QString today = QDate::currentDate().toString("dd/MM/yyyy");
        h.edtDataIni->setText(today);
        h.edtDataFim->setText(today);
        RunHandler([&] { h.sbtPesquisar->Click(); });
        QCOMPARE(h.cdsLotes->RecordCount(), 2);
    });
    // Pages: more batches than a page, loaded on demand, newest first and none twice.
    for (int i = 0; i < Hist::kPaginaLotes + 5; ++i)
        call("Automatica", {"'1058SP0002'", "'10'", i % 2 ? "E" : "I"});
    openHistory([&](Hist &h) {
        QCOMPARE(h.cdsLotes->RecordCount(), Hist::kPaginaLotes);
        QVERIFY(h.sbtMais->isEnabled());
        // Puts the cursor on a row that is neither first nor last, to show that loading more keeps
        // the user's place.
        h.cdsLotes->setRecNo(3);
        RunHandler([&] { h.sbtMais->Click(); });
        // The two batches from the start plus a page and five more: the second page brings the
        // remaining seven, and with nothing left sbtMais goes off.
        QCOMPARE(h.cdsLotes->RecordCount(), Hist::kPaginaLotes + 7);
        QCOMPARE(h.cdsLotes->RecNo(), 3);
        QVERIFY(!h.sbtMais->isEnabled());
        const QStringList numbers = shown(h.cdsLotes, {"NRLOTE"});
        // Strictly falling numbers prove both the order and that no batch was repeated where the
        // two pages meet.
        for (int i = 1; i < numbers.size(); ++i)
            QVERIFY(numbers[i].toLongLong() < numbers[i - 1].toLongLong());
        QCOMPARE(numbers.last(), first);
    });
}

// Runs inside the callback of another dialog. It therefore uses a local driver: replacing driver_
// here would destroy the driver whose callback is still running. The results are written through
// references, which stay valid because Click returns only after the preview has closed. The
// arguments keep their old values if the preview never appears.
void TestHistory::preview(TButtonFlat *button, QStringList &perState, int &incluir, int &excluir, QStringList &pairs)
{
    auto inner = std::make_unique<ModalDriver>([] { return frmSimulacao; }, [&](QDialog &d) {
        auto &p = static_cast<TfrmSimulacao &>(d);
        perState = shown(p.cdsPrevia, {"CDPAIS", "SGESTADO", "NMESTADO", "QTINCLUIR", "QTEXCLUIR"});
        incluir = p.TotalIncluir();
        excluir = p.TotalExcluir();
        QCOMPARE(p.lblTotais->text(), QStringLiteral("Total: %1 par(es) a incluir e %2 par(es) a excluir. "
                                                     "Nada foi gravado.").arg(incluir).arg(excluir));
        pairs.clear();
        for (const QString &row : shown(p.cdsPares, {"IDOPERACAO", "CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED",
                                                     "NMMUNICIPIO", "NRINSJURFORN", "NMRAZSOCFORN"})) {
            const QStringList v = row.split(QLatin1Char('|'));
            // Joins country, state, municipality and supplier into the form of dbRows: "A
            // incluir|1058|SP|0002|3|..." becomes "A incluir|1058SP0002/3|...", followed by the
            // names and the number.
            pairs << QStringList{v[0], v[1] + v[2] + v[3] + QLatin1Char('/') + v[4], v[5], v[6], v[7]}.join('|');
        }
        QCOMPARE(p.lblPares->text(), QStringLiteral("&Pares que mudariam: %1.").arg(pairs.size()));
        // Every pair is listed here (fewer than the server's 1,000), in key order.
        QCOMPARE(pairs.size(), incluir + excluir);
        // The preview opens with the focus on its close button, so the Return pressed at the end,
        // after one full round of Tab, closes it.
        QCOMPARE(QApplication::focusWidget(), p.sbtFechar);
        // The keyboard reaches both grids and comes back to the button.
        QStringList walked;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"dbgPrevia", "dbgPares", "sbtFechar"}));
        for (QWidget *w : p.findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus && w->isVisible())
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Enter closes it
    });
    RunHandler([&] { button->Click(); });
    QVERIFY(inner->ran);
    // The form is released after closing, with a delay; a following preview must not find the old
    // pointer.
    QTRY_COMPARE(frmSimulacao, nullptr);
}

// ---- previews ---------------------------------------------------------------------------------

void TestHistory::automaticPreviewCountsWhatTheConfirmDoes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("perState");
    // "Todos"/"Todos": 5 municipalities x 4 suppliers; 3 pairs exist.
    QTest::newRow("inclusion") << "I"
                               << QStringList{"0055|SP|Outro|4|0", "1058|RJ|Rio de Janeiro|7|0",
                                              "1058|SP|São Paulo|6|0"};
    // Only states with something to remove are listed, so 0055, which has no pairs, is absent. In
    // the inclusion row for RJ, two municipalities by four suppliers give 8, less the one that
    // exists, 7; likewise SP gives 8 less 2, 6.
    QTest::newRow("exclusion") << "E" << QStringList{"1058|RJ|Rio de Janeiro|0|1", "1058|SP|São Paulo|0|2"};
}

void TestHistory::automaticPreviewCountsWhatTheConfirmDoes()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, perState);
    const QStringList before = dbRows();
    QStringList rows;
    QStringList pairs;
    // Starts at -1, a count that cannot occur, so a preview that never ran cannot pass as one that
    // found nothing.
    int incluir = -1, excluir = -1;
    driver_ = std::make_unique<ModalDriver>([] { return frmAutFornCmpExtra; }, [&](QDialog &d) {
        auto &a = static_cast<TfrmAutFornCmpExtra &>(d);
        // Refused as the confirm refuses: no list chosen.
        (*script_)->clear();
        RunHandler([&] { a.sbtSimular->Click(); });
        QCOMPARE((*script_)->texts(), QStringList{"Fornecedor deve ser informado."});
        a.grupoFornecedor->rbtTodos()->click();
        a.grupoMunicipio->rbtTodos()->click();
        // Both dialogs are open at this moment: the preview is modal on top of the automatic one,
        // which stays up to be confirmed afterwards with the same choices.
        preview(a.sbtSimular, rows, incluir, excluir, pairs);
        QCOMPARE(dbRows(), before); // nothing written
        RunHandler([&] { a.sbtConfirma->Click(); });
    });
    frmFornCmpExtra->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmFornCmpExtra));
    (mode == "I" ? frmFornCmpExtra->mnuIncl : frmFornCmpExtra->mnuExcl)->trigger();
    QVERIFY(driver_->ran);
    QCOMPARE(rows, perState);
    const QStringList after = dbRows();
    // Counted from the rows themselves and not from the difference in size, so an addition and a
    // removal cannot cancel each other out.
    int added = 0;
    for (const QString &row : after)
        added += !before.contains(row);
    int removed = 0;
    for (const QString &row : before)
        removed += !after.contains(row);
    QCOMPARE(added, incluir);
    QCOMPARE(removed, excluir);
    // The listed pairs are exactly those the confirm then added or removed.
    QStringList changed;
    // With one mode per run, one of these two loops should add nothing, and the other keeps the
    // key order of dbRows. The comparison with listed therefore checks the order too.
    for (const QString &row : after)
        if (!before.contains(row))
            changed << QStringLiteral("A incluir|") + row;
    for (const QString &row : before)
        if (!after.contains(row))
            changed << QStringLiteral("A excluir|") + row;
    QStringList listed;
    for (const QString &pair : pairs)
        listed << pair.section(QLatin1Char('|'), 0, 1);
    QCOMPARE(listed, changed);
    QCOMPARE(settledServerCalls("PreviaAutomatica") > 0, true);
}

void TestHistory::exportPreviewCountsWhatTheExportDoes()
{
    const QStringList before = dbRows();
    QStringList rows;
    QStringList pairs;
    int incluir = -1, excluir = -1;
    driver_ = std::make_unique<ModalDriver>([] { return frmExpFornCmpExtra; }, [&](QDialog &d) {
        auto &e = static_cast<TfrmExpFornCmpExtra &>(d);
        // The number is typed key by key and left with Tab, as the supplier is looked up when the
        // field is left; setting the text directly would not go the same way.
        e.medTipoMask->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(e.medTipoMask, "11.222.333/0001-81");
        QTest::keyClick(e.medTipoMask, Qt::Key_Tab);
        QCOMPARE(e.edtRazSocForn->text(), QStringLiteral("Auto Peças Conceição Ltda"));
        e.grupoMunicipio->rbtTodos()->click();
        e.grupoForn->rbtTodos()->click();
        preview(e.sbtSimular, rows, incluir, excluir, pairs);
        QCOMPARE(dbRows(), before);
        RunHandler([&] { e.sbtImportExport->Click(); });
        e.close();
    });
    frmFornCmpExtra->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmFornCmpExtra));
    frmFornCmpExtra->mnuExportar->trigger();
    QVERIFY(driver_->ran);
    // Supplier 1 serves São Paulo and Rio; suppliers 2, 3 and 10 get both, 2 already has São Paulo.
    QCOMPARE(rows, (QStringList{"1058|RJ|Rio de Janeiro|3|0", "1058|SP|São Paulo|2|0"}));
    // The pairs with the municipality's and supplier's names and the number under its type's mask.
    QCOMPARE(pairs, (QStringList{
                        "A incluir|1058RJ0001/10|Rio de Janeiro|00.111.222/0001-33|Dez Ltda",
                        "A incluir|1058RJ0001/2|Rio de Janeiro|123.456.789-09|José da Conceição Araújo",
                        "A incluir|1058RJ0001/3|Rio de Janeiro|X-77|Médica \"Irmãos\" & Cia <Zé>",
                        "A incluir|1058SP0001/10|São Paulo|00.111.222/0001-33|Dez Ltda",
                        "A incluir|1058SP0001/3|São Paulo|X-77|Médica \"Irmãos\" & Cia <Zé>"}));
    const QStringList after = dbRows();
    // The difference in size is enough here, because the export is expected to add and not remove,
    // which the next line confirms for the preview.
    QCOMPARE(after.size() - before.size(), incluir);
    QCOMPARE(excluir, 0);
}

// Over every real municipality (names up to 37 characters): the preview lists the first 1,000 pairs
// in key order and says so; the history shows the batch's first page of pairs.
void TestHistory::longListsShowTheFirstThousandPairs()
{
    {
        // The inner block ends the life of db before closeDatabase: Qt requires that no
        // QSqlDatabase copy is still in use when its connection is removed.
        QSqlDatabase db = openDatabase(engine_.url, QStringLiteral("history-demo"), engine_.openOptions());
        DemoOptions demo;
        demo.suppliers = 2;
        demo.municipalitiesPerSupplier = 0;
        loadDemoData(db, demo);
    }
    closeDatabase(QStringLiteral("history-demo"));
    QString label;
    QStringList first;
    int listed = 0;
    int total = 0;
    driver_ = std::make_unique<ModalDriver>([] { return frmAutFornCmpExtra; }, [&](QDialog &d) {
        auto &a = static_cast<TfrmAutFornCmpExtra &>(d);
        a.grupoFornecedor->rbtTodos()->click();
        a.grupoMunicipio->rbtTodos()->click();
        auto inner = std::make_unique<ModalDriver>([] { return frmSimulacao; }, [&](QDialog &dialog) {
            auto &p = static_cast<TfrmSimulacao &>(dialog);
            label = p.lblPares->text();
            listed = p.cdsPares->RecordCount();
            total = p.TotalIncluir();
            first = shown(p.cdsPares, {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED", "NMMUNICIPIO"}).mid(0, 6);
            const QString dir = qEnvironmentVariable("ERP_BINARY_DIR");
            const QString png = (dir.isEmpty() ? QDir::tempPath() : dir + "/tests") + "/simulation-dialog.png";
            QVERIFY(p.grab().toImage().save(png));
            qInfo("dialog saved to %s", qPrintable(png));
            p.close();
        });
        (*script_)->clear();
        RunHandler([&] { a.sbtSimular->Click(); });
        // If the button was refused instead of opening the preview, the scripted messages are
        // printed as the reason.
        QVERIFY2(inner->ran, qPrintable((*script_)->texts().join('\n')));
        QTRY_COMPARE(frmSimulacao, nullptr);
        // Closed without confirming, so nothing is written and the total stays valid for the
        // inclusion made further down.
        a.close();
    });
    frmFornCmpExtra->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmFornCmpExtra));
    frmFornCmpExtra->mnuIncl->trigger();
    QVERIFY(driver_->ran);
    QCOMPARE(listed, 1000);
    // The exact number depends on the municipality table, so there is a lower bound only; it lies
    // far above the 1,000 pairs listed, so the list must have been cut.
    QVERIFY2(total > 20000, qPrintable(QString::number(total)));
    QCOMPARE(label, QStringLiteral("&Pares que mudariam: os primeiros 1000 de %1.").arg(total));
    // Key order: the other country's municipality first; suppliers by code as text ("1", "10", "2"...).
    QCOMPARE(first.value(0), QStringLiteral("0055|SP|0001|1|Outro país"));
    QCOMPARE(first.value(1), QStringLiteral("0055|SP|0001|10|Outro país"));
    // The sixth row is already in 1058, so the order puts the whole of country 0055 first and then
    // goes on.
    QVERIFY2(first.value(5).startsWith(QStringLiteral("1058|")), qPrintable(first.join('\n')));
    // The batch of that inclusion in the history: its first page of pairs, long names and all.
    call("Automatica", {"T", "T", "I"});
    openHistory([&](Hist &h) {
        // The batch counts all its pairs, although the grid below holds just one page of them; the
        // enabled sbtMaisPares says that more can be fetched.
        QCOMPARE(h.cdsLotes->FieldByName("QTINCLUIDOS")->AsString(), QString::number(total));
        QCOMPARE(h.cdsPares->RecordCount(), Hist::kPaginaPares);
        QVERIFY(h.sbtMaisPares->isEnabled());
    });
}

int main(int argc, char **argv)
{
    // Declared first and so destroyed last, after the test object that uses the database file in
    // it.
    QTemporaryDir sqliteDir;
    const TestEngine engine = TestEngine::fromName(QStringLiteral(ERP_TEST_ENGINE), sqliteDir.filePath("historico.db"));
    // A result of zero or more is the exit code to leave with when the engine cannot be used; a
    // negative one means go on. This is settled before any window is made.
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    // Must come before the test object and outlive it, because widgets need a living QApplication.
    QApplication app(argc, argv);
    TestHistory test(engine);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
