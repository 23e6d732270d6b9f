/*
 * Keeps a data set's records in memory and moves a single cursor over them, with edits made
 * directly in the stored row. records_ and bookmarks_ run in parallel, so code that adds or
 * removes a row changes both at the same index. Moving the cursor, inserting or refreshing first
 * goes through CheckBrowseMode, which posts a changed record and cancels an untouched one.
 * Subclasses supply rows through the Internal hooks on opening and hear of posts and deletes
 * through InternalPost and InternalDelete. Handlers fire around these steps, while the signals
 * that views rely on are held back as long as controls are disabled.
 */
#include "host/data/TDataSet.h"

#include <QDateTime>
#include <algorithm>
#include <iterator>

#include "host/data/EDatabaseError.h"

namespace {

// One value per field. Records of the right width are left alone: resizing a shared record
// would copy it even when its size does not change. Packed records are built with one value per
// field (a client data set's), and reading their size would touch every block.
void fitRecords(std::vector<StoredRecord> &records, int width) {
    for (StoredRecord &r : records)
        if (!r.isPacked())
            r.resize(width);
}

} // namespace

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

TDataSet::~TDataSet() = default;

TField *TDataSet::AddField(const QString &fieldName, TFieldType type, int size) {
    return adoptField(std::make_unique<TField>(this, fieldName, type, size));
}

// Takes ownership only after both checks pass: until release() the unique_ptr still holds the
// field, so a refused one is destroyed when the exception leaves.
TField *TDataSet::adoptField(std::unique_ptr<TField> owned) {
    const QString fieldName = owned->FieldName();
    if (Active())
        throw EDatabaseError(QStringLiteral("Não é possível declarar o campo %1 com o conjunto de dados aberto.")
                                 .arg(fieldName));
    if (FindField(fieldName))
        throw EDatabaseError(QStringLiteral("Campo %1 declarado duas vezes.").arg(fieldName));
    TField *field = owned.release();
    connect(field, &TField::attributesChanged, this, &TDataSet::layoutChanged);
    fieldList_.push_back(field);
    return field;
}

// Names match without regard to case, so "Id" and "ID" cannot both be declared. Returns null when
// nothing matches, where FieldByName throws.
TField *TDataSet::FindField(const QString &fieldName) const {
    for (TField *f : fieldList_)
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const {
    if (TField *f = FindField(fieldName))
        return f;
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado em %2.").arg(fieldName, objectName()));
}

void TDataSet::ClearFields() {
    if (Active())
        throw EDatabaseError(QStringLiteral("Não é possível remover campos com o conjunto de dados aberto."));
    qDeleteAll(fieldList_);
    fieldList_.clear();
}

// The position in fieldList_ is also the index of the field's value in each record. A field of
// another data set gives -1.
int TDataSet::indexOfField(const TField *field) const {
    auto it = std::find(fieldList_.begin(), fieldList_.end(), field);
    return it == fieldList_.end() ? -1 : int(it - fieldList_.begin());
}

void TDataSet::fire(const Event &event) {
    if (event)
        event(this);
}

void TDataSet::setState(TDataSetState state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void TDataSet::checkActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operação não permitida: %1 está fechado.").arg(objectName()));
}

void TDataSet::checkEditing(const TField *field) const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1 não está em modo de edição ou inclusão (campo %2).")
                                 .arg(objectName(), field->FieldName()));
}

// ---- open / close -------------------------------------------------------------------------

void TDataSet::Open() {
    if (Active())
        return;
    fire(BeforeOpen);
    // Rows are loaded into a local vector, so if the subclass throws here, records_ and the state
    // stay as they were.
    std::vector<StoredRecord> loaded;
    InternalOpenStored(loaded);
    fitRecords(loaded, FieldCount());
    records_ = std::move(loaded);
    bookmarks_.clear();
    bookmarks_.reserve(records_.size());
    for (size_t i = 0; i < records_.size(); ++i)
        bookmarks_.push_back(newBookmark());
    // Runs once every loaded row has its bookmark, so a subclass can tie its own bookkeeping to
    // bookmarks. The state is not yet dsBrowse at this point.
    InternalLoaded();
    // An empty set has cursor -1 with both bof_ and eof_ true; otherwise the cursor is on row 0
    // with only bof_ true.
    cursor_ = records_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = records_.empty();
    modified_ = false;
    setState(TDataSetState::dsBrowse);
    notifyDataSetChanged();
    fire(AfterOpen);
    if (!records_.empty())
        fireAfterScroll();
}

void TDataSet::Close() {
    if (!Active())
        return;
    fire(BeforeClose);
    // An edit in progress is dropped here, not posted. The rows are already gone when
    // InternalClose runs.
    records_.clear();
    bookmarks_.clear();
    editOriginal_ = StoredRecord();
    cursor_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    InternalClose();
    setState(TDataSetState::dsInactive);
    notifyDataSetChanged();
    fire(AfterClose);
}

// ---- cursor -------------------------------------------------------------------------------

int TDataSet::RecordCount() const { return Active() ? int(records_.size()) : 0; }

// Counts from 1; 0 means closed or no current record.
int TDataSet::RecNo() const { return Active() && cursor_ >= 0 ? cursor_ + 1 : 0; }

// Disabled controls silence only the signal meant for views; the AfterScroll handler still fires.
void TDataSet::fireAfterScroll() {
    if (!ControlsDisabled())
        emit scrolled();
    fire(AfterScroll);
}

void TDataSet::moveCursorTo(int row) {
    checkActive();
    // May post or remove a row, so the record count is read only afterwards.
    CheckBrowseMode();
    fire(BeforeScroll);
    const int n = int(records_.size());
    if (n == 0) {
        cursor_ = -1;
    } else {
        // Rows out of range go to the nearest end, which lets callers pass unchecked numbers. bof_
        // and eof_ are left for the caller to set.
        cursor_ = std::clamp(row, 0, n - 1);
    }
    fireAfterScroll();
}

void TDataSet::First() {
    moveCursorTo(0);
    bof_ = true;
    eof_ = records_.empty();
}

void TDataSet::Last() {
    moveCursorTo(int(records_.size()) - 1);
    eof_ = true;
    bof_ = records_.empty();
}

int TDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    const int n = int(records_.size());
    // Read after CheckBrowseMode, because cancelling an untouched insert removes a row and can
    // shift the cursor.
    const int from = cursor_;
    int to = std::clamp(from + distance, 0, std::max(n - 1, 0));
    fire(BeforeScroll);
    if (n == 0) {
        bof_ = eof_ = true;
    } else {
        // eof_ is set only by trying to go past the last row, not by reaching it. With 5 rows,
        // Next from row 3 lands on 4 with eof_ false; another Next stays on 4 and sets eof_. bof_
        // mirrors this at the start.
        eof_ = distance > 0 && from + distance > n - 1;
        bof_ = distance < 0 && from + distance < 0;
        cursor_ = to;
    }
    fireAfterScroll();
    // Returns the rows really travelled: with 5 rows, MoveBy(10) from row 3 stops at 4 and returns
    // 1.
    return n == 0 ? 0 : to - from;
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::setRecNo(int recNo) {
    moveCursorTo(recNo - 1);
    bof_ = cursor_ <= 0;
    eof_ = records_.empty();
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value) {
    checkActive();
    CheckBrowseMode();
    const int idx = FieldByName(fieldName)->Index();
    const QString wanted = value.toString();
    for (int row = 0; row < int(records_.size()); ++row) {
        const QVariant v = records_[row].value(idx);
        // Values are compared as text, case included, and the first match wins. The null test
        // keeps a null value from matching an empty string, since both give empty text. Without a
        // match the cursor stays, though a pending edit has already been posted or cancelled.
        if (v.isNull() == value.isNull() && v.toString() == wanted) {
            moveCursorTo(row);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

TDataSet::TBookmark TDataSet::GetBookmark() const {
    // 0 stands for "no record", which is why BookmarkValid refuses it before searching.
    return Active() && cursor_ >= 0 ? bookmarks_[cursor_] : 0;
}

// A linear search: row numbers shift with every insert and delete, so a bookmark's row is looked
// up afresh each time.
int TDataSet::rowOfBookmark(TBookmark bookmark) const {
    auto it = std::find(bookmarks_.begin(), bookmarks_.end(), bookmark);
    return it == bookmarks_.end() ? -1 : int(it - bookmarks_.begin());
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const { return bookmark != 0 && rowOfBookmark(bookmark) >= 0; }

void TDataSet::GotoBookmark(TBookmark bookmark) {
    const int row = rowOfBookmark(bookmark);
    if (row < 0)
        throw EDatabaseError(QStringLiteral("Registro não encontrado."));
    moveCursorTo(row);
    bof_ = eof_ = false;
}

// ---- values -------------------------------------------------------------------------------

QVariant TDataSet::valueAt(int row, int fieldIndex) const {
    // Out-of-range requests and a closed data set give an invalid QVariant instead of an error, so
    // callers may ask without checking first.
    if (!Active() || row < 0 || row >= int(records_.size()) || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    return records_[row].value(fieldIndex);
}

QVariant TDataSet::currentValue(int fieldIndex) const {
    // While displayTextAt is running, fields read from textRow_ instead of the cursor row; a
    // negative textRow_ means no redirection.
    return valueAt(textRow_ >= 0 ? textRow_ : cursor_, fieldIndex);
}

QString TDataSet::displayTextAt(int row, const TField *field, bool displayText) const {
    if (!field || field->DataSet() != this || row < 0 || row >= RecordCount())
        return QString();
    const int saved = textRow_;
    textRow_ = row;
    // The destructor puts the old row back even if a field's text code throws. Saving the previous
    // value rather than resetting to -1 also lets calls nest.
    struct Restore {
        int &target;
        int value;
        ~Restore() { target = value; }
    } restore{textRow_, saved};
    return displayText ? field->DisplayText() : field->Text();
}

int TDataSet::AddRecordUpdater(RecordUpdater updater) {
    updaters_.emplace_back(++lastUpdaterId_, std::move(updater));
    return lastUpdaterId_;
}

void TDataSet::RemoveRecordUpdater(int id) {
    std::erase_if(updaters_, [id](const auto &entry) { return entry.first == id; });
}

void TDataSet::UpdateRecord() {
    // The flag stops recursion: an updater whose work leads back here, for instance through
    // CheckBrowseMode, returns at once.
    if (updatingRecord_ || (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert))
        return;
    updatingRecord_ = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{updatingRecord_};
    const auto updaters = updaters_; // an updater may unregister itself
    for (const auto &entry : updaters)
        entry.second();
}

static QVariant coerce(const TField *field, const QVariant &value) {
    // A null of any type is stored as an invalid QVariant, so fields have a single form of null.
    // Other values take the field's type; text that is not a number becomes 0 in an integer field.
    if (value.isNull())
        return {};
    switch (field->DataType()) {
    case TFieldType::ftString: return value.toString();
    case TFieldType::ftInteger: return value.toInt();
    case TFieldType::ftLargeint: return value.toLongLong();
    case TFieldType::ftFloat: return value.toDouble();
    case TFieldType::ftBoolean: return value.toBool();
    case TFieldType::ftDate: return value.toDate();
    case TFieldType::ftDateTime: return value.toDateTime();
    }
    return value;
}

void TDataSet::setCurrentValue(TField *field, const QVariant &value) {
    checkActive();
    checkEditing(field);
    // Reads are redirected to textRow_ at this moment but the write would go to cursor_, so a
    // write to a different row is refused.
    if (textRow_ >= 0 && textRow_ != cursor_)
        throw EDatabaseError(QStringLiteral("O campo %1 não pode ser alterado enquanto outro registro é exibido.")
                                 .arg(field->FieldName()));
    const int idx = indexOfField(field);
    if (field->OnValidate) {
        // The handler sees the new value through the field: store it, restore it if refused.
        const QVariant previous = records_[cursor_].value(idx);
        records_[cursor_].set(idx, coerce(field, value));
        try {
            field->OnValidate(field);
        } catch (...) {
            records_[cursor_].set(idx, previous);
            throw;
        }
    } else {
        records_[cursor_].set(idx, coerce(field, value));
    }
    // Reached only when validation accepted the value, so a refused value does not by itself mark
    // the record as changed. CheckBrowseMode relies on this flag to choose between Post and
    // Cancel.
    modified_ = true;
    if (field->OnChange)
        field->OnChange(field);
    if (!ControlsDisabled())
        emit recordChanged(cursor_, field);
}

// ---- editing ------------------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    checkActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // Must come before modified_ is read, because updaters may write field values and so turn
        // a Cancel into a Post. Post runs the updaters again, so they must tolerate being called
        // twice.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Refresh() {
    checkActive();
    if (!CanRefresh())
        throw EDatabaseError(QStringLiteral("%1 não pode ser atualizado.").arg(objectName()));
    CheckBrowseMode();
    // Taken after the pending edit is settled, since a cancelled insert can change the current
    // row.
    const int recNo = RecNo();
    Close();
    Open();
    // Open already stands on record 1, so only later positions need a move. If record 8 was
    // current and 5 remain, the cursor goes to record 5.
    if (recNo > 1 && RecordCount() > 0)
        setRecNo(std::min(recNo, RecordCount()));
}

static void checkCanModify(const TDataSet *ds) {
    if (!ds->CanModify())
        throw EDatabaseError(QStringLiteral("%1 é somente para leitura.").arg(ds->objectName()));
}

void TDataSet::startInsert(bool append) {
    checkActive();
    CheckBrowseMode();
    fire(BeforeInsert);
    // Checked before any row is added, so a refusal leaves records_ and bookmarks_ untouched.
    checkCanModify(this);
    fire(BeforeScroll);
    // Insert puts the new row before the current one, Append after the last. With 5 rows and the
    // cursor on 2, Insert uses row 2 and the old row 2 becomes 3, while Append uses row 5.
    const int row = append || records_.empty() ? int(records_.size()) : std::max(cursor_, 0);
    records_.insert(records_.begin() + row, StoredRecord(Record(FieldCount())));
    bookmarks_.insert(bookmarks_.begin() + row, newBookmark());
    cursor_ = row;
    bof_ = eof_ = false;
    modified_ = false;
    if (!ControlsDisabled())
        emit recordInserted(row);
    setState(TDataSetState::dsInsert);
    // Fires after the state is dsInsert because setCurrentValue refuses writes outside editing.
    // Values set by this handler count as changes, so such a record is posted, not cancelled, when
    // the cursor leaves it.
    fire(OnNewRecord);
    fire(AfterInsert);
    fireAfterScroll();
}

void TDataSet::Insert() { startInsert(false); }

void TDataSet::Append() { startInsert(true); }

void TDataSet::Edit() {
    checkActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    fire(BeforeEdit);
    checkCanModify(this);
    if (records_.empty())
        throw EDatabaseError(QStringLiteral("Não há registro para alterar."));
    // Kept for two uses: Cancel restores the row from it, and Post passes it on as the old values.
    editOriginal_ = records_[cursor_];
    modified_ = false;
    setState(TDataSetState::dsEdit);
    fire(AfterEdit);
}

void TDataSet::Post() {
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1 não está em modo de edição ou inclusão.").arg(objectName()));
    UpdateRecord();
    fire(BeforePost);
    const bool inserted = state_ == TDataSetState::dsInsert;
    const Record oldValues = inserted ? Record() : editOriginal_.values();
    // The new values are already in the row; this call only reports them to the subclass. If it
    // throws, state and editOriginal_ are still intact, so the edit can be corrected and posted
    // again or cancelled.
    InternalPost(bookmarks_[cursor_], inserted, oldValues, records_[cursor_].values());
    editOriginal_ = StoredRecord();
    modified_ = false;
    setState(TDataSetState::dsBrowse);
    if (!ControlsDisabled())
        emit recordChanged(cursor_, nullptr);
    fire(AfterPost);
}

void TDataSet::Cancel() {
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    fire(BeforeCancel);
    // Dropping an inserted record moves the cursor: it is a scroll, as the insert was.
    const bool scrolls = state_ == TDataSetState::dsInsert;
    if (scrolls)
        fire(BeforeScroll);
    if (scrolls) {
        const int row = cursor_;
        records_.erase(records_.begin() + row);
        bookmarks_.erase(bookmarks_.begin() + row);
        // The following row slides into the freed place, so the cursor moves only if the last row
        // was dropped. Cancelling an Append to 5 rows erases row 5 and leaves the cursor on 4; an
        // emptied set gives -1.
        if (row >= int(records_.size()))
            cursor_ = int(records_.size()) - 1;
        eof_ = records_.empty();
        if (!ControlsDisabled())
            emit recordRemoved(row);
    } else {
        records_[cursor_] = editOriginal_;
        if (!ControlsDisabled())
            emit recordChanged(cursor_, nullptr);
    }
    editOriginal_ = StoredRecord();
    modified_ = false;
    setState(TDataSetState::dsBrowse);
    if (!ControlsDisabled())
        emit scrolled();
    fire(AfterCancel);
    if (scrolls)
        fire(AfterScroll);
}

void TDataSet::Delete() {
    checkActive();
    // A record still being inserted was never posted, so it is simply cancelled and InternalDelete
    // does not hear of it.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (records_.empty())
        throw EDatabaseError(QStringLiteral("Não há registro para excluir."));
    fire(BeforeDelete);
    checkCanModify(this);
    fire(BeforeScroll);
    // Puts back the values from before the edit, so that InternalDelete receives the record as
    // last posted, not half-typed input.
    if (state_ == TDataSetState::dsEdit)
        records_[cursor_] = editOriginal_;
    const int row = cursor_;
    const TBookmark bookmark = bookmarks_[row];
    // Copied before the erase, because InternalDelete runs when the row is already gone.
    const Record values = records_[row].values();
    records_.erase(records_.begin() + row);
    bookmarks_.erase(bookmarks_.begin() + row);
    if (row >= int(records_.size()))
        cursor_ = int(records_.size()) - 1;
    eof_ = records_.empty();
    editOriginal_ = StoredRecord();
    modified_ = false;
    if (!ControlsDisabled())
        emit recordRemoved(row);
    InternalDelete(bookmark, values, false);
    setState(TDataSetState::dsBrowse);
    fire(AfterDelete);
    fireAfterScroll();
}

// Does nothing by default: the posted values already sit in records_, so only subclasses that
// track changes need to override it.
void TDataSet::InternalPost(TBookmark, bool, const Record &, const Record &) {}

void TDataSet::InternalDelete(TBookmark, const Record &, bool) {}

// ---- for subclasses -----------------------------------------------------------------------

void TDataSet::InternalOpenStored(std::vector<StoredRecord> &records) {
    // Default path for subclasses that fill plain records: they are moved, not copied, into stored
    // ones. A subclass that overrides this method hands over stored rows directly.
    std::vector<Record> loaded;
    InternalOpen(loaded);
    records.reserve(loaded.size());
    for (Record &r : loaded)
        records.emplace_back(std::move(r));
}

void TDataSet::replaceRecords(std::vector<Record> records, std::vector<TBookmark> bookmarks) {
    std::vector<StoredRecord> stored;
    stored.reserve(records.size());
    for (Record &r : records)
        stored.emplace_back(std::move(r));
    replaceRecords(std::move(stored), std::move(bookmarks));
}

TDataSet::Record TDataSet::recordAt(int row) const { return records_[size_t(row)].values(); }

void TDataSet::replaceRecords(std::vector<StoredRecord> records, std::vector<TBookmark> bookmarks) {
    fitRecords(records, FieldCount());
    records_ = std::move(records);
    // The given bookmarks are used only if there is exactly one per row; otherwise every row gets
    // a new one, keeping both vectors the same length.
    if (bookmarks.size() == records_.size()) {
        bookmarks_ = std::move(bookmarks);
    } else {
        bookmarks_.clear();
        for (size_t i = 0; i < records_.size(); ++i)
            bookmarks_.push_back(newBookmark());
    }
    // Keeps the row number, not the record: cursor 7 with 3 new rows becomes 2, and -1 becomes 0
    // once there are rows.
    cursor_ = records_.empty() ? -1 : std::clamp(cursor_, 0, int(records_.size()) - 1);
    editOriginal_ = StoredRecord();
    modified_ = false;
    // Replacing rows ends any edit, but must not open a closed data set.
    if (Active())
        setState(TDataSetState::dsBrowse);
    notifyDataSetChanged();
}

void TDataSet::appendRecords(std::vector<Record> records) {
    if (records.empty())
        return;
    std::vector<StoredRecord> stored;
    stored.reserve(records.size());
    for (Record &r : records)
        stored.push_back(StoredRecord::from(std::move(r)));
    fitRecords(stored, FieldCount());
    const bool wasEmpty = records_.empty();
    records_.insert(records_.end(), std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
    // Moving the elements out left stored with its size, so it still gives the number of rows
    // added.
    for (size_t i = 0; i < stored.size(); ++i)
        bookmarks_.push_back(newBookmark());
    // The cursor was -1 and now needs a row to stand on. In a set that already had rows it stays
    // where it is.
    if (wasEmpty) {
        cursor_ = 0;
        bof_ = true;
        eof_ = false;
    }
    notifyDataSetChanged();
}

void TDataSet::setRecordAt(int row, const Record &values) {
    records_[row] = StoredRecord(values);
    // The caller's record may be shorter or longer than the field list; each row must have one
    // value per field.
    records_[row].resize(FieldCount());
    if (!ControlsDisabled())
        emit recordChanged(row, nullptr);
}

void TDataSet::insertRecordAt(int row, const Record &values, TBookmark bookmark) {
    StoredRecord r(values);
    r.resize(FieldCount());
    records_.insert(records_.begin() + row, std::move(r));
    bookmarks_.insert(bookmarks_.begin() + row, bookmark);
    // Keeps the cursor on the same record: with the cursor on 2, inserting at row 1 moves it to 3,
    // while inserting at row 4 leaves it alone.
    if (cursor_ < 0)
        cursor_ = 0;
    else if (row <= cursor_ && int(records_.size()) > 1)
        ++cursor_;
    eof_ = bof_ = false;
    if (!ControlsDisabled())
        emit recordInserted(row);
}

void TDataSet::removeRecordAt(int row) {
    records_.erase(records_.begin() + row);
    bookmarks_.erase(bookmarks_.begin() + row);
    // Follows the current record when an earlier row goes: with 3 rows and the cursor on 2,
    // removing row 0 gives 1. If the current row itself was last, the cursor steps back to the new
    // last row.
    if (row < cursor_ || cursor_ >= int(records_.size()))
        --cursor_;
    if (records_.empty())
        cursor_ = -1;
    if (!ControlsDisabled())
        emit recordRemoved(row);
}

void TDataSet::notifyDataSetChanged() {
    if (ControlsDisabled()) {
        pendingDataSetChanged_ = true;
        return;
    }
    emit dataSetChanged();
    emit scrolled();
}

// Calls nest: after two DisableControls, the first EnableControls only lowers the count and the
// second one notifies the views.
void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
    // A surplus call is ignored, so the count cannot go below zero.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        // Views may have missed any number of changes: let them re-read everything.
        pendingDataSetChanged_ = false;
        emit dataSetChanged();
        emit scrolled();
    }
}
