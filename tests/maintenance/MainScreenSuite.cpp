/*
 * Drives the supplier screen with real key, mouse and focus events and checks each step in up to
 * three places: the screen's datasets, the server's request counts and the database rows. The
 * database, server, main window and scripted answers are built once and shared by all cases;
 * init() closes the screen, restores the rows and zeroes the counts before each one. A case then
 * opens the screen, walks to a municipality with the arrow keys and acts there. Each row passed on
 * the way becomes current and may cost a request, so expected counts depend on the path walked and
 * on where resetCounts() stands.
 */
#include "MainScreenSuite.h"

#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSqlDatabase>

#include "filter/TfrmFiltroFornCmpExtra.h"
#include "host/core/EAbort.h"
#include "host/core/HostSettings.h"
#include "host/core/Registration.h"
#include "host/data/TClientDataSet.h"
#include "host/db/HostConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/core/HandlerGuard.h"
#include "host/ui/HostWindow.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/IniProc.h"
#include "module/ModuleState.h"

namespace {
const QString kNumero = QStringLiteral("NRINSJURFORN");
}

MainScreenSuite::MainScreenSuite(TestEngine engine_, QString workDir_)
    : engine(std::move(engine_)), workDir(std::move(workDir_))
{
}

MainScreenSuite::~MainScreenSuite() = default;

QString MainScreenSuite::field(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name))->AsString();
}

// Works on its own copy, for comparisons where the order of the rows does not matter. The order is
// by character code, so "Épsilon" comes after every name that starts with an unaccented letter.
QStringList MainScreenSuite::sorted(QStringList list)
{
    list.sort();
    return list;
}

// Reads the module's global each time, because every close and reopen replaces the screen.
TfrmFornCmpExtra *MainScreenSuite::screen() const
{
    return frmFornCmpExtra;
}

// Call it before the action that opens the dialog: a modal dialog blocks its caller in an event
// loop of its own, and only a timer already running can act inside it.
void MainScreenSuite::armFilterAnswer(bool confirm)
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this, timer, confirm] {
        // Until the filter is the active modal widget, each tick does nothing and the timer polls
        // again 10 ms later.
        auto *filter = qobject_cast<TfrmFiltroFornCmpExtra *>(QApplication::activeModalWidget());
        if (!filter)
            return;
        // Stopped before the answer is given, so a tick during the click cannot answer twice. The
        // timer is deleted later because this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        ++filterShown;
        if (confirm)
            RunHandler([filter] { filter->sbtConfirma->Click(); });
        else
            filter->reject();
    });
    timer->start();
}

TfrmFornCmpExtra *MainScreenSuite::openScreen(bool confirm)
{
    // With a screen already there no filter is expected, and an armed timer would stay behind and
    // answer some later dialog.
    if (!boStCriado)
        armFilterAnswer(confirm);
    IniProc();
    QCoreApplication::processEvents();
    return frmFornCmpExtra;
}

void MainScreenSuite::closeScreen()
{
    // Lets init() and cleanupTestCase() call this whether or not a screen is open.
    if (!boStCriado)
        return;
    // The guarded pointer turns null when the form is really destroyed, which is what the wait
    // below checks.
    QPointer<TfrmFornCmpExtra> old = frmFornCmpExtra;
    // A row a failed case left pending would be posted, and might keep the screen open.
    if (old->cdsFornCmpExtra->State() == TDataSetState::dsInsert || old->cdsFornCmpExtra->State() == TDataSetState::dsEdit)
        old->cdsFornCmpExtra->Cancel();
    QTest::mouseClick(old->sbtFechar, Qt::LeftButton);
    QTRY_VERIFY(old.isNull());
    QCoreApplication::processEvents();
}

// A failed check in this or another helper returns only from the helper: the test is marked as
// failed, but the caller goes on with its next line.
void MainScreenSuite::focusGrid(TDBGrid *grid)
{
    // A widget receives keyboard focus only while its window is active, so the window comes first.
    if (QApplication::activeWindow() != mainWindow.get()) {
        mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    }
    grid->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // The focus may sit on a child of the grid, such as a cell editor, so both places are
    // accepted.
    QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
}

void MainScreenSuite::goToMunicipality(const QString &name)
{
    TfrmFornCmpExtra *s = screen();
    TDataSet *list = s->qryMunicipio;
    const int nameIndex = list->FieldByName(QStringLiteral("NMMUNICIPIO"))->Index();
    // RecNo counts from 1 and valueAt() from 0, so row 1 gives target 2, and 0 is left to mean not
    // found.
    int target = 0;
    for (int row = 0; row < list->RecordCount() && target == 0; ++row)
        if (list->valueAt(row, nameIndex).toString() == name)
            target = row + 1;
    QVERIFY2(target > 0, qPrintable(name + QStringLiteral(" is not listed")));
    focusGrid(s->dbgMunicipio);
    // The limit of 20 keys ends the loop if the list stops moving; the comparison below then
    // fails. A target more than 20 rows away needs a higher limit.
    for (int guard = 0; guard < 20 && list->RecNo() != target; ++guard)
        QTest::keyClick(s->dbgMunicipio, list->RecNo() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(field(list, "NMMUNICIPIO"), name);
}

// Reads the rows by index instead of moving the current record, so it does not disturb the
// position a case has set up.
QStringList MainScreenSuite::supplierNames() const
{
    QStringList names;
    TClientDataSet *cds = screen()->cdsFornCmpExtra;
    const int nameIndex = cds->FieldByName(QStringLiteral("NMRAZSOCFORN"))->Index();
    for (int row = 0; row < cds->RecordCount(); ++row)
        names << cds->valueAt(row, nameIndex).toString();
    return names;
}

// Leaves the row in insert state with the text still in the cell. The caller decides what ends the
// entry, Tab or a post; an empty number types nothing.
void MainScreenSuite::startInsertAndType(const QString &number)
{
    TfrmFornCmpExtra *s = screen();
    focusGrid(s->dbgPadrao);
    QTest::mouseClick(s->sbtIncluir, Qt::LeftButton);
    QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsInsert);
    QCOMPARE(s->dbgPadrao->SelectedField()->FieldName(), kNumero);
    // The focus is looked up again for each character, since the first key may open an editor that
    // takes it. Characters outside Latin-1 cannot be typed this way.
    for (const QChar c : number)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

bool MainScreenSuite::numberColumnFocused() const
{
    TfrmFornCmpExtra *s = screen();
    QWidget *focused = QApplication::focusWidget();
    return (focused == s->dbgPadrao || s->dbgPadrao->isAncestorOf(focused))
           && s->dbgPadrao->SelectedField()->FieldName() == kNumero;
}

void MainScreenSuite::initTestCase()
{
    // An exception becomes a test failure with its text. When initTestCase() fails, Qt Test runs
    // none of the cases.
    try {
        db.open(engine);
        db.reset();
        server.start(engine);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // The module's queries run on the engine under test.
    const QString driver = QSqlDatabase::database(QString::fromLatin1(kHostConnectionName)).driverName();
    const QMap<QString, QString> drivers{{"sqlite", "QSQLITE"}, {"postgresql", "QPSQL"}, {"firebird", "QIBASE"}};
    // Guards against testing the wrong engine by mistake. A name missing from the map gives an
    // empty string, which equals no real driver name.
    QCOMPARE(driver, drivers.value(engine.name));
    // Settings of the test's own, empty: nothing of the user's.
    const QString settings = workDir + QStringLiteral("/erp-client.ini");
    // Opening for writing creates the file or empties it; the temporary QFile closes it at the end
    // of the statement.
    QFile(settings).open(QIODevice::WriteOnly);
    SetHostSettingsFile(settings);
    // The port is known only once the server runs, so this must follow start().
    SetSessionAppServer(server.host(), server.port());
    mainWindow = std::make_unique<QMainWindow>();
    // The window owns the area as its Qt parent, so the raw pointer is valid only until mainWindow
    // is reset.
    mdi = new QMdiArea(mainWindow.get());
    mainWindow->setCentralWidget(mdi);
    mainWindow->resize(1000, 700);
    SetHostMainWindow(mainWindow.get(), mdi);
    mainWindow->show();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    script = std::make_unique<ScopedScriptedInteraction>();
}

// Tears down in order of use: the screen closes while its window, scripted answers, server and
// connection still exist, and the host forgets the window before it is destroyed.
void MainScreenSuite::cleanupTestCase()
{
    closeScreen();
    script.reset();
    SetHostMainWindow(nullptr, nullptr);
    mainWindow.reset();
    server.stop();
    db.close();
}

void MainScreenSuite::init()
{
    // Every case starts from a closed screen over the fixture's rows.
    closeScreen();
    db.reset();
    (*script)->clear();
    (*script)->onChooseOne = nullptr;
    (*script)->onFind = nullptr;
    (*script)->messageAnswers.clear();
    // Comes last, so that requests made while closing the previous screen are not charged to the
    // new case.
    server.resetCounts();
}

// --- cache ---------------------------------------------------------------------------------

void MainScreenSuite::cacheAsksTheServerOncePerMunicipality()
{
    TfrmFornCmpExtra *s = openScreen();
    // Confirming the filter on opening fetches the first municipality, which is Niterói, and
    // nothing else.
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 1);
    // Confirming the filter again empties the cache and fetches its first municipality.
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
    // The list runs Niterói, Campinas, Santos, Cidade Exterior. The filter fetched Niterói (1) and
    // the first visit to Campinas adds one (2); going back to either adds none.
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 2);
    // On the way down the keys pass Santos: two more, then Santos from the cache.
    goToMunicipality(QStringLiteral("Cidade Exterior")); // same code and state, other country
    QCOMPARE(supplierNames(), QStringList());
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 4);
    goToMunicipality(QStringLiteral("Santos"));
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 4);
    QCOMPARE(s->CachedMunicipalities(), 4);

    // Verificar fetches the current municipality at once, the others at their next visit.
    focusGrid(s->dbgPadrao);
    QTest::mouseClick(s->sbtVerificar, Qt::LeftButton);
    // The 4 earlier requests plus one for Santos, the current row. Campinas then makes 6, and the
    // return to Santos is free because Verificar has just fetched it.
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 5);
    QCOMPARE(s->CachedMunicipalities(), 1);
    QCOMPARE(supplierNames(), QStringList{"Gama Materiais S.A."});
    goToMunicipality(QStringLiteral("Campinas"));
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 6);
    goToMunicipality(QStringLiteral("Santos"));
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 6);
}

// Two pairs of keys differ only in SP/sp or in "007" and "007 ". Each of the four towns has a
// different supplier, so a cache that folded case or trimmed blanks would show the wrong name or
// ask too few times.
void MainScreenSuite::cacheKeysDifferingInCaseOrTrailingBlanksAreOthers()
{
    for (const char *sql : {
             "INSERT INTO ESTADO (CDPAIS, SGESTADO, NMESTADO) VALUES ('1058','sp','Estado em minúsculas')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','sp','0002','Santos "
             "em minúsculas')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','SP','007','Itu')",
             "INSERT INTO MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO) VALUES ('1058','SP','007 ','Itu com "
             "branco')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','sp','0002','F4')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','SP','007','F1')",
             "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES ('1058','SP','007 ','F5')",
         })
        db.exec(QString::fromUtf8(sql));
    // Opened only after the inserts, so that the municipality list includes the new rows.
    TfrmFornCmpExtra *s = openScreen();
    goToMunicipality(QStringLiteral("Campinas"));
    server.resetCounts();
    // In list order, so that the keys pass no other municipality on the way.
    const QList<QPair<QString, QString>> visits{
        {QStringLiteral("Itu"), QStringLiteral("Ana Souza Comércio")},
        {QStringLiteral("Itu com branco"), QStringLiteral("Épsilon Insumos")},
        {QStringLiteral("Santos"), QStringLiteral("Gama Materiais S.A.")},
        {QStringLiteral("Santos em minúsculas"), QStringLiteral("Delta Serviços")},
    };
    // The first round asks the server for each; the second is served from the cache.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[municipality, supplier] : visits) {
            goToMunicipality(municipality);
            QCOMPARE(supplierNames(), QStringList{supplier});
        }
        // Expects 4 after both rounds: the count is not reset between them, so any request in the
        // second would show.
        QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), visits.size());
    }
    QCOMPARE(s->CachedMunicipalities(), visits.size() + 2); // and Niterói, Campinas
}

// --- entry and saving ------------------------------------------------------------------------

void MainScreenSuite::refusalsShowTheirTextAndKeepFocus_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("onPost");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("checks"); // GetVd_FornCmpExtra calls
    QTest::addColumn<QString>("type"); // read from the number
    QTest::addColumn<QString>("code"); // CDFORNECED kept in the refused row
    // Leaving an empty number is allowed without a message; only posting insists on one.
    QTest::newRow("empty, leaving the column") << "" << false << "" << 0 << "" << "";
    QTest::newRow("empty, posting") << "" << true << "Inscrição deve ser informada." << 0 << "" << "";
    // The type is read from the number even when no supplier has it: 11 digits give F. No server
    // check is expected for an unknown supplier.
    QTest::newRow("not registered") << "99988877766" << false << "Fornecedor não cadastrado." << 0 << "F" << "";
    // Registered with its dash: the case of a free-form number counts.
    QTest::newRow("free-form number in other case") << "x-99" << false << "Fornecedor não cadastrado." << 0 << "O"
                                                    << "";
    // Here the supplier is found, so its code F1 is filled in and one server check reports the
    // duplicate. The next row expects the same when the post comes straight from the cell.
    QTest::newRow("already allowed") << "12345678909" << false << "Fornecedor já cadastrado." << 1 << "F" << "F1";
    QTest::newRow("already allowed, at post") << "12345678909" << true << "Fornecedor já cadastrado." << 1 << "F"
                                              << "F1";
}

void MainScreenSuite::refusalsShowTheirTextAndKeepFocus()
{
    QFETCH(QString, number);
    QFETCH(bool, onPost);
    QFETCH(QString, message);
    QFETCH(int, checks);
    QFETCH(QString, type);
    QFETCH(QString, code);
    TfrmFornCmpExtra *s = openScreen();
    goToMunicipality(QStringLiteral("Campinas"));
    const int rowsBefore = s->cdsFornCmpExtra->RecordCount();
    server.resetCounts();
    (*script)->clear();
    startInsertAndType(number);
    // Triggering the action leaves the focus in the cell, so the post itself has to take over the
    // typed text; Tab goes through leaving the column instead.
    if (onPost)
        s->mnuConfirmar->trigger();
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE((*script)->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), checks);
    // A refused row must never get as far as the save.
    QCOMPARE(server.calls(QStringLiteral("SetData")), 0);
    TClientDataSet *cds = s->cdsFornCmpExtra;
    QCOMPARE(cds->State(), TDataSetState::dsInsert);
    QCOMPARE(field(cds, "IDTPIJURFORN"), type);
    // The cell edits without a mask: the type's mask is for display.
    QCOMPARE(cds->FieldByName(kNumero)->EditMask(), QString());
    QCOMPARE(field(cds, "CDFORNECED"), code);
    // The focus may come back only after further events, hence the retrying check. The case
    // without a message is left out, since there Tab may move on.
    if (!message.isEmpty())
        QTRY_VERIFY(numberColumnFocused());
    QTest::mouseClick(s->sbtCancelar, Qt::LeftButton);
    QCOMPARE(cds->RecordCount(), rowsBefore);
}

void MainScreenSuite::insertValidatedTwiceSavedAndSeenAgain()
{
    TfrmFornCmpExtra *s = openScreen();
    // Fills the cache with both towns, so that the requests counted after the save prove it was
    // emptied.
    goToMunicipality(QStringLiteral("Santos"));
    goToMunicipality(QStringLiteral("Campinas"));
    server.resetCounts();
    (*script)->clear();
    // This number has 11 digits, which alone would give type F, but F5 is registered as I.
    startInsertAndType(QStringLiteral("98765432100"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    TClientDataSet *cds = s->cdsFornCmpExtra;
    QCOMPARE(field(cds, "NMRAZSOCFORN"), QStringLiteral("Épsilon Insumos"));
    QCOMPARE(field(cds, "NMFANTFORN"), QStringLiteral("Épsilon"));
    QCOMPARE(field(cds, "CDFORNECED"), QStringLiteral("F5"));
    // The registered type wins; the cell keeps editing without a mask.
    QCOMPARE(field(cds, "IDTPIJURFORN"), QStringLiteral("I"));
    QCOMPARE(cds->FieldByName(kNumero)->EditMask(), QString());
    QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 1);

    QTest::mouseClick(s->sbtConfirmar, Qt::LeftButton);
    QCOMPARE((*script)->texts(), QStringList());
    QCOMPARE(cds->State(), TDataSetState::dsBrowse);
    QCOMPARE(cds->ChangeCount(), 0);
    // One check on leaving the column and a second one at the post.
    QCOMPARE(server.calls(QStringLiteral("GetVd_FornCmpExtra")), 2);
    QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
    // The server writes this row and the test reads it over the host connection, so it shows what
    // was stored and not what the screen holds.
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE CDPAIS='1058' AND SGESTADO='SP' "
                                     "AND CDMUNICIPIO='0001' AND CDFORNECED='F5'")),
             1);
    const QStringList saved{"Ana Souza Comércio", "Beta Distribuidora Ltda", "Épsilon Insumos"};
    QCOMPARE(sorted(supplierNames()), saved);
    // The save emptied the cache: both municipalities are asked again.
    QCOMPARE(s->CachedMunicipalities(), 0);
    // The current row is already Campinas, so the case must leave it and return to make the screen
    // ask for it again.
    goToMunicipality(QStringLiteral("Santos"));
    goToMunicipality(QStringLiteral("Campinas"));
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 2);
    QCOMPARE(sorted(supplierNames()), saved);
    focusGrid(s->dbgPadrao);
    QTest::mouseClick(s->sbtVerificar, Qt::LeftButton);
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 3);
    QCOMPARE(sorted(supplierNames()), saved);
}

void MainScreenSuite::deleteAsksAndSavesAtOnce()
{
    TfrmFornCmpExtra *s = openScreen();
    goToMunicipality(QStringLiteral("Santos"));
    goToMunicipality(QStringLiteral("Campinas"));
    focusGrid(s->dbgPadrao);
    // The delete acts on the current row, so F2 has to be located first.
    QVERIFY(s->cdsFornCmpExtra->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F2")));
    server.resetCounts();
    (*script)->clear();
    QTest::mouseClick(s->sbtExcluir, Qt::LeftButton);
    // No answer is queued, so the script's default reply confirms the question, as the SetData
    // call below shows. The number appears with its type's mask: 11222333000181 is shown as
    // 11.222.333/0001-81.
    QCOMPARE((*script)->count(QStringLiteral("message")), 1);
    QCOMPARE((*script)->calls.first().type, TMsgDlgType::mtConfirmation);
    // The question names the row it deletes.
    QCOMPARE((*script)->calls.first().text,
             QStringLiteral("Confirma exclusão?\n\n11.222.333/0001-81 – Beta Distribuidora Ltda"));
    QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE CDFORNECED='F2'")), 0);
    QCOMPARE(supplierNames(), QStringList{"Ana Souza Comércio"});
    QCOMPARE(s->cdsFornCmpExtra->ChangeCount(), 0);
    QCOMPARE(s->CachedMunicipalities(), 0);
    goToMunicipality(QStringLiteral("Santos"));
    goToMunicipality(QStringLiteral("Campinas"));
    QCOMPARE(server.calls(QStringLiteral("GetFornCmpExtra")), 2);
    QCOMPARE(supplierNames(), QStringList{"Ana Souza Comércio"});
}

void MainScreenSuite::refusedSaveLeavesTheListAsBefore_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("insert of a supplier another user allowed meanwhile") << false;
    QTest::newRow("delete of a row another user removed meanwhile") << true;
}

// Both rows make the database change behind the screen's back, so the server refuses the save. The
// screen must then show an error, drop the pending change and show the same suppliers as before.
void MainScreenSuite::refusedSaveLeavesTheListAsBefore()
{
    QFETCH(bool, deleting);
    TfrmFornCmpExtra *s = openScreen();
    goToMunicipality(QStringLiteral("Campinas"));
    const QStringList before = supplierNames();
    // A successful save empties the cache, while a refused one must leave this number as it was.
    const int cached = s->CachedMunicipalities();
    if (deleting) {
        focusGrid(s->dbgPadrao);
        QVERIFY(s->cdsFornCmpExtra->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F2")));
        // The row disappears from the table while the screen still lists it, so the delete sent
        // later finds nothing to remove. The expected list still contains F2.
        db.exec(QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE SGESTADO='SP' AND CDMUNICIPIO='0001' AND "
                               "CDFORNECED='F2'"));
        server.resetCounts();
        (*script)->clear();
        QTest::mouseClick(s->sbtExcluir, Qt::LeftButton);
    } else {
        startInsertAndType(QStringLiteral("X-99"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(field(s->cdsFornCmpExtra, "CDFORNECED"), QStringLiteral("F4"));
        // Another user saves the same supplier right after the post's own check.
        s->cdsFornCmpExtra->BeforePost = [s, this](TDataSet *ds) {
            // The screen's own handler runs first, while F4 is still free, so its check passes.
            // The insert after it makes the save collide.
            s->cdsFornCmpExtraBeforePost(ds);
            db.exec(QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) VALUES "
                                   "('1058','SP','0001','F4')"));
        };
        server.resetCounts();
        (*script)->clear();
        QTest::mouseClick(s->sbtConfirmar, Qt::LeftButton);
        // Puts back a handler without the extra insert, which would otherwise run again at any
        // later post.
        s->cdsFornCmpExtra->BeforePost = [s](TDataSet *ds) { s->cdsFornCmpExtraBeforePost(ds); };
    }
    QCOMPARE(server.calls(QStringLiteral("SetData")), 1);
    // Deleting shows the confirmation and then the error; inserting shows the error alone.
    QCOMPARE((*script)->count(QStringLiteral("message")), deleting ? 2 : 1);
    QCOMPARE((*script)->calls.last().type, TMsgDlgType::mtError);
    QCOMPARE(s->cdsFornCmpExtra->State(), TDataSetState::dsBrowse);
    QCOMPARE(s->cdsFornCmpExtra->ChangeCount(), 0);
    QCOMPARE(sorted(supplierNames()), sorted(before));
    QCOMPARE(s->CachedMunicipalities(), cached);
}

// --- grid interaction ----------------------------------------------------------------------

void MainScreenSuite::municipalityListIsReadOnly()
{
    TfrmFornCmpExtra *s = openScreen();
    goToMunicipality(QStringLiteral("Campinas"));
    // Tries the keys that might start a change: letters, Insert, Ctrl+Delete and F2. None may put
    // the list into edit state or open an editor.
    QTest::keyClicks(s->dbgMunicipio, QStringLiteral("abc"));
    QTest::keyClick(s->dbgMunicipio, Qt::Key_Insert);
    QTest::keyClick(s->dbgMunicipio, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(s->dbgMunicipio, Qt::Key_F2);
    QCOMPARE(s->qryMunicipio->State(), TDataSetState::dsBrowse);
    QVERIFY(!s->dbgMunicipio->EditorMode());
    QCOMPARE(s->qryMunicipio->RecordCount(), 4);
    QCOMPARE(field(s->qryMunicipio, "NMMUNICIPIO"), QStringLiteral("Campinas"));
    // Calls the dataset directly, bypassing the grid, so the refusal must come from the dataset
    // itself. Each of the three calls must throw EAbort, and the check below expects no message
    // from it.
    for (const auto &start : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Delete})
        QVERIFY_THROWS_EXCEPTION(EAbort, (s->qryMunicipio->*start)());
    QCOMPARE(s->qryMunicipio->RecordCount(), 4);
    QCOMPARE((*script)->count(QStringLiteral("message")), 0);
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM MUNICIPIO")), 4);
}
