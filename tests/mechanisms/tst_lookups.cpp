// The host's lookups: PesquisaLista through the seam over real municipality rows, and the real
// dialogs driven with the keyboard (multi-choice, single choice, find), the lookup button.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

#include "host/core/EAbort.h"
#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/query/TADOIBQuery.h"
#include "host/keys/KeyList.h"
#include "host/ui/LookupRowsModel.h"
#include "host/ui/Lookups.h"
#include "host/ui/QtInteraction.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TBtnPesquisa.h"
#include "host/ui/TFindDialog.h"
#include "host/ui/TListLookupDialog.h"
#include "host/ui/TSingleLookupDialog.h"

namespace {

// Runs step on the modal dialog once its event loop is running.
void whenModal(const std::function<void(QWidget *)> &step)
{
    // The zero timer only queues the step, so whenModal must come before the call that opens the
    // dialog. That call blocks in the dialog's own event loop, which then runs the step. Locals
    // the step captures by reference stay alive because the caller is still waiting.
    QTimer::singleShot(0, [step] {
        QWidget *dialog = QApplication::activeModalWidget();
        // A failed QVERIFY returns from this lambda only. The test function goes on and has to
        // notice through its own checks.
        QVERIFY(dialog);
        step(dialog);
        // A failed check inside step leaves the dialog open: close it so the test goes on.
        if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            open->reject();
    });
}

// The real Qt dialogs for a scope.
struct ScopedQtInteraction {
    // Installs the Qt dialogs and keeps the interaction that was active. The destructor puts it
    // back, also when a failed check returns early from the test.
    std::unique_ptr<ModalInteraction> previous = SetInteraction(std::make_unique<QtInteraction>());
    ~ScopedQtInteraction() { SetInteraction(std::move(previous)); }
};

void grabIfAsked(QWidget *widget, const QString &name)
{
    // Without ERP_SCREENSHOT_DIR nothing is written, so ordinary runs leave no images behind.
    const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + "/" + name + ".png");
}

QString scalar(const QString &sql)
{
    // Reads through the host connection, which initTestCase must have opened.
    QSqlQuery q(QSqlDatabase::database(kHostConnectionName));
    // A failed statement and an empty result both give a null string, so callers check the value
    // before they rely on it.
    if (!q.exec(sql) || !q.next())
        return QString();
    return q.value(0).toString();
}

} // namespace

// Covers the lookups at two levels. With ScopedScriptedInteraction a test answers for the user
// through callbacks and inspects the recorded calls; with ScopedQtInteraction the real dialog
// opens and a step queued by whenModal sends it keys. Some tests build a dialog directly and show
// it without a modal loop. The municipality query opened in initTestCase is shared, and its
// current record moves from test to test, so tests that depend on a position set or read it first.
class TestLookups : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pesquisaListaThroughTheSeam();
    void pesquisaListaRefusesWhatItCannotOffer();
    void listDialogDrivenWithKeys();
    void listDialogCancelKeepsTheList();
    void listDialogMarksAllShownAndNone();
    void listDialogRefusesQuoteAndComma();
    void listDialogOverManyRows();
    void singleLookupDrivenWithKeys();
    void pesquisarPlusEmptyList();
    void findRecord_data();
    void findRecord();
    void findDialogDrivenWithKeys();
    void lookupButton();

private:
    // Holds the SQLite file and removes it when the test object is destroyed, after
    // cleanupTestCase has closed the connection.
    QTemporaryDir dir_;
    // Shared by the tests and owned by this object, but deleted early in cleanupTestCase.
    TADOIBQuery *municipios_ = nullptr;
    TDataSource *dtsMunicipio_ = nullptr;
};

void TestLookups::initTestCase()
{
    QVERIFY(dir_.isValid());
    DatabaseOpenOptions options;
    options.createSqliteFile = true;
    QSqlDatabase db = openDatabase("sqlite:" + dir_.filePath("lookups.db"), kHostConnectionName, options);
    initSchema(db);
    DemoOptions demo;
    demo.suppliers = 20;
    loadDemoData(db, demo);

    municipios_ = new TADOIBQuery(this);
    municipios_->setObjectName("qryMunicipio");
    // CHAVE joins the three code columns into one key of 4 + 2 + 4 = 10 characters: "1058", "SP"
    // and "0001" give "1058SP0001". The ORDER BY uses the same columns, which fixes the order in
    // which chosen keys are returned.
    municipios_->SQL = QStringList{"SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO,",
                                   "CDPAIS||SGESTADO||CDMUNICIPIO CHAVE FROM MUNICIPIO ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO"};
    municipios_->AddStringField("CDPAIS", 4)->setDisplayLabel("País");
    // The display labels are also what the find dialog's field box offers;
    // findDialogDrivenWithKeys picks "Nome" by its text.
    municipios_->AddStringField("SGESTADO", 2)->setDisplayLabel("Estado");
    municipios_->AddStringField("CDMUNICIPIO", 4)->setDisplayLabel("Código");
    municipios_->AddStringField("NMMUNICIPIO", 30)->setDisplayLabel("Nome");
    // The key stays hidden from the user, and pesquisaListaThroughTheSeam relies on this starting
    // state.
    municipios_->AddStringField("CHAVE", 10)->setVisible(false);
    municipios_->Open();
    dtsMunicipio_ = new TDataSource(this);
    dtsMunicipio_->setDataSet(municipios_);
    // Pins the row count that listDialogMarksAllShownAndNone expects again once its filter is
    // cleared.
    QCOMPARE(municipios_->RecordCount(), 5564);
}

void TestLookups::cleanupTestCase()
{
    // The query goes first so that it does not outlive the connection it reads through.
    delete municipios_;
    municipios_ = nullptr;
    closeDatabase(kHostConnectionName);
}

void TestLookups::pesquisaListaThroughTheSeam()
{
    ScopedScriptedInteraction script;
    bool keyShownWhileRunning = false;
    QString listGiven;
    // Stands in for the user: it notes what the lookup was given, then replaces the list and
    // accepts. Visibility has to be read in here because it may differ once the lookup has
    // returned.
    script->onChooseMany = [&](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        keyShownWhileRunning = source->DataSet()->FieldByName(keyField)->Visible();
        listGiven = list;
        list = "'1058SP0001','1058RJ0002'";
        return true;
    };
    QString keyList = "'1058SP0001'";
    QVERIFY(PesquisaLista(dtsMunicipio_, "CHAVE", "Município", false, keyList));
    QCOMPARE(listGiven, QString("'1058SP0001'"));
    QCOMPARE(keyList, QString("'1058SP0001','1058RJ0002'"));
    // The recorded call carries the window title in title and the key field's name in text.
    QCOMPARE(script->calls.size(), 1);
    QCOMPARE(script->calls[0].title, QString("Município"));
    QCOMPARE(script->calls[0].text, QString("CHAVE"));
    QVERIFY(!keyShownWhileRunning);

    // showKeyColumn shows the hidden key only while the lookup runs; a cancel keeps the list.
    script->onChooseMany = [&](TDataSource *source, const QString &keyField, const QString &, QString &list) {
        keyShownWhileRunning = source->DataSet()->FieldByName(keyField)->Visible();
        // The list is changed and then cancelled on purpose: the caller's keyList must still hold
        // the two earlier keys, so a change made before a cancel may not reach it.
        list = "changed";
        return false;
    };
    QVERIFY(!PesquisaLista(dtsMunicipio_, "CHAVE", "Município", true, keyList));
    QVERIFY(keyShownWhileRunning);
    // The key column must be hidden again after the call, even though the lookup was cancelled.
    QVERIFY(!municipios_->FieldByName("CHAVE")->Visible());
    QCOMPARE(keyList, QString("'1058SP0001','1058RJ0002'"));
}

void TestLookups::pesquisaListaRefusesWhatItCannotOffer()
{
    ScopedScriptedInteraction script;
    QString keyList = "'x'";
    // Three refusals follow: a field the data set lacks, a data set that was never opened, and no
    // source at all. Each must throw before the user is asked anything, which the empty call
    // record at the end confirms.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PesquisaLista(dtsMunicipio_, "NAOEXISTE", "M", false, keyList));
    TMemoryDataSet closed;
    closed.AddField("CHAVE");
    TDataSource source;
    source.setDataSet(&closed);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PesquisaLista(&source, "CHAVE", "M", false, keyList));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PesquisaLista(nullptr, "CHAVE", "M", false, keyList));
    QCOMPARE(keyList, QString("'x'"));
    QCOMPARE(script->calls.size(), 0);
}

void TestLookups::listDialogDrivenWithKeys()
{
    ScopedQtInteraction real;
    // The keys are read from the data instead of being written here, and the length checks catch a
    // name that was not found, since scalar then returns an empty string.
    const QString santos = scalar("SELECT CDPAIS||SGESTADO||CDMUNICIPIO FROM MUNICIPIO WHERE NMMUNICIPIO = 'Santos'");
    const QString campinas = scalar("SELECT CDPAIS||SGESTADO||CDMUNICIPIO FROM MUNICIPIO WHERE NMMUNICIPIO = 'Campinas'");
    QCOMPARE(santos.size(), 10);
    QCOMPARE(campinas.size(), 10);
    // Starts at -1, a count no dialog can report, so the comparisons after the call fail if the
    // step never ran.
    int checkedAtStart = -1;
    int shownAfterTyping = -1;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TListLookupDialog *>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Município"));
        checkedAtStart = dialog->rows()->checkedCount();
        // The filter box has the focus from the start, so the user can type at once.
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(dialog->filterEdit()));
        // Accents and case do not matter; every word must appear.
        QTest::keyClicks(dialog->filterEdit(), "CAMPINAS sp");
        // Only one row is left because both words must match it: "campinas" in the name and "sp"
        // in the state.
        shownAfterTyping = dialog->filterModel()->rowCount();
        grabIfAsked(dialog, "pesquisalista-filtrada");
        // Down moves the focus from the filter to the list, Space marks the current row and Return
        // accepts the dialog.
        QTest::keyClick(dialog->filterEdit(), Qt::Key_Down);
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(dialog->view()));
        QTest::keyClick(dialog->view(), Qt::Key_Space);
        QTest::keyClick(dialog->view(), Qt::Key_Return);
    });
    QString keyList = "'" + santos + "'";
    QVERIFY(PesquisaLista(dtsMunicipio_, "CHAVE", "Município", false, keyList));
    // Santos was marked from the incoming list. The filter then hides its row, yet its key must
    // still be in the result beside the newly marked Campinas.
    QCOMPARE(checkedAtStart, 1);
    QCOMPARE(shownAfterTyping, 1);
    // Keys in the data set's order (by code), each quoted, joined by commas.
    const QStringList expected = campinas < santos ? QStringList{campinas, santos} : QStringList{santos, campinas};
    // The expected order follows the codes, not the order of marking: Santos was chosen first but
    // comes first only if its key sorts first.
    QCOMPARE(keyList, "'" + expected.join("','") + "'");
}

void TestLookups::listDialogCancelKeepsTheList()
{
    ScopedQtInteraction real;
    QWidget screen; // the window the lookup is opened from: active again once it is closed
    screen.resize(200, 100);
    screen.show();
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    const QString first = municipios_->valueAt(0, municipios_->FieldByName("CHAVE")->Index()).toString();
    int checkedAtStart = -1;
    int checkedAfterSpace = -1;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TListLookupDialog *>(w);
        checkedAtStart = dialog->rows()->checkedCount();
        QTest::keyClick(dialog->filterEdit(), Qt::Key_Down);
        QTest::keyClick(dialog->view(), Qt::Key_Space); // the first row, chosen at start, comes off
        checkedAfterSpace = dialog->rows()->checkedCount();
        QTest::keyClick(dialog->view(), Qt::Key_Escape);
    });
    // The second key matches no row, so just one mark shows at the start. After the cancel the
    // text must come back whole, including the key the dialog could not show.
    const QString original = "'" + first + "','NAOEXISTE'";
    QString keyList = original;
    QVERIFY(!PesquisaLista(dtsMunicipio_, "CHAVE", "Município", false, keyList));
    QCOMPARE(checkedAtStart, 1);
    QCOMPARE(checkedAfterSpace, 0);
    QCOMPARE(keyList, original);
    // Window activation arrives through the event loop some time after the dialog closes, so this
    // waits for it instead of comparing once.
    QTRY_COMPARE(QApplication::activeWindow(), &screen);
}

void TestLookups::listDialogMarksAllShownAndNone()
{
    ScopedScriptedInteraction script;
    // Built directly and shown without a modal loop, so the test can drive it step by step without
    // whenModal. The empty key list means nothing is marked at first.
    TListLookupDialog dialog(municipios_, "CHAVE", "Município", QString());
    dialog.show();
    QTest::keyClicks(dialog.filterEdit(), "sao jose");
    const int shown = dialog.filterModel()->rowCount();
    // The bounds show that the filter really selects: neither nearly nothing nor nearly the whole
    // table.
    QVERIFY(shown > 5);
    QVERIFY(shown < 100);
    auto *markAll = dialog.findChild<QPushButton *>("btnMarcarTodos");
    auto *markNone = dialog.findChild<QPushButton *>("btnDesmarcarTodos");
    QVERIFY(markAll && markNone);
    QCOMPARE(markAll->text(), QString("Marcar &todos"));
    QTest::keyClick(markAll, Qt::Key_Space); // reached with Tab, pressed with the space bar
    // Only the rows shown are marked; those hidden by the filter stay as they were.
    QCOMPARE(dialog.rows()->checkedCount(), shown);
    const QStringList keys = ParseKeyList(dialog.keyList());
    QCOMPARE(keys.size(), shown);
    for (int r = 0; r < shown; ++r) {
        // Column 3 is NMMUNICIPIO. Folding drops accents and case, so "São José" becomes "sao
        // jose", and each word is checked separately because the filter does not demand that they
        // stand together.
        const QString name = FoldForSearch(dialog.filterModel()->index(r, 3).data().toString());
        QVERIFY2(name.contains("sao") && name.contains("jose"), qPrintable(name));
    }
    grabIfAsked(&dialog, "pesquisalista-marcados");
    // Clearing the filter shows every row again, the marks stay.
    dialog.filterEdit()->clear();
    QCOMPARE(dialog.filterModel()->rowCount(), 5564);
    QCOMPARE(dialog.rows()->checkedCount(), shown);
    // With the filter already cleared, this takes the marks off every row.
    QTest::keyClick(markNone, Qt::Key_Space);
    QCOMPARE(dialog.rows()->checkedCount(), 0);
    QCOMPARE(dialog.keyList(), QString());
    QCOMPARE(script->calls.size(), 0);
}

void TestLookups::listDialogRefusesQuoteAndComma()
{
    ScopedScriptedInteraction script;
    TMemoryDataSet ds;
    ds.AddField("CODIGO");
    ds.AddField("NOME");
    // In a list written as 'A','B', a comma or a quote inside a key could not be told from the
    // separators. Two such keys and one ordinary key cover both the refusal and the normal case.
    ds.SetRecords({{"A,B", "Com vírgula"}, {"C'D", "Com aspas"}, {"OK", "Normal"}});
    ds.Open();
    TListLookupDialog dialog(&ds, "CODIGO", "Fornecedor", "'A,B','OK'");
    dialog.show();
    QCOMPARE(dialog.rows()->checkedCount(), 1); // a refused key never shows chosen
    QTest::keyClick(dialog.filterEdit(), Qt::Key_Down); // the list starts on the first chosen row, "OK"
    // Ctrl+Home goes to the first row, "A,B", and Space then tries to mark it.
    QTest::keyClick(dialog.view(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(dialog.view(), Qt::Key_Space);
    QCOMPARE(script->texts(), QStringList{"A chave A,B contém aspas ou vírgula e não pode ser escolhida."});
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtWarning);
    // Marking all rows meets both refused keys but adds a single message that counts them, not one
    // message for each.
    dialog.markShown(true);
    QCOMPARE(script->count("message"), 2);
    QVERIFY(script->texts().at(1).startsWith("2 chaves"));
    QCOMPARE(dialog.keyList(), QString("'OK'"));

    // A click on a row's check box marks it, also with the rows filtered; a refused row stays off.
    dialog.filterEdit()->setText("com");
    // "com" leaves the two refused rows, so row 0 is "A,B" again and the marked "OK" row is
    // hidden.
    QCOMPARE(dialog.filterModel()->rowCount(), 2);
    const QRect box = dialog.view()->visualRect(dialog.filterModel()->index(0, 0));
    // The point lies 10 pixels in from the cell's left edge, so that the click lands on the check
    // box.
    QTest::mouseClick(dialog.view()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    // The third message after those for Space and for marking all. The one mark still counted is
    // the hidden "OK" row.
    QCOMPARE(script->count("message"), 3);
    QCOMPARE(dialog.rows()->checkedCount(), 1);
    dialog.filterEdit()->setText("normal");
    // Row 0 is now "OK" in the same place, so the old rectangle still serves. This click takes its
    // mark off and the next one sets it again.
    QTest::mouseClick(dialog.view()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    QCOMPARE(dialog.rows()->checkedCount(), 0);
    QCOMPARE(dialog.filterModel()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QTest::mouseClick(dialog.view()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    QCOMPARE(dialog.keyList(), QString("'OK'"));
    dialog.filterEdit()->clear();

    // Typing while the list has the focus goes on in the filter box.
    QTest::keyClicks(dialog.view(), "Norm");
    // The keys were sent to the list, yet the text arrives in the filter box and narrows the rows
    // to one.
    QCOMPARE(dialog.filterEdit()->text(), QString("Norm"));
    QCOMPARE(dialog.filterModel()->rowCount(), 1);
}

void TestLookups::listDialogOverManyRows()
{
    ScopedScriptedInteraction script;
    TMemoryDataSet ds;
    // The code is the key but is hidden, so the visible text is only the name.
    ds.AddField("CDFORNECED", TFieldType::ftString, 21)->setVisible(false);
    ds.AddField("NMRAZSOCFORN", TFieldType::ftString, 40);
    std::vector<TDataSet::Record> rows;
    rows.reserve(100000);
    // The number is padded to six digits in the name but not in the key: row 1 has key "1" and
    // name "Fornecedor 000001 Ltda". The substring counts below depend on this padding.
    for (int i = 1; i <= 100000; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Fornecedor %1 Ltda").arg(i, 6, 10, QLatin1Char('0'))});
    ds.SetRecords(std::move(rows));
    ds.Open();
    TListLookupDialog dialog(&ds, "CDFORNECED", "Fornecedor", "'99999','100000'");
    dialog.show();
    QCOMPARE(dialog.rows()->checkedCount(), 2);
    QTest::keyClicks(dialog.filterEdit(), "0999");
    // 099900..099999, 009990..009999, and 000999, 010999, ..., 090999.
    QCOMPARE(dialog.filterModel()->rowCount(), 100 + 10 + 10);
    dialog.markShown(true);
    // Of the two keys chosen at the start, 100000 lies outside the filter and 99999 inside it, so
    // 121 rows are marked in all.
    QCOMPARE(dialog.rows()->checkedCount(), 120 + 2 - 1); // 099999 was already chosen
    // Keys follow the data set's order, not the order of marking, so the two given at the start
    // come last.
    QVERIFY(dialog.keyList().endsWith("'99999','100000'"));

    // Typing on narrows the rows shown, erasing widens them again: each step shows exactly what a
    // scan of every row finds, and the row the user is on stays current while it is shown.
    const auto scanned = [&ds](const QString &filter) {
        // Serves as an independent reference for the dialog's filter: split into folded words,
        // then test each row's name for all of them. An empty filter has no words, so every row
        // counts.
        const QStringList words = FoldForSearch(filter).split(' ', Qt::SkipEmptyParts);
        int count = 0;
        for (int row = 0; row < ds.RecordCount(); ++row) {
            const QString text = FoldForSearch(ds.valueAt(row, 1).toString());
            count += std::all_of(words.begin(), words.end(), [&](const QString &w) { return text.contains(w); });
        }
        return count;
    };
    QLineEdit *edit = dialog.filterEdit();
    edit->clear();
    // The text runs through "45", "456", "45", "45 LTDA 7", "45 LTDA ", "45 LTDA 8", "5 LTDA 8"
    // and empty. Removing the first character changes the filter somewhere other than at its end,
    // and the backspaces and the clear must bring hidden rows back.
    const QList<std::function<void()>> steps = {
        [&] { QTest::keyClicks(edit, "45"); },
        [&] { QTest::keyClicks(edit, "6"); },
        [&] { QTest::keyClick(edit, Qt::Key_Backspace); },
        [&] { QTest::keyClicks(edit, " LTDA 7"); },
        [&] { QTest::keyClick(edit, Qt::Key_Backspace); },
        [&] { QTest::keyClicks(edit, "8"); },
        [&] { QTest::keyClick(edit, Qt::Key_Home); QTest::keyClick(edit, Qt::Key_Delete); },
        [&] { edit->clear(); },
    };
    for (const auto &step : steps) {
        step();
        // Checked after every step, so a row wrongly kept or lost shows up at the edit that caused
        // it.
        QCOMPARE(dialog.filterModel()->rowCount(), scanned(edit->text()));
    }
    QCOMPARE(dialog.filterModel()->rowCount(), 100000);
    QTest::keyClicks(edit, "4567");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(dialog.view(), Qt::Key_Down); // the second of "004567", "014567", ...
    // A row's position in the view changes with the filter, so it is translated to the data set's
    // row, which does not.
    const int current = dialog.filterModel()->sourceRow(dialog.view()->currentIndex().row());
    QCOMPARE(ds.valueAt(current, 1).toString(), QString("Fornecedor 014567 Ltda"));
    // "456" still matches 014567, so the same data set row must stay current although more rows
    // are shown around it.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(dialog.filterModel()->sourceRow(dialog.view()->currentIndex().row()), current);
    // The filter becomes "45678", which 014567 does not contain.
    QTest::keyClicks(edit, "78");
    QVERIFY(dialog.view()->currentIndex().isValid()); // gone from the rows shown: the first one is current
    QCOMPARE(dialog.view()->currentIndex().row(), 0);
}

void TestLookups::singleLookupDrivenWithKeys()
{
    ScopedQtInteraction real;
    // Starts from a known record, so that landing on Florianópolis must come from the lookup.
    municipios_->First();
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<TSingleLookupDialog *>(w);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->filterEdit(), "florianopolis");
        grabIfAsked(dialog, "pesquisa-simples");
        QTest::keyClick(dialog->filterEdit(), Qt::Key_Down);
        QTest::keyClick(dialog->view(), Qt::Key_Return);
    });
    // The text before the bar is the title and the text after it is the message for an empty list;
    // pesquisarPlusEmptyList checks both.
    QVERIFY(Pesquisar_Plus(dtsMunicipio_, "Município|Não há município cadastrado.", false, true));
    QCOMPARE(municipios_->FieldByName("NMMUNICIPIO")->AsString(), QString("Florianópolis"));

    const int before = municipios_->RecNo();
    whenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QVERIFY(!Pesquisar_Plus(dtsMunicipio_, "Município|Não há município cadastrado.", false, true));
    // A cancel must leave the data set on the record it had, here the one chosen just before.
    QCOMPARE(municipios_->RecNo(), before);
}

void TestLookups::pesquisarPlusEmptyList()
{
    ScopedScriptedInteraction script;
    TMemoryDataSet ds;
    ds.AddField("NOME");
    // Opened without any records, which is the empty case the first two calls need.
    ds.Open();
    TDataSource source;
    source.setDataSet(&ds);
    QVERIFY(!Pesquisar_Plus(&source, "Fornecedor|Não há fornecedor cadastrado.", false, true));
    QCOMPARE(script->texts(), QStringList{"Não há fornecedor cadastrado."});
    QCOMPARE(script->calls[0].title, QString("Fornecedor"));
    // With the last argument false an empty list is still refused but silently: the call count
    // stays at 1.
    QVERIFY(!Pesquisar_Plus(&source, "Fornecedor|Não há fornecedor cadastrado.", false, false));
    QCOMPARE(script->calls.size(), 1);

    ds.Close();
    ds.SetRecords({{"Único"}});
    ds.Open();
    // The third argument decides what happens with a single row: true takes it at once, false in
    // the next call asks the user all the same.
    QVERIFY(Pesquisar_Plus(&source, "Fornecedor|x", true, true)); // one row, chosen without asking
    QCOMPARE(script->count("chooseOne"), 0);
    QVERIFY(!Pesquisar_Plus(&source, "Fornecedor|x", false, true)); // scripted user cancels
    QCOMPARE(script->count("chooseOne"), 1);
    QCOMPARE(script->calls.last().title, QString("Fornecedor"));
}

void TestLookups::findRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field"); // -1: every visible field
    // When false, the text must stand at the beginning of the field.
    QTest::addColumn<bool>("anyPart");
    QTest::addColumn<int>("start");
    // The row is counted from 0, and -1 means no match.
    QTest::addColumn<int>("expected");
    QTest::newRow("any part, every field") << "ABC" << -1 << true << -1 << 1;
    QTest::newRow("accents and case") << "sao paulo" << -1 << true << -1 << 2;
    // Row 0 also contains "Ltda", so the answer 2 shows that the search does not begin again from
    // the top.
    QTest::newRow("from the current row on") << "ltda" << -1 << true << 1 << 2;
    // Row 3 has no match, so the search continues from the first row and finds "Alfa Ltda".
    QTest::newRow("goes round") << "ltda" << -1 << true << 3 << 0;
    // "Alfa Ltda" and "SÃO PAULO Ltda" both contain the word, but neither begins with it.
    QTest::newRow("beginning only") << "ltda" << 1 << false << -1 << -1;
    QTest::newRow("beginning of the field") << "São" << 1 << false << -1 << 2;
    // "123" stands only in CODIGO of row 0, while field 1 is NOME.
    QTest::newRow("one field only") << "123" << 1 << true << -1 << -1;
    QTest::newRow("hidden field not searched") << "SEGREDO" << -1 << true << -1 << -1;
    QTest::newRow("nothing") << "zzz" << -1 << true << -1 << -1;
}

void TestLookups::findRecord()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(bool, anyPart);
    QFETCH(int, start);
    QFETCH(int, expected);
    TMemoryDataSet ds;
    ds.AddField("CODIGO");
    ds.AddField("NOME");
    ds.AddField("OCULTO")->setVisible(false);
    ds.SetRecords({{"123", "Alfa Ltda", "SEGREDO"}, {"ABC9", "Beta", ""}, {"7", "SÃO PAULO Ltda", ""}, {"8", "Gama", ""}});
    ds.Open();
    // A negative field number becomes a null field pointer, which asks for a search of all visible
    // fields.
    QCOMPARE(FindRecord(&ds, field < 0 ? nullptr : ds.Fields()[size_t(field)], text, anyPart, start), expected);
}

void TestLookups::findDialogDrivenWithKeys()
{
    ScopedQtInteraction real;
    // The search goes on from the current record, so the test fixes where it begins.
    municipios_->First();
    QStringList found;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TFindDialog *>(w);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->textEdit(), "campinas");
        dialog->fieldCombo()->setCurrentIndex(dialog->fieldCombo()->findText("Nome"));
        grabIfAsked(dialog, "procura");
        // Return moves the data set to a match and leaves the dialog open, so the record can be
        // read at once and a second Return finds the next one.
        QTest::keyClick(dialog->textEdit(), Qt::Key_Return);
        found << municipios_->FieldByName("NMMUNICIPIO")->AsString();
        QTest::keyClick(dialog->textEdit(), Qt::Key_Return);
        found << municipios_->FieldByName("NMMUNICIPIO")->AsString();
        QTest::keyClick(dialog->textEdit(), Qt::Key_Escape);
    });
    // Escape closes the dialog, yet the result is true and the data set stays on the last match
    // found.
    QVERIFY(Procura(municipios_));
    QCOMPARE(found.size(), 2);
    for (const QString &name : found)
        QVERIFY2(FoldForSearch(name).contains("campinas"), qPrintable(name));
    QVERIFY(found[0] != found[1]);
    QCOMPARE(municipios_->FieldByName("NMMUNICIPIO")->AsString(), found[1]);
}

void TestLookups::lookupButton()
{
    ScopedScriptedInteraction script;
    QWidget window;
    QLineEdit edit(&window);
    TBtnPesquisa button(&window);
    button.setObjectName("btnFornecedor");
    TMemoryDataSet ds;
    ds.AddField("NOME");
    TDataSource source;
    source.setDataSet(&ds);
    button.setAssociate(&edit);
    button.setTitle("Fornecedor");
    button.setDataSource(&source);
    button.setEmptyError("Não há fornecedor cadastrado.");
    QCOMPARE(button.accessibleName(), QString("Pesquisar"));

    // The handler below captures this by reference, so assigning new rows changes what the next
    // press loads.
    std::vector<TDataSet::Record> rows;
    // Refills the data set before each lookup, as a screen would refresh its query. The flag is
    // left alone, which lets the lookup proceed.
    button.OnBeforePesq = [&](QObject *sender, bool &) {
        QCOMPARE(sender, &button);
        ds.Close();
        ds.SetRecords(rows);
        ds.Open();
    };
    QString afterRow;
    // Reads the record the lookup left current, so afterRow shows both that the event ran and that
    // it ran after the choice.
    button.OnAfterPesq = [&](QObject *) { afterRow = ds.FieldByName("NOME")->AsString(); };

    // No rows: the empty text, no lookup; a click stops the abort at the button.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(script->texts(), QStringList{"Não há fornecedor cadastrado."});
    QCOMPARE(script->count("chooseOne"), 0);
    // Called directly, the same empty case lets EAbort out to the caller, unlike the click above.
    QVERIFY_THROWS_EXCEPTION(EAbort, button.Pesquisar());

    rows = {{"Um"}, {"Dois"}, {"Três"}};
    script->onChooseOne = [&](TDataSource *s, const QString &) {
        // Record numbers count from 1, so 2 is "Dois".
        s->DataSet()->setRecNo(2);
        return true;
    };
    QTest::keyClick(&edit, Qt::Key_F9); // F9 in the edit is the button's click
    QCOMPARE(script->count("chooseOne"), 1);
    QCOMPARE(script->calls.last().title, QString("Fornecedor"));
    QCOMPARE(afterRow, QString("Dois"));

    // Cancelled: no after-event; a cleared flag stops before the lookup.
    afterRow.clear();
    script->onChooseOne = [](TDataSource *, const QString &) { return false; };
    // A cancel returns false and throws nothing, unlike the empty list.
    QVERIFY(!button.Pesquisar());
    QVERIFY(afterRow.isEmpty());
    button.OnBeforePesq = [](QObject *, bool &proceed) { proceed = false; };
    QVERIFY(!button.Pesquisar());
    // The two lookups are the F9 one and the cancelled one; the call stopped by the flag added
    // none.
    QCOMPARE(script->count("chooseOne"), 2);
}

// These tests create real widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
