/*
 * Keeps a table view, its cell editor and a data set's cursor in step. A change of the current
 * cell passes through the selection model, which asks beforeCurrentChange first; there the typed
 * text is applied, the column exit raised and the data set moved, and any of these can refuse. In
 * the other direction the source's signals reach syncFromDataSet, which moves the view with
 * syncing_ set so that no exit events run. Typed text reaches the field through applyEditorText,
 * which throws when it refuses. Keys come in through keyPressEvent or, with an editor open,
 * editorKeyPress.
 */
#include "host/widgets/TDBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include "host/core/EAbort.h"
#include "host/data/EDatabaseError.h"
#include "host/data/TDataSource.h"
#include "host/core/HandlerGuard.h"
#include "host/widgets/DataControlSupport.h"
#include "host/widgets/TDBGridCellEditor.h"
#include "host/widgets/TDBGridDelegate.h"
#include "host/widgets/TDataSetModel.h"

namespace {

// Keeps the selection equal to the current cell and lets the grid refuse or redirect a
// change of the current cell (a column exit that fails, a row whose post is refused).
class GridSelectionModel : public QItemSelectionModel {
public:
    GridSelectionModel(QAbstractItemModel *model, TDBGrid *grid) : QItemSelectionModel(model, grid), grid_(grid) {}

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags) override {
        const QModelIndex from = currentIndex();
        QModelIndex to = index;
        if (!grid_->beforeCurrentChange(from, to))
            return;
        // to may differ from the requested index, since beforeCurrentChange can redirect the row.
        // NoUpdate leaves the selection to selectCurrent, so current cell and selection cannot
        // drift apart.
        QItemSelectionModel::setCurrentIndex(to, QItemSelectionModel::NoUpdate);
        selectCurrent();
        grid_->afterCurrentChange(from, to);
    }
    // Whatever range the view asks for, the selection is rebuilt from the current cell; with no
    // current cell it becomes empty.
    void select(const QModelIndex &, QItemSelectionModel::SelectionFlags) override { selectCurrent(); }
    void select(const QItemSelection &, QItemSelectionModel::SelectionFlags) override { selectCurrent(); }

private:
    void selectCurrent() {
        const QModelIndex c = currentIndex();
        QItemSelectionModel::select(c.isValid() ? QItemSelection(c, c) : QItemSelection(),
                                    QItemSelectionModel::ClearAndSelect);
    }
    TDBGrid *grid_;
};

bool isEditingState(const TDataSet *ds) {
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

bool isTypedText(const QKeyEvent *event) {
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Keys that change the editor's text (typing is checked separately).
bool isChangingKey(const QKeyEvent *event) {
    // Ctrl+Delete is left out because gridKey takes it as the command to delete the record, not a
    // character.
    return event->key() == Qt::Key_Backspace || (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::ControlModifier))
           || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
}

} // namespace

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent), columns_(new TDBGridColumns(this)), model_(new TDataSetModel(columns_, this)),
      delegate_(new TDBGridDelegate(this)), link_(this, [this](TDataSource *source) { setDataSource(source); }) {
    setObjectName(QStringLiteral("dbgGrid"));
    setAccessibleName(QStringLiteral("Grade"));
    setModel(model_);
    // setModel has made a default selection model, and setSelectionModel does not delete the one
    // it replaces, so it is deleted here.
    QItemSelectionModel *initial = selectionModel();
    setSelectionModel(new GridSelectionModel(model_, this));
    delete initial;
    setItemDelegate(delegate_);
    setSelectionBehavior(SelectItems);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setFixedWidth(18);
    verticalHeader()->setHighlightSections(false);
    // Sets row height and character width from the font without a real event. The null pointer
    // skips the base handler and the column layout.
    changeEvent(nullptr);

    // The view drops editors of rows that go by hiding them, which would push the focus out of
    // the grid; closing ours first keeps the focus in the grid.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &TDBGrid::closeCellEditor);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Layout goes first: syncFromDataSet picks a visible column, which needs the hidden flags
        // of the new columns.
        applyColumnLayout();
        syncFromDataSet();
    });
    connect(columns_, &TDBGridColumns::columnChanged, this, [this](int column) {
        applyColumnLayout();
        if (editor_ && editorIndex_.column() == column)
            editor_->setEllipsis(showsEllipsis(column));
        followEditorCell();
        viewport()->update();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // applyColumnLayout resizes sections too. Without this check a width derived from the
        // field would be stored by setWidth as if the user had dragged it, and would stop
        // following the field and the font.
        if (applyingLayout_)
            return;
        if (TColumn *c = columns_->Items(logical))
            c->setWidth(size);
    });
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
    applyOptions();
}

TDBGrid::~TDBGrid() {
    if (updaterOwner_)
        updaterOwner_->RemoveRecordUpdater(updaterId_);
}

// ---- binding ------------------------------------------------------------------------------

TDataSource *TDBGrid::DataSource() const { return link_.source(); }

TDataSet *TDBGrid::DataSet() const { return model_->DataSet(); }

void TDBGrid::setDataSource(TDataSource *source) {
    // After the bound source is destroyed isBound(nullptr) is false, so the link's call with null
    // gets past here and reaches the columns and the model too.
    if (link_.isBound(source))
        return;
    closeCellEditor();
    columns_->setDataSource(source);
    // The model connects first, so it has the new rows when the grid follows the cursor.
    model_->setDataSource(source);
    link_.bind(source, [this](TDataSource *s) {
        return QList<QMetaObject::Connection>{
            connect(s, &TDataSource::dataSetReplaced, this, &TDBGrid::bindDataSet),
            connect(s, &TDataSource::scrolled, this, &TDBGrid::syncFromDataSet),
            connect(s, &TDataSource::recordChanged, this, &TDBGrid::onRecordChanged),
            connect(s, &TDataSource::focusRequested, this, &TDBGrid::onFieldFocusRequested),
            connect(s, &TDataSource::layoutChanged, this, &TDBGrid::followEditorCell),
            connect(s, &TDataSource::stateChanged, this, [this] { viewport()->update(); })};
    });
    bindDataSet();
}

void TDBGrid::bindDataSet() {
    TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (updaterOwner_ == ds)
        return;
    if (updaterOwner_)
        updaterOwner_->RemoveRecordUpdater(updaterId_);
    updaterOwner_ = ds;
    // This callback runs outside RunHandler: text that applyEditorText refuses throws straight
    // back into the data set's call. Without a data set the id is 0 and goes unused.
    updaterId_ = ds ? ds->AddRecordUpdater([this] { applyEditorText(); }) : 0;
    syncFromDataSet();
}

void TDBGrid::syncFromDataSet() {
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->currentRow() < 0 || ds->currentRow() >= model_->rowCount())
        return;
    if (!columns_->Items(selectedIndex_) || isColumnHidden(selectedIndex_))
        selectedIndex_ = firstVisibleColumn();
    const QModelIndex target = model_->index(ds->currentRow(), selectedIndex_);
    if (!target.isValid())
        return;
    if (target != currentIndex()) {
        // The data set has moved already. With syncing_ set, beforeCurrentChange lets the move
        // pass without applying text, raising OnColExit or setting the record number again, and
        // afterCurrentChange does not raise OnColEnter.
        syncing_ = true;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        syncing_ = false;
    }
    scrollTo(target);
}

void TDBGrid::applyColumnLayout() {
    applyingLayout_ = true;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        setColumnHidden(i, !c->Visible());
        if (horizontalHeader()->sectionSize(i) != c->Width())
            horizontalHeader()->resizeSection(i, c->Width());
    }
    applyingLayout_ = false;
    if (selectedIndex_ >= columns_->Count() || (columns_->Count() > 0 && isColumnHidden(selectedIndex_)))
        selectedIndex_ = firstVisibleColumn();
}

int TDBGrid::firstVisibleColumn() const {
    for (int i = 0; i < columns_->Count(); ++i)
        if (!isColumnHidden(i))
            return i;
    return 0;
}

// ---- options ------------------------------------------------------------------------------

void TDBGrid::setOptions(TDBGridOptions options) {
    options_ = options;
    applyOptions();
}

void TDBGrid::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    applyOptions();
}

void TDBGrid::applyOptions() {
    horizontalHeader()->setVisible(options_ & dgTitles);
    verticalHeader()->setVisible(options_ & dgIndicator);
    horizontalHeader()->setSectionResizeMode(options_ & dgColumnResize ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(options_ & dgTabs);
    const bool editing = (options_ & dgEditing) && !readOnly_;
    model_->setEditable(editing);
    setEditTriggers(editing ? EditTriggers(DoubleClicked | SelectedClicked | AnyKeyPressed | EditKeyPressed)
                            : EditTriggers(NoEditTriggers));
    viewport()->update();
}

void TDBGrid::setTitleFont(const QFont &font) { horizontalHeader()->setFont(font); }

void TDBGrid::changeEvent(QEvent *event) {
    if (event)
        QTableView::changeEvent(event);
    if (!event || event->type() == QEvent::FontChange) {
        // One fixed row height for every record: nothing is measured per row.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
        // Columns without a width of their own are measured in this character width, so a font
        // change has to lay them out again; the constructor's null event does not.
        columns_->setCharWidth(fontMetrics().averageCharWidth());
        if (event)
            applyColumnLayout();
    }
}

bool TDBGrid::showsEllipsis(int column) const {
    const TColumn *c = columns_->Items(column);
    return c && c->ButtonStyle() == TColumnButtonStyle::cbsEllipsis;
}

// ---- selected column ----------------------------------------------------------------------

TField *TDBGrid::SelectedField() const { return model_->fieldAt(selectedIndex_); }

void TDBGrid::setSelectedField(TField *field) {
    if (field)
        setSelectedIndex(columns_->IndexOfField(field->FieldName()));
}

void TDBGrid::setSelectedIndex(int index) {
    if (!columns_->Items(index) || index == selectedIndex_)
        return;
    moveToColumn(index);
}

bool TDBGrid::moveToColumn(int column) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        selectionModel()->setCurrentIndex(model_->index(current.row(), column), QItemSelectionModel::ClearAndSelect);
        // The move may have been refused in beforeCurrentChange, so success is read from
        // selectedIndex_, which afterCurrentChange sets.
        return selectedIndex_ == column;
    }
    // No record to stand on: the column changes alone, with its events.
    return RunHandler([&] {
        applyEditorText();
        if (OnColExit)
            OnColExit(this);
        selectedIndex_ = column;
        if (OnColEnter)
            OnColEnter(this);
    });
}

bool TDBGrid::beforeCurrentChange(const QModelIndex &from, QModelIndex &to) {
    Q_UNUSED(from);
    // Moves that follow the data set, changes made while the model alters its rows, and clearing
    // the current cell pass without events or record moves.
    if (syncing_ || model_->ChangingRows() || !to.isValid())
        return true;
    const bool ok = RunHandler([&] {
        if (to.column() != selectedIndex_) {
            // The typed text goes into the field before the column-exit event sees it.
            applyEditorText();
            // A column-exit handler may itself move to another column; inColExit_ keeps that
            // nested move from raising the event again.
            if (!inColExit_ && OnColExit) {
                const QScopedValueRollback<bool> inExit(inColExit_, true);
                OnColExit(this);
            }
            closeCellEditor();
        }
        TDataSet *ds = DataSet();
        if (ds && ds->Active() && to.row() != ds->currentRow()) {
            applyEditorText();
            int target = to.row();
            // Leaving an insert nothing was typed into cancels it: the rows below move up.
            if (ds->State() == TDataSetState::dsInsert && !ds->Modified() && ds->currentRow() < target)
                --target;
            // setRecNo counts from 1 while rows count from 0. With an empty insert at row 2 and a
            // click on row 5, target drops to 4 and record number 5 is asked for, which is the
            // clicked record once the insert is gone.
            ds->setRecNo(target + 1);
            // The data set decides where the cursor really lands, so the view's target is read
            // back from it; with no such row the whole move is refused.
            to = model_->index(ds->currentRow(), to.column());
            if (!to.isValid())
                throw EAbort();
        }
    });
    if (!ok && editor_)
        editor_->setFocus(); // refused: the user stays in the text being typed
    return ok;
}

void TDBGrid::afterCurrentChange(const QModelIndex &, const QModelIndex &to) {
    if (syncing_ || model_->ChangingRows() || !to.isValid() || to.column() == selectedIndex_)
        return;
    selectedIndex_ = to.column();
    if (OnColEnter)
        RunHandler([&] { OnColEnter(this); });
}

void TDBGrid::onFieldFocusRequested(TField *field) {
    const int column = field ? columns_->IndexOfField(field->FieldName()) : -1;
    if (column < 0)
        return;
    setFocus();
    if (column == selectedIndex_)
        return;
    // A handler asks for its field: go there without running the column-exit event again.
    closeCellEditor();
    // Set first because syncFromDataSet goes to this column. That move runs with syncing_ set and
    // raises no events, so OnColEnter is called here.
    selectedIndex_ = column;
    syncFromDataSet();
    if (OnColEnter)
        RunHandler([&] { OnColEnter(this); });
}

// ---- cell editor --------------------------------------------------------------------------

bool TDBGrid::EditorMode() const { return editor_ != nullptr; }

void TDBGrid::setEditorMode(bool open) {
    // Opening needs a current cell. Closing applies the text first, and a refusal leaves the
    // editor open with what was typed.
    if (open && !editor_ && currentIndex().isValid())
        edit(currentIndex(), EditKeyPressed, nullptr);
    else if (!open && editor_ && RunHandler([this] { applyEditorText(); }))
        closeCellEditor();
}

void TDBGrid::editorCreated(TDBGridCellEditor *editor, const QModelIndex &index) {
    editor_ = editor;
    editorIndex_ = index;
    connect(editor, &TDBGridCellEditor::modifiedByUser, this, [this] {
        // Text changed in a way the keys did not announce (a context-menu paste).
        TDataSet *ds = DataSet();
        // The check waits until the editor's signal has returned, as it may close the editor. If
        // the data set refuses to edit, the stored value is put back and the editor closed.
        if (!isEditingState(ds))
            QTimer::singleShot(0, this, [this] {
                if (!ensureEditing()) {
                    loadEditor();
                    closeCellEditor();
                }
            });
    });
}

void TDBGrid::followEditorCell() {
    if (!editor_ || !editorIndex_.isValid())
        return;
    // A cell that became read-only closes its editor (unless text is waiting to be taken);
    // a changed mask applies at once.
    if (!model_->isCellEditable(editorIndex_) && !editor_->UserModified()) {
        closeCellEditor();
        return;
    }
    if (const TField *field = model_->fieldAt(editorIndex_.column()))
        editor_->ChangeMask(field->EditMask());
}

void TDBGrid::loadEditor() {
    if (editor_ && editorIndex_.isValid())
        delegate_->setEditorData(editor_, editorIndex_);
}

void TDBGrid::applyEditorText() {
    // Text the user has not touched is not written back. applying_ stops a second pass when
    // storing the value sets off handlers that lead here again.
    if (!editor_ || !editor_->UserModified() || applying_ || !editorIndex_.isValid())
        return;
    TField *field = model_->fieldAt(editorIndex_.column());
    if (!field)
        return;
    // Thrown rather than returned, so that the column change, record move or exit under way is
    // stopped too.
    if (!editor_->IsMaskComplete())
        throw EDatabaseError(QStringLiteral("Valor incompleto para %1. Complete-o ou tecle Esc para desistir da alteração.")
                                 .arg(field->DisplayLabel()));
    {
        const QScopedValueRollback<bool> applying(applying_, true);
        delegate_->setModelData(editor_, model_, editorIndex_);
    }
    // Handlers may have changed the value (or the mask): show it as stored.
    loadEditor();
}

void TDBGrid::closeCellEditor() {
    if (!editor_)
        return;
    QWidget *editor = editor_;
    // Cleared before the base call, because closing the editor can move the focus and re-enter the
    // grid; code reached that way then finds no editor. Unsaved text is dropped, so callers that
    // want it call applyEditorText first.
    editor_ = nullptr;
    editorIndex_ = QPersistentModelIndex();
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    if (editor_ && editorIndex_.row() >= start && editorIndex_.row() <= end)
        closeCellEditor();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TDBGrid::commitData(QWidget *editor) {
    if (editor != editor_)
        return;
    // A commit is usually followed by a request to close the editor; the flag carries a refusal
    // over to closeEditor.
    commitRefused_ = !RunHandler([this] { applyEditorText(); });
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    if (commitRefused_ && editor == editor_) {
        commitRefused_ = false;
        editor->setFocus();
        return;
    }
    if (editor == editor_) {
        editor_ = nullptr;
        editorIndex_ = QPersistentModelIndex();
    }
    QTableView::closeEditor(editor, hint);
}

void TDBGrid::onRecordChanged(int row, TField *field) {
    // While applyEditorText stores a value this is skipped, as it reloads the editor itself at the
    // end; other rows do not concern the open editor.
    if (applying_ || !editor_ || !editorIndex_.isValid() || row != editorIndex_.row())
        return;
    if (!field || field == model_->fieldAt(editorIndex_.column()))
        loadEditor();
}

bool TDBGrid::ensureEditing() {
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    const QModelIndex cell = editor_ ? QModelIndex(editorIndex_) : currentIndex();
    if (!model_->isCellEditable(cell))
        return false;
    if (isEditingState(ds))
        return true;
    // A call that raised no error may still have left the data set browsing, so the state is
    // tested too.
    return RunHandler([ds] { ds->Edit(); }) && isEditingState(ds);
}

void TDBGrid::cancelEditing() {
    // Closed before Cancel, so the typed text is thrown away and cannot be applied to the record
    // on the way.
    closeCellEditor();
    TDataSet *ds = DataSet();
    if (isEditingState(ds))
        RunHandler([ds] { ds->Cancel(); });
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    // The data set enters edit state before the first key opens an editor; when it refuses, no
    // editor appears and the key changes nothing.
    if (trigger == AnyKeyPressed && index.isValid() && model_->isCellEditable(index) && !ensureEditing())
        return false;
    // A click on the selected cell opens its editor at once (the view would wait for a
    // possible double click and meanwhile refuse F2 and Enter).
    if (trigger == SelectedClicked)
        trigger = EditKeyPressed;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::keyboardSearch(const QString &) {
    // Typing never moves the cursor of a data set; it edits the cell or is discarded.
}

void TDBGrid::editButtonClick() {
    if (OnEditButtonClick)
        RunHandler([this] { OnEditButtonClick(this); });
}

// ---- records ------------------------------------------------------------------------------

bool TDBGrid::canInsert() const {
    const TDataSet *ds = DataSet();
    return ds && ds->Active() && ds->CanModify() && (options_ & dgEditing) && !readOnly_;
}

void TDBGrid::deleteRecord() {
    TDataSet *ds = DataSet();
    // canInsert also covers deletion: it asks whether the data set can be modified and the grid
    // allows editing. Since it rejects a null data set, ds can be used after it.
    if (!canInsert() || ds->IsEmpty())
        return;
    RunHandler([&] {
        if ((options_ & dgConfirmDelete) && !ConfirmRecordDelete())
            return;
        closeCellEditor();
        ds->Delete();
    });
}

// ---- keys ---------------------------------------------------------------------------------

bool TDBGrid::raiseKeyDown(int &key, Qt::KeyboardModifiers mods) {
    if (!OnKeyDown)
        return true;
    // The handler gets key by reference: another value replaces the key, 0 swallows it. A handler
    // that fails swallows it as well.
    return RunHandler([&] { OnKeyDown(this, key, mods); }) && key != 0;
}

bool TDBGrid::raiseKeyPress(QString &text) {
    if (!OnKeyPress || text.isEmpty())
        return true;
    // Just the first character is offered. A handler that turns 'a' into 'A' leaves text as "A";
    // one that sets a null character discards the key.
    QChar ch = text.at(0);
    if (!RunHandler([&] { OnKeyPress(this, ch); }) || ch.isNull())
        return false;
    text = QString(ch);
    return true;
}

bool TDBGrid::gridKey(int key, Qt::KeyboardModifiers mods) {
    TDataSet *ds = DataSet();
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    switch (key) {
    case Qt::Key_Insert:
        if (plain && canInsert()) {
            RunHandler([ds] { ds->Insert(); });
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (mods & Qt::ControlModifier) {
            deleteRecord();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (editor_ || isEditingState(ds)) {
            cancelEditing();
            return true;
        }
        return false;
    case Qt::Key_Down:
        // On an empty data set with the cursor at -1 the test is -1 == 0 - 1, so Down also starts
        // the first record.
        if (plain && canInsert() && ds->currentRow() == ds->RecordCount() - 1) {
            // At the last record Down appends one, unless the last one is an insert still empty.
            RunHandler([&] {
                // Text still in the editor is applied first; otherwise an insert with typed text
                // would still count as unmodified and no record would be appended.
                applyEditorText();
                if (ds->State() == TDataSetState::dsInsert && !ds->Modified())
                    return;
                ds->Append();
            });
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & Qt::ControlModifier) {
            if (showsEllipsis(selectedIndex_))
                editButtonClick();
            return true;
        }
        setEditorMode(!editor_);
        return true;
    default: return false;
    }
}

void TDBGrid::keyPressEvent(QKeyEvent *event) {
    // With an editor open, keys reach the grid either because the editor passed them up or because
    // the grid holds the focus. The second kind is sent on to the editor, and redirectedKey_
    // recognises the same event if it comes back, which would otherwise loop.
    if (editor_ && event != forwardedKey_) {
        if (!editor_->hasFocus() && event != redirectedKey_) {
            // The grid got the focus back (a click) while its editor is open: typing goes on there.
            // In an inactive window the editor cannot take the focus and hands the key back to us.
            editor_->setFocus();
            const QScopedValueRollback<const QKeyEvent *> redirecting(redirectedKey_, event);
            QCoreApplication::sendEvent(editor_, event);
        } else {
            event->ignore(); // a key the editor left unused, already seen by OnKeyDown
        }
        return;
    }
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!raiseKeyDown(key, mods)) {
        event->accept();
        return;
    }
    if (gridKey(key, mods)) {
        event->accept();
        return;
    }
    QString text = key == event->key() ? event->text() : QString();
    if (key == event->key() && isTypedText(event)) {
        if (!raiseKeyPress(text) || !model_->isCellEditable(currentIndex())) {
            event->accept(); // discarded, or a read-only cell: typing changes nothing
            return;
        }
    }
    // The (possibly replaced) key goes on to the view, which opens the editor for typed text
    // and hands the key to it; the editor must not raise the key events a second time.
    QKeyEvent forwarded(QEvent::KeyPress, key, mods, text, event->isAutoRepeat(), ushort(event->count()));
    // editorKeyPress knows the event by this pointer and lets it through. forwarded lives on the
    // stack, so the pointer is reset right after the call.
    forwardedKey_ = &forwarded;
    QTableView::keyPressEvent(&forwarded);
    forwardedKey_ = nullptr;
    event->setAccepted(forwarded.isAccepted());
}

// Returns true when the key is used up and false to let the editor handle it. A forwarded key has
// been through the handlers already.
bool TDBGrid::editorKeyPress(QKeyEvent *event) {
    if (event == forwardedKey_)
        return false;
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!raiseKeyDown(key, mods))
        return true;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = key == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        if (options_ & dgTabs) {
            // As from the grid itself: the next visible column, past the last one the next row.
            QKeyEvent moved(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, mods);
            // Calls the view directly, because this class's keyPressEvent ignores keys while an
            // editor is open.
            QTableView::keyPressEvent(&moved);
            return true;
        }
        if (RunHandler([this] { applyEditorText(); })) {
            closeCellEditor();
            focusNextOutside(!back);
        }
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // gridKey has the first say, as Down on the last record appends; otherwise the view moves
        // the cursor, through the selection model's checks.
        if (!gridKey(key, mods)) {
            QKeyEvent moved(QEvent::KeyPress, key, mods);
            QTableView::keyPressEvent(&moved);
        }
        return true;
    case Qt::Key_Insert:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: gridKey(key, mods); return true;
    case Qt::Key_Delete:
        if ((mods & Qt::ControlModifier) && gridKey(key, mods))
            return true;
        break;
    default: break;
    }
    if (key != event->key()) {
        // The handler replaced the key: the editor gets the replacement instead.
        QKeyEvent replaced(QEvent::KeyPress, key, mods);
        forwardedKey_ = &replaced;
        QCoreApplication::sendEvent(editor_, &replaced);
        forwardedKey_ = nullptr;
        return true;
    }
    QString text = event->text();
    if (isTypedText(event)) {
        // OnKeyPress runs before ensureEditing, so a discarded character does not put the data set
        // into edit state.
        if (!raiseKeyPress(text) || !ensureEditing())
            return true;
        if (text != event->text()) {
            QKeyEvent replaced(QEvent::KeyPress, 0, mods, text);
            forwardedKey_ = &replaced;
            QCoreApplication::sendEvent(editor_, &replaced);
            forwardedKey_ = nullptr;
            return true;
        }
        return false;
    }
    // Keys such as Left or Home fall through without putting the data set into edit state.
    if (isChangingKey(event) && !ensureEditing())
        return true;
    return false;
}

void TDBGrid::focusNextOutside(bool next) {
    // Walks the focus chain past the grid's own children and widgets that cannot take Tab. Coming
    // back round to the grid ends the search and leaves the focus alone.
    QWidget *w = this;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w && w != this && (isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
                                || !w->isVisible()));
    if (w && w != this)
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// ---- entering and leaving the grid -------------------------------------------------------

void TDBGrid::onFocusChanged(QWidget *, QWidget *now) {
    // Focus going to another window (a dialog) or nowhere leaves the grid where it was.
    if (!now || now->window() != window())
        return;
    // The cell editor is a child of the grid, so moving between the two does not count as leaving.
    const bool inside = now == this || isAncestorOf(now);
    if (inside == focusInside_)
        return;
    focusInside_ = inside;
    viewport()->update();
    if (inside) {
        if (OnEnter)
            RunHandler([this] { OnEnter(this); });
    } else {
        leaveGrid();
    }
}

void TDBGrid::leaveGrid() {
    const bool ok = RunHandler([this] {
        TDataSet *ds = DataSet();
        // Text waiting in the editor is not yet in the record, so Modified() alone would let a
        // just-typed insert be cancelled as empty.
        const bool typed = editor_ && editor_->UserModified();
        if (ds && (options_ & dgCancelOnExit) && ds->State() == TDataSetState::dsInsert && !ds->Modified() && !typed) {
            closeCellEditor();
            ds->Cancel();
        } else {
            applyEditorText();
        }
    });
    // The focus is taken back from a zero timer, after the current focus change has finished; if
    // the editor is gone by then, the grid takes it.
    if (!ok) {
        // The typed text was refused: the user goes back to it.
        QTimer::singleShot(0, this, [this] { editor_ ? editor_->setFocus() : setFocus(); });
        return;
    }
    closeCellEditor();
    if (OnExit)
        RunHandler([this] { OnExit(this); });
}
