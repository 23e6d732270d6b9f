#pragma once
// Data-aware grid: a table view over the data set of a data source (TDataSetModel), whose
// current row is the data set's current record both ways: moving in the grid scrolls the
// data set (with its events; leaving an edited row posts it), and the data set moving moves
// the grid. Cells are edited in a masked cell editor holding the field's Text(); the typed
// text goes into the field when the user leaves the cell's column or row, presses Enter, or
// the record is posted (the grid is a record updater of the data set), and before the
// column-exit event.
//
// Keys (after OnKeyDown, which may swallow a key by setting it to 0): Insert starts an
// insert at the current record; Down on the last record appends one; Ctrl+Delete deletes
// (asking first with dgConfirmDelete); Escape drops the typed text and cancels the edit or
// insert; Enter takes the typed text into the field or opens the editor; Ctrl+Enter is the
// edit button of an ellipsis column. Typed characters pass OnKeyPress (set to null to discard)
// and then open the editor, starting Edit on the record, unless the column or field is
// read-only. Rows have a fixed height and nothing is sized over all records, so large data
// sets open and scroll at once.
#include <QPointer>
#include <QTableView>
#include <functional>

#include "host/data/TDataSource.h"
#include "host/widgets/DataSourceLink.h"
#include "host/widgets/TDBGridCellEditor.h"
#include "host/widgets/TDBGridColumns.h"
#include "host/widgets/TDBGridOptions.h"

class TDataSetModel;
class TDBGridDelegate;
class TField;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    using Notify = std::function<void(QObject *sender)>;
    using KeyDownEvent = std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)>;
    using KeyPressEvent = std::function<void(QObject *sender, QChar &key)>;

    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const;
    void setDataSource(TDataSource *source);
    TDataSet *DataSet() const; // of the data source, nullptr when unbound or disabled
    TDBGridColumns *Columns() const { return columns_; }
    TDataSetModel *dataModel() const { return model_; }

    TDBGridOptions Options() const { return options_; }
    void setOptions(TDBGridOptions options);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    void setTitleFont(const QFont &font);

    // The selected column (index into Columns) and its field. Setting it from code runs the
    // column exit and enter events as a user's move does.
    int SelectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    TField *SelectedField() const;
    void setSelectedField(TField *field);

    // Whether the cell editor is open; opening it needs an editable cell.
    bool EditorMode() const;
    void setEditorMode(bool open);
    TDBGridCellEditor *InplaceEditor() const { return editor_; }

    // Events (sender is the grid). An exception from a handler ends the user's action there:
    // the column change, the key or the edit does not happen.
    Notify OnColEnter, OnColExit, OnEditButtonClick, OnEnter, OnExit;
    KeyDownEvent OnKeyDown;
    KeyPressEvent OnKeyPress;

    // Used by the delegate and the selection model.
    bool beforeCurrentChange(const QModelIndex &from, QModelIndex &to);
    void afterCurrentChange(const QModelIndex &from, const QModelIndex &to);
    bool editorKeyPress(QKeyEvent *event);
    void editorCreated(TDBGridCellEditor *editor, const QModelIndex &index);
    void editButtonClick();
    bool showsEllipsis(int column) const;
    bool hasFocusInside() const { return focusInside_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void changeEvent(QEvent *event) override;

private:
    void bindDataSet();
    void syncFromDataSet();
    void applyColumnLayout();
    void applyOptions();
    void onFocusChanged(QWidget *old, QWidget *now);
    void onRecordChanged(int row, TField *field);
    void onFieldFocusRequested(TField *field);
    void leaveGrid();

    // The typed text into the field (when the user changed it); throws when refused.
    void applyEditorText();
    void loadEditor();
    void followEditorCell(); // the editor's cell changed attributes (read-only, mask)
    void closeCellEditor();
    void cancelEditing();
    // Starts Edit when the data set is browsing; false when it cannot edit.
    bool ensureEditing();
    bool canInsert() const;
    void deleteRecord();
    bool moveToColumn(int column);
    int firstVisibleColumn() const;
    // Runs a key through OnKeyDown and the grid's own keys; true when the key is used up.
    // The grid's own keys (insert, delete, cancel, append, Enter); true when the key was used.
    bool gridKey(int key, Qt::KeyboardModifiers mods);
    // Raises OnKeyPress for typed text; false when the handler discarded the character.
    bool raiseKeyPress(QString &text);
    // Raises OnKeyDown; false when the key was swallowed (set to 0) or the handler failed.
    bool raiseKeyDown(int &key, Qt::KeyboardModifiers mods);
    void focusNextOutside(bool next);

    TDBGridColumns *columns_;
    TDataSetModel *model_;
    TDBGridDelegate *delegate_;
    DataSourceLink link_;
    QPointer<TDataSet> updaterOwner_;
    int updaterId_ = 0;
    QPointer<TDBGridCellEditor> editor_;
    QPersistentModelIndex editorIndex_;
    TDBGridOptions options_ = DefaultDBGridOptions;
    bool readOnly_ = false;
    int selectedIndex_ = 0;
    bool syncing_ = false;
    bool inColExit_ = false;
    bool applying_ = false;
    bool commitRefused_ = false;
    bool applyingLayout_ = false;
    bool focusInside_ = false;
    const QKeyEvent *forwardedKey_ = nullptr;
    const QKeyEvent *redirectedKey_ = nullptr; // sent on to the editor; comes back if it is left unused
};
