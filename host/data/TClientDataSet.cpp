/*
 * Loads data packets into an in-memory data set, logs what posts and deletes change, and writes
 * the rows out again with that log or as a delta. setData converts a packet into a Load before
 * touching the current contents, then opens with it; InternalLoaded turns its row positions into
 * bookmarks. After that baseOrder_ holds the order of the loaded records, originals_ their values
 * before the first logged change, and log_ the order of changes, all by bookmark because rows
 * move. InternalPost and InternalDelete keep these in step; CancelUpdates and the packet writers
 * rebuild rows from them.
 */
#include "host/data/TClientDataSet.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <stdexcept>

#include "host/data/EDatabaseError.h"
#include "host/packet/PacketCodec.h"

namespace {

// Unsigned types go to a signed type that holds their whole range, so UI4 needs ftLargeint while
// UI2 fits ftInteger. Types not listed are handled as text.
TFieldType fieldTypeOf(PacketFieldType type)
{
    switch (type) {
    case PacketFieldType::I1: case PacketFieldType::I2: case PacketFieldType::I4:
    case PacketFieldType::UI1: case PacketFieldType::UI2:
        return TFieldType::ftInteger;
    case PacketFieldType::I8: case PacketFieldType::UI4: case PacketFieldType::UI8:
        return TFieldType::ftLargeint;
    case PacketFieldType::R4: case PacketFieldType::R8: case PacketFieldType::R10:
    case PacketFieldType::Fixed: case PacketFieldType::FixedFMT:
        return TFieldType::ftFloat;
    case PacketFieldType::Boolean:
        return TFieldType::ftBoolean;
    case PacketFieldType::Date:
        return TFieldType::ftDate;
    case PacketFieldType::Time: case PacketFieldType::DateTime:
    case PacketFieldType::SQLDateTime: case PacketFieldType::SQLDateTimeOffset:
        return TFieldType::ftDateTime;
    default:
        return TFieldType::ftString;
    }
}

// Not the inverse of fieldTypeOf: a field loaded as I2 would come back as I4. packetFields
// therefore prefers the definitions that came with the packet.
PacketFieldType packetTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return PacketFieldType::String;
    case TFieldType::ftInteger: return PacketFieldType::I4;
    case TFieldType::ftLargeint: return PacketFieldType::I8;
    case TFieldType::ftFloat: return PacketFieldType::R8;
    case TFieldType::ftBoolean: return PacketFieldType::Boolean;
    case TFieldType::ftDate: return PacketFieldType::Date;
    case TFieldType::ftDateTime: return PacketFieldType::DateTime;
    }
    return PacketFieldType::String;
}

QString typeCaption(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return QStringLiteral("texto");
    case TFieldType::ftInteger: return QStringLiteral("inteiro");
    case TFieldType::ftLargeint: return QStringLiteral("inteiro longo");
    case TFieldType::ftFloat: return QStringLiteral("número");
    case TFieldType::ftBoolean: return QStringLiteral("lógico");
    case TFieldType::ftDate: return QStringLiteral("data");
    case TFieldType::ftDateTime: return QStringLiteral("data e hora");
    }
    return QString();
}

// Only widening is accepted. An integer column can fill an ftLargeint field because parseValue
// reads the text by the declared type; the other way round a value might not fit.
bool typesMatch(TFieldType declared, TFieldType inPacket)
{
    return declared == inPacket || (declared == TFieldType::ftLargeint && inPacket == TFieldType::ftInteger);
}

// Time of day as the packet writes it: HH:MM: and the milliseconds of the minute in five digits.
QString timeText(const QTime &t)
{
    // 14:05:07.250 gives 14:05:07250, the last part being 7 * 1000 + 250.
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second() * 1000 + t.msec(), 5, 10, QLatin1Char('0'));
}

// Reverses timeText: in 14:05:07250 the last part is 7250, so 7 s and 250 ms. A last part of 60000
// would be second 60, which QTime rejects.
std::optional<QTime> parseTime(const QString &s)
{
    const QStringList parts = s.split(u':');
    if (parts.size() != 3)
        return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM), ms = parts[2].toInt(&okS);
    QTime t(h, m, ms / 1000, ms % 1000);
    // toInt gives 0 on failure, which is a valid hour, minute or millisecond, so the flags have to
    // be tested as well as the time.
    if (!okH || !okM || !okS || !t.isValid())
        return std::nullopt;
    return t;
}

// Callers must look at ok before using the result: a failed number comes back as 0 and a failed
// date as an invalid one. Blanks around a value are dropped except in a string, where they are
// data.
QVariant parseValue(TFieldType type, const QString &text, bool &ok)
{
    ok = true;
    switch (type) {
    case TFieldType::ftString:
        return text;
    case TFieldType::ftInteger: {
        const int v = text.trimmed().toInt(&ok);
        return v;
    }
    case TFieldType::ftLargeint: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return v;
    }
    case TFieldType::ftFloat: {
        const double v = text.trimmed().toDouble(&ok);
        return v;
    }
    case TFieldType::ftBoolean: {
        const QString t = text.trimmed().toUpper();
        // The first letter decides, in either case, so T, true and TRUE all read as true. Text
        // starting with anything else, or empty, is an error rather than false.
        ok = t.startsWith(u'T') || t.startsWith(u'F');
        return t.startsWith(u'T');
    }
    case TFieldType::ftDate: {
        // Just the first eight characters are read, so a date followed by a time is accepted and
        // the time dropped.
        const QDate d = QDate::fromString(text.trimmed().left(8), QStringLiteral("yyyyMMdd"));
        ok = d.isValid();
        return d;
    }
    case TFieldType::ftDateTime: {
        const QString t = text.trimmed();
        const QDate d = QDate::fromString(t.left(8), QStringLiteral("yyyyMMdd"));
        // A date alone means midnight, which is also how packetText writes midnight.
        QTime time(0, 0);
        if (t.size() > 8) {
            // Index 8 must be the T after yyyyMMdd; the 11 characters from index 9 are the time,
            // as in 14:05:07250.
            const auto parsed = t[8] == u'T' ? parseTime(t.mid(9, 11)) : std::nullopt;
            ok = parsed.has_value();
            if (parsed)
                time = *parsed;
        }
        ok = ok && d.isValid();
        return QDateTime(d, time);
    }
    }
    ok = false;
    return {};
}

} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : TDataSet(parent) {}

// Rows of records by bookmark for whole-set walks. Walks in load order ask for rows in
// row order, so the rows right after the last answer are tried first; a few searches of
// the whole list come next, and only then an index of every row.
class TClientDataSet::RowFinder {
public:
    // Keeps a reference, so the bookmark list must outlive the finder and stay unchanged while it
    // is in use.
    explicit RowFinder(const std::vector<TBookmark> &bookmarks) : bookmarks_(bookmarks) {}

    int row(TBookmark bookmark)
    {
        const size_t n = bookmarks_.size();
        // With next_ at 5, rows 5 to 12 are compared. A walk that skips a few rows thus still
        // costs a handful of comparisons and does not use up a search.
        for (size_t r = next_; r < n && r < next_ + kLookAhead; ++r)
            if (bookmarks_[r] == bookmark)
                return found(r);
        // The first four requests that miss the look-ahead scan the list; the fifth builds the
        // index. A few jumps then cost no hash table, and many jumps do not cost a full scan each.
        if (index_.empty() && searches_ < kSearches) {
            ++searches_;
            const auto begin = bookmarks_.begin();
            // Searching from next_ to the end and then from the start to next_ covers each row
            // once, beginning where a forward walk is likely to continue.
            const auto from = begin + std::ptrdiff_t(std::min(next_, n));
            if (auto it = std::find(from, bookmarks_.end(), bookmark); it != bookmarks_.end())
                return found(size_t(it - begin));
            if (auto it = std::find(begin, from, bookmark); it != from)
                return found(size_t(it - begin));
            throw std::out_of_range("TClientDataSet: bookmark without a record");
        }
        if (index_.empty()) {
            index_.reserve(n);
            for (size_t r = 0; r < n; ++r)
                index_.emplace(bookmarks_[r], r);
        }
        // at throws std::out_of_range for an unknown bookmark, the same type as the scan above, so
        // callers see one kind of failure.
        return found(index_.at(bookmark));
    }

private:
    static constexpr size_t kLookAhead = 8;
    static constexpr int kSearches = 4;

    int found(size_t r)
    {
        // Also set after a jump, so the look-ahead resumes from the new place.
        next_ = r + 1;
        return int(r);
    }

    const std::vector<TBookmark> &bookmarks_;
    std::unordered_map<TBookmark, size_t> index_;
    size_t next_ = 0;
    int searches_ = 0;
};

// ---- loading ------------------------------------------------------------------------------

namespace {

// Keeps each row the reader gives as a packed record of its texts, in packet column order, and
// frees the row's own values at once: a large packet never has every value twice.
class PackedRowSink final : public PacketRowSink {
public:
    std::vector<StoredRecord> rows;

    void restart(size_t expectedRows) override
    {
        rows.clear();
        rows.reserve(expectedRows);
    }
    void row(PacketRow &row) override
    {
        rows.push_back(StoredRecord::fromTexts(row.values));
        // Swapping with an empty vector frees the capacity too, which clear() would keep. The
        // packet's own rows are left without values, so loadFrom must read them from the packed
        // records.
        std::vector<std::optional<QString>>().swap(row.values);
    }
};

} // namespace

void TClientDataSet::setData(const QVariant &data)
{
    // A null value is the way to empty the data set: it closes and no packet is read.
    if (data.isNull() || !data.isValid()) {
        Close();
        return;
    }
    PacketReadOptions options;
    options.maxBytes = maxPacketBytes_;
    PackedRowSink sink;
    options.rows = &sink;
    // readPacket runs before anything is closed, so a packet it rejects by throwing leaves the
    // current rows as they were.
    const DataPacket packet = data.typeId() == QMetaType::QByteArray ? readPacket(data.toByteArray(), options)
                                                                     : readPacket(data.toString(), options);
    // The sink still owns the rows, and loadFrom may move them out of it.
    setData(packet, &sink.rows);
}

void TClientDataSet::setData(const DataPacket &packet) { setData(packet, nullptr); }

void TClientDataSet::setData(const DataPacket &packet, std::vector<StoredRecord> *packed)
{
    // Everything is checked before the current contents go: a refused packet changes nothing.
    const bool fromPacket = FieldCount() == 0 || dynamicFields_;
    Load load;
    // Without declared fields, or with fields an earlier packet created, the packet defines the
    // fields. They are tried on a scratch data set first, so that a failure leaves the present
    // fields alone.
    if (fromPacket) {
        TClientDataSet scratch;
        // The error messages of loadFrom name the data set, so the scratch one borrows the name.
        scratch.setObjectName(objectName());
        scratch.createFieldsFrom(packet);
        load = scratch.loadFrom(packet, packed);
    } else {
        load = loadFrom(packet, packed);
    }
    if (Active())
        Close();
    // Repeats what the scratch data set did with the same packet, so the fields have the same
    // order and the positions inside load still fit them.
    if (fromPacket)
        createFieldsFrom(packet);
    dynamicFields_ = fromPacket;
    // Open() has no parameter for the rows; they wait in pending_, where InternalOpenStored takes
    // the visible ones and InternalLoaded the rest.
    pending_ = std::move(load);
    try {
        Open();
    } catch (...) {
        // A leftover load would let a later Open() without a packet start from half-used data.
        pending_.reset();
        throw;
    }
}

void TClientDataSet::createFieldsFrom(const DataPacket &packet)
{
    ClearFields();
    for (const PacketField &pf : packet.fields) {
        const TFieldType type = fieldTypeOf(pf.type);
        // For other types the packet's width says nothing about characters, so the size is 0,
        // which the width checks read as no limit.
        TField *f = AddField(pf.logicalName(), type, type == TFieldType::ftString ? pf.width : 0);
        if (pf.providerFlags)
            f->setProviderFlags(*pf.providerFlags);
        if (pf.hidden)
            f->setVisible(false);
        f->setReadOnly(pf.readOnly);
    }
}

// Checks and converts the whole packet without changing the data set, which is why setData can
// call it while the old rows are still open. The result speaks of rows by position, because
// bookmarks do not exist yet.
TClientDataSet::Load TClientDataSet::loadFrom(const DataPacket &packet, std::vector<StoredRecord> *packed)
{
    Load load;
    // Column of the packet for each field of the data set.
    std::vector<size_t> column;
    for (TField *f : Fields()) {
        // The first packet column whose logical or plain name matches wins, ignoring case. Columns
        // that match no field are left out of the records.
        int c = -1;
        for (size_t i = 0; i < packet.fields.size() && c < 0; ++i)
            if (packet.fields[i].logicalName().compare(f->FieldName(), Qt::CaseInsensitive) == 0
                || packet.fields[i].name.compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                c = int(i);
        if (c < 0)
            throw EDatabaseError(QStringLiteral("O pacote de dados não tem o campo %1 de %2.")
                                     .arg(f->FieldName(), objectName()));
        const PacketField &pf = packet.fields[size_t(c)];
        if (!typesMatch(f->DataType(), fieldTypeOf(pf.type)))
            throw EDatabaseError(QStringLiteral("O campo %1 do pacote de dados é do tipo %2 (%3), mas %4 o declara como %5.")
                                     .arg(f->FieldName(), typeCaption(fieldTypeOf(pf.type)), packetFieldTypeName(pf.type),
                                          objectName(), typeCaption(f->DataType())));
        column.push_back(size_t(c));
        load.fields.push_back(pf);
    }

    // With a sink the values in packet.rows are already freed, so the packed copy is the one to
    // read.
    auto textAt = [&](size_t row, size_t c) -> std::optional<QString> {
        return packed ? (*packed)[row].text(int(c)) : packet.rows[row].values[c];
    };
    auto checkWidth = [&](const TField *f, const QString &text, size_t rowNumber) {
        // The UTF-16 length is compared first, so packetCharCount runs just for texts longer than
        // the field by that measure. Size 0 means no limit.
        if (f->DataType() == TFieldType::ftString && f->Size() > 0 && text.size() > f->Size()
            && packetCharCount(text) > f->Size())
            throw EDatabaseError(QStringLiteral("O valor do campo %1 na linha %2 do pacote de dados tem %3 caracteres; o máximo é %4.")
                                     .arg(f->FieldName()).arg(rowNumber).arg(packetCharCount(text)).arg(f->Size()));
    };
    // Builds one record in field order from the packet's column order; a value without text stays
    // an invalid QVariant, which is NULL. row counts from 0, while rowNumber counts from 1 for the
    // messages.
    auto toRecord = [&](size_t row, size_t rowNumber, const Record *base) {
        Record r(FieldCount());
        for (int i = 0; i < FieldCount(); ++i) {
            const std::optional<QString> text = textAt(row, column[size_t(i)]);
            if (!text) {
                if (base)
                    r[i] = (*base)[i]; // absent in a delta's modified row: unchanged
                continue;
            }
            const TField *f = Fields()[size_t(i)];
            bool ok = false;
            r[i] = parseValue(f->DataType(), *text, ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("O valor \"%1\" do campo %2 na linha %3 do pacote de dados é inválido.")
                                         .arg(text->left(40), f->FieldName()).arg(rowNumber));
            checkWidth(f, *text, rowNumber);
        }
        return r;
    };
    // Rows of string fields in the packet's own order are kept as the sink packed them.
    bool keepPacked = packed && packet.fields.size() == size_t(FieldCount());
    // Packed texts are found by position, so one swapped or extra column is enough to send the
    // rows through toRecord, which puts the values in field order.
    for (int i = 0; keepPacked && i < FieldCount(); ++i)
        keepPacked = column[size_t(i)] == size_t(i) && Fields()[size_t(i)]->DataType() == TFieldType::ftString;
    auto visibleRecord = [&](size_t row, size_t rowNumber) {
        if (!keepPacked)
            return StoredRecord::from(toRecord(row, rowNumber, nullptr));
        for (int i = 0; i < FieldCount(); ++i)
            if (const std::optional<QString> text = (*packed)[row].text(i))
                checkWidth(Fields()[size_t(i)], *text, rowNumber);
        // The row is moved out, so it can be taken once only, and its widths have to be checked
        // before this.
        return std::move((*packed)[row]);
    };

    // A packet of unchanged rows only (what the server sends) gives its packed rows as they are.
    const bool allUnchanged = std::all_of(packet.rows.begin(), packet.rows.end(), [](const PacketRow &row) {
        // rsDetailUpdates is masked off because it can accompany another state and does not make
        // the row itself changed.
        return (row.rowState & ~rsDetailUpdates) == rsUnmodified;
    });
    if (keepPacked && allUnchanged) {
        const int n = int(packet.rows.size());
        // All rows are checked before the vector is moved, since the check reads through packed.
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < FieldCount(); ++i)
                if (const std::optional<QString> text = (*packed)[size_t(r)].text(i))
                    checkWidth(Fields()[size_t(i)], *text, size_t(r) + 1);
        load.visible = std::move(*packed);
        load.visibleState.assign(size_t(n), rsUnmodified);
        load.baseOrder.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            load.baseOrder.emplace_back(false, r);
        return load; // no change log: every row is unchanged
    }

    // Where each packet row went: (deleted?, index); -1 index for original rows.
    std::vector<std::pair<bool, int>> placed(packet.rows.size(), {false, -1});
    load.visible.reserve(packet.rows.size());
    load.visibleState.reserve(packet.rows.size());
    load.baseOrder.reserve(packet.rows.size());
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        const PacketRow &row = packet.rows[r];
        switch (row.rowState & ~rsDetailUpdates) {
        case rsOriginal:
            break; // taken with its modified row
        case rsDeleted:
            // A deleted row does not become visible, but it keeps its place in baseOrder so that
            // CancelUpdates can put it back between its old neighbours.
            load.deleted.push_back(toRecord(r, r + 1, nullptr));
            placed[r] = {true, int(load.deleted.size()) - 1};
            load.baseOrder.push_back(placed[r]);
            break;
        case rsModified: {
            // The original row is found through originalIndex, which counts from 0. It gets no
            // place of its own, so the change log pass skips it.
            Record original = toRecord(size_t(row.originalIndex), size_t(row.originalIndex) + 1, nullptr);
            // In a delta a missing value means unchanged and is filled from the original; in a
            // full packet it means NULL, so no base is given.
            Record current = toRecord(r, r + 1, packet.isDelta ? &original : nullptr);
            load.visible.push_back(StoredRecord::from(std::move(current)));
            load.visibleState.push_back(rsModified);
            load.visibleOriginal.emplace_back(load.visible.size() - 1, std::move(original));
            placed[r] = {false, int(load.visible.size()) - 1};
            load.baseOrder.push_back(placed[r]);
            break;
        }
        case rsInserted:
            // An inserted row is left out of baseOrder, which is what makes CancelUpdates drop it.
            load.visible.push_back(visibleRecord(r, r + 1));
            load.visibleState.push_back(rsInserted);
            placed[r] = {false, int(load.visible.size()) - 1};
            break;
        default:
            load.visible.push_back(visibleRecord(r, r + 1));
            load.visibleState.push_back(rsUnmodified);
            placed[r] = {false, int(load.visible.size()) - 1};
            load.baseOrder.push_back(placed[r]);
            break;
        }
    }

    // Change order: the packet's change log, then changed rows it does not mention.
    std::vector<bool> logged(packet.rows.size(), false);
    auto logRow = [&](size_t r) {
        const int state = packet.rows[r].rowState & ~rsDetailUpdates;
        // Each row is logged at most once, even when the packet's log names it twice. Unchanged
        // rows and originals are passed over.
        if (logged[r] || placed[r].second < 0 || (state != rsInserted && state != rsDeleted && state != rsModified))
            return;
        logged[r] = true;
        load.changes.push_back(placed[r]);
    };
    // Log positions count from 1, and entries outside the packet are skipped. If the log names row
    // 3 and then row 1, the changes keep that order, and other changed rows follow in row order.
    for (const ChangeLogEntry &e : packet.changeLog)
        if (e.kind != rsDetailUpdates && e.current >= 1 && size_t(e.current) <= packet.rows.size())
            logRow(size_t(e.current - 1));
    for (size_t r = 0; r < packet.rows.size(); ++r)
        logRow(r);
    return load;
}

void TClientDataSet::CreateDataSet()
{
    if (Active())
        Close();
    // An empty load opens the data set with no rows, through the same path as a packet.
    pending_ = Load{};
    pending_->fields = packetFields();
    Open();
}

void TClientDataSet::InternalOpenStored(std::vector<StoredRecord> &records)
{
    // InternalLoaded consumes pending_, so a new Open() needs a new setData or CreateDataSet call.
    if (!pending_)
        throw EDatabaseError(QStringLiteral("%1 não tem pacote de dados para abrir.").arg(objectName()));
    records = std::move(pending_->visible); // not shared: the base class would copy every record on resize
}

// The same rows for a caller that wants plain values; pending_ stays in place with its change data
// for InternalLoaded.
void TClientDataSet::InternalOpen(std::vector<Record> &records)
{
    std::vector<StoredRecord> stored;
    InternalOpenStored(stored);
    for (const StoredRecord &r : stored)
        records.push_back(r.values());
}

// Must run once the rows have their bookmarks: row i of the load is then bookmarks()[i], and that
// pairing turns positions into keys.
void TClientDataSet::InternalLoaded()
{
    Load load = std::move(*pending_);
    pending_.reset();
    clearLog();
    const std::vector<TBookmark> &visible = bookmarks();
    std::vector<TBookmark> deleted;
    for (auto &[index, original] : load.visibleOriginal)
        originals_[visible[index]] = std::move(original);
    for (size_t i = 0; i < visible.size(); ++i)
        if (load.visibleState[i] == rsInserted)
            inserted_.insert(visible[i]);
    for (Record &r : load.deleted) {
        // A deleted record has no row and so no bookmark yet; it gets a new one to serve as its
        // key in originals_, deleted_ and the log.
        deleted.push_back(newBookmark());
        originals_[deleted.back()] = std::move(r);
        deleted_.insert(deleted.back());
    }
    auto bookmarkOf = [&](const std::pair<bool, int> &item) {
        return item.first ? deleted[size_t(item.second)] : visible[size_t(item.second)];
    };
    baseOrder_.reserve(load.baseOrder.size());
    for (const auto &item : load.baseOrder)
        baseOrder_.push_back(bookmarkOf(item));
    for (const auto &item : load.changes) {
        const TBookmark bm = bookmarkOf(item);
        // Insert or Modify is told by inserted_, so that set has to be filled before this loop.
        const ChangeKind kind = item.first ? ChangeKind::Delete
                                           : inserted_.count(bm) ? ChangeKind::Insert : ChangeKind::Modify;
        log_.push_back({kind, bm});
    }
    fieldsFromPacket_ = std::move(load.fields);
    hasData_ = true;
}

void TClientDataSet::InternalClose()
{
    clearLog();
    fieldsFromPacket_.clear();
    hasData_ = false;
}

// Empties baseOrder_ as well, so a caller that still needs the order must take it out first, as
// CancelUpdates does.
void TClientDataSet::clearLog()
{
    log_.clear();
    originals_.clear();
    inserted_.clear();
    deleted_.clear();
    baseOrder_.clear();
}

// ---- change log ---------------------------------------------------------------------------

void TClientDataSet::checkWidths(const Record &values) const
{
    // A record may hold fewer values than there are fields; the missing ones are NULL and have no
    // width.
    for (int i = 0; i < FieldCount() && i < values.size(); ++i) {
        const TField *f = Fields()[size_t(i)];
        if (f->DataType() != TFieldType::ftString || f->Size() <= 0 || values[i].isNull())
            continue;
        const qsizetype n = packetCharCount(values[i].toString());
        if (n > f->Size())
            throw EDatabaseError(QStringLiteral("O valor do campo %1 tem %2 caracteres; o máximo é %3.")
                                     .arg(f->DisplayLabel()).arg(n).arg(f->Size()));
    }
}

// Keeps at most one log entry per record. If a price goes from 10 to 12 and then 15, originals_
// still holds 10 and log_ one Modify; posting 10 again, with the other values as loaded, removes
// both.
void TClientDataSet::InternalPost(TBookmark bookmark, bool inserted, const Record &oldValues, const Record &newValues)
{
    checkWidths(newValues); // refuses the post: values are never cut to the field size
    if (inserted) {
        if (logChanges_) {
            inserted_.insert(bookmark);
            log_.push_back({ChangeKind::Insert, bookmark});
        } else {
            // With logging off the new record counts as loaded, so it must enter baseOrder_ or
            // CancelUpdates would lose it.
            placeInBase(bookmark);
        }
        return;
    }
    if (inserted_.count(bookmark))
        return; // an inserted record stays one insert, with its latest values
    auto original = originals_.find(bookmark);
    if (original == originals_.end()) {
        // With logging off nothing is kept, so the new values become the ones CancelUpdates leaves
        // in place.
        if (logChanges_ && oldValues != newValues) {
            originals_[bookmark] = oldValues;
            log_.push_back({ChangeKind::Modify, bookmark});
        }
    } else if (original->second == newValues) {
        forget(bookmark); // edited back to what was loaded: nothing left to send
    }
}

void TClientDataSet::InternalDelete(TBookmark bookmark, const Record &values, bool)
{
    if (inserted_.count(bookmark) || !logChanges_) {
        forget(bookmark); // an inserted-then-deleted record leaves no trace
        // forget leaves baseOrder_ alone, so the place is removed here. For a logged insert there
        // is none and this changes nothing.
        baseOrder_.erase(std::remove(baseOrder_.begin(), baseOrder_.end(), bookmark), baseOrder_.end());
        return;
    }
    // A deleted record is sent with the values it was loaded with, even after an edit.
    if (!originals_.count(bookmark))
        originals_[bookmark] = values;
    // An earlier Modify gives way to the Delete, which goes to the end of the log. The bookmark
    // stays in baseOrder_ to mark where the record was.
    log_.erase(std::remove_if(log_.begin(), log_.end(), [&](const Change &c) { return c.bookmark == bookmark; }),
               log_.end());
    log_.push_back({ChangeKind::Delete, bookmark});
    deleted_.insert(bookmark);
}

// Leaves baseOrder_ untouched, because InternalPost calls this for a record that remains loaded.
void TClientDataSet::forget(TBookmark bookmark)
{
    log_.erase(std::remove_if(log_.begin(), log_.end(), [&](const Change &c) { return c.bookmark == bookmark; }),
               log_.end());
    originals_.erase(bookmark);
    inserted_.erase(bookmark);
    deleted_.erase(bookmark);
}

// A record added without logging joins the loaded records, before the next one of them.
void TClientDataSet::placeInBase(TBookmark bookmark)
{
    const auto &bms = bookmarks();
    const int row = rowOfBookmark(bookmark);
    const std::unordered_set<TBookmark> base(baseOrder_.begin(), baseOrder_.end());
    // Rows that are logged inserts are not in the base and are stepped over. With rows 1, 5, 2 and
    // base 1, 2, the new record 5 goes before 2, giving 1, 5, 2; if no loaded row follows, it goes
    // last.
    for (size_t r = size_t(row) + 1; r < bms.size(); ++r) {
        if (base.count(bms[r])) {
            baseOrder_.insert(std::find(baseOrder_.begin(), baseOrder_.end(), bms[r]), bookmark);
            return;
        }
    }
    baseOrder_.push_back(bookmark);
}

void TClientDataSet::MergeChangeLog()
{
    log_.clear();
    originals_.clear();
    deleted_.clear();
    inserted_.clear();
    // The present rows become the loaded state: inserts take the places they have now, deleted
    // records drop out, and the record values themselves are not touched.
    baseOrder_ = bookmarks();
}

// Rebuilds the rows by walking baseOrder_. With loaded records 1, 2, 3, of which 2 was deleted,
// and a logged insert 4, the result is 1, 2, 3 again, with 2 taken from originals_.
void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    std::vector<StoredRecord> records;
    records.reserve(baseOrder_.size());
    RowFinder rows(bookmarks());
    for (TBookmark bm : baseOrder_) {
        auto original = originals_.find(bm);
        if (original != originals_.end())
            records.push_back(StoredRecord::from(original->second));
        else
            records.push_back(this->records()[size_t(rows.row(bm))]);
    }
    const TBookmark current = GetBookmark();
    // The order is taken out before clearLog empties it and then put back, since it still
    // describes the loaded records. It is copied back because bms is moved into replaceRecords.
    std::vector<TBookmark> bms = std::move(baseOrder_);
    clearLog();
    baseOrder_ = bms;
    replaceRecords(std::move(records), std::move(bms));
    // The current record may have been an insert that is now gone.
    if (BookmarkValid(current))
        GotoBookmark(current);
}

TDataSet::Record TClientDataSet::currentValues(RowFinder &rows, TBookmark bookmark) const
{
    return recordAt(rows.row(bookmark));
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    const TBookmark bm = GetBookmark();
    if (bm == 0)
        return TUpdateStatus::usUnmodified;
    if (inserted_.count(bm))
        return TUpdateStatus::usInserted;
    if (originals_.count(bm))
        return TUpdateStatus::usModified;
    return TUpdateStatus::usUnmodified;
}

// ---- writing packets ----------------------------------------------------------------------

std::vector<PacketField> TClientDataSet::packetFields() const
{
    // The packet's own definitions are kept while their number matches the fields, so types such
    // as I2 and the provider flags survive a round trip. The ones built below carry just name,
    // type and string width.
    if (fieldsFromPacket_.size() == size_t(FieldCount()))
        return fieldsFromPacket_;
    std::vector<PacketField> fields;
    for (const TField *f : Fields()) {
        PacketField pf;
        pf.name = f->FieldName();
        pf.type = packetTypeOf(f->DataType());
        pf.width = f->DataType() == TFieldType::ftString ? f->Size() : 0;
        fields.push_back(pf);
    }
    return fields;
}

std::optional<QString> TClientDataSet::packetText(int fieldIndex, const QVariant &value) const
{
    if (value.isNull())
        return std::nullopt;
    switch (Fields()[size_t(fieldIndex)]->DataType()) {
    case TFieldType::ftString: return value.toString();
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return QString::number(value.toLongLong());
    // Sixteen significant digits write 0.1 as 0.1, where seventeen would give 0.10000000000000001.
    case TFieldType::ftFloat: return QString::number(value.toDouble(), 'g', 16);
    case TFieldType::ftBoolean: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TFieldType::ftDate: return value.toDate().toString(QStringLiteral("yyyyMMdd"));
    case TFieldType::ftDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString date = dt.date().toString(QStringLiteral("yyyyMMdd"));
        // Midnight is written as the date alone, which parseValue reads back as midnight.
        return dt.time() == QTime(0, 0) ? date : date + u'T' + timeText(dt.time());
    }
    }
    return value.toString();
}

std::vector<std::optional<QString>> TClientDataSet::packetValues(const Record &record) const
{
    std::vector<std::optional<QString>> values(static_cast<size_t>(FieldCount()), std::nullopt);
    for (int i = 0; i < FieldCount(); ++i)
        values[size_t(i)] = packetText(i, i < record.size() ? record[i] : QVariant());
    return values;
}

// The rows of the change-log packet in packet order, pointing at the records they carry.
struct TClientDataSet::LogPacketPlan {
    struct Row {
        int state;              // RowState
        // Points into originals_, so a plan is good only until the data set changes. When it is
        // set, current is -1 and not used.
        const Record *original; // the values kept in the change log, or
        int current;            // the data set's record at this row
    };
    std::vector<Row> rows;
    std::vector<ChangeLogEntry> changeLog;
};

// Lays out the rows and their log together, as the log refers to packet rows counted from 1.
// Loaded A and B with B modified, then C inserted, give rows A, B original, B modified, C and log
// entries (3, 2, modified) and (4, 0, inserted).
TClientDataSet::LogPacketPlan TClientDataSet::planPacketWithLog() const
{
    LogPacketPlan plan;
    // 1-based packet row of the current (and original) values of each changed record
    std::unordered_map<TBookmark, int> position;
    std::unordered_map<TBookmark, int> originalPosition;
    // Enough for the largest case: a modified record takes two rows, one counted in baseOrder_ and
    // one in originals_.
    plan.rows.reserve(baseOrder_.size() + originals_.size() + inserted_.size());
    auto add = [&](int state, const Record *original, int current) {
        plan.rows.push_back({state, original, current});
        // The size after the push is the new row's position counted from 1.
        return int(plan.rows.size());
    };
    RowFinder rows(bookmarks());
    // Without changes the look-up for each row is skipped.
    const bool changed = !originals_.empty();
    for (TBookmark bm : baseOrder_) {
        const auto original = changed ? originals_.find(bm) : originals_.end();
        if (original == originals_.end()) {
            add(rsUnmodified, nullptr, rows.row(bm));
        } else if (deleted_.count(bm)) {
            position[bm] = add(rsDeleted, &original->second, -1);
        } else {
            // The original goes directly before its modified row, and both positions are kept for
            // the log entry.
            originalPosition[bm] = add(rsOriginal, &original->second, -1);
            position[bm] = add(rsModified, nullptr, rows.row(bm));
        }
    }
    // Inserted records follow the loaded ones, as change-log packets place them.
    if (!inserted_.empty()) {
        // A bookmark below the smallest inserted one is no insert: a cheap test before the look-up.
        const TBookmark smallest = *std::min_element(inserted_.begin(), inserted_.end());
        const auto &bms = bookmarks();
        for (size_t r = 0; r < bms.size(); ++r)
            if (bms[r] >= smallest && inserted_.count(bms[r]))
                position[bms[r]] = add(rsInserted, nullptr, int(r));
    }
    for (const Change &c : log_) {
        // at throws if a logged record got no row, rather than writing a log entry that points
        // nowhere.
        const int pos = position.at(c.bookmark);
        switch (c.kind) {
        case ChangeKind::Insert: plan.changeLog.push_back({pos, 0, rsInserted}); break;
        // A deleted record has a single row, which serves as both its current and its original
        // position.
        case ChangeKind::Delete: plan.changeLog.push_back({pos, pos, rsDeleted}); break;
        case ChangeKind::Modify: plan.changeLog.push_back({pos, originalPosition.at(c.bookmark), rsModified}); break;
        }
    }
    return plan;
}

DataPacket TClientDataSet::DataPacketWithLog() const
{
    const LogPacketPlan plan = planPacketWithLog();
    DataPacket packet;
    packet.fields = packetFields();
    packet.changeLog = plan.changeLog;
    packet.rows.reserve(plan.rows.size());
    // Turns all values into text at once, whereas Data() hands the same plan to the writer row by
    // row.
    for (const LogPacketPlan::Row &row : plan.rows)
        packet.rows.push_back({row.state, packetValues(row.original ? *row.original : recordAt(row.current)), -1});
    return packet;
}

// Planned rows as the writer reads them: text the records hold is passed as it is, other
// values are turned into text in a scratch row, so no copy of every value is made.
class TClientDataSet::PlannedRows : public PacketRowSource {
public:
    PlannedRows(const TClientDataSet &dataSet, const LogPacketPlan &plan)
        : dataSet_(dataSet), plan_(plan), values_(size_t(dataSet.FieldCount())), scratch_(values_.size())
    {
    }
    size_t rowCount() const override { return plan_.rows.size(); }
    int rowState(size_t row) const override { return plan_.rows[row].state; }
    // The returned vector and the texts it points to are reused, so they hold only until the next
    // call.
    const std::vector<const QString *> &values(size_t row) override
    {
        const LogPacketPlan::Row &planned = plan_.rows[row];
        if (!planned.original) {
            const StoredRecord &stored = dataSet_.records()[size_t(planned.current)];
            if (stored.isPacked() && packedAsIs(stored))
                return values_;
            // Kept in a member because values_ will point into these values after this call
            // returns.
            current_ = stored.values();
        }
        const Record &record = planned.original ? *planned.original : current_;
        for (size_t i = 0; i < values_.size(); ++i) {
            // null_ is a member so that both branches name existing objects. A temporary here
            // would be gone at the end of the iteration, leaving values_ with a pointer to
            // nothing.
            const QVariant &value = qsizetype(i) < record.size() ? record[qsizetype(i)] : null_;
            if (value.isNull()) {
                values_[i] = nullptr;
            } else if (value.typeId() == QMetaType::QString
                       && dataSet_.Fields()[i]->DataType() == TFieldType::ftString) {
                values_[i] = static_cast<const QString *>(value.constData());
            } else {
                // scratch_ keeps its size from construction, so a pointer to one of its texts
                // stays good while later fields are filled.
                scratch_[i] = *dataSet_.packetText(int(i), value);
                values_[i] = &scratch_[i];
            }
        }
        return values_;
    }

private:
    // A packed record whose fields are all strings: views of its texts, no copy and no reference.
    bool packedAsIs(const StoredRecord &stored)
    {
        // A record with another number of values goes the slower way, which pads with NULL.
        if (stored.size() != int(values_.size()))
            return false;
        for (size_t i = 0; i < values_.size(); ++i)
            if (dataSet_.Fields()[i]->DataType() != TFieldType::ftString)
                return false;
        for (size_t i = 0; i < values_.size(); ++i)
            values_[i] = stored.viewText(int(i), scratch_[i]) ? &scratch_[i] : nullptr;
        return true;
    }

    const TClientDataSet &dataSet_;
    const LogPacketPlan &plan_;
    std::vector<const QString *> values_;
    std::vector<QString> scratch_;
    Record current_; // the values of a record of the data set, while the writer reads them
    const QVariant null_;
};

QVariant TClientDataSet::Data() const
{
    // The invalid value given for a closed data set closes another one when passed to its setData.
    if (!Active())
        return {};
    const LogPacketPlan plan = planPacketWithLog();
    DataPacket header; // fields and change log; the rows come from the plan
    header.fields = packetFields();
    header.changeLog = plan.changeLog;
    // Holds references to the plan and this data set, so both must stay alive and unchanged until
    // writePacket returns.
    PlannedRows rows(*this, plan);
    return QString::fromUtf8(writePacket(header, rows));
}

DataPacket TClientDataSet::DeltaPacket() const
{
    DataPacket delta;
    delta.isDelta = true;
    delta.fields = packetFields();
    RowFinder rows(bookmarks());
    // Rows follow the order in which the changes were logged, not the order of the rows on
    // display.
    for (const Change &c : log_) {
        switch (c.kind) {
        case ChangeKind::Insert:
            delta.rows.push_back({rsInserted, packetValues(currentValues(rows, c.bookmark)), -1});
            break;
        case ChangeKind::Delete:
            delta.rows.push_back({rsDeleted, packetValues(originals_.at(c.bookmark)), -1});
            break;
        case ChangeKind::Modify: {
            const auto before = packetValues(originals_.at(c.bookmark));
            auto after = packetValues(currentValues(rows, c.bookmark));
            for (size_t i = 0; i < after.size(); ++i) {
                // The written texts are compared, not the values. A record A, 10 changed to A, 12
                // sends both old values in the original row and only 12 in the modified one.
                if (after[i] == before[i])
                    after[i].reset(); // absent: not changed
                else if (!after[i])
                    after[i] = QString(""); // a change to NULL has no mark of its own in a delta
            }
            delta.rows.push_back({rsOriginal, before, -1});
            // Evaluated after the original was pushed and before this row is, so it is the
            // original's index counted from 0, as loadFrom expects; for a first change it is 0.
            delta.rows.push_back({rsModified, std::move(after), int(delta.rows.size()) - 1});
            break;
        }
        }
    }
    return delta;
}

QVariant TClientDataSet::Delta() const
{
    return QString::fromUtf8(writePacket(DeltaPacket()));
}
