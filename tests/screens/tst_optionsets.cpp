// Option sets of the standard filter screen, stored in OPCAOFILTRO: saved, listed, loaded, replaced
// and deleted, per screen code and user; and the screen's save and load buttons around them.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "host/data/TMemoryDataSet.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/screens/TfrmFiltroPadrao.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "tests/db/TestEngine.h"

namespace {

// Runs tests of stored option sets against a real database, first through TOptionSetStore directly
// and then through the buttons and menus of a filter screen. main sets the database path, stops
// early if the engine check gives an exit code, and otherwise runs the test object; initTestCase
// must then open the named connection and create the schema before any test reads or writes.
// FiltroTeste adds a value on save and picks it up on load, while a scripted interaction stands in
// for the user's answers. Rows stay in the table between tests, so each test uses its own screen
// code or suffix, and clearRows deletes by their common prefix at the start and the end.
QString g_sqliteFile;
// Process id 1234567 leaves 34567 and gives TST34567. The remainder is not padded, so 200007 gives
// TST7; the code has at most eight characters before a test adds its suffix letter.
const QString kScreen = QStringLiteral("TST%1").arg(QCoreApplication::applicationPid() % 100000);

// A filter screen as a derived one uses it: writes its values before the base save, reads them
// after the base has put the loaded set into the option list.
class FiltroTeste : public TfrmFiltroPadrao {
public:
    QString stEstado;
    QString loadedEstado;
    int loads = 0;
    // Setting the value after the base call would store the set with whatever the list held
    // before.
    void btfSaveOpcClick(QObject *sender) override
    {
        OptionList().setValue("stEstado", stEstado);
        TfrmFiltroPadrao::btfSaveOpcClick(sender);
    }
    // The count shows whether a load reached the screen at all, and the copied value shows what
    // the list held at that moment.
    void btfLoadOpcClick(QObject *sender) override
    {
        ++loads;
        loadedEstado = OptionList().Value("stEstado");
        TfrmFiltroPadrao::btfLoadOpcClick(sender);
    }
};

// Matches the set name kept in the action's data, not its visible text. The first match wins, and
// null means the menu has no such entry.
QAction *actionNamed(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->data().toString() == name)
            return a;
    return nullptr;
}

} // namespace

class TestOptionSets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveListLoadDelete();
    void perScreenAndUser();
    void filterScreenButtons();
    void filterScreenRefusals();

private:
    void clearRows();
};

void TestOptionSets::initTestCase()
{
    // Uses the same engine name and file path as main, so the check made there covers the database
    // opened here.
    const TestEngine engine = TestEngine::fromName(ERP_TEST_ENGINE, g_sqliteFile);
    QSqlDatabase db = openDatabase(engine.url, kHostConnectionName, engine.openOptions());
    initSchema(db);
    // A run that ended before its cleanup can leave rows under the same prefix when a process id
    // comes round again; the exact name lists below would then fail.
    clearRows();
}

void TestOptionSets::cleanupTestCase()
{
    // Must come before the close, because clearRows looks the connection up by name.
    clearRows();
    closeDatabase(kHostConnectionName);
}

void TestOptionSets::clearRows()
{
    QSqlQuery q(QSqlDatabase::database(kHostConnectionName));
    q.prepare("DELETE FROM OPCAOFILTRO WHERE CDTELA LIKE ?");
    // The trailing % makes one statement cover kScreen itself and its A, B, F and G forms.
    q.addBindValue(kScreen + "%");
    QVERIFY(q.exec());
}

void TestOptionSets::saveListLoadDelete()
{
    TOptionSetStore store({}, "ana");
    const QString longList = [] {
        QStringList keys;
        // Each quoted key has 12 characters, so 5564 keys and 5563 commas make 72331 characters,
        // more than a 65535-character limit would let through.
        for (int i = 0; i < 5564; ++i)
            keys << QStringLiteral("'1058SP%1'").arg(i, 4, 10, QLatin1Char('0'));
        return keys.join(',');
    }();
    store.Save(kScreen, "Sul", {"stEstado='1058RS','1058SC'", "stMunicipio=" + longList});
    store.Save(kScreen, "Norte", {"stEstado='1058AM'"});
    store.Save(kScreen, "Vazio", {});
    // Saved as Sul, Norte, Vazio; the names come back sorted.
    QCOMPARE(store.Names(kScreen), (QStringList{"Norte", "Sul", "Vazio"}));
    QVERIFY(store.Exists(kScreen, "Vazio"));
    // An empty set and a missing one both load as an empty list, so Exists is what tells them
    // apart.
    QCOMPARE(store.Load(kScreen, "Vazio"), QStringList());

    TOptionList loaded;
    loaded.setLines(store.Load(kScreen, "Sul"));
    QCOMPARE(loaded.Value("stEstado"), QString("'1058RS','1058SC'"));
    QCOMPARE(loaded.Value("stMunicipio"), longList); // key lists are long: nothing is cut
    QCOMPARE(loaded.Value("stOutro"), QString());

    // Saving under the same name replaces the whole set.
    store.Save(kScreen, "Sul", {"stMunicipio='1058RS0001'"});
    // The same list object is filled again, so the single name below also shows that setLines
    // drops the earlier lines instead of merging.
    loaded.setLines(store.Load(kScreen, "Sul"));
    QCOMPARE(loaded.Names(), QStringList{"stMunicipio"});
    // Still three: the second save of "Sul" added no second entry.
    QCOMPARE(store.Names(kScreen).size(), 3);

    store.Remove(kScreen, "Sul");
    QCOMPARE(store.Names(kScreen), (QStringList{"Norte", "Vazio"}));
    QVERIFY(!store.Exists(kScreen, "Sul"));
    QCOMPARE(store.Load(kScreen, "Sul"), QStringList());
    store.Remove(kScreen, "Sul"); // removing what is gone is no error
}

void TestOptionSets::perScreenAndUser()
{
    // Both stores use the same screen code and set name, so the user alone keeps their rows apart.
    TOptionSetStore ana({}, "ana2");
    TOptionSetStore bia({}, "bia2");
    ana.Save(kScreen + "A", "Minhas", {"stEstado='1058SP'"});
    bia.Save(kScreen + "A", "Minhas", {"stEstado='1058RJ'"});
    ana.Save(kScreen + "B", "Outra tela", {"x=1"});
    QCOMPARE(ana.Names(kScreen + "A"), QStringList{"Minhas"});
    QCOMPARE(ana.Load(kScreen + "A", "Minhas"), QStringList{"stEstado='1058SP'"});
    QCOMPARE(bia.Load(kScreen + "A", "Minhas"), QStringList{"stEstado='1058RJ'"});
    QCOMPARE(bia.Names(kScreen + "B"), QStringList());
    bia.Remove(kScreen + "A", "Minhas");
    QCOMPARE(ana.Names(kScreen + "A"), QStringList{"Minhas"});
}

void TestOptionSets::filterScreenButtons()
{
    ScopedScriptedInteraction script;
    FiltroTeste screen;
    screen.setScreenCode(kScreen + "F");
    screen.setOptionStore(TOptionSetStore({}, "carla"));
    // One answer for each of the two save clicks. takeFirst needs a non-empty list, so a further
    // name prompt would break the test.
    QStringList answers{"Sudeste", "Sudeste"};
    script->onAskText = [&](const QString &, const QString &, QString &text) {
        text = answers.takeFirst();
        return true;
    };

    screen.stEstado = "'1058SP','1058RJ'";
    QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    QCOMPARE(script->count("askText"), 1);
    QCOMPARE(screen.CurrentOptionSet(), QString("Sudeste"));

    // Same name again: asked first; "Não" keeps the saved values.
    screen.stEstado = "'1058MG'";
    script->messageAnswers = {TModalResult::mrNo};
    QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    // A count of one also shows that the first save, under a new name, asked nothing.
    QCOMPARE(script->count("message"), 1);
    QCOMPARE(script->calls.last().type, TMsgDlgType::mtConfirmation);

    // The load menu lists the sets; choosing one fills the option list before the derived handler.
    screen.OptionList().Clear();
    screen.RefreshOptionMenu();
    QCOMPARE(screen.cdsCarregaOpcoes->RecordCount(), 1);
    QAction *load = actionNamed(screen.ppmOpcoes, "Sudeste");
    QVERIFY(load);
    load->trigger();
    QCOMPARE(screen.loads, 1);
    QCOMPARE(screen.loadedEstado, QString("'1058SP','1058RJ'"));

    // Deleting asks; "Não" keeps it, "Sim" removes it.
    script->messageAnswers = {TModalResult::mrNo};
    actionNamed(screen.PopupMenu1, "Sudeste")->trigger();
    QCOMPARE(screen.OptionStore().Names(screen.ScreenCode()), QStringList{"Sudeste"});
    script->messageAnswers = {TModalResult::mrYes};
    actionNamed(screen.PopupMenu1, "Sudeste")->trigger();
    QCOMPARE(screen.OptionStore().Names(screen.ScreenCode()), QStringList());
    screen.RefreshOptionMenu();
    QCOMPARE(screen.ppmOpcoes->actions().size(), 1);
    QVERIFY(!screen.ppmOpcoes->actions().first()->isEnabled()); // "(nenhuma opção salva)"
    // A name that is gone returns false and does not reach the load handler, so loads stays at 1.
    QVERIFY(!screen.LoadOptionSet("Sudeste"));
    QCOMPARE(screen.loads, 1);
}

void TestOptionSets::filterScreenRefusals()
{
    ScopedScriptedInteraction script;
    FiltroTeste screen;
    screen.setScreenCode(kScreen + "G");
    screen.setOptionStore(TOptionSetStore({}, "davi"));
    script->onAskText = [](const QString &, const QString &, QString &text) {
        // A name made of blanks is refused like an empty one.
        text = "   ";
        return true;
    };
    QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    QCOMPARE(script->texts(), QStringList{"O nome das opções deve ser informado."});
    script->onAskText = [](const QString &, const QString &, QString &text) {
        // One character over the limit of 60.
        text = QString(61, 'x');
        return true;
    };
    QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    QCOMPARE(script->texts().last(), QString("O nome das opções pode ter no máximo 60 caracteres."));
    script->onAskText = nullptr; // the user cancels
    QTest::mouseClick(screen.btfSaveOpc, Qt::LeftButton);
    // Covers the three attempts above: neither the two refusals nor the cancel stored anything.
    QCOMPARE(screen.OptionStore().Names(screen.ScreenCode()), QStringList());

    // Without a database connection the failure is shown, nothing breaks.
    screen.setOptionStore(TOptionSetStore("conexao_inexistente", "davi"));
    // Drops the two messages recorded above, so the count below belongs to the load click.
    script->clear();
    QTest::mouseClick(screen.btfLoadOpc, Qt::LeftButton);
    QCOMPARE(script->count("message"), 1);
    QVERIFY(script->texts().first().contains("conexão"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The folder is removed when dir is destroyed, so it has to live until qExec has returned and
    // cleanupTestCase has closed the database.
    QTemporaryDir dir;
    g_sqliteFile = dir.filePath("opcoes.db");
    const TestEngine engine = TestEngine::fromName(ERP_TEST_ENGINE, g_sqliteFile);
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    TestOptionSets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsets.moc"
