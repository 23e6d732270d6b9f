#pragma once
// The data set every screen works with: fields, an in-memory record list with a
// current record, the state machine (inactive, browse, edit, insert) and the events
// a screen handles. Query results and client data sets derive from it; views
// (grids, labels, navigator) follow it through TDataSource.
//
// Event order (what the screens rely on). "Pending edit settled" means: UpdateRecord, then Post
// when a value changed, else Cancel (an insert nothing was typed into is dropped, not posted).
//   Open:    BeforeOpen, [rows loaded, hook InternalLoaded], state Browse, first record, AfterOpen,
//            AfterScroll (if not empty). A load that fails leaves the data set inactive, no After*.
//   Close:   BeforeClose, [pending edit/insert discarded, hook InternalClose], state Inactive, AfterClose
//   Scroll:  (First/Next/Prior/Last/MoveBy/RecNo/Locate/GotoBookmark) pending edit settled,
//            BeforeScroll, move, AfterScroll (fired even when the cursor could not move, as at Eof)
//   Insert:  pending edit settled, BeforeInsert, BeforeScroll, new empty record at the current position,
//            state Insert, OnNewRecord, AfterInsert, AfterScroll
//   Append:  as Insert, the new record goes after the last one
//   Edit:    (nothing when already editing) BeforeEdit, state Edit, AfterEdit
//   Post:    UpdateRecord (controls write typed text), BeforePost, [record stored, hook InternalPost],
//            state Browse, AfterPost
//   Cancel:  BeforeCancel, [BeforeScroll when inserting], record restored or the inserted one removed,
//            state Browse, AfterCancel, [AfterScroll when inserting]
//   Delete:  (Insert state: Cancel instead) BeforeDelete, BeforeScroll, [record removed, hook
//            InternalDelete], state Browse, AfterDelete, AfterScroll
//   Refresh: pending edit settled, then Close and Open with their events, then back to the same
//            record number (a scroll with its events) when it was past the first
//   Field assignment: new value put in the record, OnValidate (sees it; throwing restores the old
//            value), OnChange, then the data sources' recordChanged and OnDataChange(field)
//   displayTextAt, valueAt: no events, the cursor does not move.
// A data set that cannot be modified (CanModify false) refuses Insert, Edit and Delete right after
// their Before* event; Edit and Delete also refuse an empty data set.
// An exception thrown by a Before* event (or by OnValidate or a record updater) aborts the operation
// and leaves state, records and cursor as they were. Settling a pending edit is an operation of its
// own: when BeforeScroll or BeforeInsert then throws, that post (or cancel) stays done. Each state
// change emits stateChanged right after it happens.
#include <QObject>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "host/data/StoredRecord.h"
#include "host/data/TField.h"

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet : public QObject {
    Q_OBJECT
public:
    using Record = StoredRecord::Values;
    using Event = std::function<void(TDataSet *dataSet)>;

    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // Fields. Declared before opening (persistent fields) or created by the subclass on open.
    TField *AddField(const QString &fieldName, TFieldType type = TFieldType::ftString, int size = 0);
    const std::vector<TField *> &Fields() const { return fieldList_; }
    int FieldCount() const { return int(fieldList_.size()); }
    TField *FindField(const QString &fieldName) const; // case-insensitive; nullptr when absent
    TField *FieldByName(const QString &fieldName) const; // throws EDatabaseError when absent
    void ClearFields(); // only while inactive

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void setActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // Cursor. RecNo is 1-based; 0 when empty or inactive.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    int RecNo() const;
    void setRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // Moves to the first record whose field equals value (exact, string comparison); false if none.
    bool Locate(const QString &fieldName, const QVariant &value);

    // Bookmarks: stable identities of records.
    using TBookmark = quint64;
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bookmark) const;
    void GotoBookmark(TBookmark bookmark);

    // Editing.
    virtual bool CanModify() const { return true; }
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert (as a scroll does); does nothing in browse state.
    void CheckBrowseMode();
    // Reads the records again where the data set can (a query re-runs its statement; a data
    // set fed by packets cannot), posting pending changes first and keeping the record number.
    virtual bool CanRefresh() const { return false; }
    void Refresh();
    bool Modified() const { return modified_; }

    // Reads a field value of any record (row is 0-based) without moving the cursor: views use this.
    QVariant valueAt(int row, int fieldIndex) const;
    // Current record index, 0-based, -1 when empty.
    int currentRow() const { return cursor_; }

    // Controls holding typed text not yet in a field (a grid's cell editor) register an updater.
    // UpdateRecord runs them; Post and CheckBrowseMode (so every scroll) call it first, so the
    // typed text is in the record before BeforePost. An updater may throw to refuse the text.
    using RecordUpdater = std::function<void()>;
    int AddRecordUpdater(RecordUpdater updater);
    void RemoveRecordUpdater(int id);
    void UpdateRecord();
    // The text field shows for record row (0-based) as a view shows it: the get-text handler runs
    // with row standing in for the current record, without moving the cursor or firing events.
    QString displayTextAt(int row, const TField *field, bool displayText = true) const;

    // Suspends view notifications (and AfterScroll is still fired) while code walks the records.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Events.
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event OnNewRecord;

    // Used by TField.
    QVariant currentValue(int fieldIndex) const;
    void setCurrentValue(TField *field, const QVariant &value);
    int indexOfField(const TField *field) const;
    void requestFocus(TField *field) { emit focusRequested(field); }

signals:
    void stateChanged(TDataSetState state);
    // Records were replaced, reordered, added or removed (views reset).
    void dataSetChanged();
    // The current record moved.
    void scrolled();
    // A value of record row changed (field null: the whole record).
    void recordChanged(int row, TField *field);
    // A record was inserted at / removed from row.
    void recordInserted(int row);
    void recordRemoved(int row);
    // Field attributes changed (views refresh columns).
    void layoutChanged();
    void focusRequested(TField *field);

protected:
    // Subclasses fill the records on open (fields are declared by then, or created here).
    virtual void InternalOpen(std::vector<Record> &records) = 0;
    // The same in the form the data set keeps; by default InternalOpen's records, as they are.
    virtual void InternalOpenStored(std::vector<StoredRecord> &records);
    // Called on open once the loaded records have their bookmarks, before the state changes
    // and AfterOpen fires (a client data set attaches its change log to them here).
    virtual void InternalLoaded() {}
    virtual void InternalClose() {}
    // Hooks after the base has stored a change; a client data set keeps its change log here.
    // oldValues is empty for an insert.
    virtual void InternalPost(TBookmark bookmark, bool inserted, const Record &oldValues, const Record &newValues);
    virtual void InternalDelete(TBookmark bookmark, const Record &values, bool wasInserted);

    // Registers a field object of a derived class (a component's persistent fields); same checks as AddField.
    TField *adoptField(std::unique_ptr<TField> field);

    // For subclasses that replace their records while open (client data set Data, merge, cancel).
    void replaceRecords(std::vector<StoredRecord> records, std::vector<TBookmark> bookmarks = {});
    void replaceRecords(std::vector<Record> records, std::vector<TBookmark> bookmarks = {});
    // For subclasses that read their records in parts while open: appends them after the last
    // one, with new bookmarks; the cursor stays (on the first record when there was none).
    void appendRecords(std::vector<Record> records);
    const std::vector<StoredRecord> &records() const { return records_; }
    Record recordAt(int row) const;
    const std::vector<TBookmark> &bookmarks() const { return bookmarks_; }
    TBookmark newBookmark() { return ++lastBookmark_; }
    void setRecordAt(int row, const Record &values);
    void insertRecordAt(int row, const Record &values, TBookmark bookmark);
    void removeRecordAt(int row);
    int rowOfBookmark(TBookmark bookmark) const;
    void notifyDataSetChanged();
    void fireAfterScroll();

private:
    void setState(TDataSetState state);
    void checkActive() const;
    void checkEditing(const TField *field) const;
    void startInsert(bool append);
    void moveCursorTo(int row); // scroll with events
    void fire(const Event &event);

    std::vector<TField *> fieldList_;
    std::vector<StoredRecord> records_;
    std::vector<TBookmark> bookmarks_;
    TBookmark lastBookmark_ = 0;
    int cursor_ = -1;
    mutable int textRow_ = -1; // row read as current while displayTextAt runs a get-text handler
    bool eof_ = true;
    bool bof_ = true;
    TDataSetState state_ = TDataSetState::dsInactive;
    StoredRecord editOriginal_; // the record before Edit
    bool modified_ = false;
    int disableCount_ = 0;
    bool pendingDataSetChanged_ = false;
    std::vector<std::pair<int, RecordUpdater>> updaters_;
    int lastUpdaterId_ = 0;
    bool updatingRecord_ = false;
};
