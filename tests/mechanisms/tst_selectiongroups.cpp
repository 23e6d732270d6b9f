// The selection group against the nine groups of the module: each row of the table below is one
// group's settings as its screen makes it; every test runs over all nine.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "host/core/EAbort.h"
#include "host/core/TMessages.h"
#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/TButtonFlat.h"
#include "shared/TSelectionGroup.h"

namespace {

// One group's settings and texts. The strings are UTF-8, and "" marks an optional one as unused.
// They must not be null, because the code below tests the first character by dereferencing the
// pointer.
struct GroupRow {
    const char *screen;
    const char *entity;
    const char *caption;
    const char *groupBoxName;     // "" when "grb" + entity
    const char *searchButtonName; // "" when "sbtPesq" + entity
    const char *keyField;
    const char *titleKey;
    const char *titleText;
    const char *emptyKey; // "" when the group does not check for an empty lookup
    const char *emptyText;
    const char *missingKey;
    const char *missingText;
    bool listAtStart;
    bool searchEnabledAtStart;
    bool allEmptiesList;
    // Tells whether the focus is already on the list radio when the message appears or moves there
    // afterwards.
    TFocusOnFailure focus;
};

// The order of the rows matters. The data-driven tests walk the whole table, but
// selectionValueAndPair and the screen validation test pick rows by position, such as 7 for the
// export's supplier. Insert a row anywhere but at the end and those numbers must change too.
const GroupRow kGroups[] = {
    {"Filtro", "Estado", "Estado", "", "", "CHAVE", "Titulo_Estado", "Estado", "N_Estado",
     "Não há estado cadastrado.", "Estado_DINF", "Estado deve ser informado.", false, false, true,
     TFocusOnFailure::BeforeMessage},
    {"Filtro", "Municipio", "Município", "", "", "CHAVE", "Titulo_Municipio", "Município", "N_Municipio",
     "Não há município cadastrado.", "Municipio_DINF", "Município deve ser informado.", false, false, true,
     TFocusOnFailure::BeforeMessage},
    {"Automatico", "Forn", "Fornecedor", "grbFornecedor", "", "CDFORNECED", "Titulo_Fornecedor", "Fornecedor",
     "N_Forn_Cad", "Não há fornecedor cadastrado.", "Forne_DINF", "Fornecedor deve ser informado.", true, true,
     true, TFocusOnFailure::BeforeMessage},
    {"Automatico", "Municipio", "Município", "", "", "CHAVE", "Titulo_Municipio", "Município", "N_Municipio",
     "Não há município cadastrado.", "Municipio_DINF", "Municipio deve ser informado.", true, true, true,
     TFocusOnFailure::BeforeMessage},
    {"Relatorio", "Forn", "Fornecedor", "grbFornecedor", "", "CDFORNECED", "Titulo_Fornecedor", "Fornecedor",
     "N_Forn_Cad", "Não há fornecedor cadastrado.", "Forne_DINF", "Fornecedor deve ser informado.", false, false,
     true, TFocusOnFailure::BeforeMessage},
    {"Relatorio", "Estado", "Estado", "", "", "CHAVE", "Titulo_Estado", "Estado", "N_Estado",
     "Não há estado cadastrado.", "Estado_DINF", "Estado deve ser informado.", false, false, true,
     TFocusOnFailure::BeforeMessage},
    {"Relatorio", "Municipio", "Município", "", "", "CHAVE", "Titulo_Municipio", "Município", "N_Municipio",
     "Não há município cadastrado.", "Municipio_DINF", "Município deve ser informado.", false, false, true,
     TFocusOnFailure::BeforeMessage},
    {"Exportacao", "Forn", "Fornecedor de Destino", "grbFilial", "sbtPesqListaForn", "CDFORNECED", "Fornecedor",
     "Fornecedor", "", "", "Forn_Dest_ni", "Fornecedor de destino deve ser informado.", false, false, false,
     TFocusOnFailure::AfterMessage},
    {"Exportacao", "Municipio", "Município Atendido", "", "", "CHAVE", "Titulo_Municipio", "Município", "N_Municipio",
     "Não há município cadastrado.", "Municipio_DINF", "Município deve ser informado.", false, false, true,
     TFocusOnFailure::AfterMessage},
};

// One screen's worth of a group: window, message table, lookup rows and the key list.
struct Fixture {
    QWidget window;
    QLineEdit *other = nullptr;
    TMessages messages;
    TMemoryDataSet lookup;
    TDataSource source;
    QString keyList;
    // Counts the runs of refreshLookup, so a test can tell whether a key press started a search.
    int refreshes = 0;
    TSelectionGroup *group = nullptr;

    // The settings take pointers to this object's key list, source and messages, and the refresh
    // lambda captures this. A Fixture must therefore stay where it was built; a copy would have a
    // group that still works on the first one's members.
    Fixture(const GroupRow &row, bool emptyLookup = false)
    {
        QStringList lines{QString::fromUtf8(row.titleKey) + "|" + QString::fromUtf8(row.titleText),
                          QString::fromUtf8(row.missingKey) + "|" + QString::fromUtf8(row.missingText)};
        // The text for an empty lookup is added just for groups that have a key for it, so the
        // export's supplier group has no such entry in its table.
        if (*row.emptyKey)
            lines << QString::fromUtf8(row.emptyKey) + "|" + QString::fromUtf8(row.emptyText);
        messages.setMessages(lines);
        lookup.AddField(QString::fromUtf8(row.keyField));
        lookup.AddField("NOME");
        // The columns exist in either case; emptyLookup merely leaves out the two rows, so the
        // group meets an open data set without records.
        if (!emptyLookup)
            lookup.SetRecords({{"K1", "Um"}, {"K2", "Dois"}});
        source.setDataSet(&lookup);
        TSelectionGroupSettings s;
        s.entity = QString::fromUtf8(row.entity);
        s.caption = QString::fromUtf8(row.caption);
        s.groupBoxName = QString::fromUtf8(row.groupBoxName);
        s.searchButtonName = QString::fromUtf8(row.searchButtonName);
        s.keyList = &keyList;
        s.lookupSource = &source;
        s.keyField = QString::fromUtf8(row.keyField);
        // Closing and reopening stands in for running the query again. The counter goes up first,
        // so each call is seen.
        s.refreshLookup = [this] {
            ++refreshes;
            lookup.Close();
            lookup.Open();
        };
        s.messages = &messages;
        s.titleKey = QString::fromUtf8(row.titleKey);
        s.emptyLookupKey = QString::fromUtf8(row.emptyKey);
        // The check is derived from the same column as its message key, so a table row cannot ask
        // for the check without naming a text.
        s.checkEmptyLookup = *row.emptyKey != 0;
        s.missingListKey = QString::fromUtf8(row.missingKey);
        s.listCheckedAtStart = row.listAtStart;
        s.searchEnabledAtStart = row.searchEnabledAtStart;
        s.allEmptiesList = row.allEmptiesList;
        s.focusOnFailure = row.focus;
        group = new TSelectionGroup(&window, s);
        // The box covers x from 7 to 104 and the line edit starts at 120, so a click meant for one
        // does not land on the other.
        group->groupBox()->setGeometry(7, 9, 98, 69);
        other = new QLineEdit(&window);
        other->setObjectName("edtOutro");
        other->setGeometry(120, 9, 80, 20);
        window.resize(220, 90);
    }

    // QApplication::focusWidget() gives null while no window of the program is active, so tests
    // that compare the focus or click must get true from here first.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

// The one-line _data slots hand their tests the same nine rows as startState. The last two tests
// differ: selectionValueAndPair works on rows 0 and 7, and the screen validation test has pairs of
// groups as its data.
class TestSelectionGroups : public QObject {
    Q_OBJECT

private slots:
    void startState_data();
    void startState();
    void allAndListRadios_data() { startState_data(); }
    void allAndListRadios();
    void f9OnListRadioRunsSearch_data() { startState_data(); }
    void f9OnListRadioRunsSearch();
    void emptyLookup_data() { startState_data(); }
    void emptyLookup();
    void validationFocus_data() { startState_data(); }
    void validationFocus();
    void selectionValueAndPair();
    void screenValidationStopsAtFirstFailingGroup_data();
    void screenValidationStopsAtFirstFailingGroup();
};

// Stores just the index of the group and names the row "screen/entity". The screen must be in the
// name because an entity such as Municipio occurs on several screens.
void TestSelectionGroups::startState_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kGroups)); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(kGroups[i].screen, kGroups[i].entity))) << i;
}

void TestSelectionGroups::startState()
{
    QFETCH(int, index);
    const GroupRow &row = kGroups[index];
    Fixture f(row);
    // An empty name in the table means prefix plus entity, so "Estado" gives "grbEstado" and
    // "sbtPesqEstado". The supplier groups name their box outright, since "Forn" would give
    // "grbForn" and not "grbFornecedor".
    const QString box = *row.groupBoxName ? QString::fromUtf8(row.groupBoxName) : "grb" + QString(row.entity);
    const QString search =
        *row.searchButtonName ? QString::fromUtf8(row.searchButtonName) : "sbtPesq" + QString(row.entity);
    QCOMPARE(f.group->groupBox()->objectName(), box);
    QCOMPARE(f.group->groupBox()->title(), QString::fromUtf8(row.caption));
    QVERIFY(f.group->groupBox()->font().bold());
    QCOMPARE(f.group->rbtTodos()->objectName(), "rbtTodos" + QString(row.entity));
    QCOMPARE(f.group->rbtLista()->objectName(), "rbtLista" + QString(row.entity));
    QCOMPARE(f.group->sbtPesq()->objectName(), search);
    QCOMPARE(f.group->rbtTodos()->text(), QString("Todos"));
    QCOMPARE(f.group->rbtLista()->text(), QString("Lista"));
    QCOMPARE(f.group->sbtPesq()->toolTip(), QString("Pesquisar"));
    QCOMPARE(f.group->sbtPesq()->accessibleName(), QString("Pesquisar"));
    QCOMPARE(f.group->rbtLista()->isChecked(), row.listAtStart);
    QCOMPARE(f.group->rbtTodos()->isChecked(), !row.listAtStart);
    QCOMPARE(f.group->sbtPesq()->isEnabled(), row.searchEnabledAtStart);
    QCOMPARE(f.group->rbtTodos()->nextInFocusChain(), static_cast<QWidget *>(f.group->rbtLista()));
    QVERIFY(f.keyList.isEmpty());
    // Pictures are saved just when the environment variable names a directory; an ordinary run
    // leaves the window hidden.
    if (const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR"); !dir.isEmpty()) {
        f.window.show();
        f.window.grab().save(dir + "/grupo-" + row.screen + "-" + row.entity + ".png");
    }
}

void TestSelectionGroups::allAndListRadios()
{
    QFETCH(int, index);
    const GroupRow &row = kGroups[index];
    Fixture f(row);
    QVERIFY(f.showActive());
    QTest::mouseClick(f.group->rbtLista(), Qt::LeftButton);
    QVERIFY(f.group->rbtLista()->isChecked());
    QVERIFY(f.group->sbtPesq()->isEnabled());
    // The group works on this string through the pointer in its settings, so writing to it here is
    // the same as having chosen keys in a lookup.
    f.keyList = "'K1'";

    QTest::mouseClick(f.group->rbtTodos(), Qt::LeftButton);
    QVERIFY(f.group->rbtTodos()->isChecked());
    QVERIFY(!f.group->sbtPesq()->isEnabled());
    // Eight of the groups empty the list at this point; the export's supplier group still holds
    // 'K1'.
    QCOMPARE(f.keyList, row.allEmptiesList ? QString() : QString("'K1'"));

    // Set by program, the radio runs the same handler as a click.
    f.group->rbtLista()->setChecked(true);
    QVERIFY(f.group->sbtPesq()->isEnabled());
    QCOMPARE(f.keyList, row.allEmptiesList ? QString() : QString("'K1'"));
    // A fresh value is needed because the list is already empty in most groups, and clearing an
    // empty list again would show nothing.
    f.keyList = "'K2'";
    f.group->rbtTodos()->setChecked(true);
    QVERIFY(!f.group->sbtPesq()->isEnabled());
    QCOMPARE(f.keyList, row.allEmptiesList ? QString() : QString("'K2'"));

    // "Lista" keeps whatever the list holds, in every group.
    f.keyList = "'K3'";
    QTest::mouseClick(f.group->rbtLista(), Qt::LeftButton);
    QVERIFY(f.group->sbtPesq()->isEnabled());
    QCOMPARE(f.keyList, QString("'K3'"));
}

void TestSelectionGroups::f9OnListRadioRunsSearch()
{
    QFETCH(int, index);
    const GroupRow &row = kGroups[index];
    Fixture f(row);
    ScopedScriptedInteraction script;
    TDataSource *seenSource = nullptr;
    // Takes the place of the lookup dialog: it notes which source it was given, puts a key in the
    // list and returns true for an accepted choice.
    script->onChooseMany = [&](TDataSource *source, const QString &, const QString &, QString &list) {
        seenSource = source;
        list = "'K2'";
        return true;
    };
    f.group->rbtTodos()->setChecked(true);
    QVERIFY(!f.group->sbtPesq()->isEnabled());

    // F9 elsewhere, or another key on the list radio: nothing of the group's.
    QTest::keyClick(f.group->rbtTodos(), Qt::Key_F9);
    QTest::keyClick(f.other, Qt::Key_F9);
    QTest::keyClick(f.group->rbtLista(), Qt::Key_F8);
    QCOMPARE(script->calls.size(), 0);
    QCOMPARE(f.refreshes, 0);

    // F9 with a shift state, on the list radio, with the search button disabled.
    QTest::keyClick(f.group->rbtLista(), Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    // One key press must reload the lookup once and open it once, although the button for the same
    // search is disabled.
    QCOMPARE(f.refreshes, 1);
    QCOMPARE(script->count("chooseMany"), 1);
    // The title is the text found under the group's title key, not the key itself, while the
    // second text passed to the lookup is the name of the key column.
    QCOMPARE(script->calls[0].title, QString::fromUtf8(row.titleText));
    QCOMPARE(script->calls[0].text, QString::fromUtf8(row.keyField));
    QCOMPARE(seenSource, &f.source);
    QCOMPARE(f.keyList, QString("'K2'"));

    // The handler itself: virtual-key code 120, whatever the shift state; others do nothing.
    int key = 119;
    // 119 is one below the accepted code, so this call must leave the count at 1.
    f.group->rbtListaKeyDown(f.group->rbtLista(), key, Qt::NoModifier);
    QCOMPARE(script->count("chooseMany"), 1);
    key = VK_F9;
    f.group->rbtListaKeyDown(f.group->rbtLista(), key, Qt::AltModifier);
    QCOMPARE(script->count("chooseMany"), 2);
    // The key code is passed as a variable that the handler could change; it must come back as it
    // went in.
    QCOMPARE(key, VK_F9);

    // A cancelled lookup leaves the list as it was.
    script->onChooseMany = [](TDataSource *, const QString &, const QString &, QString &list) {
        // The scripted lookup writes to its list and then reports a cancel. The group's own list
        // must still hold 'K2' from the accepted run, whatever the lookup did to the list it was
        // given.
        list = "'K1'";
        return false;
    };
    f.group->sbtPesq()->Click();
    QCOMPARE(f.keyList, QString("'K2'"));
}

// The search is started by the button on a lookup without rows. Groups that check stop with an
// error message before the lookup opens; the one that does not check goes on to open it.
void TestSelectionGroups::emptyLookup()
{
    QFETCH(int, index);
    const GroupRow &row = kGroups[index];
    Fixture f(row, true);
    ScopedScriptedInteraction script;
    f.keyList = "'K9'";
    f.group->rbtLista()->setChecked(true);
    QTest::mouseClick(f.group->sbtPesq(), Qt::LeftButton);
    if (*row.emptyKey) {
        QCOMPARE(script->texts(), QStringList{QString::fromUtf8(row.emptyText)});
        QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);
        QCOMPARE(script->count("chooseMany"), 0);
    } else {
        // The export's destination lookup does not check: the lookup opens on the empty rows.
        QCOMPARE(script->count("message"), 0);
        QCOMPARE(script->count("chooseMany"), 1);
    }
    // The key put in beforehand survives on both paths: a search that yields nothing does not
    // clear an earlier choice.
    QCOMPARE(f.keyList, QString("'K9'"));
}

void TestSelectionGroups::validationFocus()
{
    QFETCH(int, index);
    const GroupRow &row = kGroups[index];
    Fixture f(row);
    ScopedScriptedInteraction script;
    QVERIFY(f.showActive());

    f.group->rbtTodos()->setChecked(true);
    // Validate reports failure by throwing EAbort, so simply returning is the pass. The list is
    // still empty here, which would fail under "Lista".
    f.group->Validate(); // "Todos" passes whatever the list holds
    f.group->rbtLista()->setChecked(true);
    f.keyList = "'K1'";
    f.group->Validate();
    QCOMPARE(script->calls.size(), 0);

    // Two spaces must count as an empty list, so testing the string for zero length would not be
    // enough.
    f.keyList = "  ";
    // The focus is put outside the group first. Otherwise it could already be on the list radio,
    // and the two focus settings would look the same.
    f.other->setFocus();
    QWidget *focusAtMessage = nullptr;
    // Runs at the moment the message would be on screen, which is the one point where focusing
    // before and focusing after can be told apart.
    script->onMessage = [&](TMsgDlgType, const QString &, const QString &) {
        focusAtMessage = QApplication::focusWidget();
        return TModalResult::mrOk;
    };
    QVERIFY_THROWS_EXCEPTION(EAbort, f.group->Validate());
    QCOMPARE(script->texts(), QStringList{QString::fromUtf8(row.missingText)});
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);
    QCOMPARE(focusAtMessage, row.focus == TFocusOnFailure::BeforeMessage ? static_cast<QWidget *>(f.group->rbtLista())
                                                                        : static_cast<QWidget *>(f.other));
    // By the time the exception reaches the caller, both settings have led to the same place: the
    // list radio has the focus.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.group->rbtLista()));
}

void TestSelectionGroups::selectionValueAndPair()
{
    Fixture f(kGroups[0]);
    f.keyList = "'1058SP','1058RJ'";
    f.group->rbtLista()->setChecked(true);
    QCOMPARE(f.group->SelectionValue(), QString("'1058SP','1058RJ'"));
    QCOMPARE(f.group->SelectionPair().keyList, QString("'1058SP','1058RJ'"));
    QCOMPARE(f.group->SelectionPair().allFlag, QString());
    f.keyList = "'1058MG'";
    f.group->rbtTodos()->setChecked(false); // no-op: the list radio is the checked one
    QCOMPARE(f.group->SelectionValue(), QString("'1058MG'"));

    // The export's supplier group keeps its list under "Todos", but neither form carries it.
    Fixture e(kGroups[7]);
    e.group->rbtLista()->setChecked(true);
    e.keyList = "'77'";
    e.group->rbtTodos()->setChecked(true);
    QCOMPARE(e.keyList, QString("'77'"));
    QCOMPARE(e.group->SelectionValue(), QString("T"));
    QCOMPARE(e.group->SelectionPair().keyList, QString());
    QCOMPARE(e.group->SelectionPair().allFlag, QString("T"));
}

// Indexes into kGroups, in the order in which the screen checks its groups. The export checks its
// municipality (8) before its destination supplier (7), the reverse of their order in the table.
void TestSelectionGroups::screenValidationStopsAtFirstFailingGroup_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("filtro: estado, municipio") << 0 << 1;
    QTest::newRow("automatico: fornecedor, municipio") << 2 << 3;
    QTest::newRow("relatorio: fornecedor, estado") << 4 << 5;
    QTest::newRow("relatorio: estado, municipio") << 5 << 6;
    QTest::newRow("exportacao: municipio, destino") << 8 << 7;
}

// Both groups start on "Lista" with empty lists, so both would fail. A single message, the first
// group's, shows that the exception ended the run before the second was checked.
void TestSelectionGroups::screenValidationStopsAtFirstFailingGroup()
{
    QFETCH(int, first);
    QFETCH(int, second);
    Fixture a(kGroups[first]);
    Fixture b(kGroups[second]);
    ScopedScriptedInteraction script;
    // Just the first window is shown and made active, so the focus is compared for the first group
    // and not for the second.
    QVERIFY(a.showActive());
    a.group->rbtLista()->setChecked(true);
    b.group->rbtLista()->setChecked(true);
    QVERIFY_THROWS_EXCEPTION(EAbort, ValidateSelectionGroups({a.group, b.group}));
    QCOMPARE(script->texts(), QStringList{QString::fromUtf8(kGroups[first].missingText)});
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(a.group->rbtLista()));

    // With the first one satisfied, the second one is reported.
    script->clear();
    // One key satisfies the first group, so the same call now gets past it and fails on the
    // second.
    a.keyList = "'K1'";
    QVERIFY_THROWS_EXCEPTION(EAbort, ValidateSelectionGroups({a.group, b.group}));
    QCOMPARE(script->texts(), QStringList{QString::fromUtf8(kGroups[second].missingText)});
    b.group->rbtTodos()->setChecked(true);
    ValidateSelectionGroups({a.group, b.group});
}

// The tests create widgets, which need a QApplication; this main provides one before the first
// test runs.
QTEST_MAIN(TestSelectionGroups)
#include "tst_selectiongroups.moc"
