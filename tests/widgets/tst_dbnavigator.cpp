// The record navigator's buttons per data-set state, rebinding and confirmation, and the
// data-bound label following the current record.
#include <QTest>
#include <QToolButton>

#include "host/ui/ScriptedInteraction.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"
#include "WidgetFixture.h"

namespace {

// Opens and scrolls like its base but answers no to CanModify, which is the one difference behind
// the "readonly" row: N, L and R stay lit while I, D and E go dark.
class ReadOnlyRows : public TMemoryDataSet {
public:
    bool CanModify() const override { return false; }
};

// Enabled buttons as a string in button order: F P N L I D E S C R ("-" when disabled).
QString enabledButtons(const TDBNavigator &nav) {
    // The position in this list is what the expected strings are compared by, so the order here
    // and in the data rows must change together. Post is S because P is taken by prior.
    const QList<QPair<TNavigateBtn, char>> order{{nbFirst, 'F'},  {nbPrior, 'P'}, {nbNext, 'N'},   {nbLast, 'L'},
                                                 {nbInsert, 'I'}, {nbDelete, 'D'}, {nbEdit, 'E'}, {nbPost, 'S'},
                                                 {nbCancel, 'C'}, {nbRefresh, 'R'}};
    QString out;
    // isEnabled gives the effective state, so a button also reads as '-' while the navigator that
    // holds it is disabled.
    for (const auto &[b, letter] : order)
        out += nav.Button(b)->isEnabled() ? QChar(letter) : QChar('-');
    return out;
}

} // namespace

class TestDBNavigator : public QObject {
    Q_OBJECT
private slots:
    void buttonsFollowTheDataSetState_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unbound") << "unbound" << "----------";
        QTest::newRow("closed") << "closed" << "----------";
        // Open leaves the fixture on record 1 of 4, so only first and prior have nowhere to go.
        QTest::newRow("first record") << "first" << "--NLIDE--R";
        QTest::newRow("middle record") << "middle" << "FPNLIDE--R";
        QTest::newRow("last record") << "last" << "FP--IDE--R";
        // Still on record 1, hence no F or P. Moving on, inserting and deleting stay possible
        // during an edit, while edit and refresh give way to post and cancel.
        QTest::newRow("editing") << "edit" << "--NLID-SC-";
        QTest::newRow("inserting") << "insert" << "--NLID-SC-";
        // With no record there is nothing to move to, delete or edit; only insert and refresh
        // remain.
        QTest::newRow("empty") << "empty" << "----I----R";
        QTest::newRow("read-only data set") << "readonly" << "--NL-----R";
        QTest::newRow("data source disabled") << "disabled" << "----------";
    }
    void buttonsFollowTheDataSetState() {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        SupplierRows rows;
        ReadOnlyRows readOnly;
        readOnly.AddField("A");
        readOnly.SetRecords({{"1"}, {"2"}});
        TDataSource readOnlySource;
        readOnlySource.setDataSet(&readOnly);
        readOnly.Open();
        TDBNavigator nav;
        // Bound before the situation is set up, so the later changes to the data set or source
        // have to reach the buttons by notification instead of being read at binding.
        nav.setDataSource(&rows.source);
        // "first" matches no branch on purpose of its row: the freshly opened fixture is already
        // on record 1. A misspelt situation would fall through to the same state.
        if (situation == "unbound")
            nav.setDataSource(nullptr);
        else if (situation == "closed")
            rows.ds.Close();
        else if (situation == "middle")
            rows.ds.setRecNo(2);
        else if (situation == "last")
            rows.ds.Last();
        else if (situation == "edit")
            rows.ds.Edit();
        else if (situation == "insert")
            rows.ds.Insert();
        else if (situation == "empty")
            rows.ds.SetRecords({});
        else if (situation == "readonly")
            nav.setDataSource(&readOnlySource);
        else if (situation == "disabled")
            rows.source.setEnabled(false);
        QCOMPARE(enabledButtons(nav), expected);
    }

    void clicksActOnTheBoundDataSetAndRebindingMovesThem() {
        SupplierRows a(3), b(5);
        TDBNavigator nav;
        nav.setDataSource(&a.source);
        QTest::mouseClick(nav.Button(nbLast), Qt::LeftButton);
        QCOMPARE(a.ds.RecNo(), 3);
        QCOMPARE(enabledButtons(nav), QString("FP--IDE--R"));
        // Rebound, the buttons show and move the other data set only.
        nav.setDataSource(&b.source);
        // The second data set is still on its first record, so F and P go dark although the first
        // one stands on its last.
        QCOMPARE(enabledButtons(nav), QString("--NLIDE--R"));
        QTest::mouseClick(nav.Button(nbNext), Qt::LeftButton);
        QCOMPARE(b.ds.RecNo(), 2);
        QCOMPARE(a.ds.RecNo(), 3);
        // Moves the data set that was let go. Were the navigator still listening to it, F and P
        // would turn off; the string instead reflects record 2 of 5 in the other one.
        a.ds.First();
        QCOMPARE(enabledButtons(nav), QString("FPNLIDE--R"));
        QTest::mouseClick(nav.Button(nbEdit), Qt::LeftButton);
        QCOMPARE(b.ds.State(), TDataSetState::dsEdit);
        b.ds.FieldByName("NOME")->setAsString("Alterado");
        QTest::mouseClick(nav.Button(nbPost), Qt::LeftButton);
        QCOMPARE(b.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(b.column("NOME"), QString("Nome 0,Alterado,Nome 2,Nome 3,Nome 4"));
        // Insert followed by cancel must leave no row behind: the count is back at 5 and the
        // position at record 2, which the refresh check below relies on.
        QTest::mouseClick(nav.Button(nbInsert), Qt::LeftButton);
        QTest::mouseClick(nav.Button(nbCancel), Qt::LeftButton);
        QCOMPARE(b.ds.RecordCount(), 5);
        // Refresh loads the rows given to SetRecords again, so the posted "Alterado" becomes "Nome
        // 1" while the position stays at record 2.
        QTest::mouseClick(nav.Button(nbRefresh), Qt::LeftButton);
        QCOMPARE(b.ds.RecNo(), 2);
        QCOMPARE(b.column("NOME"), QString("Nome 0,Nome 1,Nome 2,Nome 3,Nome 4")); // read again

        // Disabled as a whole, then enabled again with the states of the data set.
        nav.setEnabled(false);
        QVERIFY(!nav.Button(nbNext)->isEnabled());
        nav.setEnabled(true);
        QCOMPARE(enabledButtons(nav), QString("FPNLIDE--R"));
    }

    void deleteAsksFirstAndRefusalsAreShown() {
        ScopedScriptedInteraction script;
        SupplierRows rows(3);
        TDBNavigator nav;
        nav.setDataSource(&rows.source);
        // The answer has to be in place before the click, because the question is asked and
        // answered inside mouseClick.
        script->confirmAnswer = TModalResult::mrNo;
        QTest::mouseClick(nav.Button(nbDelete), Qt::LeftButton);
        QCOMPARE(rows.ds.RecordCount(), 3);
        QCOMPARE(script->texts(), QStringList{"Excluir o registro?"});
        script->confirmAnswer = TModalResult::mrYes;
        QTest::mouseClick(nav.Button(nbDelete), Qt::LeftButton);
        QCOMPARE(rows.column("NOME"), QString("Nome 1,Nome 2"));
        // An event that refuses ends the action with its message; nothing moves.
        rows.ds.BeforeScroll = [](TDataSet *) { throw std::runtime_error("Movimento recusado."); };
        // The handler throws while the click is being delivered. The navigator has to catch it
        // there, since Qt does not support exceptions leaving an event handler; the message then
        // arrives as the last scripted text.
        QTest::mouseClick(nav.Button(nbNext), Qt::LeftButton);
        QCOMPARE(rows.ds.RecNo(), 1);
        QCOMPARE(script->texts().last(), QString("Movimento recusado."));
    }

    void buttonsAreNamedForScreenReaders() {
        TDBNavigator nav;
        const QStringList hints{"Primeiro", "Anterior", "Próximo", "Último", "Incluir",
                                "Excluir",  "Alterar",  "Gravar",  "Cancelar", "Atualizar"};
        QStringList names;
        for (QToolButton *b : nav.findChildren<QToolButton *>()) {
            QCOMPARE(b->accessibleName(), b->toolTip());
            QVERIFY(b->objectName().startsWith("nb"));
            // Without focus on click, pressing a button leaves the keyboard focus in the control
            // being used.
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            names << b->accessibleName();
        }
        // Compares order and number as well as wording, so an added or moved button needs its hint
        // placed here too.
        QCOMPARE(names, hints);
        nav.setVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
        // The navigator is not shown in this test, so isVisible would be false for all its
        // buttons; isHidden reads the button's own flag.
        QVERIFY(nav.Button(nbPost)->isHidden());
        QVERIFY(!nav.Button(nbLast)->isHidden());
    }

    void controlsLetGoOfADestroyedDataSource() {
        SupplierRows rows(3);
        // On the heap so that it can die before the controls bound to it, while the data set lives
        // on.
        auto *source = new TDataSource;
        source->setDataSet(&rows.ds);
        TDBNavigator nav;
        TDBText label;
        TDBGrid grid;
        nav.setDataSource(source);
        label.setDataSource(source);
        label.setDataField("NOME");
        grid.setDataSource(source);
        QCOMPARE(grid.model()->rowCount(), 3);
        delete source;
        QCOMPARE(nav.DataSource(), nullptr);
        QCOMPARE(enabledButtons(nav), QString("----------"));
        QCOMPARE(label.text(), QString());
        QCOMPARE(grid.model()->rowCount(), 0);
        // The data set still scrolls and raises its events here; a link left behind would touch
        // the deleted source.
        rows.ds.Next(); // nothing is bound to it any more
        QCOMPARE(grid.model()->rowCount(), 0);
    }

    void dbTextShowsTheCurrentRecordsDisplayText() {
        SupplierRows rows(3);
        TDBText label;
        label.setDataSource(&rows.source);
        label.setDataField("NUMERO");
        QCOMPARE(label.text(), QString("F:1000")); // through the get-text handler
        rows.ds.Next();
        QCOMPARE(label.text(), QString("J:1001"));
        rows.ds.Edit();
        rows.ds.FieldByName("NUMERO")->setAsString("42");
        // The edit is not posted yet, so the label follows the field's pending value. The prefix
        // comes from record 2, whose TIPO is J.
        QCOMPARE(label.text(), QString("J:42"));
        QCOMPARE(label.accessibleName(), QString("J:42"));
        TDBText named;
        named.setAccessibleName("Inscrição");
        named.setDataSource(&rows.source);
        named.setDataField("NUMERO");
        QCOMPARE(named.accessibleName(), QString("Inscrição")); // the screen's own name stays
        // When the screen has set a name, the value goes to the description, so a screen reader
        // can still give both.
        QCOMPARE(named.accessibleDescription(), QString("J:42"));
        rows.ds.Cancel();
        QCOMPARE(label.text(), QString("J:1001"));
        label.setAutoSize(true);
        label.setDataField("NOME");
        // Measured on "Nome 1" and compared only as narrower or wider, because the pixel width
        // depends on the font.
        const int narrow = label.width();
        rows.ds.Edit();
        rows.ds.FieldByName("NOME")->setAsString("Um nome bem mais comprido que o anterior");
        QVERIFY(label.width() > narrow);
        // Closes with the edit still pending; the label must clear and not keep the long text.
        rows.ds.Close();
        QCOMPARE(label.text(), QString());
        SupplierRows other(2);
        // Only the source is repointed. The label finds NOME in the new data set by itself and
        // shows its first record.
        rows.source.setDataSet(&other.ds);
        QCOMPARE(label.text(), QString("Nome 0"));
    }
};

QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
