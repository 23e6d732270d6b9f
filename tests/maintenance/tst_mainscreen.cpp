// The main screen CMP08100 end to end over a temporary SQLite database: the cases every engine
// runs (MainScreenSuite) and those that need only one engine: lifecycle, layout, a failed fetch,
// the lookup, the keys of the grids, find and the toolbar's states.
#include <QtTest>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSplitter>

#include "MainScreenSuite.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/HostSettings.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/core/HandlerGuard.h"
#include "host/ui/QtInteraction.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/ui/WaitAnimation.h"
#include "host/widgets/IndiceCol.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"
#include "maintenance/FornCmpExtraLink.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/ModuleState.h"

namespace {
// Key of the column that holds the supplier's registration number. IndiceCol and FieldByName both
// take it, so the grid column and the data set field checked side by side are found under one
// name.
const QString kNumero = QStringLiteral("NRINSJURFORN");
}

// A case usually opens the screen, moves to a municipality, starts a row and sends keys, then
// compares three records: the messages held by script, the calls counted by server and the rows
// stored in db. The counts and messages accumulate, so a case resets them just before the step it
// measures; a reset placed earlier would mix in the calls made while the screen opened.
class TestMainScreen : public MainScreenSuite {
    Q_OBJECT
public:
    using MainScreenSuite::MainScreenSuite;

private:
    // Chooses the supplier of code in the ellipsis lookup of the row being inserted.
    void chooseInLookup(const QString &code)
    {
        // The screen must already hold a row being inserted, because the edit button handler
        // writes the chosen supplier into the current row.
        TfrmFornCmpExtra *s = screen();
        (*script)->onChooseOne = [code](TDataSource *source, const QString &) {
            // Stands in for the user's choice: it positions the lookup's own data set on the code
            // and returns whether the code was found.
            return source->DataSet()->Locate(QStringLiteral("CDFORNECED"), code);
        };
        // The answer is installed before the handler runs and removed right after it, so a later
        // lookup in the same case cannot be answered with this code by accident.
        RunHandler([s] { s->dbgPadraoEditButtonClick(s->dbgPadrao); });
        (*script)->onChooseOne = nullptr;
    }

private slots:
    // --- lifecycle -------------------------------------------------------------------------

    void iniProcTwiceGivesOneScreenAndRestoresIt()
    {
        // Starts from no screen, so that the creation and its single filter dialog are both seen
        // by this case. The counter is cleared after the closing and before the opening.
        closeScreen();
        filterShown = 0;
        TfrmFornCmpExtra *first = openScreen();
        QVERIFY(first);
        QVERIFY(boStCriado);
        QCOMPARE(filterShown, 1);
        // Creation must leave no override cursor on the application's stack, or the wait cursor
        // would stay on after the screen is ready.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(first->ScreenCode(), QStringLiteral("CMP08100"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Fornecedores para Compras Extras"));
        QVERIFY(first->netFornCmpExtra->Connected());
        QCOMPARE(first->netFornCmpExtra->ServerName(), QStringLiteral("Cmp08100.rdmFornCmpExtra"));
        QCOMPARE(first->netFornCmpExtra->Port(), server.port());

        // Minimising first gives the second opening something visible to undo: the same pointer
        // must come back, and in the normal state.
        first->setWindowState(TWindowState::wsMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(first->WindowState(), TWindowState::wsMinimized);
        TfrmFornCmpExtra *second = openScreen();
        QCOMPARE(second, first);
        QCOMPARE(first->WindowState(), TWindowState::wsNormal);
        // Subwindows are counted by the type of their widget, so other windows in the MDI area
        // would not disturb the result.
        int screens = 0;
        for (QMdiSubWindow *w : mdi->subWindowList())
            screens += qobject_cast<TfrmFornCmpExtra *>(w->widget()) ? 1 : 0;
        QCOMPARE(screens, 1);
        // Later activations only repaint.
        QCOMPARE(filterShown, 1);
    }

    void closeThenIniProcCreatesNewScreenAndFilter()
    {
        // Makes sure a screen and its filter exist, so that the closing below has something to
        // destroy.
        openScreen();
        // A QPointer turns null by itself when its object is destroyed. Checking it as well as the
        // global pointer tells a filter that was really deleted from one whose global was merely
        // cleared.
        QPointer<TfrmFiltroFornCmpExtra> oldFilter = frmFiltroFornCmpExtra;
        QVERIFY(oldFilter);
        closeScreen();
        QVERIFY(!boStCriado);
        QVERIFY(frmFiltroFornCmpExtra == nullptr);
        QVERIFY(oldFilter.isNull());
        // Reset between the closing and the new opening, so the single fetch expected at the end
        // belongs to the new screen.
        server.resetCounts();
        filterShown = 0;
        TfrmFornCmpExtra *again = openScreen();
        QVERIFY(again);
        QCOMPARE(filterShown, 1);
        QVERIFY(again->netFornCmpExtra->Connected());
        // The confirmed filter opened the list and the first municipality came from the server.
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 1);
    }

    void cancelledFilterLeavesEmptyListsAndFiltroRules()
    {
        closeScreen();
        // With false the filter is not confirmed: neither query nor supplier list gets opened, and
        // the checks below start from that state.
        TfrmFornCmpExtra *s = openScreen(false);
        QVERIFY(!s->qryMunicipio->Active());
        QVERIFY(!s->cdsFornCmpExtra->Active());
        QCOMPARE(s->dbtNome->text(), QString());
        // The command states depend on which grid has the focus, so each group of checks first
        // moves it. With no list open, the filter command is reachable from the supplier grid and
        // disabled in the municipality grid.
        focusGrid(s->dbgPadrao);
        QVERIFY(s->mnuFiltro->isEnabled());
        QVERIFY(s->sbtFiltro->isEnabled());
        QVERIFY(!s->mnuIncluir->isEnabled());
        focusGrid(s->dbgMunicipio);
        QVERIFY(!s->mnuFiltro->isEnabled());
        QVERIFY(!s->sbtFiltro->isEnabled());
        QVERIFY(!s->dbnPadrao->isEnabled());
        // The filter command opens the same dialog again.
        armFilterAnswer();
        // The filter button is disabled while the municipality grid has the focus, as checked
        // above, so the focus must return to the supplier grid before the click.
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtFiltro, Qt::LeftButton);
        QTRY_VERIFY(s->qryMunicipio->Active());
        // Four is the whole municipality list of the test data, the same four names the layout
        // case reads.
        QCOMPARE(s->qryMunicipio->RecordCount(), 4);
    }

    void creationWithoutServerRaisesNothing()
    {
        closeScreen();
        SetSessionAppServer(QStringLiteral("127.0.0.1"), 1); // nothing listens there
        // A failed QVERIFY returns from the function at once; the guard still puts the server's
        // address back, so the cases that follow do not inherit the dead port.
        const auto restore = qScopeGuard([this] { SetSessionAppServer(server.host(), server.port()); });
        TfrmFornCmpExtra *s = nullptr;
        // An exception leaving the slot would not be reported as this case's failure, so it is
        // caught here and turned into one with its own message.
        try {
            s = openScreen(false);
        } catch (...) {
            QFAIL("IniProc raised with no server");
        }
        QVERIFY(s);
        // The screen exists although its connection does not: creation must survive the failure
        // and also put the cursor back.
        QVERIFY(!s->netFornCmpExtra->Connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        closeScreen();
        SetSessionAppServer(server.host(), server.port());
    }

    void layoutAsSpecified()
    {
        TfrmFornCmpExtra *s = openScreen();
        // Checking the size with the first and last entries catches a message lost at either end
        // of the list without repeating all twenty. Each entry is a key and a text parted by a
        // bar.
        QCOMPARE(s->msgPadrao->Messages().size(), 20);
        QCOMPARE(s->msgPadrao->Messages().first(), QStringLiteral("Excl|Confirma exclusão?"));
        QCOMPARE(s->msgPadrao->Messages().last(), QStringLiteral("Verifica|Validando dados no servidor..."));
        QCOMPARE(s->mnuAutomatico->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(s->mnuFiltro->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QStringList appended;
        const QList<QAction *> items = s->mnuManutencao->actions();
        // Compares the menu from the separator N1 onwards, with separators written as a dash. If
        // N1 were not in the menu, indexOf would give -1, the loop would not run and the
        // comparison would fail on an empty list.
        for (qsizetype i = items.indexOf(s->N1); i >= 0 && i < items.size(); ++i)
            appended << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
        QCOMPARE(appended, (QStringList{"-", "Cadastramento Automático", "-", "E&xportar", "Fi&ltro",
                                        "&Histórico de alterações..."}));
        QCOMPARE(s->mnuHistorico->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QCOMPARE(s->sbtFiltro->Hint(), QStringLiteral("Filtrar"));
        QCOMPARE(s->sbtAutomatico->accessibleName(), QStringLiteral("Cadastramento Automático"));
        // The export button covers 21 pixels from x = 261, so it ends at 282; the print button at
        // 297 leaves a gap of 15 pixels between them.
        QCOMPARE(s->sbtExportar->geometry(), QRect(261, 4, 21, 21));
        QCOMPARE(s->sbtImprimir->x(), 297);
        // The colour is compared with the running palette instead of a fixed value, so the check
        // holds under different desktop themes.
        QCOMPARE(s->dbgMunicipio->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::ToolTipBase));
        QVERIFY(!(s->dbgMunicipio->Options() & dgIndicator));
        QCOMPARE(s->dbgMunicipio->Columns()->Count(), 3);
        QCOMPARE(s->dbgMunicipio->Columns()->Items(1)->TitleCaption(), QStringLiteral("Estado"));
        QCOMPARE(s->dbgPadrao->Columns()->Items(0)->TitleCaption(), QStringLiteral("Inscrição"));
        QVERIFY(s->dbgPadrao->Columns()->Items(1)->ReadOnly());
        // A masked CNPJ shows whole, and the three columns fit the grid without scrolling.
        goToMunicipality(QStringLiteral("Santos"));
        // DisplayText passes the stored digits through the mask of their type: 55544433000120
        // becomes 55.544.433/0001-20, four characters longer, and it is this longer text that the
        // column has to hold.
        const QString cnpj = s->cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"))->DisplayText();
        QCOMPARE(cnpj, QStringLiteral("55.544.433/0001-20"));
        // The text is measured in the grid's own font. The column must be wider than the text, not
        // merely equal to it.
        QVERIFY(s->dbgPadrao->Columns()->Items(0)->Width() > s->dbgPadrao->fontMetrics().horizontalAdvance(cnpj));
        QVERIFY(!s->dbgPadrao->horizontalScrollBar()->isVisible());
        QVERIFY(!s->dbgMunicipio->horizontalScrollBar()->isVisible());
        QCOMPARE(s->mdiFrame()->geometry(), QRect(258, 134, 682, 502));
        QCOMPARE(s->Splitter2->widget(1), static_cast<QWidget *>(s->scbFolhaDados));
        QCOMPARE(s->pgcPadrao->tabText(0), QStringLiteral("Não Atendida"));
        // Every municipality, ordered by country, state and name.
        QStringList names;
        // Column 3 of the query is the municipality's name. Rows are read in the order of the
        // result and not sorted here, because the order itself is under test.
        for (int row = 0; row < s->qryMunicipio->RecordCount(); ++row)
            names << s->qryMunicipio->valueAt(row, 3).toString();
        QCOMPARE(names, (QStringList{"Niterói", "Campinas", "Santos", "Cidade Exterior"}));
        const QString png = QDir::temp().filePath(QStringLiteral("cmp08100-screen.png"));
        // Leaves a picture of the whole window in the temporary folder for inspection by eye; the
        // check covers that it could be written, not what it shows.
        QVERIFY(mainWindow->grab().save(png));
    }


    // --- cache -------------------------------------------------------------------------------

    void failedFetchIsAskedAgainAtTheNextVisit()
    {
        // The case counts the lists kept per municipality: the first is fetched normally, the
        // second fails, and the second must then be asked for again instead of being kept as an
        // empty list.
        TfrmFornCmpExtra *s = openScreen();
        // This visit puts one municipality in the cache, which is the 1 expected after the failure
        // below.
        goToMunicipality(QStringLiteral("Niterói"));
        // The server goes away: the next connection attempt finds nothing listening.
        s->netFornCmpExtra->setConnected(false);
        // Changing the address alone would not disturb a connection that is already open, so the
        // connection is dropped first and the next fetch has to connect again.
        SetSessionAppServer(QStringLiteral("127.0.0.1"), 1);
        const auto restore = qScopeGuard([this] { SetSessionAppServer(server.host(), server.port()); });
        (*script)->clear();
        // Down goes from the first municipality to the second, whose list has not been fetched
        // yet, so the move needs the server.
        QTest::keyClick(s->dbgMunicipio, Qt::Key_Down);
        QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Campinas"));
        // The move itself succeeds and the failure gives a single error naming the host and port
        // that were tried. The wait animation must be gone too, although the fetch ended in an
        // error.
        QCOMPARE((*script)->count(QStringLiteral("message")), 1);
        QCOMPARE((*script)->calls.first().type, TMsgDlgType::mtError);
        QVERIFY((*script)->calls.first().text.contains(QStringLiteral("127.0.0.1:1")));
        QVERIFY(!ShowAviActive());
        // Still the one list from before: a failed fetch leaves nothing behind that a later visit
        // could take for a valid empty list.
        QCOMPARE(s->CachedMunicipalities(), 1);

        SetSessionAppServer(server.host(), server.port());
        server.resetCounts();
        // Up returns to the cached municipality and Down comes back to the one that failed. Two
        // moves with one call show that the first was served from the cache and the second was
        // fetched.
        QTest::keyClick(s->dbgMunicipio, Qt::Key_Up);
        QTest::keyClick(s->dbgMunicipio, Qt::Key_Down);
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 1);
        QCOMPARE(sorted(supplierNames()), (QStringList{"Ana Souza Comércio", "Beta Distribuidora Ltda"}));
        QCOMPARE(s->CachedMunicipalities(), 2);
    }

    // --- grid interaction --------------------------------------------------------------------

    void lookupFillsTheRowAndTheCheckWaitsForTheColumnExit()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        // An empty text starts the row without typing a number, so what the row holds afterwards
        // comes from the lookup alone.
        startInsertAndType(QString());
        const int column = IndiceCol(s->dbgPadrao, kNumero);
        QCOMPARE(s->dbgPadrao->Columns()->Items(column)->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
        QString title;
        (*script)->onChooseOne = [&title](TDataSource *source, const QString &t) {
            // The title is captured by reference; that is sound because the callback is removed
            // right after the handler, while the local variable is still alive.
            title = t;
            return source->DataSet()->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F3"));
        };
        server.resetCounts();
        (*script)->clear();
        RunHandler([s] { s->dbgPadraoEditButtonClick(s->dbgPadrao); });
        (*script)->onChooseOne = nullptr;
        QCOMPARE(title, QStringLiteral("Fornecedor"));
        TClientDataSet *cds = s->cdsFornCmpExtra;
        QCOMPARE(cds->State(), TDataSetState::dsInsert);
        // The row receives the bare registered number, without punctuation, along with the two
        // names, the code and the type of the supplier.
        QCOMPARE(field(cds, "NRINSJURFORN"), QStringLiteral("55544433000120"));
        QCOMPARE(field(cds, "NMRAZSOCFORN"), QStringLiteral("Gama Materiais S.A."));
        QCOMPARE(field(cds, "NMFANTFORN"), QStringLiteral("Gama"));
        QCOMPARE(field(cds, "CDFORNECED"), QStringLiteral("F3"));
        QCOMPARE(field(cds, "IDTPIJURFORN"), QStringLiteral("J"));
        // Gama is already allowed in Santos: refused only when the column is left.
        QCOMPARE((*script)->texts(), QStringList());
        // No validation call may have reached the server yet. The same counter must show exactly
        // one after the Tab below, which ties the check to leaving the column.
        QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 0);
        focusGrid(s->dbgPadrao);
        // While a cell is being edited the focus is in its editor and not in the grid, so the key
        // is sent to whichever widget has the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Fornecedor já cadastrado.")});
        QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 1);
        // The refusal brings the focus back to the number cell. QTRY keeps processing events while
        // it waits, since the focus may move after the message has closed.
        QTRY_VERIFY(numberColumnFocused());
        // Cancelling ends the insertion: the lookup button goes, the number turns read-only again
        // and the list is back to its single supplier.
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QCOMPARE(s->dbgPadrao->Columns()->Items(column)->ButtonStyle(), TColumnButtonStyle::cbsAuto);
        QVERIFY(cds->FieldByName(kNumero)->ReadOnly());
        QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
    }

    // Keys that reach the grid while its window is inactive (a message box has just closed and the
    // window system has not handed the activation back) go nowhere; the editor cannot take them.
    void keysWhileTheWindowIsInactiveLeaveTheEditorAsItWas()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        // One typed character opens the editor, whose survival is checked at the end.
        startInsertAndType(QStringLiteral("9"));
        QVERIFY(s->dbgPadrao->EditorMode());
        {
            // The inner block limits the life of the second window: it takes the activation for
            // the three key presses and is destroyed at the closing brace, before the grid gets
            // its focus back.
            QWidget other;
            other.show();
            other.activateWindow();
            // Activation is asynchronous, so without this wait the keys could arrive while the
            // main window was still active and the case would prove nothing.
            QVERIFY(QTest::qWaitForWindowActive(&other));
            // Three kinds of key are tried: a control combination, a function key and a plain
            // digit that would normally be typed into the cell.
            for (const auto &[key, modifiers] : {std::pair{Qt::Key_A, Qt::ControlModifier},
                                                 {Qt::Key_F7, Qt::NoModifier}, {Qt::Key_8, Qt::NoModifier}})
                QTest::keyClick(s->dbgPadrao, key, modifiers);
        }
        focusGrid(s->dbgPadrao);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
        QVERIFY(s->dbgPadrao->EditorMode());
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    }

    // With the real message box: once it closes, the window it came from is active again (there may
    // be no window manager to hand the activation back), so the grids' focus moves and their enter
    // handlers go on working.
    void realMessageBoxHandsTheActivationBack()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        // SetInteraction hands back the one it replaces. It is kept here so that the guard can
        // reinstall it however the case ends; the guard is declared after it and is therefore
        // destroyed first, while the pointer still owns the scripted interaction.
        std::unique_ptr<ModalInteraction> scripted = SetInteraction(std::make_unique<QtInteraction>(mainWindow.get()));
        const auto restore = qScopeGuard([&scripted] { SetInteraction(std::move(scripted)); });
        QString shown;
        // A modal box runs its own event loop, and the key press that opens it does not return
        // until the box closes. A statement after the key press could therefore not answer it; the
        // timer fires inside that loop and can.
        auto *answer = new QTimer(this);
        connect(answer, &QTimer::timeout, this, [answer, &shown] {
            // Until the box is up there is no active modal widget, the cast yields null and the
            // timer simply tries again ten milliseconds later.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The text is read before the click, since the click closes the box. Deleting the
                // timer also stops the polling, so a second box would not be answered.
                shown = box->text();
                answer->deleteLater();
                box->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            }
        });
        answer->start(10);
        // This number belongs to no supplier, so leaving the cell with Tab brings up the refusal.
        startInsertAndType(QStringLiteral("99999999999"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(shown, QStringLiteral("Fornecedor não cadastrado."));
        QTRY_COMPARE(QApplication::activeWindow(), mainWindow.get());
        QVERIFY(numberColumnFocused());
        // Escape goes to the cell editor first and the cancel button then drops the row, so the
        // move to the other grid starts with nothing pending.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::AltModifier);
        // Focus, visible label and navigator source change together in the grid's enter handler.
        // All three are checked because a window left inactive would not run that handler.
        QTRY_VERIFY(s->dbgMunicipio->hasFocus());
        QVERIFY(s->dbtNome->isVisible());
        QCOMPARE(s->dbnPadrao->DataSource(), s->dtsMunicipio);
    }

    void numberKeysBlankTheNamesOnlyWhileInserting_data()
    {
        QTest::addColumn<bool>("inserting");
        // The key is stored as an int and turned back into Qt::Key when it is sent.
        QTest::addColumn<int>("key");
        QTest::newRow("inserting, Backspace") << true << int(Qt::Key_Backspace);
        QTest::newRow("inserting, Delete") << true << int(Qt::Key_Delete);
        QTest::newRow("browse, Backspace") << false << int(Qt::Key_Backspace);
        QTest::newRow("browse, Delete") << false << int(Qt::Key_Delete);
    }
    void numberKeysBlankTheNamesOnlyWhileInserting()
    {
        QFETCH(bool, inserting);
        QFETCH(int, key);
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        if (inserting) {
            startInsertAndType(QString());
            // The new row has no names of its own, so a supplier is chosen first; otherwise the
            // names would be blank before the key and the check would pass without any effect.
            chooseInLookup(QStringLiteral("F4"));
            QCOMPARE(field(s->cdsFornCmpExtra, "NMRAZSOCFORN"), QStringLiteral("Delta Serviços"));
        }
        focusGrid(s->dbgPadrao);
        QCOMPARE(s->dbgPadrao->SelectedField()->FieldName(), kNumero);
        // Both names are read before the key press: the browse rows expect exactly these values
        // afterwards, the inserting rows expect empty ones.
        const QString name = field(s->cdsFornCmpExtra, "NMRAZSOCFORN");
        const QString tradeName = field(s->cdsFornCmpExtra, "NMFANTFORN");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(field(s->cdsFornCmpExtra, "NMRAZSOCFORN"), inserting ? QString() : name);
        QCOMPARE(field(s->cdsFornCmpExtra, "NMFANTFORN"), inserting ? QString() : tradeName);
        // The key must not change the state either: Delete or Backspace in browse mode may not
        // start an edit.
        QCOMPARE(s->cdsFornCmpExtra->State(), inserting ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
        if (inserting)
            QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
        // Nothing may have been saved in any of the four rows, since the insertions are cancelled
        // and browsing changes nothing.
        QCOMPARE(server.calls(QStringLiteral("SetData")), 0);
    }

    // Every short-cut shows in its menu item and its button's tool tip; no two items of the menu
    // share an access key; find is "Procurar" in the menu, the button and the dialog's title.
    void shortCutsAreShownAndAccessKeysDistinct()
    {
        TfrmFornCmpExtra *s = openScreen();
        const QList<QPair<TButtonFlat *, QString>> tips{
            {s->sbtIncluir, "Incluir (Ins)"},     {s->sbtExcluir, "Excluir (Ctrl+Del)"},
            {s->sbtProcurar, "Procurar (Ctrl+F)"}, {s->sbtVerificar, "Verificar (F5)"},
            {s->sbtCancelar, "Cancelar (Esc)"},   {s->sbtFiltro, "Filtrar (Ctrl+L)"},
            {s->sbtAutomatico, "Cadastramento Automático (Ctrl+A)"}, {s->sbtAjuda, "Ajuda (F1)"},
        };
        for (const auto &[button, tip] : tips)
            QCOMPARE(button->toolTip(), tip);
        QCOMPARE(s->sbtIncluir->accessibleName(), QStringLiteral("Incluir"));
        QVERIFY(s->mnuIncluir->text().endsWith(QStringLiteral("\tIns")));
        QVERIFY(s->mnuExcluir->text().endsWith(QStringLiteral("\tCtrl+Del")));
        QStringList keys;
        for (QAction *item : s->mnuManutencao->actions()) {
            // The part after the tab is the displayed short-cut and is cut off before the search
            // for the access key. The letter after the ampersand counts: E&xportar gives x and
            // Fi&ltro gives l.
            const QString text = item->text().section(QLatin1Char('\t'), 0, 0);
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (!item->isSeparator() && amp >= 0)
                keys << text.mid(amp + 1, 1).toLower();
        }
        // A set drops duplicates, so equal sizes mean that no letter occurs twice. The letters
        // were lowered first, because access keys do not depend on case.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        QString title;
        (*script)->onFind = [&title](TDataSet *, const QString &t) {
            title = t;
            return false;
        };
        // A municipality with suppliers is chosen so that there are rows to search when the find
        // button is clicked.
        goToMunicipality(QStringLiteral("Campinas"));
        QTest::mouseClick(s->sbtProcurar, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Procurar"));
    }

    // In the number cell F9 opens the supplier lookup and Enter validates the typed number as Tab does.
    void numberCellKeys()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        startInsertAndType(QString());
        (*script)->clear();
        (*script)->onChooseOne = [](TDataSource *source, const QString &) {
            return source->DataSet()->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F4"));
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        (*script)->onChooseOne = nullptr;
        // One F9 opens the lookup once; a second opening would show here even though the resulting
        // row would look the same.
        QCOMPARE((*script)->count(QStringLiteral("chooseOne")), 1);
        QCOMPARE(field(s->cdsFornCmpExtra, "CDFORNECED"), QStringLiteral("F4"));
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);

        server.resetCounts();
        startInsertAndType(QStringLiteral("98765432100"));
        // Return is the key of the main block and Key_Enter that of the keypad. Qt reports them as
        // different keys, so one is used with the accepted number and the other with the refused
        // one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE((*script)->texts(), QStringList());
        QCOMPARE(field(s->cdsFornCmpExtra, "NMRAZSOCFORN"), QStringLiteral("Épsilon Insumos"));
        QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 1);
        // Return validates and fills in the names but does not post: the row is still being
        // inserted.
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);

        startInsertAndType(QStringLiteral("99988877766"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        // The messages have not been cleared since the start of the case, so a single text here
        // also shows that the lookup and the accepted number raised none.
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Fornecedor não cadastrado.")});
        QTRY_VERIFY(numberColumnFocused());
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
    }

    // Ctrl+Delete asks the same question as the delete command, naming the row; No keeps it.
    void ctrlDeleteAsksNamingTheRow()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        focusGrid(s->dbgPadrao);
        // Puts the list on a known row, because the question is built from the current one:
        // 12345678909 appears in it as 123.456.789-09, followed by the name.
        QVERIFY(s->cdsFornCmpExtra->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F1")));
        (*script)->clear();
        (*script)->messageAnswers = {TModalResult::mrNo};
        QTest::keyClick(s->dbgPadrao, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Confirma exclusão?\n\n123.456.789-09 – Ana Souza Comércio")});
        // With the answer No both rows remain and the server is not asked to save.
        QCOMPARE(s->cdsFornCmpExtra->RecordCount(), 2);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 0);
    }

    // The filter's confirmation leaves the focus in the municipality grid, the list to go through next.
    void focusAfterTheFilterIsInTheMunicipalityGrid()
    {
        TfrmFornCmpExtra *s = openScreen();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->dbgMunicipio));
        focusGrid(s->dbgPadrao);
        // Opening the screen has already shown the filter, so the count is compared with its value
        // at this point and not with a fixed number.
        const int shown = filterShown;
        // The answer has to be armed before the short-cut is pressed, because the dialog opens
        // while the key is being handled.
        armFilterAnswer();
        QTest::keyClick(s->dbgPadrao, Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE(filterShown, shown + 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->dbgMunicipio));
        // Down moves through the new list at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The reopened list starts at its first row, so one Down makes the record number 2. A key
        // lost to another widget would leave it at 1.
        QCOMPARE(s->qryMunicipio->RecNo(), 2);
    }

    void altPageKeysMoveBetweenGridsAndSwapLabels()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Niterói"));
        QVERIFY(s->dbtNome->isVisible());
        QVERIFY(!s->dbtForn->isVisible());
        QCOMPARE(s->dbnPadrao->DataSource(), s->dtsMunicipio);
        QCOMPARE(s->dbtNome->text(), QStringLiteral("Niterói"));
        QTest::keyClick(s->dbgMunicipio, Qt::Key_PageDown, Qt::AltModifier);
        QTRY_VERIFY(s->dbgPadrao->hasFocus());
        // With Alt the key changes grids without moving the municipality; the plain Page Down
        // further below does the opposite and stays in the grid while changing its row.
        QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Niterói"));
        QVERIFY(s->dbtForn->isVisible());
        QVERIFY(!s->dbtNome->isVisible());
        QCOMPARE(s->dbnPadrao->DataSource(), s->dtsPadrao);
        QTest::keyClick(s->dbgPadrao, Qt::Key_PageUp, Qt::AltModifier);
        QTRY_VERIFY(s->dbgMunicipio->hasFocus());
        QTest::keyClick(s->dbgMunicipio, Qt::Key_PageDown);
        QVERIFY(s->dbgMunicipio->hasFocus());
        QVERIFY(field(s->qryMunicipio, "NMMUNICIPIO") != QStringLiteral("Niterói"));
    }

    void findSearchesTheFocusedList()
    {
        TfrmFornCmpExtra *s = openScreen();
        // Holds the data set handed to the find dialog. One click is made from each grid, and the
        // pointer must follow the focus.
        TDataSet *searched = nullptr;
        (*script)->onFind = [&searched](TDataSet *ds, const QString &) {
            searched = ds;
            return false;
        };
        goToMunicipality(QStringLiteral("Campinas"));
        QTest::mouseClick(s->sbtProcurar, Qt::LeftButton);
        QCOMPARE(searched, static_cast<TDataSet *>(s->qryMunicipio));
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtProcurar, Qt::LeftButton);
        QCOMPARE(searched, static_cast<TDataSet *>(s->cdsFornCmpExtra));
    }


    // --- toolbar state -----------------------------------------------------------------------

    void toolbarFollowsFocusAndState_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("setup");
        // confirm, cancel, insert, edit, delete, find, Verificar, Exportar, Automático, Filtro, navigator
        QTest::addColumn<QString>("expected");
        // The digits follow the order given above. Here 00101111111 means insert, delete, find,
        // Verificar, Exportar, Automático, Filtro and the navigator are enabled, while confirm,
        // cancel and edit are not.
        QTest::newRow("suppliers, browse with rows") << "dbgPadrao" << "rows" << "00101111111";
        QTest::newRow("suppliers, browse without rows") << "dbgPadrao" << "no rows" << "00100001111";
        QTest::newRow("suppliers, inserting") << "dbgPadrao" << "inserting" << "11000000000";
        QTest::newRow("suppliers, editing") << "dbgPadrao" << "editing" << "11000000000";
        // A row left pending by Alt+Page Up can still be confirmed or cancelled.
        QTest::newRow("municipalities, inserting") << "dbgMunicipio" << "inserting, typed" << "11000100001";
        // With the list open but empty there is no municipality to attach a supplier to, so insert
        // is off too; compare 00100001111 above, where the municipality exists and has no
        // suppliers yet.
        QTest::newRow("suppliers, empty municipality list") << "dbgPadrao" << "empty list" << "00000001111";
        QTest::newRow("suppliers, list never opened") << "dbgPadrao" << "never opened" << "00000000110";
        QTest::newRow("municipalities, browse with rows") << "dbgMunicipio" << "rows" << "00000101111";
        // The same digits as with rows: from this grid the commands look at the municipalities,
        // and an empty supplier list makes no difference.
        QTest::newRow("municipalities, browse without rows") << "dbgMunicipio" << "no rows" << "00000101111";
        QTest::newRow("municipalities, empty municipality list") << "dbgMunicipio" << "empty list" << "00000001111";
        QTest::newRow("municipalities, list never opened") << "dbgMunicipio" << "never opened" << "00000000100";
    }
    void toolbarFollowsFocusAndState()
    {
        QFETCH(QString, grid);
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        TfrmFornCmpExtra *s = openScreen(setup != QLatin1String("never opened"));
        // The prefix covers both "inserting" and "inserting, typed".
        const bool inserting = setup.startsWith(QLatin1String("inserting"));
        if (setup == QLatin1String("rows") || inserting || setup == QLatin1String("editing"))
            goToMunicipality(QStringLiteral("Campinas"));
        else if (setup == QLatin1String("no rows"))
            goToMunicipality(QStringLiteral("Niterói"));
        // The typed variant puts a character in the number, since the row has to stay pending when
        // the focus goes to the municipality grid.
        if (inserting)
            startInsertAndType(setup.endsWith(QLatin1String("typed")) ? QStringLiteral("9") : QString());
        if (setup == QLatin1String("editing")) {
            focusGrid(s->dbgPadrao);
            s->cdsFornCmpExtra->Edit();
        }
        if (setup == QLatin1String("empty list")) {
            // As the filter does, with a state that has no municipality.
            goToMunicipality(QStringLiteral("Campinas"));
            TADOIBQuery *q = s->qryMunicipio;
            q->Close();
            // The code carries its own quotes inside the text. An empty P_TSGESTADO makes the
            // state restriction count, while T in P_TCDMUNICIPIO lifts the one on municipalities.
            // The query is closed first and opened again after the four values are set.
            q->ParamByName(QStringLiteral("P_SGESTADO"))->setAsString(QStringLiteral("'1058MG'"));
            q->ParamByName(QStringLiteral("P_TSGESTADO"))->setAsString(QString());
            q->ParamByName(QStringLiteral("P_CDMUNICIPIO"))->setAsString(QString());
            q->ParamByName(QStringLiteral("P_TCDMUNICIPIO"))->setAsString(QStringLiteral("T"));
            q->Open();
            QVERIFY(q->IsEmpty());
            // No municipality is current: the lower grid shows no supplier.
            QCOMPARE(supplierNames(), QStringList());
        }
        // The states are computed as the focus enters the grid (and at each state change of the
        // supplier list): come from the other grid unless a row is being changed.
        const bool changing = inserting || setup == QLatin1String("editing");
        TDBGrid *target = grid == QLatin1String("dbgPadrao") ? s->dbgPadrao : s->dbgMunicipio;
        // Focusing a grid that already has the focus would not run its enter handler. The detour
        // through the other grid is skipped while a row is pending, because leaving the grid could
        // affect that row.
        if (!changing)
            focusGrid(target == s->dbgPadrao ? s->dbgMunicipio : s->dbgPadrao);
        focusGrid(target);

        const QList<QPair<QAction *, TButtonFlat *>> commands{
            {s->mnuConfirmar, s->sbtConfirmar}, {s->mnuCancelar, s->sbtCancelar},   {s->mnuIncluir, s->sbtIncluir},
            {s->mnuAlterar, s->sbtAlterar},     {s->mnuExcluir, s->sbtExcluir},     {s->mnuProcurar, s->sbtProcurar},
            {s->mnuVerificar, s->sbtVerificar}, {s->mnuExportar, s->sbtExportar}, {s->mnuAutomatico, s->sbtAutomatico},
            {s->mnuFiltro, s->sbtFiltro}};
        QString actual;
        for (const auto &[item, button] : commands) {
            // The button must agree with its menu item, so the string built from the items alone
            // describes both.
            QCOMPARE(button->isEnabled(), item->isEnabled());
            actual += item->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        actual += s->dbnPadrao->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(actual, expected);

        // The number column is writable, with the lookup button, only while inserting.
        QCOMPARE(!s->cdsFornCmpExtra->FieldByName(kNumero)->ReadOnly(), inserting);
        const int column = IndiceCol(s->dbgPadrao, kNumero);
        QCOMPARE(s->dbgPadrao->Columns()->Items(column)->ButtonStyle(),
                 inserting ? TColumnButtonStyle::cbsEllipsis : TColumnButtonStyle::cbsAuto);
        // Ends the insertion or edit, so that no pending row is left for whatever replaces the
        // supplier list next.
        if (changing)
            s->cdsFornCmpExtra->Cancel();
    }

    // --- typed numbers ------------------------------------------------------------------------

    // Numbers are registered bare; the typed one is found whatever its punctuation, blanks and
    // case, and the row then holds the registered number.
    void typedNumberIsFoundInItsBareForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("registered");
        QTest::newRow("CPF with punctuation") << "123.456.789-09" << "F1" << "12345678909";
        QTest::newRow("CNPJ with punctuation") << "11.222.333/0001-81" << "F2" << "11222333000181";
        QTest::newRow("CNPJ with blanks") << " 11 222 333 0001 81 " << "F2" << "11222333000181";
        // Points, slash and dash are dropped and the letters raised: 12.abc.345/01de-35 is looked
        // up as 12ABC34501DE35.
        QTest::newRow("alphanumeric CNPJ in lower case") << "12.abc.345/01de-35" << "F6" << "12ABC34501DE35";
        // This supplier's number contains a dash in the register itself, so the row must end up
        // with X-99 and not with a stripped X99.
        QTest::newRow("free-form number registered with its dash") << "X-99" << "F4" << "X-99";
    }
    void typedNumberIsFoundInItsBareForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(QString, registered);
        // Adds the supplier with letters in its number before the screen opens. The data rows that
        // look for other suppliers are not affected by it.
        db.exec(QStringLiteral("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, "
                               "NMFANTFORN) VALUES ('F6','12ABC34501DE35','J','Zeta Alfanumérica Ltda','Zeta')"));
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        (*script)->clear();
        server.resetCounts();
        startInsertAndType(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE((*script)->texts(), QStringList());
        TClientDataSet *cds = s->cdsFornCmpExtra;
        QCOMPARE(field(cds, "CDFORNECED"), code);
        QCOMPARE(field(cds, "NRINSJURFORN"), registered);
        // The names are filled in from the register, so a non-empty name shows that the supplier
        // was really found and not just that the number was accepted.
        QVERIFY(!field(cds, "NMRAZSOCFORN").isEmpty());
        QTest::mouseClick(s->sbtConfirmar, Qt::LeftButton);
        QCOMPARE(cds->State(), TDataSetState::dsBrowse);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
        // SP and 0002 identify Santos, the current municipality. The stored row is read directly
        // from the database, so the save is proved independently of what the screen shows.
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE SGESTADO='SP' AND CDMUNICIPIO='0002' "
                                         "AND CDFORNECED=?"),
                          {code}),
                 1);
    }

    // After a refused CPF the cell still edits without a mask: a CNPJ typed over it is not cut.
    void numberCellEditsWithoutTheMaskOfTheLastNumber()
    {
        // The case types an unregistered number of 11 digits, then replaces it in the same cell by
        // one of 14 digits.
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        startInsertAndType(QStringLiteral("99988877766"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Fornecedor não cadastrado.")});
        QTRY_VERIFY(numberColumnFocused());
        QVERIFY(s->dbgPadrao->EditorMode());
        QCOMPARE(s->dbgPadrao->InplaceEditor()->EditMask(), QString());
        // Selects the whole content and deletes it, as a user would, without leaving the editor
        // that the refusal reopened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        // The 14 characters are sent one by one through the editor. Were the mask of the 11-digit
        // number still active, the last digits would find no place.
        for (const QChar c : QStringLiteral("11222333000181"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(field(s->cdsFornCmpExtra, "NRINSJURFORN"), QStringLiteral("11222333000181"));
        QCOMPARE(field(s->cdsFornCmpExtra, "NMRAZSOCFORN"), QStringLiteral("Beta Distribuidora Ltda"));
        // Shown through the mask of its type.
        QCOMPARE(s->cdsFornCmpExtra->FieldByName(kNumero)->DisplayText(), QStringLiteral("11.222.333/0001-81"));
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    }

    // --- a pending row ------------------------------------------------------------------------

    // Whatever replaces the supplier list while a row is pending settles the row first: a typed
    // number is posted (validated and saved), an empty row is dropped, a refusal keeps the row
    // with the focus on it and stops what was asked.
    void pendingRowIsSettledBeforeTheListGoes_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        // Four ways to replace the list times three contents of the number give twelve rows,
        // tagged for example "move, refused number".
        for (const char *way : {"move", "close", "Verificar", "filter"})
            for (const char *typed : {"number", "nothing", "refused number"})
                QTest::addRow("%s, %s", way, typed) << QString::fromLatin1(way) << QString::fromLatin1(typed);
    }
    void pendingRowIsSettledBeforeTheListGoes()
    {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        const bool number = typed == QLatin1String("number");
        const bool refused = typed == QLatin1String("refused number");
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        // 98765432100 is registered and not yet allowed in Campinas, so it can be saved;
        // 12345678909 is already in that list and will be refused as a duplicate.
        startInsertAndType(number ? QStringLiteral("98765432100") : refused ? QStringLiteral("12345678909") : QString());
        // The good number is validated at once by leaving the column. The duplicate is
        // deliberately not checked here, so its refusal appears later, as part of settling the
        // row.
        if (number) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(field(s->cdsFornCmpExtra, "NMRAZSOCFORN"), QStringLiteral("Épsilon Insumos"));
        }
        // Moving to the other grid must not settle a typed row: it stays pending, with confirm and
        // cancel still available from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::AltModifier);
        QTRY_VERIFY(s->dbgMunicipio->hasFocus());
        if (number || refused) {
            QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
            QVERIFY(s->sbtConfirmar->isEnabled());
            QVERIFY(s->sbtCancelar->isEnabled());
        }
        // Cleared after the preparation, so the calls and messages counted below come from the
        // chosen way alone.
        server.resetCounts();
        (*script)->clear();
        // The closing may destroy the screen; the QPointer lets the checks find out without
        // touching a deleted object.
        QPointer<TfrmFornCmpExtra> guard = s;
        if (way == QLatin1String("move")) {
            QTest::keyClick(s->dbgMunicipio, Qt::Key_Down);
        } else if (way == QLatin1String("close")) {
            QTest::mouseClick(s->sbtFechar, Qt::LeftButton);
        } else if (way == QLatin1String("Verificar")) {
            RunHandler([] { FornCmpExtraLink()->Verificar(); });
        } else {
            RunHandler([] {
                // The callback fills in the parameters as a confirmed filter would: empty codes
                // with T in both flags ask for all municipalities again.
                FornCmpExtraLink()->ReopenMunicipio([](TADOIBQuery &q) {
                    for (const char *name : {"P_SGESTADO", "P_CDMUNICIPIO"})
                        q.ParamByName(QString::fromLatin1(name))->setAsString(QString());
                    for (const char *name : {"P_TSGESTADO", "P_TCDMUNICIPIO"})
                        q.ParamByName(QString::fromLatin1(name))->setAsString(QStringLiteral("T"));
                });
            });
        }
        QCoreApplication::processEvents();
        // The duplicate gives one message and nothing saved; the good number gives one save and no
        // message; the empty row gives neither.
        QCOMPARE((*script)->texts(), refused ? QStringList{QStringLiteral("Fornecedor já cadastrado.")} : QStringList());
        QCOMPARE(server.calls(QStringLiteral("SetData")), number ? 1 : 0);
        // SP and 0001 identify Campinas, where the row was started. A move must save it there and
        // not under the municipality arrived at.
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE SGESTADO='SP' AND CDMUNICIPIO='0001' "
                                         "AND CDFORNECED='F5'")),
                 number ? 1 : 0);
        if (refused) {
            // Nothing happened but the message: the row waits for its correction.
            QVERIFY(!guard.isNull());
            QVERIFY(boStCriado);
            QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
            QCOMPARE(field(s->cdsFornCmpExtra, "NRINSJURFORN"), QStringLiteral("12345678909"));
            QTRY_VERIFY(numberColumnFocused());
            QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Campinas"));
            // No fetch at all: the move, the closing, the reload and the filter were each stopped
            // before replacing the list.
            QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 0);
            QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
            QCOMPARE(sorted(supplierNames()), (QStringList{"Ana Souza Comércio", "Beta Distribuidora Ltda"}));
            return;
        }
        if (way == QLatin1String("close")) {
            // The window may be deleted later from the event loop, so the check waits for it.
            // There is no screen left to examine after that, hence the return.
            QTRY_VERIFY(guard.isNull());
            QVERIFY(!boStCriado);
            return;
        }
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsBrowse);
        // The row is settled and then the list is fetched once, whichever of the remaining three
        // ways was taken.
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 1);
        if (way == QLatin1String("move")) {
            QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Santos"));
            QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
            // The move went on to Santos, so the case returns to Campinas to see whether its list
            // includes the saved supplier.
            goToMunicipality(QStringLiteral("Campinas"));
        } else if (way == QLatin1String("filter")) {
            goToMunicipality(QStringLiteral("Campinas"));
        }
        QStringList expected{"Ana Souza Comércio", "Beta Distribuidora Ltda"};
        // The saved supplier joins the two from the test data; after an empty row the list must be
        // just those two.
        if (number)
            expected << QStringLiteral("Épsilon Insumos");
        QCOMPARE(sorted(supplierNames()), expected);
    }

    // F5, Ctrl+F, Insert and Ctrl+Delete are the short-cuts of Verificar, find, insert and delete:
    // while their command is disabled they do nothing (F5 used to reload and drop the row).
    void disabledCommandsShortCutsDoNothing()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        startInsertAndType(QStringLiteral("98765432100"));
        server.resetCounts();
        (*script)->clear();
        // Confirms the starting point: with a row pending the command really is disabled, so the
        // keys below exercise the disabled state.
        QVERIFY(!s->mnuVerificar->isEnabled());
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_F5, Qt::NoModifier}, {Qt::Key_F, Qt::ControlModifier},
                                             {Qt::Key_Insert, Qt::NoModifier}})
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
        // Two suppliers already allowed plus the pending row make three. A reload would drop the
        // row and give two, and a second insertion would give four.
        QCOMPARE(s->cdsFornCmpExtra->RecordCount(), 3);
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 0);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 0);
        QCOMPARE((*script)->calls.size(), 0);
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);

        // With no municipality listed, neither Insert nor Down starts a row.
        TADOIBQuery *q = s->qryMunicipio;
        // Reopens the query for a state without municipalities, leaving the screen with an open
        // but empty list.
        q->Close();
        q->ParamByName(QStringLiteral("P_SGESTADO"))->setAsString(QStringLiteral("'1058MG'"));
        q->ParamByName(QStringLiteral("P_TSGESTADO"))->setAsString(QString());
        q->ParamByName(QStringLiteral("P_CDMUNICIPIO"))->setAsString(QString());
        q->ParamByName(QStringLiteral("P_TCDMUNICIPIO"))->setAsString(QStringLiteral("T"));
        q->Open();
        // The command states are computed as the focus enters a grid, so the supplier grid is left
        // and entered again after the query has changed.
        focusGrid(s->dbgMunicipio);
        focusGrid(s->dbgPadrao);
        QVERIFY(!s->mnuIncluir->isEnabled());
        // Down is tried as well because in a grid of this kind moving past the last row can start
        // a new one.
        for (const Qt::Key key : {Qt::Key_Insert, Qt::Key_Down})
            QTest::keyClick(s->dbgPadrao, key);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsBrowse);
        QCOMPARE(s->cdsFornCmpExtra->RecordCount(), 0);
    }

    // Wherever the screen stands: as opened, after moving its MDI frame, and after moving the main
    // window too, the pop-up's top-left corner is the button's bottom-left corner on the screen.
    void automaticButtonDropsItsMenuBelowItself()
    {
        TfrmFornCmpExtra *s = openScreen();
        const auto dropAndCheck = [s](const char *where) {
            RunHandler([s] { s->sbtAutomaticoClick(s->sbtAutomatico); });
            QTRY_VERIFY(s->pmnCadAuto->isVisible());
            // The point (0, height) in the button's own coordinates is its bottom-left corner. It
            // is mapped to the screen afresh at each call, after the window has moved.
            const QPoint expected = s->sbtAutomatico->mapToGlobal(QPoint(0, s->sbtAutomatico->height()));
            QVERIFY2(s->pmnCadAuto->pos() == expected, where);
            s->pmnCadAuto->close();
        };
        dropAndCheck("as opened");
        // Inside an MDI area the widget's parent is its frame, which is what has to be moved;
        // without a parent the screen itself is used.
        QWidget *frame = s->parentWidget() ? s->parentWidget() : s;
        // The two offsets differ, so a position kept from before the move, or one with x and y
        // exchanged, would not match.
        frame->move(frame->pos() + QPoint(37, 23));
        QApplication::processEvents();
        dropAndCheck("MDI frame moved");
        QWidget *top = s->window();
        top->move(top->pos() + QPoint(61, 45));
        // Lets the move take effect before the button's position is read again.
        QApplication::processEvents();
        dropAndCheck("main window moved");

        // Ctrl+A, the short-cut of Cadastramento Automático, drops the same choices down.
        s->activateWindow();
        // A short-cut needs an active window and a focused widget inside it, so both are set and
        // waited for after the menu has been closed.
        s->dbgMunicipio->setFocus();
        QTRY_VERIFY(s->dbgMunicipio->hasFocus());
        QTest::keyClick(s->dbgMunicipio, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(s->pmnCadAuto->isVisible());
        QCOMPARE(s->pmnCadAuto->pos(), s->sbtAutomatico->mapToGlobal(QPoint(0, s->sbtAutomatico->height())));
        s->pmnCadAuto->close();
    }

    void emptySupplierRegisterRefusesTheLookup()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Niterói"));
        // The row is started while suppliers still exist, so the lookup meets the empty register
        // from a valid inserting state.
        startInsertAndType(QString());
        // The allowed suppliers refer to the register by code, so they are deleted before the
        // suppliers themselves.
        db.exec(QStringLiteral("DELETE FROM FORNCMPEXTRA"));
        db.exec(QStringLiteral("DELETE FROM FORNECEDOR"));
        (*script)->clear();
        RunHandler([s] { s->dbgPadraoEditButtonClick(s->dbgPadrao); });
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Não há fornecedor cadastrado.")});
        // The message replaces the lookup: no dialog with an empty list may be opened.
        QCOMPARE((*script)->count(QStringLiteral("chooseOne")), 0);
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    }
};

// The .moc file is included after this function because the class with Q_OBJECT is defined in a
// .cpp file; without that include its meta-object code would be missing at link time.
int main(int argc, char **argv)
{
    return RunMainScreenSuite<TestMainScreen>(argc, argv, "sqlite");
}

#include "tst_mainscreen.moc"
