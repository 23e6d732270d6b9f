// The standard screens: close handling (hide, release, stay open), the routine screen's confirm and
// cancel, the report frame's actions, and the grid screen's commands on its data set and its life
// as a child window of the host's MDI area.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "host/core/TMessages.h"
#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"
#include "host/screens/CreateForm.h"
#include "host/screens/TfrmDadosGerRel.h"
#include "host/screens/TfrmFiltroPadrao.h"
#include "host/screens/TfrmPadrImportExport.h"
#include "host/screens/TfrmPadraoGrid.h"
#include "host/screens/TfrmRotiGeral.h"
#include "host/ui/HostWindow.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/THelpWindow.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"

namespace {

// Creates the standard screens, drives them with simulated clicks, keys and direct calls, and
// compares what the user would see with what the handlers were told. Small derived screens count
// their handler calls and let a test choose the close action, Rows supplies an open three-record
// data set, and HostWithMdi registers a main window for screens that live inside it. A modal
// exec() blocks its caller, so the click or key that ends it is queued beforehand with a zero
// timer. The host window and the report runner are program-wide settings, so the tests that set
// them also reset them. Pictures of the screens are saved on the way when an environment variable
// names a folder.
void grabIfAsked(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + "/" + name + ".png");
}

class Rotina : public TfrmRotiGeral {
public:
    int closes = 0;
    int cancels = 0;
    // Hiding keeps the object alive, so one screen can go through exec() twice.
    TCloseAction closeAction = TCloseAction::caHide;
    void FormClose(QObject *, TCloseAction &action) override
    {
        // Counted before the action is known, so a close that is turned down counts too.
        ++closes;
        action = closeAction;
    }
    void sbtCancelClick(QObject *sender) override
    {
        ++cancels;
        // The base handler does the real cancelling; without this call the click would be counted
        // but the dialog would stay in exec().
        TfrmRotiGeral::sbtCancelClick(sender);
    }
};

class Grade : public TfrmPadraoGrid {
public:
    explicit Grade(QWidget *parent = nullptr) : TfrmPadraoGrid(parent) {}
    int creates = 0;
    int closes = 0;
    TCloseAction closeAction = TCloseAction::caFree;
    // While true, the base class picks the close action and closeAction is ignored. While false,
    // closeAction applies and the base is not called.
    bool useStandardClose = true;
    void FormCreate() override
    {
        TfrmPadraoGrid::FormCreate();
        ++creates;
    }
    std::function<void()> onActivate;
    void FormActivate() override
    {
        // Calling an empty std::function throws, and most tests set no activation handler.
        if (onActivate)
            onActivate();
    }
    void FormClose(TCloseAction &action) override
    {
        ++closes;
        if (!useStandardClose) {
            action = closeAction;
            return;
        }
        TfrmPadraoGrid::FormClose(action);
    }
};

// Rows that can be read again, as a query's can.
class RefreshableRows : public TMemoryDataSet {
public:
    bool CanRefresh() const override { return true; }
};

// Tests declare this before the screen that shows it, so the data set is destroyed after the
// screen that points to it.
struct Rows {
    RefreshableRows ds;
    Rows()
    {
        // Fields come before the records because record values go by position: "1" to CODIGO,
        // "Alfa" to NOME.
        ds.AddField("CODIGO")->setDisplayLabel("Código");
        ds.AddField("NOME")->setDisplayLabel("Nome");
        ds.SetRecords({{"1", "Alfa"}, {"2", "Beta"}, {"3", "Gama"}});
        ds.Open();
    }
};

// The host's main window with its MDI area, as the client sets it up; screens created with it as
// parent become its MDI children. Declared before the screens, so it outlives them.
struct HostWithMdi {
    QMainWindow window;
    // Must stay declared after window, since members are built in that order and the area takes
    // the window as its parent. The window then deletes it.
    QMdiArea *area = new QMdiArea(&window);
    HostWithMdi()
    {
        window.setCentralWidget(area);
        window.resize(900, 700);
        SetHostMainWindow(&window, area);
    }
    // A destructor's body runs before its members go, so the host setting is cleared while window
    // and area still exist.
    ~HostWithMdi() { SetHostMainWindow(nullptr, nullptr); }
    // Keyboard focus needs an active window. The result is false if the window does not become
    // active within the wait, and callers check it before testing focus.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// gridScreenParts pairs this list by index with its hints and tips, so a change of order or a new
// button has to be made in those lists as well.
const QList<TButtonFlat *> toolbar(TfrmPadraoGrid *s)
{
    return {s->sbtIncluir, s->sbtAlterar, s->sbtExcluir, s->sbtProcurar, s->sbtVerificar,
            s->sbtConfirmar, s->sbtCancelar, s->sbtImprimir, s->sbtAjuda, s->sbtFechar};
}

} // namespace

class TestStandardScreens : public QObject {
    Q_OBJECT

private slots:
    void routineConfirmAndCancel();
    void enterConfirmsRoutineAndFilter();
    void closeActionDecides();
    void importExportReleasesItself();
    void reportFrameRunsTheReportOfItsCode();
    void gridScreenParts();
    void gridCommandsFollowTheDataSet();
    void gridCommandsAct();
    void toolbarClickKeepsTheFocusInTheGrid();
    void gridScreenStartsInItsGridAfterAModalFirstActivation();
    void codeLabelClearOfTheToolbar();
    void gridScreenAsMdiChild();
    void filterScreenLayout();
};

void TestStandardScreens::routineConfirmAndCancel()
{
    ScopedScriptedInteraction script;
    Rotina *screen = nullptr;
    CreateForm(screen);
    // Closing merely hides this screen, which leaves the owner to delete it, also when a failed
    // comparison returns early.
    std::unique_ptr<Rotina> owner(screen);
    screen->setScreenCode("CMP08103");
    QCOMPARE(screen->lblCodTela->text(), QString("CMP08103"));
    QCOMPARE(screen->sbtConfirma->accessibleName(), QString("Confirmar"));
    QCOMPARE(screen->sbtCancel->accessibleName(), QString("Cancelar"));
    // Fires inside exec()'s own event loop, when the dialog is already up.
    QTimer::singleShot(0, [screen] { QTest::mouseClick(screen->sbtCancel, Qt::LeftButton); });
    QCOMPARE(screen->exec(), int(QDialog::Rejected));
    QCOMPARE(screen->cancels, 1);
    // Cancel passes through FormClose once; the confirm below adds the second close, so both ways
    // out give a derived screen its say.
    QCOMPARE(screen->closes, 1);
    grabIfAsked(screen, "rotigeral");
    QTimer::singleShot(0, [screen] { QTest::keyClick(screen->sbtConfirma, Qt::Key_Space); });
    QCOMPARE(screen->exec(), int(QDialog::Accepted));
    QCOMPARE(screen->closes, 2);
}

// Enter that the focused control leaves unused presses the confirm button; a disabled confirm
// button is not pressed, and Shift+Enter is not Enter.
void TestStandardScreens::enterConfirmsRoutineAndFilter()
{
    ScopedScriptedInteraction script;
    Rotina routine;
    TfrmFiltroPadrao filter;
    // The first pair spells out its type because the list takes its element type from it; the bare
    // braces of the second could not supply one.
    for (auto [dialog, confirm] : {std::pair<TfrmPadraoDialogo *, TButtonFlat *>{&routine, routine.sbtConfirma},
                                   {&filter, filter.sbtConfirma}}) {
        auto *edit = new QLineEdit(dialog);
        edit->setObjectName(QStringLiteral("edtTexto"));
        bool openAfterUnusedKeys = false;
        QTimer::singleShot(0, dialog, [&, dialog, edit, confirm] {
            edit->setFocus();
            // A disabled confirm button must make the first Return do nothing. It is enabled again
            // before Shift+Return, so there the modifier is the sole reason for staying open.
            confirm->setEnabled(false);
            QTest::keyClick(edit, Qt::Key_Return);
            confirm->setEnabled(true);
            QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
            // Read before the last key, which accepts the dialog and ends exec().
            openAfterUnusedKeys = dialog->isVisible();
            // The keypad's Enter arrives with a modifier of its own, so a check for "no modifiers"
            // would wrongly turn it away.
            QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        });
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        QVERIFY(openAfterUnusedKeys);
    }
}

void TestStandardScreens::closeActionDecides()
{
    Rotina screen;
    screen.show();
    screen.closeAction = TCloseAction::caNone;
    screen.close();
    QVERIFY(screen.isVisible()); // FormClose kept it open
    // A plain QDialog hides on Escape through reject(). Here Escape asks FormClose as close()
    // does: caNone keeps the screen visible, and the count is 2 after both.
    QTest::keyClick(&screen, Qt::Key_Escape);
    QVERIFY(screen.isVisible());
    QCOMPARE(screen.closes, 2);
    screen.closeAction = TCloseAction::caHide;
    QTest::keyClick(&screen, Qt::Key_Escape);
    QVERIFY(!screen.isVisible());
}

void TestStandardScreens::importExportReleasesItself()
{
    TfrmPadrImportExport *screen = nullptr;
    CreateForm(screen);
    // Turns null when the screen is deleted. The screen releases itself, so an owning pointer here
    // would delete it a second time.
    QPointer<TfrmPadrImportExport> alive(screen);
    QVERIFY(!screen->ExportGlyph().isNull());
    QVERIFY(screen->panProgresso && screen->pgbProgresso);
    QCOMPARE(screen->sbtImportExport->objectName(), QString("sbtImportExport"));
    screen->sbtImportExport->setHint("Exportar");
    // The hint doubles as the name given to assistive tools, so a button without a caption still
    // has one.
    QCOMPARE(screen->sbtImportExport->accessibleName(), QString("Exportar"));
    screen->setClientSize(431, 207);
    screen->show();
    grabIfAsked(screen, "padrimportexport");
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    // The screen is hidden at once but deleted later from the event loop, which this check keeps
    // running while it waits.
    QTRY_VERIFY(alive.isNull());
}

void TestStandardScreens::reportFrameRunsTheReportOfItsCode()
{
    ScopedScriptedInteraction script;
    TfrmDadosGerRel screen;
    screen.setReportCode("CMP081");
    QCOMPARE(screen.lblCodRel->text(), QString("CMP081"));
    // The runner is shared by the whole program; one left set would take the click below away from
    // the report library.
    QVERIFY(!TReportDesignerDialog::HasRunner());
    // Without a runner the report library runs it: no definition in the folder, the message names both.
    QTemporaryDir reports;
    // A fresh, empty folder guarantees that the definition is missing and gives the message a
    // known path.
    screen.rpddPadrao->ReportsFolder = reports.path();
    QTest::mouseClick(screen.sbtPrint, Qt::LeftButton);
    QCOMPARE(script->texts(),
             QStringList{QString("O arquivo contendo a definição do relatório de código 'CMP081' não foi encontrado "
                                 "no diretório '%1'.").arg(reports.path())});

    QList<QPair<TReportAction, QString>> runs;
    // The runner holds a reference to the local list, so it must be removed before the function
    // ends.
    TReportDesignerDialog::SetRunner([&](TReportDesignerDialog *designer, TReportAction action, const QString &code) {
        QCOMPARE(designer, screen.rpddPadrao);
        runs << qMakePair(action, code);
    });
    QTest::mouseClick(screen.sbtPreview, Qt::LeftButton);
    QTest::mouseClick(screen.sbtSalvarComo, Qt::LeftButton);
    QTest::mouseClick(screen.sbtReportEdit, Qt::LeftButton);
    // Print reported a missing file earlier; with a runner set, the same button goes to the runner
    // instead.
    screen.sbtPrint->Click();
    TReportDesignerDialog::SetRunner(nullptr);
    // A failed comparison leaves the function here, so the indexes up to 3 below are not read from
    // a shorter list.
    QCOMPARE(runs.size(), 4);
    QCOMPARE(runs[0].first, TReportAction::Preview);
    QCOMPARE(runs[1].first, TReportAction::SaveAs);
    QCOMPARE(runs[2].first, TReportAction::Edit);
    QCOMPARE(runs[3].first, TReportAction::Print);
    QCOMPARE(runs[3].second, QString("CMP081"));
    screen.show();
    grabIfAsked(&screen, "dadosgerrel");
}

void TestStandardScreens::gridScreenParts()
{
    Grade screen;
    const QStringList hints{"Incluir", "Alterar", "Excluir", "Procurar", "Verificar",
                            "Confirmar", "Cancelar", "Imprimir", "Ajuda", "Fechar"};
    // The tool tip adds the command's short-cut.
    const QStringList tips{"Incluir (Ins)", "Alterar",      "Excluir (Ctrl+Del)", "Procurar (Ctrl+F)", "Verificar (F5)",
                           "Confirmar",     "Cancelar (Esc)", "Imprimir (Ctrl+P)", "Ajuda (F1)",       "Fechar"};
    const QList<TButtonFlat *> buttons = toolbar(&screen);
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i]->toolTip(), tips[i]);
        // The accessible name is the bare hint: "Incluir", where the tool tip says "Incluir
        // (Ins)".
        QCOMPARE(buttons[i]->accessibleName(), hints[i]);
        QVERIFY(!buttons[i]->icon().isNull());
        // At a scale of 2 the glyph is a 2x picture of its own pixels, not a blurred enlargement.
        const QImage sharp = buttons[i]->icon().pixmap(QSize(16, 16), 2.0).toImage();
        const QImage plain = buttons[i]->icon().pixmap(QSize(16, 16), 1.0).toImage();
        QCOMPARE(sharp.size(), plain.size() * 2);
        // Each plain pixel must fill a block of two by two: sharp (10, 7) and (11, 6) both compare
        // with plain (5, 3), as the division drops the remainder. Smoothing would change pixels at
        // the edges of such blocks.
        for (int y = 0; y < sharp.height(); ++y)
            for (int x = 0; x < sharp.width(); ++x)
                QCOMPARE(sharp.pixel(x, y), plain.pixel(x / 2, y / 2));
        QCOMPARE(buttons[i]->parentWidget(), static_cast<QWidget *>(screen.panMenu));
    }
    // Looks the parts up by object name, so renaming one breaks this loop even if its member
    // stays. The failing name is printed.
    for (const char *name : {"lblCodTela", "panMenu", "pgcPadrao", "tshPadrao", "panDbgPadrao", "scbFolhaDados",
                             "dbgPadrao", "panNavigator", "dbnPadrao", "dbtNome", "mnuManutencao", "msgPadrao",
                             "msgMensagensPadroes", "dtsPadrao", "pmnNavegar", "mnuIncluir", "mnuVerificar"})
        QVERIFY2(screen.findChild<QObject *>(name), name);
    // Grid and navigator share one data source, so the other tests attach their data set in a
    // single place.
    QCOMPARE(screen.dbgPadrao->DataSource(), screen.dtsPadrao);
    QCOMPARE(screen.dbnPadrao->DataSource(), screen.dtsPadrao);
    QCOMPARE(screen.mnuManutencao->title(), QString("&Manutenção"));
}

void TestStandardScreens::gridCommandsFollowTheDataSet()
{
    Rows rows;
    Grade screen;
    QCOMPARE(screen.mnuIncluir->isEnabled(), false); // no data set yet
    QCOMPARE(screen.sbtIncluir->isEnabled(), false);
    // The states are checked straight after each call, with no event loop in between, so the
    // commands have to follow the data set immediately.
    screen.dtsPadrao->setDataSet(&rows.ds);
    QVERIFY(screen.mnuIncluir->isEnabled());
    QVERIFY(screen.sbtIncluir->isEnabled());
    QVERIFY(screen.sbtExcluir->isEnabled());
    QVERIFY(!screen.sbtConfirmar->isEnabled());
    QVERIFY(!screen.sbtCancelar->isEnabled());

    // An open insert turns the commands round: confirm and cancel become available, insert and
    // find do not. Cancel turns them back.
    rows.ds.Insert();
    QVERIFY(screen.sbtConfirmar->isEnabled());
    QVERIFY(screen.sbtCancelar->isEnabled());
    QVERIFY(!screen.sbtIncluir->isEnabled());
    QVERIFY(!screen.sbtProcurar->isEnabled());
    rows.ds.Cancel();
    QVERIFY(screen.sbtIncluir->isEnabled());

    // Each button takes the enabled state of its menu item.
    screen.mnuProcurar->setEnabled(false);
    QVERIFY(!screen.sbtProcurar->isEnabled());
    screen.mnuProcurar->setEnabled(true);
    QVERIFY(screen.sbtProcurar->isEnabled());

    // A closed data set counts like none at all, although it is still attached.
    rows.ds.Close();
    QVERIFY(!screen.sbtIncluir->isEnabled());
    QVERIFY(!screen.sbtVerificar->isEnabled());
}

void TestStandardScreens::gridCommandsAct()
{
    ScopedScriptedInteraction script;
    Rows rows;
    Grade screen;
    screen.dtsPadrao->setDataSet(&rows.ds);

    QTest::mouseClick(screen.sbtIncluir, Qt::LeftButton);
    QCOMPARE(rows.ds.State(), TDataSetState::dsInsert);
    rows.ds.FieldByName("CODIGO")->setAsString("4");
    // Begun with the button and confirmed from the menu, the insert is one operation; posting
    // takes the count from 3 to 4.
    screen.mnuConfirmar->trigger();
    QCOMPARE(rows.ds.State(), TDataSetState::dsBrowse);
    QCOMPARE(rows.ds.RecordCount(), 4);

    screen.sbtAlterar->Click();
    QCOMPARE(rows.ds.State(), TDataSetState::dsEdit);
    QTest::mouseClick(screen.sbtCancelar, Qt::LeftButton);
    QCOMPARE(rows.ds.State(), TDataSetState::dsBrowse);

    // Delete asks; "Não" keeps the record.
    const int before = rows.ds.RecordCount();
    // Holds one answer, which the first click uses up. The second click then gets the script's
    // default answer, and the falling count shows that it agrees.
    script->messageAnswers = {TModalResult::mrNo};
    QTest::mouseClick(screen.sbtExcluir, Qt::LeftButton);
    QCOMPARE(rows.ds.RecordCount(), before);
    QCOMPARE(script->texts(), QStringList{"Confirma a exclusão do registro?"});
    QTest::mouseClick(screen.sbtExcluir, Qt::LeftButton);
    QCOMPARE(rows.ds.RecordCount(), before - 1);

    // Find goes through the seam with the grid's data set; so does Ctrl+F in the grid.
    TDataSet *searched = nullptr;
    script->onFind = [&](TDataSet *ds, const QString &) {
        searched = ds;
        return false;
    };
    QTest::mouseClick(screen.sbtProcurar, Qt::LeftButton);
    QCOMPARE(searched, static_cast<TDataSet *>(&rows.ds));
    // The handler takes the key by reference and sets it to 0 once used, which tells the caller
    // not to process it further.
    int key = Qt::Key_F;
    screen.dbgPadraoKeyDown(screen.dbgPadrao, key, Qt::ControlModifier);
    QCOMPARE(key, 0);
    QCOMPARE(script->count("find"), 2);

    // Verificar reads the data set anew and keeps the position.
    rows.ds.setRecNo(2);
    int opens = 0;
    // Counts openings, so the value 1 below shows a single new read and not merely a repainted
    // grid.
    rows.ds.AfterOpen = [&](TDataSet *) { ++opens; };
    QTest::mouseClick(screen.sbtVerificar, Qt::LeftButton);
    QCOMPARE(opens, 1);
    QCOMPARE(rows.ds.RecNo(), 2);

    // The menu's short-cuts reach their commands from the grid and from any other control of the
    // screen, each command once (the grid's own key handler does not see the key as well).
    screen.show();
    screen.activateWindow();
    // Short-cuts and focus work in an active window, so the key presses below would be lost
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    // Placed in the navigator's panel, outside the grid, to stand for any other control that can
    // hold the focus.
    auto *edit = new QLineEdit(screen.panNavigator);
    edit->show();
    for (QWidget *control : {static_cast<QWidget *>(screen.dbgPadrao), static_cast<QWidget *>(edit)}) {
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        // Compared as a difference because the count is already 2 on entry and grows with each
        // round. An increase of two would mean that both the short-cut and the grid's handler had
        // acted.
        const int finds = script->count("find");
        QTest::keyClick(control, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(script->count("find"), finds + 1);
        opens = 0;
        QTest::keyClick(control, Qt::Key_F5);
        QCOMPARE(opens, 1);
    }

    script->clear();
    screen.HelpFile = "Cmphelp.hlp";
    screen.HelpContext = 10400700;
    QTest::mouseClick(screen.sbtAjuda, Qt::LeftButton);
    QVERIFY(THelpWindow::Instance() && THelpWindow::Instance()->isVisible());
    // The page comes from the help file's name without its extension, as a folder, and the context
    // number: Cmphelp.hlp and 10400700 give Cmphelp/10400700.html.
    QVERIFY(THelpWindow::Instance()->CurrentPage().endsWith("Cmphelp/10400700.html"));
    // The help window is a shared instance that outlives this screen; left visible, it could take
    // activation from later tests.
    THelpWindow::Instance()->hide();
}

void TestStandardScreens::gridScreenAsMdiChild()
{
    QMainWindow main;
    auto *mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    main.resize(900, 700);
    SetHostMainWindow(&main, mdi);
    main.show();

    Rows rows;
    Grade *screen = nullptr;
    CreateForm(screen, &main);
    QCOMPARE(screen->creates, 1);
    QPointer<Grade> alive(screen);
    // The frame exists as soon as the screen is created with the host window as parent, before the
    // first Show().
    QVERIFY(screen->mdiFrame());
    QCOMPARE(mdi->subWindowList().size(), 1);
    screen->setWindowTitle("Fornecedores para Compras Extras");
    screen->setScreenCode("CMP08100");
    screen->dtsPadrao->setDataSet(&rows.ds);
    screen->Show();
    QVERIFY(screen->mdiFrame()->isVisible());
    screen->setWindowState(TWindowState::wsMinimized);
    QCOMPARE(screen->WindowState(), TWindowState::wsMinimized);
    screen->setWindowState(TWindowState::wsNormal);
    QCOMPARE(screen->WindowState(), TWindowState::wsNormal);
    screen->mdiFrame()->resize(682, 502);
    grabIfAsked(&main, "padraogrid-mdi");

    // A FormClose that hides keeps the object; the standard one releases it and its frame.
    screen->useStandardClose = false;
    screen->closeAction = TCloseAction::caHide;
    // Closing the frame goes through the screen's FormClose, so caHide hides both and a later
    // Show() brings the same pair back.
    screen->mdiFrame()->close();
    QVERIFY(!screen->mdiFrame()->isVisible());
    QVERIFY(alive);
    screen->Show();
    QVERIFY(screen->mdiFrame()->isVisible());
    screen->useStandardClose = true;
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    // The frame is a separate object from the screen; if it stayed, the area would keep an empty
    // child window.
    QTRY_COMPARE(mdi->subWindowList().size(), 0);
    // Done before main is destroyed on return, so the host setting does not point to a dead
    // window.
    SetHostMainWindow(nullptr, nullptr);
}

void TestStandardScreens::filterScreenLayout()
{
    TfrmFiltroPadrao screen;
    screen.setScreenCode("CMP08104");
    screen.setClientSize(314, 165);
    screen.show();
    // The button panel keeps its 55 pixels and the group box gets the rest: 314 - 55 = 259.
    QCOMPARE(screen.grbFiltroPadrao->width(), 259);
    QCOMPARE(screen.panMenu->width(), 55);
    QCOMPARE(screen.btfSaveOpc->y(), 59);
    // mapTo gives the position within panMenu whatever the button's direct parent is, where y()
    // would be relative to that parent. Load then sits 25 pixels below save.
    QCOMPARE(screen.btfLoadOpc->mapTo(screen.panMenu, QPoint(0, 0)).y(), 84);
    QVERIFY(screen.sbtHelp->mapTo(screen.panMenu, QPoint(0, 0)).y() > 117);
    for (TButtonFlat *b : {screen.sbtConfirma, screen.btfSaveOpc, screen.btfLoadOpc, screen.sbtHelp})
        QVERIFY(!b->accessibleName().isEmpty());
    grabIfAsked(&screen, "filtropadrao");
}

void TestStandardScreens::toolbarClickKeepsTheFocusInTheGrid()
{
    // A toolbar click must not move the keyboard focus, not even for a moment: leaving the grid
    // would commit its editor and run its exit handlers before the command runs. The screen is an
    // MDI child of the host's window, as the module's main screen is.
    ScopedScriptedInteraction script;
    Rows rows;
    HostWithMdi host;
    QVERIFY(host.showActive());
    QMdiArea *area = host.area;
    Grade *screen = nullptr;
    CreateForm(screen, &host.window);
    // Declared after host, so the screen is deleted while the host's window still lives. The other
    // way round, the window would delete its child first and the owner would do it again.
    std::unique_ptr<Grade> owner(screen);
    auto *added = new TButtonFlat("sbtProprio", "Próprio", QImage(), screen->panMenu); // a derived screen's own
    added->setGeometry(300, 4, 21, 21);
    screen->dtsPadrao->setDataSet(&rows.ds);
    screen->Show();
    // Focus arrives with the activation, so wait for it; the clicks below need this starting
    // point.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->dbgPadrao));

    QStringList moves;
    // Recording each change catches focus that leaves and comes straight back, which comparing the
    // focus widget after the click would miss.
    const auto watch = connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        moves << (now ? now->metaObject()->className() + QString(":") + now->objectName() : QString("null"));
    });
    // The order matters: Alterar starts an edit and Cancelar ends it, which leaves the data set in
    // browse state for the check after the loop.
    for (TButtonFlat *button : {screen->sbtAlterar, screen->sbtCancelar, screen->sbtVerificar, added}) {
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(moves.isEmpty(), qPrintable(button->objectName() + ": " + moves.join(", ")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->dbgPadrao));
    }
    QCOMPARE(rows.ds.State(), TDataSetState::dsBrowse);

    // The toolbar is no stop of the tab order: the menu reaches every command.
    for (TButtonFlat *button : toolbar(screen) + QList<TButtonFlat *>{added})
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // A click on the toolbar of a screen that is not the active one activates it, focus in its grid.
    auto *other = area->addSubWindow(new QLineEdit);
    other->show();
    area->setActiveSubWindow(other);
    // Confirms that the focus has really left the grid; otherwise the checks after the click would
    // pass without the click doing anything.
    QTRY_VERIFY(QApplication::focusWidget() != screen->dbgPadrao);
    QTest::mouseClick(screen->sbtVerificar, Qt::LeftButton);
    QTRY_COMPARE(area->activeSubWindow(), screen->mdiFrame());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->dbgPadrao));
    // The connected lambda writes to the local list, so it must be cut off before that list goes
    // out of scope.
    disconnect(watch);
}

void TestStandardScreens::gridScreenStartsInItsGridAfterAModalFirstActivation()
{
    // The main screen opens its filter on its first activation, before it has focused anything:
    // once the dialog is closed the host's window is active again and the keyboard is in the grid.
    Rows rows;
    HostWithMdi host;
    QVERIFY(host.showActive());
    Grade *screen = nullptr;
    CreateForm(screen, &host.window);
    std::unique_ptr<Grade> owner(screen);
    screen->dtsPadrao->setDataSet(&rows.ds);
    int dialogs = 0;
    screen->onActivate = [&] {
        // The counter rises on each activation, including those that return here. The 1 expected
        // below therefore means that a single activation had been reported by then, and the guard
        // keeps a further one from opening another dialog.
        if (dialogs++ > 0)
            return;
        TfrmRotiGeral dialog(&host.window);
        // With the dialog as context, the timer's call is dropped if the dialog is gone before it
        // fires.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::mouseClick(dialog.sbtCancel, Qt::LeftButton); });
        dialog.exec();
    };
    screen->Show();
    QTRY_COMPARE(dialogs, 1);  // once the activation has finished
    // Checked before the grid's focus, because a widget cannot hold the application's focus while
    // its window is inactive.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&host.window));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->dbgPadrao));
}

void TestStandardScreens::codeLabelClearOfTheToolbar()
{
    Grade screen;
    screen.resize(690, 500);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Set after the screen is on display, so the label must make room for the new text in a
    // finished layout.
    screen.setScreenCode(QStringLiteral("CMP08100"));
    const QRect label = screen.lblCodTela->geometry();
    // A hidden button keeps its old geometry, which may overlap the label without anyone seeing
    // it, so hidden buttons are passed over.
    for (TButtonFlat *button : toolbar(&screen))
        QVERIFY2(!button->isVisible() || !button->geometry().intersects(label), qPrintable(button->objectName()));
}

// Supplies main with a QApplication, which the widgets need; these tests keep their rows in memory
// and need no database set-up.
QTEST_MAIN(TestStandardScreens)
#include "tst_standardscreens.moc"
