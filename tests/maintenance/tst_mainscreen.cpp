// The main screen CMP08100 end to end: the module's entry against a real erp-appserver over a
// temporary SQLite database, driven through keys, clicks and focus, with messages and lookups
// answered by the scripted interaction seam. Remote calls are counted in the server's request log.
#include <QtTest>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <memory>

#include "MainScreenFixture.h"
#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/EAbort.h"
#include "host/core/HostSettings.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/screens/HandlerGuard.h"
#include "host/ui/HostWindow.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/IndiceCol.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/IniProc.h"
#include "module/ModuleState.h"

namespace {

const QString kNumero = QStringLiteral("NRINSJURFORN");

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString field(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name))->AsString();
}

} // namespace

class TestMainScreen : public QObject {
    Q_OBJECT
private:
    TestDatabase db;
    TestAppServer server;
    std::unique_ptr<QMainWindow> mainWindow;
    QMdiArea *mdi = nullptr;
    std::unique_ptr<ScopedScriptedInteraction> script;
    bool confirmFilter = true;
    int filterShown = 0;

    TfrmFornCmpExtra *screen() const { return frmFornCmpExtra; }

    // Answers the filter dialog as a user would, whenever it is shown modally.
    void armFilterAnswer()
    {
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            auto *filter = qobject_cast<TfrmFiltroFornCmpExtra *>(QApplication::activeModalWidget());
            if (!filter)
                return;
            timer->stop();
            timer->deleteLater();
            ++filterShown;
            if (confirmFilter)
                RunHandler([filter] { filter->sbtConfirma->Click(); });
            else
                filter->reject();
        });
        timer->start();
    }

    TfrmFornCmpExtra *openScreen(bool confirm = true)
    {
        confirmFilter = confirm;
        if (!boStCriado)
            armFilterAnswer();
        IniProc();
        QCoreApplication::processEvents();
        return frmFornCmpExtra;
    }

    void closeScreen()
    {
        if (!boStCriado)
            return;
        QPointer<TfrmFornCmpExtra> old = frmFornCmpExtra;
        QTest::mouseClick(old->sbtFechar, Qt::LeftButton);
        QTRY_VERIFY(old.isNull());
        QCoreApplication::processEvents();
    }

    void focusGrid(TDBGrid *grid)
    {
        if (QApplication::activeWindow() != mainWindow.get()) {
            mainWindow->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        }
        grid->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
    }

    // Moves the municipality list to the named municipality with the arrow keys, as a user would.
    void goToMunicipality(const QString &name)
    {
        TfrmFornCmpExtra *s = screen();
        focusGrid(s->dbgMunicipio);
        for (int guard = 0; guard < 10 && field(s->qryMunicipio, "NMMUNICIPIO") != name; ++guard) {
            const bool down = s->qryMunicipio->RecNo() < rowOf(name);
            QTest::keyClick(s->dbgMunicipio, down ? Qt::Key_Down : Qt::Key_Up);
        }
        QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), name);
    }

    int rowOf(const QString &name) const
    {
        static const QStringList order{QStringLiteral("Niterói"), QStringLiteral("Campinas"),
                                       QStringLiteral("Santos"), QStringLiteral("Cidade Exterior")};
        return int(order.indexOf(name)) + 1;
    }

    QStringList supplierNames() const
    {
        QStringList names;
        TClientDataSet *cds = screen()->cdsFornCmpExtra;
        for (int row = 0; row < cds->RecordCount(); ++row)
            names << cds->valueAt(row, cds->FieldByName(QStringLiteral("NMRAZSOCFORN"))->Index()).toString();
        return names;
    }

    // Starts an insert with the toolbar and types number into the number column's editor.
    void startInsertAndType(const QString &number)
    {
        TfrmFornCmpExtra *s = screen();
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtIncluir, Qt::LeftButton);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
        QCOMPARE(s->dbgPadrao->SelectedField()->FieldName(), kNumero);
        for (const QChar c : number)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    bool numberColumnFocused() const
    {
        TfrmFornCmpExtra *s = screen();
        QWidget *focused = QApplication::focusWidget();
        return (focused == s->dbgPadrao || s->dbgPadrao->isAncestorOf(focused))
               && s->dbgPadrao->SelectedField()->FieldName() == kNumero;
    }

private slots:
    void initTestCase()
    {
        try {
            db.create();
            server.start(db.url(), db.dir() + QStringLiteral("/appserver.log"));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        SetSessionAppServer(server.host(), server.port());
        mainWindow = std::make_unique<QMainWindow>();
        mdi = new QMdiArea(mainWindow.get());
        mainWindow->setCentralWidget(mdi);
        mainWindow->resize(1000, 700);
        SetHostMainWindow(mainWindow.get(), mdi);
        mainWindow->show();
        mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        script = std::make_unique<ScopedScriptedInteraction>();
    }

    void cleanupTestCase()
    {
        closeScreen();
        script.reset();
        SetHostMainWindow(nullptr, nullptr);
        mainWindow.reset();
        server.stop();
        db.close();
    }

    void init()
    {
        (*script)->clear();
        (*script)->onChooseOne = nullptr;
        (*script)->onFind = nullptr;
        (*script)->messageAnswers.clear();
    }

    // --- lifecycle -------------------------------------------------------------------------

    void iniProcTwiceGivesOneScreenAndRestoresIt()
    {
        closeScreen();
        filterShown = 0;
        TfrmFornCmpExtra *first = openScreen();
        QVERIFY(first);
        QVERIFY(boStCriado);
        QCOMPARE(filterShown, 1);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(first->ScreenCode(), QStringLiteral("CMP08100"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Fornecedores para Compras Extras"));
        QVERIFY(first->netFornCmpExtra->Connected());
        QCOMPARE(first->netFornCmpExtra->ServerName(), QStringLiteral("Cmp08100.rdmFornCmpExtra"));
        QCOMPARE(first->netFornCmpExtra->Port(), server.port());

        first->setWindowState(TWindowState::wsMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(first->WindowState(), TWindowState::wsMinimized);
        TfrmFornCmpExtra *second = openScreen();
        QCOMPARE(second, first);
        QCOMPARE(first->WindowState(), TWindowState::wsNormal);
        int screens = 0;
        for (QMdiSubWindow *w : mdi->subWindowList())
            screens += qobject_cast<TfrmFornCmpExtra *>(w->widget()) ? 1 : 0;
        QCOMPARE(screens, 1);
        // Later activations only repaint.
        QCOMPARE(filterShown, 1);
    }

    void closeThenIniProcCreatesNewScreenAndFilter()
    {
        openScreen();
        QPointer<TfrmFiltroFornCmpExtra> oldFilter = frmFiltroFornCmpExtra;
        QVERIFY(oldFilter);
        closeScreen();
        QVERIFY(!boStCriado);
        QVERIFY(frmFiltroFornCmpExtra == nullptr);
        QVERIFY(oldFilter.isNull());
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
        TfrmFornCmpExtra *s = openScreen(false);
        QVERIFY(!s->qryMunicipio->Active());
        QVERIFY(!s->cdsFornCmpExtra->Active());
        QCOMPARE(s->dbtNome->text(), QString());
        focusGrid(s->dbgPadrao);
        QVERIFY(s->mnuFiltro->isEnabled());
        QVERIFY(s->sbtFiltro->isEnabled());
        QVERIFY(!s->mnuIncluir->isEnabled());
        focusGrid(s->dbgMunicipio);
        QVERIFY(!s->mnuFiltro->isEnabled());
        QVERIFY(!s->sbtFiltro->isEnabled());
        QVERIFY(!s->dbnPadrao->isEnabled());
        // The filter command opens the same dialog again.
        confirmFilter = true;
        armFilterAnswer();
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtFiltro, Qt::LeftButton);
        QTRY_VERIFY(s->qryMunicipio->Active());
        QCOMPARE(s->qryMunicipio->RecordCount(), 4);
    }

    void creationWithoutServerRaisesNothing()
    {
        closeScreen();
        SetSessionAppServer(QStringLiteral("127.0.0.1"), 1); // nothing listens there
        TfrmFornCmpExtra *s = nullptr;
        try {
            s = openScreen(false);
        } catch (...) {
            QFAIL("IniProc raised with no server");
        }
        QVERIFY(s);
        QVERIFY(!s->netFornCmpExtra->Connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        closeScreen();
        SetSessionAppServer(server.host(), server.port());
    }

    // --- layout ------------------------------------------------------------------------------

    void layoutAsSpecified()
    {
        TfrmFornCmpExtra *s = openScreen();
        QCOMPARE(s->msgPadrao->Messages().size(), 20);
        QCOMPARE(s->msgPadrao->Messages().first(), QStringLiteral("Excl|Confirma exclusão?"));
        QCOMPARE(s->msgPadrao->Messages().last(), QStringLiteral("Verifica|Validando dados no servidor..."));
        QCOMPARE(s->mnuAutomatico->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(s->mnuFiltro->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QStringList appended;
        const QList<QAction *> items = s->mnuManutencao->actions();
        for (qsizetype i = items.indexOf(s->N1); i >= 0 && i < items.size(); ++i)
            appended << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
        QCOMPARE(appended, (QStringList{"-", "Cadastramento Automático", "-", "E&xportar", "&Filtro"}));
        QCOMPARE(s->sbtFiltro->Hint(), QStringLiteral("Filtrar"));
        QCOMPARE(s->sbtAutomatico->accessibleName(), QStringLiteral("Cadastramento Automático"));
        QCOMPARE(s->sbtExportar->geometry(), QRect(261, 4, 21, 21));
        QCOMPARE(s->sbtImprimir->x(), 297);
        QCOMPARE(s->dbgMunicipio->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::ToolTipBase));
        QVERIFY(!(s->dbgMunicipio->Options() & dgIndicator));
        QCOMPARE(s->dbgMunicipio->Columns()->Count(), 3);
        QCOMPARE(s->dbgMunicipio->Columns()->Items(1)->TitleCaption(), QStringLiteral("Estado"));
        QCOMPARE(s->dbgPadrao->Columns()->Items(0)->TitleCaption(), QStringLiteral("Inscrição"));
        QVERIFY(s->dbgPadrao->Columns()->Items(1)->ReadOnly());
        QCOMPARE(s->Splitter2->widget(1), static_cast<QWidget *>(s->scbFolhaDados));
        QCOMPARE(s->pgcPadrao->tabText(0), QStringLiteral("Não Atendida"));
        // Every municipality, ordered by country, state and name.
        QStringList names;
        for (int row = 0; row < s->qryMunicipio->RecordCount(); ++row)
            names << s->qryMunicipio->valueAt(row, 3).toString();
        QCOMPARE(names, (QStringList{"Niterói", "Campinas", "Santos", "Cidade Exterior"}));
        const QString png = QDir::temp().filePath(QStringLiteral("cmp08100-screen.png"));
        QVERIFY(mainWindow->grab().save(png));
    }

    // --- cache -------------------------------------------------------------------------------

    void cacheAskTheServerOncePerMunicipality()
    {
        TfrmFornCmpExtra *s = openScreen();
        // Reopening the list empties the cache and fetches its first municipality.
        confirmFilter = true;
        armFilterAnswer();
        server.resetCounts();
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtFiltro, Qt::LeftButton);
        QTRY_COMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 1);
        QCOMPARE(s->CachedMunicipalities(), 1);

        goToMunicipality(QStringLiteral("Campinas")); // same code as Niterói, other state
        QCOMPARE(sorted(supplierNames()), (QStringList{"Ana Souza Comércio", "Beta Distribuidora Ltda"}));
        goToMunicipality(QStringLiteral("Niterói"));
        QCOMPARE(supplierNames(), QStringList());
        goToMunicipality(QStringLiteral("Campinas"));
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 2);
        goToMunicipality(QStringLiteral("Cidade Exterior")); // same code and state, other country
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 4);
        QCOMPARE(s->CachedMunicipalities(), 4);

        goToMunicipality(QStringLiteral("Santos"));
        focusGrid(s->dbgPadrao);
        QTest::mouseClick(s->sbtVerificar, Qt::LeftButton);
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 5);
        QCOMPARE(s->CachedMunicipalities(), 1);
        QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
        goToMunicipality(QStringLiteral("Campinas"));
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 6);
    }

    // --- entry and saving --------------------------------------------------------------------

    void refusalsShowTheirTextAndKeepFocus_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("onPost");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("checks");
        QTest::newRow("empty, leaving the column") << "" << false << "" << 0;
        QTest::newRow("empty, posting") << "" << true << "Inscrição deve ser informada." << 0;
        QTest::newRow("not registered") << "99988877766" << false << "Fornecedor não cadastrado." << 0;
        QTest::newRow("already allowed") << "12345678909" << false << "Fornecedor já cadastrado." << 1;
        QTest::newRow("already allowed, at post") << "12345678909" << true << "Fornecedor já cadastrado." << 1;
    }
    void refusalsShowTheirTextAndKeepFocus()
    {
        QFETCH(QString, number);
        QFETCH(bool, onPost);
        QFETCH(QString, message);
        QFETCH(int, checks);
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        const int rowsBefore = s->cdsFornCmpExtra->RecordCount();
        server.resetCounts();
        (*script)->clear();
        startInsertAndType(number);
        if (onPost) {
            // Through the menu: a toolbar click would move the focus out of the grid to the MDI frame.
            s->mnuConfirmar->trigger();
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCoreApplication::processEvents();
        QCOMPARE((*script)->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), checks);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 0);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
        if (!message.isEmpty())
            QTRY_VERIFY(numberColumnFocused());
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QCOMPARE(s->cdsFornCmpExtra->RecordCount(), rowsBefore);
    }

    void insertValidatesTwiceSavesAndEmptiesTheCache()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        goToMunicipality(QStringLiteral("Campinas"));
        server.resetCounts();
        (*script)->clear();
        startInsertAndType(QStringLiteral("55544433000120"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TClientDataSet *cds = s->cdsFornCmpExtra;
        QCOMPARE(field(cds, "NMRAZSOCFORN"), QStringLiteral("Gama Materiais S.A."));
        QCOMPARE(field(cds, "CDFORNECED"), QStringLiteral("F3"));
        QCOMPARE(field(cds, "IDTPIJURFORN"), QStringLiteral("J"));
        QCOMPARE(cds->FieldByName(kNumero)->DisplayText(), QStringLiteral("55.544.433/0001-20"));
        QTest::mouseClick(s->sbtConfirmar, Qt::LeftButton);
        QCOMPARE((*script)->texts(), QStringList());
        QCOMPARE(cds->State(), TDataSetState::dsBrowse);
        QCOMPARE(cds->ChangeCount(), 0);
        QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 2);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE CDPAIS='1058' AND SGESTADO='SP' "
                                         "AND CDMUNICIPIO='0001' AND CDFORNECED='F3'")),
                 1);
        QCOMPARE(s->CachedMunicipalities(), 0);
        QCOMPARE(supplierNames().size(), 3);
        goToMunicipality(QStringLiteral("Santos"));
        goToMunicipality(QStringLiteral("Campinas"));
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 2);
        QCOMPARE(supplierNames().size(), 3);
    }

    void refusedSaveLeavesTheListAsBefore()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        const QStringList before = supplierNames();
        const int cached = s->CachedMunicipalities();
        startInsertAndType(QStringLiteral("X-99"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(field(s->cdsFornCmpExtra, "CDFORNECED"), QStringLiteral("F4"));
        // Another user saves the same supplier first: the checks before the post pass again only
        // if the row is not there yet, so it goes in right after the post's own check.
        s->cdsFornCmpExtra->BeforePost = [s, this](TDataSet *ds) {
            s->cdsFornCmpExtraBeforePost(ds);
            db.exec(QStringLiteral("INSERT INTO FORNCMPEXTRA VALUES ('1058','SP','0001','F4')"));
        };
        server.resetCounts();
        (*script)->clear();
        QTest::mouseClick(s->sbtConfirmar, Qt::LeftButton);
        s->cdsFornCmpExtra->BeforePost = [s](TDataSet *ds) { s->cdsFornCmpExtraBeforePost(ds); };
        QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
        QCOMPARE((*script)->count(QStringLiteral("message")), 1);
        QCOMPARE((*script)->calls.first().type, TMsgDlgType::mtError);
        QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsBrowse);
        QCOMPARE(s->cdsFornCmpExtra->ChangeCount(), 0);
        QCOMPARE(supplierNames(), before);
        QCOMPARE(s->CachedMunicipalities(), cached);
        db.exec(QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE CDFORNECED='F4'"));
    }

    void deleteAsksAndSavesAtOnce()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        focusGrid(s->dbgPadrao);
        QVERIFY(s->cdsFornCmpExtra->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F3")));
        server.resetCounts();
        (*script)->clear();
        QTest::mouseClick(s->sbtExcluir, Qt::LeftButton);
        QCOMPARE((*script)->count(QStringLiteral("message")), 1);
        QCOMPARE((*script)->calls.first().type, TMsgDlgType::mtConfirmation);
        QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE CDFORNECED='F3' AND "
                                         "SGESTADO='SP' AND CDMUNICIPIO='0001'")),
                 0);
        QCOMPARE(sorted(supplierNames()), (QStringList{"Ana Souza Comércio", "Beta Distribuidora Ltda"}));
    }

    // --- grid interaction --------------------------------------------------------------------

    void lookupFillsTheRowAndDeleteKeyBlanksNames()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Santos"));
        startInsertAndType(QString());
        QString title;
        (*script)->onChooseOne = [&title](TDataSource *source, const QString &t) {
            title = t;
            return source->DataSet()->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F4"));
        };
        const int column = IndiceCol(s->dbgPadrao, kNumero);
        QCOMPARE(s->dbgPadrao->Columns()->Items(column)->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
        RunHandler([s] { s->dbgPadraoEditButtonClick(s->dbgPadrao); });
        QCOMPARE(title, QStringLiteral("Fornecedor"));
        TClientDataSet *cds = s->cdsFornCmpExtra;
        QCOMPARE(field(cds, "NRINSJURFORN"), QStringLiteral("X-99"));
        QCOMPARE(field(cds, "NMRAZSOCFORN"), QStringLiteral("Delta Serviços"));
        QCOMPARE(field(cds, "NMFANTFORN"), QStringLiteral("Delta"));
        QCOMPARE(field(cds, "CDFORNECED"), QStringLiteral("F4"));
        QCOMPARE(field(cds, "IDTPIJURFORN"), QStringLiteral("O"));
        focusGrid(s->dbgPadrao);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(field(cds, "NMRAZSOCFORN"), QString());
        QCOMPARE(field(cds, "NMFANTFORN"), QString());
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
        QCOMPARE(s->dbgPadrao->Columns()->Items(column)->ButtonStyle(), TColumnButtonStyle::cbsAuto);
        QVERIFY(cds->FieldByName(kNumero)->ReadOnly());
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

    void municipalityListIsReadOnly()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Campinas"));
        QTest::keyClicks(s->dbgMunicipio, QStringLiteral("abc"));
        QTest::keyClick(s->dbgMunicipio, Qt::Key_Insert);
        QTest::keyClick(s->dbgMunicipio, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(s->qryMunicipio->State(), TDataSetState::dsBrowse);
        QVERIFY(!s->dbgMunicipio->EditorMode());
        QCOMPARE(s->qryMunicipio->RecordCount(), 4);
        QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Campinas"));
        QVERIFY_THROWS_EXCEPTION(EAbort, s->qryMunicipio->Edit());
        QCOMPARE((*script)->count(QStringLiteral("message")), 0);
    }

    void findSearchesTheFocusedList()
    {
        TfrmFornCmpExtra *s = openScreen();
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
        QTest::addColumn<QString>("municipality");
        QTest::addColumn<bool>("inserting");
        // confirm, cancel, insert, edit, delete, find, Verificar, Filtro, navigator
        QTest::addColumn<QString>("expected");
        QTest::newRow("suppliers, browse with rows") << "dbgPadrao" << "Campinas" << false << "001011111";
        QTest::newRow("suppliers, browse without rows") << "dbgPadrao" << "Niterói" << false << "001000011";
        QTest::newRow("suppliers, inserting") << "dbgPadrao" << "Campinas" << true << "110000000";
        QTest::newRow("municipalities") << "dbgMunicipio" << "Campinas" << false << "000001011";
    }
    void toolbarFollowsFocusAndState()
    {
        QFETCH(QString, grid);
        QFETCH(QString, municipality);
        QFETCH(bool, inserting);
        QFETCH(QString, expected);
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(municipality);
        if (inserting)
            startInsertAndType(QString());
        focusGrid(grid == QLatin1String("dbgPadrao") ? s->dbgPadrao : s->dbgMunicipio);
        const QList<QPair<QAction *, TButtonFlat *>> commands{
            {s->mnuConfirmar, s->sbtConfirmar}, {s->mnuCancelar, s->sbtCancelar}, {s->mnuIncluir, s->sbtIncluir},
            {s->mnuAlterar, s->sbtAlterar},     {s->mnuExcluir, s->sbtExcluir},   {s->mnuProcurar, s->sbtProcurar},
            {s->mnuVerificar, s->sbtVerificar}, {s->mnuFiltro, s->sbtFiltro}};
        QString actual;
        for (const auto &[item, button] : commands) {
            QCOMPARE(button->isEnabled(), item->isEnabled());
            actual += item->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        actual += s->dbnPadrao->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(actual, expected);
        const bool numberWritable = !s->cdsFornCmpExtra->FieldByName(kNumero)->ReadOnly();
        QCOMPARE(numberWritable, inserting);
        if (inserting)
            QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    }

    void automaticButtonDropsItsMenuBelowItself()
    {
        TfrmFornCmpExtra *s = openScreen();
        RunHandler([s] { s->sbtAutomaticoClick(s->sbtAutomatico); });
        QTRY_VERIFY(s->pmnCadAuto->isVisible());
        const QPoint expected = s->panMenu->mapToGlobal(
            QPoint(s->sbtAutomatico->x(), s->sbtAutomatico->y() + s->sbtAutomatico->height()));
        QCOMPARE(s->pmnCadAuto->pos(), expected);
        s->pmnCadAuto->close();
    }

    void emptySupplierRegisterRefusesTheLookup()
    {
        TfrmFornCmpExtra *s = openScreen();
        goToMunicipality(QStringLiteral("Niterói"));
        startInsertAndType(QString());
        db.exec(QStringLiteral("DELETE FROM FORNCMPEXTRA"));
        db.exec(QStringLiteral("DELETE FROM FORNECEDOR"));
        (*script)->clear();
        RunHandler([s] { s->dbgPadraoEditButtonClick(s->dbgPadrao); });
        QCOMPARE((*script)->texts(), QStringList{QStringLiteral("Não há fornecedor cadastrado.")});
        QCOMPARE((*script)->count(QStringLiteral("chooseOne")), 0);
        QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    }
};

QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
