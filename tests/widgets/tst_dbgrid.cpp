// The data-aware grid driven as a user drives it: clicks, typed keys and focus changes on a
// shown window, with the modal-interaction seam scripted.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/core/CheckRoutines.h"
#include "host/core/EAbort.h"
#include "host/data/EDatabaseError.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/widgets/IndiceCol.h"
#include "host/widgets/TDBGrid.h"
#include "WidgetFixture.h"

namespace {

// Columns: 0 NUMERO, 1 NOME, 2 CIDADE (TIPO is hidden, so not a default column).
struct GridFixture : SupplierRows {
    // Both child widgets belong to window, which destroys them. Members go before the SupplierRows
    // base, so the grid is gone before the data source and data set it is bound to.
    QWidget window;
    TDBGrid *grid = new TDBGrid(&window);
    QLineEdit *other = new QLineEdit(&window);
    // For the fixture's lifetime, messages and confirmations are recorded and answered by the
    // script, so a test can read them back through texts(), count() and calls instead of blocking
    // on a modal box.
    ScopedScriptedInteraction script;

    // The order matters: the grid is bound before the window is shown, and the window must be
    // active before the focus is set, because key events go to whatever widget holds the
    // application's focus.
    explicit GridFixture(int rows = 4) : SupplierRows(rows) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        other->setObjectName("edtOutro");
        grid->setObjectName("dbgTeste");
        grid->setDataSource(&source);
        window.resize(520, 260);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // A QVERIFY here would only return from the constructor and let the test run on against an
        // unusable window, so a failure ends the whole run.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        grid->setFocus();
        QCoreApplication::processEvents();
        // Drops the events that binding and focusing may have caused, so that each test compares
        // only what its own actions log.
        log.clear();
    }
    // Read afresh for every key, since the target changes as the inplace editor opens and closes:
    // first the grid, then the editor inside it.
    QWidget *focus() const { return QApplication::focusWidget(); }
    // Aims at the left quarter of the cell. In a cell spanning x 0 to 99, the centre 49 less 25
    // gives 24, well away from the right edge where an ellipsis button may be drawn. visualRect is
    // in viewport coordinates, so the viewport is what gets the click.
    void click(int row, int column) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center() - QPoint(r.width() / 4, 0));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focus(), Qt::Key(k), mods); }
    // Sends each character as text together with a key code, so letters without a plain code work
    // too: "z" becomes Key_Z, while "é" uppercases to 201, beyond 127, and goes out as Key_unknown
    // with its text intact. The focus is looked up per event because the first character may open
    // the editor that must receive the rest.
    void type(const QString &text) {
        for (QChar c : text) {
            const ushort u = c.toUpper().unicode();
            const Qt::Key code = u < 128 ? Qt::Key(u) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, focus(), code, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focus(), code, QString(c), Qt::NoModifier);
        }
    }
    // The marker keeps a missing editor from passing for an open but empty one.
    QString editorText() const { return grid->InplaceEditor() ? grid->InplaceEditor()->EditText() : QString("<none>"); }
    // Reads the stored value of the current record, without the type prefix that the get-text
    // handler adds for display. Text still in the editor does not show up here.
    QString value(const char *field) const { return ds.FieldByName(field)->AsString(); }
};

} // namespace

// Each test slot builds its own GridFixture, so no records, options or handlers carry over from
// one to the next. The checks compare three places that must agree: the grid's current cell, the
// data set's state and position, and the editor's text.
class TestDBGrid : public QObject {
    Q_OBJECT
private slots:
    // Runs the test below twice, because the read-only flag may sit on the column or on the field
    // and either one alone has to block editing.
    void readOnlyColumnOrFieldRefusesTyping_data() {
        QTest::addColumn<bool>("columnReadOnly");
        QTest::newRow("column read-only") << true;
        QTest::newRow("field read-only") << false;
    }
    void readOnlyColumnOrFieldRefusesTyping() {
        QFETCH(bool, columnReadOnly);
        GridFixture f;
        // Explicit columns take the place of the default ones, so NUMERO is column 0 and NOME
        // column 1 here as well.
        f.grid->Columns()->Add("NUMERO");
        TColumn *name = f.grid->Columns()->Add("NOME");
        if (columnReadOnly)
            name->setReadOnly(true);
        else
            f.ds.FieldByName("NOME")->setReadOnly(true);
        f.click(1, 1);
        QCOMPARE(f.ds.RecNo(), 2);
        // Typing, F2 and Enter are each tried as a way into the editor. None may open it, and none
        // may put the data set into edit state on the way.
        f.type("xy");
        f.key(Qt::Key_F2);
        f.key(Qt::Key_Return);
        QVERIFY(!f.grid->EditorMode());
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.value("NOME"), QString("Nome 1"));
        QVERIFY(!f.log.contains("BeforeEdit"));
        // The writable column next to it still takes typing.
        f.click(1, 0);
        f.type("5");
        QCOMPARE(f.ds.State(), TDataSetState::dsEdit);
    }

    // Typed text has two stages: it lives in the editor first and reaches the field only when the
    // cell or record is left or posted. Escape in the first stage has to drop both the text and
    // the edit state.
    void typingStartsEditEscapeCancels() {
        GridFixture f;
        f.click(1, 1);
        f.type("Zé");
        QVERIFY(f.grid->EditorMode());
        QCOMPARE(f.ds.State(), TDataSetState::dsEdit);
        QCOMPARE(f.editorText(), QString("Zé"));
        QCOMPARE(f.value("NOME"), QString("Nome 1")); // still in the editor only
        f.key(Qt::Key_Escape);
        QVERIFY(!f.grid->EditorMode());
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.value("NOME"), QString("Nome 1"));
        // The scroll comes from the click that moved from record 1 to record 2, and BeforeEdit
        // from the first typed character. The absence of BeforePost shows that nothing was written
        // on the way out.
        QCOMPARE(f.log, QStringList({"AfterScroll", "BeforeEdit", "AfterCancel"}));
    }

    void leavingTheRowPostsTheTypedText() {
        GridFixture f;
        f.click(1, 1);
        f.type("Novo");
        // Down has to finish the old row before moving: editor text into the field, then the post,
        // then the scroll to record 3.
        f.key(Qt::Key_Down);
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.column("NOME"), QString("Nome 0,Novo,Nome 2,Nome 3"));
        QCOMPARE(f.ds.RecNo(), 3);
        QCOMPARE(f.grid->currentIndex().row(), 2);
        // The click already logged one AfterScroll, so the last one is compared: that is the
        // scroll caused by Down, which must come after the post.
        QVERIFY(f.log.indexOf("BeforePost") < f.log.lastIndexOf("AfterScroll"));

        // A refused post keeps the user on the row, with the message shown.
        f.ds.BeforePost = [](TDataSet *) { throw EDatabaseError("Gravação recusada."); };
        f.type("Outro");
        // The click asks for row 0, but leaving row 2 needs a post, and that throws. Grid and data
        // set must both stay at record 3, still in edit state so the text can be corrected.
        f.click(0, 1);
        QCOMPARE(f.ds.RecNo(), 3);
        QCOMPARE(f.grid->currentIndex().row(), 2);
        QCOMPARE(f.ds.State(), TDataSetState::dsEdit);
        QCOMPARE(f.script->texts(), QStringList{"Gravação recusada."});
    }

    // The post is called on the data set, not through the grid, so the grid has to hand over its
    // pending text before the record is written. Otherwise "Recife" would be lost while the editor
    // still showed it.
    void postFromOutsideTakesTheTypedText() {
        GridFixture f;
        f.click(0, 2);
        f.type("Recife");
        f.ds.Post(); // a navigator's or toolbar's post: the editor's text goes in first
        QCOMPARE(f.value("CIDADE"), QString("Recife"));
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
    }

    void columnExitRunsAfterTheTextIsInTheField() {
        GridFixture f;
        QStringList seen;
        // Records what a handler sees at the moment of the call: on exit the selected column is
        // still the old one and its field already holds the typed text, on entry the selection has
        // moved.
        f.grid->OnColExit = [&](QObject *) {
            seen << QStringLiteral("exit %1=%2").arg(f.grid->SelectedIndex()).arg(f.grid->SelectedField()->AsString());
        };
        f.grid->OnColEnter = [&](QObject *) { seen << QStringLiteral("enter %1").arg(f.grid->SelectedIndex()); };
        f.click(0, 1);
        // Forgets the move from column 0 to column 1 made by the click, leaving only what Tab
        // causes.
        seen.clear();
        f.type("Novo");
        f.key(Qt::Key_Tab);
        QCOMPARE(seen, QStringList({"exit 1=Novo", "enter 2"}));
        QCOMPARE(f.ds.State(), TDataSetState::dsEdit); // a column change does not post
        // Tab from the editor in the last column goes on to the next row, posting this one.
        f.type("Olinda");
        f.key(Qt::Key_Tab);
        // Column 2 is the last, so Tab wraps from record 1, column 2 to record 2, column 0. As
        // this changes the row, it posts, unlike the Tab before it.
        QCOMPARE(f.ds.RecNo(), 2);
        QCOMPARE(f.grid->SelectedIndex(), 0);
        QCOMPARE(f.column("CIDADE"), QString("Olinda,Cidade 1,Cidade 2,Cidade 3"));
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
    }

    void refusedColumnExitKeepsColumnAndEditor() {
        GridFixture f;
        // Vetoes the move by throwing. By the time this runs the text is in the field, so the
        // check can look at the field instead of the editor.
        f.grid->OnColExit = [&](QObject *) {
            if (f.grid->SelectedField()->AsString() == "Bad")
                throw EAbort();
        };
        f.click(0, 1);
        f.type("Bad");
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid->SelectedIndex(), 1);
        QVERIFY(f.grid->EditorMode());
        QCOMPARE(f.editorText(), QString("Bad"));
        f.click(0, 2); // by mouse as well
        QCOMPARE(f.grid->SelectedIndex(), 1);
        QCOMPARE(f.grid->currentIndex().column(), 1);
        QVERIFY(f.script->calls.isEmpty()); // a silent abort shows nothing
        QCOMPARE(f.focus(), f.grid->InplaceEditor());
        // Selects the refused text so that typing replaces it; without this the new characters
        // could be added to "Bad" and the result would not be "Good".
        f.grid->InplaceEditor()->selectAll();
        f.type("Good");
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid->SelectedIndex(), 2);
        QCOMPARE(f.value("NOME"), QString("Good"));
    }

    void editorUsesTheFieldMaskAndItsEditText() {
        GridFixture f;
        TField *number = f.ds.FieldByName("NUMERO");
        // The part before the first semicolon lays out eight digits, the 0 after it keeps the
        // literals out of the stored value, and the underscore marks blanks. So 12345678 is edited
        // as 123.456-78 and still stored as eight digits.
        number->setEditMask("000.000-00;0;_");
        f.ds.Edit();
        number->setAsString("12345678");
        f.ds.Post();
        QCOMPARE(f.grid->model()->index(0, 0).data().toString(), QString("F:12345678")); // the display text
        f.click(0, 0);
        f.key(Qt::Key_F2);
        QVERIFY(f.grid->EditorMode());
        // Edited text: get-text with the display flag false (no type prefix), under the mask.
        QCOMPARE(f.editorText(), QString("123.456-78"));
        f.type("87654321");
        QCOMPARE(f.editorText(), QString("876.543-21"));
        // Enter takes the text into the field without leaving the cell, so the typing that follows
        // starts a new edit of the same column.
        f.key(Qt::Key_Return);
        QCOMPARE(number->AsString(), QString("87654321")); // stored bare: the mask keeps no literals

        // An incomplete number is refused when the column is left; the user stays in it.
        f.type("12");
        QCOMPARE(f.editorText(), QString("12_.___-__"));
        // Two of eight required digits are filled, so the move is refused before the field is
        // touched: it keeps 87654321, and one message names the column by its display label.
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid->SelectedIndex(), 0);
        QCOMPARE(number->AsString(), QString("87654321"));
        QCOMPARE(f.script->count("message"), 1);
        QVERIFY(f.script->texts().at(0).startsWith("Valor incompleto para Inscrição"));
    }

    void insertKeyAndDownAtTheLastRow() {
        GridFixture f;
        f.click(1, 1);
        // Insert puts the new record in front of the current one: record 2 stays the position, the
        // count goes from 4 to 5, and the old record 2 becomes record 3.
        f.key(Qt::Key_Insert);
        QCOMPARE(f.ds.State(), TDataSetState::dsInsert);
        QCOMPARE(f.ds.RecordCount(), 5);
        QCOMPARE(f.ds.RecNo(), 2);
        QCOMPARE(f.grid->currentIndex().row(), 1);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.ds.RecordCount(), 4);
        QCOMPARE(f.column("NOME"), QString("Nome 0,Nome 1,Nome 2,Nome 3"));

        f.click(3, 1);
        f.key(Qt::Key_Down); // appends
        QCOMPARE(f.ds.State(), TDataSetState::dsInsert);
        QCOMPARE(f.ds.RecordCount(), 5);
        QCOMPARE(f.grid->currentIndex().row(), 4);
        f.key(Qt::Key_Down); // an empty appended row gets no second one
        QCOMPARE(f.ds.RecordCount(), 5);
        f.key(Qt::Key_Up); // leaving it empty drops it
        QCOMPARE(f.ds.RecordCount(), 4);
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.grid->currentIndex().row(), 3);

        // Typed into, the appended row is posted when the user moves on.
        f.key(Qt::Key_Down);
        f.type("Nome 4");
        // Here Up posts instead of dropping the row, because a value was typed. The move goes from
        // the new record 5 to record 4.
        f.key(Qt::Key_Up);
        QCOMPARE(f.column("NOME"), QString("Nome 0,Nome 1,Nome 2,Nome 3,Nome 4"));
        QCOMPARE(f.ds.RecNo(), 4);
    }

    void ctrlDeleteAsksFirst() {
        GridFixture f;
        f.click(2, 1);
        f.script->confirmAnswer = TModalResult::mrNo;
        // Answering No must leave the data untouched; the same key is pressed again below with
        // Yes, which removes record 3, "Nome 2".
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.ds.RecordCount(), 4);
        QCOMPARE(f.script->texts(), QStringList{"Excluir o registro?"});
        QCOMPARE(f.script->calls.at(0).type, TMsgDlgType::mtConfirmation);
        f.script->confirmAnswer = TModalResult::mrYes;
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.column("NOME"), QString("Nome 0,Nome 1,Nome 3"));
        // Without dgConfirmDelete nothing is asked.
        f.grid->setOptions(f.grid->Options() & ~TDBGridOptions(dgConfirmDelete));
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.ds.RecordCount(), 2);
        // Still two after three deletions were requested with the key: one question answered No,
        // one answered Yes, and none once the option was cleared.
        QCOMPARE(f.script->count("message"), 2);
        // Without dgEditing the keyboard neither deletes nor inserts.
        f.grid->setOptions(f.grid->Options() & ~TDBGridOptions(dgEditing));
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        f.key(Qt::Key_Insert);
        QCOMPARE(f.ds.RecordCount(), 2);
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
    }

    void leavingTheGridCancelsAnEmptyInsert() {
        GridFixture f;
        int enters = 0, exits = 0;
        // The handlers are attached after the fixture has focused the grid, so the counts start at
        // zero with the focus already inside.
        f.grid->OnEnter = [&](QObject *) { ++enters; };
        f.grid->OnExit = [&](QObject *) { ++exits; };
        f.key(Qt::Key_Insert);
        f.other->setFocus();
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(f.ds.RecordCount(), 4);
        QCOMPARE(exits, 1);
        // With something typed, leaving takes the text into the field and keeps the insert.
        f.grid->setFocus();
        QCOMPARE(enters, 1);
        f.key(Qt::Key_Insert);
        // NUMERO is the selected column from the start, so the digit makes the new record
        // non-empty and it must no longer be discarded when the focus leaves.
        f.type("9");
        f.other->setFocus();
        QCOMPARE(f.ds.State(), TDataSetState::dsInsert);
        QCOMPARE(f.value("NUMERO"), QString("9"));
        QVERIFY(!f.grid->EditorMode());
        // Without dgCancelOnExit an empty insert survives leaving.
        f.ds.Cancel();
        // Clears a single flag and keeps the rest of the options as they were.
        f.grid->setOptions(f.grid->Options() & ~TDBGridOptions(dgCancelOnExit));
        f.grid->setFocus();
        f.key(Qt::Key_Insert);
        f.other->setFocus();
        QCOMPARE(f.ds.State(), TDataSetState::dsInsert);
    }

    // Qt passes the focus on to another widget when the focused one is hidden. If the editor
    // closed that way, the focus could land in edtOutro and OnExit would fire, so the grid has to
    // take the focus back itself.
    void rowsGoingAwayUnderTheEditorKeepTheFocusInTheGrid() {
        GridFixture f;
        int exits = 0;
        f.grid->OnExit = [&](QObject *) { ++exits; };
        f.key(Qt::Key_Insert);
        f.type("5");
        QVERIFY(f.grid->EditorMode());
        f.ds.Cancel(); // a navigator's cancel
        QVERIFY(!f.grid->EditorMode());
        QCOMPARE(f.focus(), f.grid);
        QCOMPARE(f.grid->SelectedIndex(), 0);
        f.type("7");
        // The records are replaced while an edit is open, so both the edited record and the
        // editor's cell disappear at once. The grid must settle on the first cell of the new data.
        f.ds.SetRecords({{"F", "1", "Um", "A"}, {"J", "2", "Dois", "B"}}); // records replaced
        QCOMPARE(f.focus(), f.grid);
        QCOMPARE(exits, 0);
        QCOMPARE(f.grid->currentIndex(), f.grid->model()->index(0, 0));
    }

    void currentRowFollowsTheDataSetBothWays() {
        GridFixture f;
        f.ds.setRecNo(4);
        QCOMPARE(f.grid->currentIndex().row(), 3);
        f.ds.First();
        QCOMPARE(f.grid->currentIndex().row(), 0);
        // After this, exactly one AfterScroll is expected from the click. A second would mean that
        // grid and data set echo each other's position changes.
        f.log.clear();
        f.click(2, 2);
        QCOMPARE(f.ds.RecNo(), 3);
        QCOMPARE(f.log, QStringList{"AfterScroll"});
        QCOMPARE(f.grid->SelectedIndex(), 2);
        QCOMPARE(f.grid->SelectedField()->FieldName(), QString("CIDADE"));
        // Selection is the current cell only.
        QCOMPARE(f.grid->selectionModel()->selectedIndexes(), QModelIndexList{f.grid->currentIndex()});
        // Rebinding the data source to another data set moves the grid with it.
        SupplierRows other(7);
        f.source.setDataSet(&other.ds);
        other.ds.Last();
        QCOMPARE(f.grid->model()->rowCount(), 7);
        QCOMPARE(f.grid->currentIndex().row(), 6);
    }

    void keyEventsCanSwallowOrReplaceKeys() {
        GridFixture f;
        QList<int> keys;
        // The key is passed by reference, and setting it to 0 swallows it. A failing QCOMPARE in
        // here marks the test as failed but returns only from the lambda.
        f.grid->OnKeyDown = [&](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
            QCOMPARE(sender, f.grid);
            keys << key;
            if (key == Qt::Key_F9 || (key == Qt::Key_PageDown && (shift & Qt::AltModifier)))
                key = 0;
        };
        // Works on the character rather than the key code: a null QChar drops it, another value
        // takes its place.
        f.grid->OnKeyPress = [](QObject *, QChar &key) {
            if (key == 'x')
                key = QChar();
            else if (key == 'a')
                key = 'b';
        };
        f.click(1, 1);
        f.key(Qt::Key_F9);
        f.key(Qt::Key_PageDown, Qt::AltModifier);
        // Had Alt+PageDown not been swallowed, it could have moved the grid off record 2.
        QCOMPARE(f.ds.RecNo(), 2);
        f.type("x");
        QVERIFY(!f.grid->EditorMode());
        QCOMPARE(f.ds.State(), TDataSetState::dsBrowse);
        f.type("a");
        QCOMPARE(f.editorText(), QString("b"));
        // In the open editor the x is dropped and the a turns into b, so "b" becomes "bb". The
        // same handlers therefore apply to keys typed into the editor, not just into the grid.
        f.type("xa");
        QCOMPARE(f.editorText(), QString("bb"));
        // Keys typed into the open editor reach OnKeyDown as well.
        f.key(Qt::Key_F9);
        QCOMPARE(keys.count(Qt::Key_F9), 2);
        QVERIFY(f.grid->EditorMode());
    }

    void ellipsisButtonRaisesEditButtonClick() {
        GridFixture f;
        int clicks = 0;
        f.grid->OnEditButtonClick = [&](QObject *) { ++clicks; };
        // The lookup ignores case, so "numero" finds NUMERO. It gives -1 for TIPO, which is hidden
        // and has no default column, so a result must be checked before it is used as an index.
        const int numberColumn = IndiceCol(f.grid, "numero");
        QCOMPARE(numberColumn, 0);
        QCOMPARE(IndiceCol(f.grid, "TIPO"), -1);
        f.grid->Columns()->Items(numberColumn)->setButtonStyle(TColumnButtonStyle::cbsEllipsis);
        f.click(0, 1);
        f.key(Qt::Key_F2);
        QVERIFY(!f.grid->InplaceEditor()->HasEllipsis());
        f.key(Qt::Key_Return);
        f.click(0, 0);
        f.key(Qt::Key_F2);
        QToolButton *button = f.grid->InplaceEditor()->EllipsisButton();
        QVERIFY(f.grid->InplaceEditor()->HasEllipsis());
        QCOMPARE(button->accessibleName(), QString("Pesquisar"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Ctrl+Enter in the editor is the keyboard's way to the same event as the button.
        f.key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, 2);
        // Without an editor, the button drawn in the selected cell answers the mouse.
        f.key(Qt::Key_Escape);
        const QRect cell = f.grid->visualRect(f.grid->currentIndex());
        // Aims 4 pixels inside the right edge, where the button is drawn. The click() helper would
        // miss it, as it aims at the left part of the cell.
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
        QCOMPARE(clicks, 3);
    }

    void fieldFocusControlSelectsItsColumn() {
        GridFixture f;
        f.other->setFocus();
        // The field knows no widget by itself; the request has to reach the grid, which takes the
        // focus from the line edit and selects the column showing that field.
        f.ds.FieldByName("CIDADE")->FocusControl();
        QCOMPARE(f.grid->SelectedIndex(), 2);
        QVERIFY(f.grid->hasFocus());
    }

    void numberColumnWritableWithLookupOnlyWhileInserting() {
        // The supplier screen's pattern: the number is typed only into a new row, without mask,
        // with a lookup button, and is checked when the user leaves its column.
        GridFixture f;
        TField *number = f.ds.FieldByName("NUMERO");
        number->setEditMask("9999-9;0;_");
        // Derives both settings from the state each time, so the column unlocks with its button on
        // insert and locks again after a post or cancel. The column is looked up by name on each
        // call, so its position may change.
        f.source.OnStateChange = [&](TDataSource *) {
            const bool inserting = f.ds.State() == TDataSetState::dsInsert;
            number->setReadOnly(!inserting);
            f.grid->Columns()->Items(IndiceCol(f.grid, "NUMERO"))
                ->setButtonStyle(inserting ? TColumnButtonStyle::cbsEllipsis : TColumnButtonStyle::cbsAuto);
        };
        // The data set was opened before the handler was attached, so it is called once by hand;
        // otherwise the number would stay writable until the first state change.
        f.source.OnStateChange(&f.source);
        f.grid->OnColEnter = [&](QObject *) {
            if (f.grid->SelectedField() == number)
                number->setEditMask(QString());
        };
        f.grid->OnColExit = [&](QObject *) {
            if (f.grid->SelectedField() == number && number->AsString() == "123")
                MensErro("Fornecedor não cadastrado.");
        };
        f.click(1, 0);
        f.type("7");
        QVERIFY(!f.grid->EditorMode());
        QVERIFY(!f.grid->showsEllipsis(0));

        f.key(Qt::Key_Insert);
        QVERIFY(f.grid->showsEllipsis(0));
        f.type("123");
        QCOMPARE(f.editorText(), QString("123_-_")); // the mask still holds: no column entry yet
        // The 9 positions of this mask may stay blank, unlike the 0 positions in the mask test
        // above, so the incomplete 123 passes into the field and it is the exit handler that
        // refuses it.
        f.key(Qt::Key_Tab);
        QCOMPARE(f.script->texts(), QStringList{"Fornecedor não cadastrado."});
        QCOMPARE(f.grid->SelectedIndex(), 0);
        QCOMPARE(f.focus(), f.grid->InplaceEditor());
        QCOMPARE(number->AsString(), QString("123"));

        f.grid->InplaceEditor()->selectAll();
        f.type("1001");
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid->SelectedIndex(), 1);
        QCOMPARE(number->AsString(), QString("1001"));
        f.key(Qt::Key_Backtab); // entering the number column again clears its mask
        QCOMPARE(number->EditMask(), QString());
        f.type("99");
        QCOMPARE(f.editorText(), QString("99"));
        // The cancel brings the state back to browse, which runs the state handler and locks the
        // column again.
        f.key(Qt::Key_Escape); // the insert goes, the column is read-only again
        QCOMPARE(f.ds.RecordCount(), 4);
        QVERIFY(number->ReadOnly());
        QVERIFY(!f.grid->EditorMode());
    }

    void rendersTitlesAndTheCurrentCell() {
        GridFixture f;
        f.grid->Columns()->Add("NUMERO")->setWidth(120);
        f.grid->Columns()->Add("NOME")->setWidth(200);
        f.grid->Columns()->Add("CIDADE")->setWidth(150);
        f.ds.setRecNo(3);
        f.grid->setSelectedIndex(1);
        // Lets pending layout and painting finish, so that the grabbed image shows the new row,
        // column and widths.
        QCoreApplication::processEvents();
        const QImage image = f.grid->grab().toImage();
        // Kept for looking at by eye; the checks below use the image in memory and do not depend
        // on the save.
        image.save(QDir::temp().filePath("tst_widgets_grid.png"));
        QCOMPARE(f.grid->horizontalHeader()->sectionSize(1), 200);
        QCOMPARE(f.grid->model()->headerData(0, Qt::Horizontal).toString(), QString("Inscrição"));
        // The highlight sits on row 3, column NOME, and nowhere else.
        const QColor highlight = f.grid->palette().color(QPalette::Active, QPalette::Highlight);
        // Returns the share of sampled pixels close to the highlight colour. An empty cell gives
        // 0.0 / 0, which is NaN and fails both kinds of comparison below, so a cell out of view
        // cannot pass.
        auto highlighted = [&](int row, int column) {
            QRect r = f.grid->visualRect(f.grid->model()->index(row, column));
            // The cell's rectangle is relative to the viewport, while the image covers the whole
            // grid with its headers, so it has to be shifted by the viewport's offset.
            r.translate(f.grid->viewport()->mapTo(f.grid, QPoint(0, 0)));
            int hits = 0, total = 0;
            for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
                for (int x = r.left() + 2; x < r.right() - 2; x += 3, ++total)
                    {
                    const QColor c = image.pixelColor(x, y);
                    // The comparison binds tighter than the assignment, so each sample adds 0 or
                    // 1. Channel differences of 8, 8 and 7 sum to 23 and count as a match; 8, 8
                    // and 8 do not.
                    hits += qAbs(c.red() - highlight.red()) + qAbs(c.green() - highlight.green())
                                + qAbs(c.blue() - highlight.blue()) < 24;
                }
            return double(hits) / total;
        };
        // Half is enough for the current cell, since its text covers part of the highlight. The
        // neighbours above and to the left must show next to none, which rules out row selection.
        QVERIFY(highlighted(2, 1) > 0.5);
        QVERIFY(highlighted(1, 1) < 0.05);
        QVERIFY(highlighted(2, 0) < 0.05);
    }

    void largeDataSetOpensAtOnce() {
        // Declared before the fixture, so this data set outlives the grid and the data source that
        // is switched over to it.
        SupplierRows big(0);
        std::vector<TDataSet::Record> records;
        records.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            records.push_back({"F", QString::number(i), QStringLiteral("Fornecedor %1").arg(i), "Cidade"});
        big.ds.SetRecords(records);
        GridFixture f;
        f.source.setDataSet(&big.ds);
        QCOMPARE(f.grid->model()->rowCount(), 100000);
        big.ds.Last();
        QCOMPARE(f.grid->currentIndex().row(), 99999);
        QCoreApplication::processEvents();
        // The last row keeps the default height, which fits rows that are not measured one by one
        // by their content; doing that for 100000 rows would make opening slow.
        QCOMPARE(f.grid->verticalHeader()->sectionSize(99999), f.grid->verticalHeader()->defaultSectionSize());
    }
};

// Creates the QApplication that the widgets need before it runs the test slots.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
