// State machine, event order and abort semantics of the data-set abstraction.
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "host/data/EDatabaseError.h"
#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"

namespace {

// Runs operations on a small in-memory data set and checks the events they fire, their order, and
// the state left behind when a handler throws. Fixture supplies three records, still closed, with
// handlers that append their names to log, and a data source bound to the same set. Tests build
// their own Fixture, open it, perform an operation and compare log, state, cursor or stored names.
// Assigning another handler to an event replaces the logging one, so that event no longer appears
// in log.
struct Fixture {
    TMemoryDataSet ds;
    // Declared after ds and therefore destroyed before it, so the data source never outlives the
    // data set it is bound to.
    TDataSource dts;
    QStringList log;

    Fixture() {
        ds.setObjectName("cdsTeste");
        ds.AddField("CODIGO", TFieldType::ftString, 4);
        ds.AddField("NOME", TFieldType::ftString, 30);
        ds.SetRecords({{"A", "Alfa"}, {"B", "Beta"}, {"C", "Gama"}});
        // Makes a handler that logs the given name. The handlers capture this, so a Fixture has to
        // stay where it was built; a copy would carry handlers that write to the first one's log.
        auto rec = [this](const char *name) { return [this, name](TDataSet *) { log << name; }; };
        ds.BeforeOpen = rec("BeforeOpen");
        ds.AfterOpen = rec("AfterOpen");
        ds.BeforeClose = rec("BeforeClose");
        ds.AfterClose = rec("AfterClose");
        ds.BeforeInsert = rec("BeforeInsert");
        ds.AfterInsert = rec("AfterInsert");
        ds.BeforeEdit = rec("BeforeEdit");
        ds.AfterEdit = rec("AfterEdit");
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.BeforeCancel = rec("BeforeCancel");
        ds.AfterCancel = rec("AfterCancel");
        ds.BeforeDelete = rec("BeforeDelete");
        ds.AfterDelete = rec("AfterDelete");
        ds.BeforeScroll = rec("BeforeScroll");
        ds.AfterScroll = rec("AfterScroll");
        ds.OnNewRecord = rec("OnNewRecord");
        ds.FieldByName("NOME")->OnChange = [this](TField *) { log << "NOME.OnChange"; };
        dts.setDataSet(&ds);
        // Notifications without a field are dropped, so the expected lists name just the field
        // changes that reach the data source.
        dts.OnDataChange = [this](TDataSource *, TField *field) {
            if (field)
                log << "dts.OnDataChange(" + field->FieldName() + ")";
        };
    }
    // Reads column 1 by row index instead of walking the cursor, so a check adds no scroll events
    // to log. A record still being inserted counts as a row and shows as an empty name.
    QString names() const {
        QStringList out;
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.valueAt(r, 1).toString();
        return out.join(',');
    }
};

} // namespace

// Covers normal operation first through the event table, then refusals by exception, and after
// that cursor, field and data source behaviour.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void eventOrder_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expected");
        // There is no record to leave when opening, hence AfterScroll without a BeforeScroll.
        QTest::newRow("open") << "open" << QStringList{"BeforeOpen", "AfterOpen", "AfterScroll"};
        QTest::newRow("next") << "next" << QStringList{"BeforeScroll", "AfterScroll"};
        // Inserting moves the cursor, so the scroll events are nested inside the insert events,
        // and OnNewRecord runs before AfterInsert. A field change reaches the field's own handler
        // first and the data source second.
        QTest::newRow("insert+post")
            << "insert+post"
            << QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                           "NOME.OnChange", "dts.OnDataChange(NOME)", "BeforePost", "AfterPost"};
        // Cancelling an insert removes the new record and moves back to another one, which is why
        // it scrolls while cancelling an edit does not.
        QTest::newRow("insert+cancel scrolls back")
            << "insert+cancel"
            << QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                           "BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"};
        QTest::newRow("edit+cancel") << "edit+cancel"
                                     << QStringList{"BeforeEdit", "AfterEdit", "NOME.OnChange",
                                                    "dts.OnDataChange(NOME)", "BeforeCancel", "AfterCancel"};
        // The updater runs before BeforePost, so a BeforePost handler already sees the typed text.
        QTest::newRow("post takes the controls' text first")
            << "updater+post"
            << QStringList{"BeforeEdit", "AfterEdit", "UpdateRecord", "NOME.OnChange", "dts.OnDataChange(NOME)",
                           "BeforePost", "AfterPost"};
        // With no field changed there is nothing to store, so leaving the record cancels the edit
        // instead of posting it.
        QTest::newRow("unmodified edit then scroll cancels")
            << "edit+next unmodified"
            << QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"};
        // Refresh closes and opens again, which lands on the first record; the last two events are
        // the move back to the earlier record number.
        QTest::newRow("refresh keeps the record number")
            << "refresh"
            << QStringList{"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll", "BeforeScroll",
                           "AfterScroll"};
        QTest::newRow("delete") << "delete"
                                << QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"};
        // The edit is fully posted before the scroll starts. A refused scroll therefore cannot
        // undo it, as settledEditStaysPostedWhenTheScrollIsRefused checks.
        QTest::newRow("edit then scroll posts")
            << "edit+next" << QStringList{"BeforeEdit", "AfterEdit", "NOME.OnChange", "dts.OnDataChange(NOME)",
                                          "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"};
        QTest::newRow("close") << "close" << QStringList{"BeforeClose", "AfterClose"};
    }
    void eventOrder() {
        QFETCH(QString, operation);
        QFETCH(QStringList, expected);
        Fixture f;
        if (operation != "open") {
            f.ds.Open();
            // Starts from record 2, because on record 1 a refresh that lost the position would
            // look the same as one that kept it.
            if (operation == "refresh")
                f.ds.Next();
            // Drops the events of the preparation, so log holds just those of the tested
            // operation. The "open" case skips this block since opening is what it measures.
            f.log.clear();
        }
        if (operation == "open")
            f.ds.Open();
        else if (operation == "next")
            f.ds.Next();
        else if (operation == "insert+post") {
            f.ds.Insert();
            f.ds.FieldByName("NOME")->setAsString("Novo");
            f.ds.Post();
        } else if (operation == "edit+cancel") {
            f.ds.Edit();
            f.ds.FieldByName("NOME")->setAsString("X");
            f.ds.Cancel();
        } else if (operation == "insert+cancel") {
            f.ds.Insert();
            f.ds.Cancel();
            // The insert was made at record 1, and cancelling it must leave the cursor there.
            QCOMPARE(f.ds.RecNo(), 1);
        } else if (operation == "updater+post") {
            f.ds.Edit();
            // A control holding typed text (as the grid's cell editor) writes it when asked.
            f.ds.AddRecordUpdater([&f] {
                // Runs from inside Post while the set is still in edit state, so the assignment
                // below is accepted and logs its own change events.
                f.log << "UpdateRecord";
                f.ds.FieldByName("NOME")->setAsString("Digitado");
            });
            f.ds.Post();
            QCOMPARE(f.ds.FieldByName("NOME")->AsString(), QString("Digitado"));
        } else if (operation == "edit+next unmodified") {
            f.ds.Edit();
            f.ds.Next();
        } else if (operation == "refresh") {
            f.ds.Refresh();
            QCOMPARE(f.ds.RecNo(), 2);
        } else if (operation == "delete")
            f.ds.Delete();
        else if (operation == "edit+next") {
            f.ds.Edit();
            f.ds.FieldByName("NOME")->setAsString("X");
            f.ds.Next();
        } else if (operation == "close")
            f.ds.Close();
        QCOMPARE(f.log, expected);
    }

    void beforeEventThatThrowsLeavesEverythingAsItWas_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("BeforeInsert") << "BeforeInsert";
        QTest::newRow("BeforeEdit") << "BeforeEdit";
        QTest::newRow("BeforeDelete") << "BeforeDelete";
        QTest::newRow("BeforePost") << "BeforePost";
        QTest::newRow("BeforeScroll") << "BeforeScroll";
        QTest::newRow("OnValidate") << "OnValidate";
        QTest::newRow("BeforeClose") << "BeforeClose";
        QTest::newRow("BeforeCancel") << "BeforeCancel";
        QTest::newRow("record updater") << "updater";
    }
    // Each case installs one throwing handler, brings the set into the state the operation needs,
    // triggers it and then checks state, cursor, record count and current value.
    void beforeEventThatThrowsLeavesEverythingAsItWas() {
        QFETCH(QString, event);
        Fixture f;
        f.ds.Open();
        f.ds.Next(); // on "Beta"
        auto thrower = [](TDataSet *) { throw std::runtime_error("recusado"); };
        // Cases that call Edit during preparation change this to dsEdit, as a refusal must not end
        // the edit either.
        TDataSetState expectedState = TDataSetState::dsBrowse;
        if (event == "BeforeInsert")
            f.ds.BeforeInsert = thrower;
        else if (event == "BeforeEdit")
            f.ds.BeforeEdit = thrower;
        else if (event == "BeforeDelete")
            f.ds.BeforeDelete = thrower;
        else if (event == "BeforeScroll")
            f.ds.BeforeScroll = thrower;
        else if (event == "BeforeClose")
            f.ds.BeforeClose = thrower;
        else if (event == "BeforePost" || event == "BeforeCancel" || event == "updater") {
            if (event == "BeforePost")
                f.ds.BeforePost = thrower;
            else if (event == "BeforeCancel")
                f.ds.BeforeCancel = thrower;
            else
                f.ds.AddRecordUpdater([] { throw std::runtime_error("texto recusado"); });
            f.ds.Edit();
            // Makes the edit a modified one, so there is a typed value that could be lost when the
            // operation is refused.
            f.ds.FieldByName("NOME")->setAsString("Beta2");
            expectedState = TDataSetState::dsEdit;
        } else if (event == "OnValidate") {
            // The handler refuses the value during assignment, so this case has no earlier change
            // and must still show "Beta".
            f.ds.FieldByName("NOME")->OnValidate = [](TField *) { throw std::runtime_error("inválido"); };
            f.ds.Edit();
            expectedState = TDataSetState::dsEdit;
        }
        try {
            if (event == "BeforeInsert")
                f.ds.Insert();
            else if (event == "BeforeEdit")
                f.ds.Edit();
            else if (event == "BeforeDelete")
                f.ds.Delete();
            else if (event == "BeforeScroll")
                f.ds.Next();
            else if (event == "BeforeClose")
                f.ds.Close();
            else if (event == "BeforeCancel")
                f.ds.Cancel();
            else if (event == "BeforePost" || event == "updater")
                f.ds.Post();
            else if (event == "OnValidate")
                f.ds.FieldByName("NOME")->setAsString("recusado");
            // Reached when the operation did not throw; it ends the test before the checks below.
            QFAIL("the operation should have been aborted");
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(f.ds.State(), expectedState);
        QCOMPARE(f.ds.RecNo(), 2);
        // Three records show that a refused insert left no blank row and a refused delete removed
        // nothing.
        QCOMPARE(f.ds.RecordCount(), 3);
        // In these three cases "Beta2" was accepted before the refusal and must survive it, so the
        // user can correct the record and try again.
        const bool edited = event == "BeforePost" || event == "BeforeCancel" || event == "updater";
        const QString expectedName = edited ? "Beta2" : "Beta";
        QCOMPARE(f.ds.FieldByName("NOME")->AsString(), expectedName);
    }

    void refusedOpenStaysInactive() {
        Fixture f;
        f.ds.BeforeOpen = [](TDataSet *) { throw std::runtime_error("recusado"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.ds.Open());
        QVERIFY(!f.ds.Active());
        // The records given to SetRecords do not count while the set is closed.
        QCOMPARE(f.ds.RecordCount(), 0);
        QVERIFY(!f.log.contains("AfterOpen"));
    }

    void settledEditStaysPostedWhenTheScrollIsRefused() {
        Fixture f;
        f.ds.Open();
        f.ds.Edit();
        f.ds.FieldByName("NOME")->setAsString("Alfa2");
        f.ds.BeforeScroll = [](TDataSet *) { throw std::runtime_error("recusado"); };
        // Next first posts the pending edit and then asks BeforeScroll, which throws: the new name
        // is stored, the state is back to browse, and the cursor has not left record 1.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.ds.Next());
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.ds.RecNo(), 1);
        QCOMPARE(f.names(), QString("Alfa2,Beta,Gama"));
    }

    void insertCancelAndUnmodifiedInsertDiscardedOnScroll() {
        Fixture f;
        f.ds.Open();
        f.ds.Next();
        // The blank record takes position 2 and pushes "Beta" to 3 until the insert is cancelled.
        f.ds.Insert(); // at row 2, before "Beta"
        QCOMPARE(f.names(), QString("Alfa,,Beta,Gama"));
        f.ds.Cancel();
        QCOMPARE(f.names(), QString("Alfa,Beta,Gama"));
        QCOMPARE(f.ds.FieldByName("NOME")->AsString(), QString("Beta"));
        f.ds.Append();
        // An appended record comes after the three existing ones, whatever the cursor position
        // was.
        QCOMPARE(f.ds.RecNo(), 4);
        f.ds.First(); // nothing typed: the empty insert is dropped, not posted
        QCOMPARE(f.names(), QString("Alfa,Beta,Gama"));
        QVERIFY(!f.log.contains("BeforePost"));
    }

    void deleteMovesToNextRecordAndEmptiesCleanly() {
        Fixture f;
        f.ds.Open();
        f.ds.Last();
        f.ds.Delete();
        // Deleting the last record leaves no next one, so the cursor falls back to the previous
        // record.
        QCOMPARE(f.ds.FieldByName("NOME")->AsString(), QString("Beta"));
        f.ds.Delete();
        f.ds.Delete();
        QVERIFY(f.ds.IsEmpty());
        // An empty set has record number 0 and its fields read as NULL; another delete is an
        // error, not a silent no-op.
        QCOMPARE(f.ds.RecNo(), 0);
        QVERIFY(f.ds.FieldByName("NOME")->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.ds.Delete());
    }

    void cursorAndEofBof() {
        Fixture f;
        f.ds.Open();
        QVERIFY(f.ds.Bof());
        QVERIFY(!f.ds.Eof());
        int visited = 0;
        // Eof is set by a Next that cannot move, not by reaching the last record. The calls go
        // from 1 to 2, from 2 to 3, and the third stays on 3 and sets Eof, so the body runs three
        // times.
        while (!f.ds.Eof()) {
            ++visited;
            f.ds.Next();
        }
        QCOMPARE(visited, 3);
        QCOMPARE(f.ds.RecNo(), 3);
        // The cursor is on record 3 here, so finding record 2 shows that the search is not limited
        // to the records after it.
        QVERIFY(f.ds.Locate("CODIGO", "B"));
        QCOMPARE(f.ds.RecNo(), 2);
        QVERIFY(!f.ds.Locate("CODIGO", "b")); // exact comparison
        // Taken after the failed Locate. Coming back to "B" also shows that the failure did not
        // move the cursor.
        const auto bm = f.ds.GetBookmark();
        f.ds.First();
        f.ds.GotoBookmark(bm);
        QCOMPARE(f.ds.FieldByName("CODIGO")->AsString(), QString("B"));
    }

    void fieldsNeedEditStateAndKeepNullApartFromEmpty() {
        Fixture f;
        f.ds.Open();
        // Assigning in browse state throws; a field does not put the set into edit state by
        // itself.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.ds.FieldByName("NOME")->setAsString("x"));
        f.ds.Edit();
        f.ds.FieldByName("NOME")->setAsString("");
        QVERIFY(!f.ds.FieldByName("NOME")->IsNull());
        f.ds.FieldByName("NOME")->Clear();
        QVERIFY(f.ds.FieldByName("NOME")->IsNull());
        // Names are matched without regard to case. For an unknown name FindField returns null,
        // whereas FieldByName throws.
        QVERIFY(f.ds.FindField("nome") != nullptr);
        QVERIFY(f.ds.FindField("XPTO") == nullptr);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.ds.FieldByName("XPTO"));
    }

    void getTextHandlerSeesDisplayFlag() {
        Fixture f;
        // display is true when called through DisplayText and false through Text. The handler
        // reads AsString for the stored value, as calling either of those two would run the
        // handler again.
        f.ds.FieldByName("CODIGO")->OnGetText = [](TField *s, QString &text, bool display) {
            text = display ? "[" + s->AsString() + "]" : s->AsString().toLower();
        };
        f.ds.Open();
        QCOMPARE(f.ds.FieldByName("CODIGO")->DisplayText(), QString("[A]"));
        QCOMPARE(f.ds.FieldByName("CODIGO")->Text(), QString("a"));
    }

    void dataSourceFollowsRebindingAndReportsStateChanges() {
        // This dts is separate from the one inside each Fixture, so f.ds has two sources attached
        // at once.
        Fixture f, other;
        TDataSource dts;
        QStringList states;
        dts.OnStateChange = [&](TDataSource *s) { states << QString::number(int(s->State())); };
        dts.setDataSet(&f.ds);
        f.ds.Open();
        f.ds.Edit();
        f.ds.Cancel();
        // Binding itself reports the inactive state, followed by open, edit and the return to
        // browse on cancel.
        QCOMPARE(states, QStringList({"0", "1", "2", "1"}));
        // Created after the first binding, so it counts just the replacement.
        QSignalSpy replaced(&dts, &TDataSource::dataSetReplaced);
        dts.setDataSet(&other.ds);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(dts.State(), TDataSetState::dsInactive);
        f.ds.Edit(); // no longer bound: no notification
        // The fifth entry comes from binding to the closed set of other; the Edit on the old set
        // added none.
        QCOMPARE(states.size(), 5);
    }
};

// Generates a main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
