/*
 * Serves a data set's records as table rows, with optional check marks, and filters them by typed
 * words. LookupRowsModel fixes its row count and columns at construction but asks the data set for
 * cell text on demand, so the data set must outlive it. The folded search text is built once and
 * then kept. LookupFilterModel sits on top: it translates row numbers both ways, passes data,
 * flags and edits to the rows model and relays its dataChanged. Filter text is folded the same way
 * as the rows, so the two can be compared directly.
 */
#include "host/ui/LookupRowsModel.h"

#include "host/data/TDataSet.h"
#include "host/keys/KeyList.h"

namespace {

// Base letters of Latin-1's accented letters (U+00C0..U+00FF), lower case; 0 where none.
constexpr char16_t kLatin1Base[64] = {
    u'a', u'a', u'a', u'a', u'a', u'a', 0,    u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',
    0,    u'n', u'o', u'o', u'o', u'o', u'o', 0,    0,    u'u', u'u', u'u', u'u', u'y', 0,    0,
    u'a', u'a', u'a', u'a', u'a', u'a', 0,    u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',
    0,    u'n', u'o', u'o', u'o', u'o', u'o', 0,    0,    u'u', u'u', u'u', u'u', u'y', 0,    u'y'};

} // namespace

namespace {

// Appends text folded for searching to out.
void appendFolded(QString &out, QStringView text)
{
    // Portuguese text is Latin-1: a table serves it, written straight into the buffer; anything
    // else goes through decomposition.
    const qsizetype start = out.size();
    // The buffer is sized for one output character per input character, which holds for both table
    // branches below. The truncate after the loop cuts the part left unfilled when the loop stops
    // early.
    out.resize(start + text.size());
    QChar *dst = out.data() + start;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            *dst++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        else if (u >= 0xC0 && u <= 0xFF && kLatin1Base[u - 0xC0])
            *dst++ = QChar(kLatin1Base[u - 0xC0]);
        else
            break;
    }
    out.truncate(start + i);
    // Goes on from the character that stopped the fast loop, appending because decomposition may
    // change the length. With "Nº 5" the first loop writes "n" and stops at "º"; this one adds "º
    // 5".
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        } else if (u >= 0xC0 && u <= 0xFF && kLatin1Base[u - 0xC0]) {
            out += QChar(kLatin1Base[u - 0xC0]);
        } else {
            // Canonical decomposition splits a letter from its accents, and the nonspacing marks
            // are dropped: "Ş" becomes "S" plus a cedilla and ends as "s".
            for (const QChar d : QString(c).normalized(QString::NormalizationForm_D))
                if (d.category() != QChar::Mark_NonSpacing)
                    out += d.toLower();
        }
    }
}

} // namespace

QString FoldForSearch(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendFolded(out, text);
    return out;
}

LookupRowsModel::LookupRowsModel(TDataSet *dataSet, const QString &keyField, QObject *parent)
    : QAbstractTableModel(parent), dataSet_(dataSet)
{
    // Without a data set the model stays empty and not checkable; the range checks on rows_ then
    // keep the other methods from using the null pointer.
    if (!dataSet_)
        return;
    // Visibility is read here only: a field shown or hidden later does not change the columns. The
    // pointers are the data set's own fields, not copies.
    for (TField *field : dataSet_->Fields())
        if (field->Visible())
            columns_.push_back(field);
    // The key field need not be visible, as keys are read by field index. A name that is not found
    // leaves keyIndex_ at -1, and the model then has no check marks.
    if (!keyField.isEmpty())
        if (TField *key = dataSet_->FindField(keyField))
            keyIndex_ = key->Index();
    rows_ = dataSet_->RecordCount();
    checked_.assign(size_t(rows_), 0);
}

int LookupRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int LookupRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString LookupRowsModel::cellText(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= int(columns_.size()))
        return QString();
    return dataSet_->displayTextAt(row, columns_[size_t(column)]);
}

QVariant LookupRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return cellText(index.row(), index.column());
    // The check mark lives in column 0 alone; flags makes the same choice, and the two must agree
    // for the box to be both drawn and clickable.
    case Qt::CheckStateRole:
        if (checkable() && index.column() == 0)
            return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool LookupRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !checkable())
        return false;
    // Anything other than Qt::Checked, a partial check included, clears the mark.
    return setChecked(index.row(), value.toInt() == Qt::Checked);
}

Qt::ItemFlags LookupRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (checkable() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant LookupRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < int(columns_.size())) {
        if (role == Qt::DisplayRole)
            return columns_[size_t(section)]->DisplayLabel();
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A null key, a row out of range and a model without a key field all give an empty string.
QString LookupRowsModel::keyAt(int row) const
{
    if (keyIndex_ < 0 || row < 0 || row >= rows_)
        return QString();
    const QVariant v = dataSet_->valueAt(row, keyIndex_);
    return v.isNull() ? QString() : v.toString();
}

bool LookupRowsModel::isChecked(int row) const
{
    return row >= 0 && row < rows_ && checked_[size_t(row)];
}

bool LookupRowsModel::setChecked(int row, bool checked)
{
    if (!checkable() || row < 0 || row >= rows_)
        return false;
    // A mark already in the wanted state counts as success but sends no signal, and checkedCount_
    // is not moved twice for one row.
    if (isChecked(row) == checked)
        return true;
    // Only marking can be refused; clearing needs no test.
    if (checked && !IsListableKey(keyAt(row))) {
        emit keyRefused(keyAt(row));
        return false;
    }
    // Mark and count are both updated before the signals go out, so a slot that reads the model
    // sees them in step.
    checked_[size_t(row)] = checked ? 1 : 0;
    checkedCount_ += checked ? 1 : -1;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkedCountChanged(checkedCount_);
    return true;
}

// Unlike setChecked, this gathers the refused keys for the caller instead of emitting keyRefused
// for each, and signals once after the loop, however many rows changed.
QStringList LookupRowsModel::setCheckedRows(const std::vector<int> &rows, bool checked)
{
    QStringList refused;
    if (!checkable())
        return refused;
    for (const int row : rows) {
        // Rows already in the wanted state are skipped, which also covers repeats: marking {0, 1,
        // 1} on clear rows with listable keys adds 2 to the count, not 3.
        if (row < 0 || row >= rows_ || bool(checked_[size_t(row)]) == checked)
            continue;
        if (checked && !IsListableKey(keyAt(row))) {
            refused << keyAt(row);
            continue;
        }
        checked_[size_t(row)] = checked ? 1 : 0;
        checkedCount_ += checked ? 1 : -1;
    }
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::CheckStateRole});
    emit checkedCountChanged(checkedCount_);
    return refused;
}

// Only adds marks; those already set stay. Rows sharing a key are all marked, and a key that
// cannot stand in a list is passed over without a signal.
void LookupRowsModel::checkKeys(const QSet<QString> &keys)
{
    if (!checkable() || keys.isEmpty())
        return;
    for (int row = 0; row < rows_; ++row)
        if (!checked_[size_t(row)] && keys.contains(keyAt(row)) && IsListableKey(keyAt(row))) {
            checked_[size_t(row)] = 1;
            ++checkedCount_;
        }
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::CheckStateRole});
    emit checkedCountChanged(checkedCount_);
}

// Two marked rows with the same key give that key twice.
QStringList LookupRowsModel::checkedKeys() const
{
    QStringList keys;
    for (int row = 0; row < rows_; ++row)
        if (checked_[size_t(row)])
            keys << keyAt(row);
    return keys;
}

void LookupRowsModel::buildSearchTexts() const
{
    searchEnd_.reserve(size_t(rows_));
    // 48 characters a row is only a starting size; the string grows when rows are longer.
    search_.reserve(qsizetype(rows_) * 48);
    for (int row = 0; row < rows_; ++row) {
        for (int c = 0; c < int(columns_.size()); ++c) {
            // The tab keeps neighbouring cells apart: with cells "ab" and "cd", the word "bc" does
            // not match.
            if (c > 0)
                search_ += QLatin1Char('\t');
            appendFolded(search_, cellText(row, c));
        }
        searchEnd_.push_back(search_.size());
    }
}

QStringView LookupRowsModel::searchText(int row) const
{
    if (row < 0 || row >= rows_)
        return {};
    // An empty searchEnd_ means not built yet: the range check above has shown there is at least
    // one row, and building adds one entry per row.
    if (searchEnd_.empty())
        buildSearchTexts();
    // A row starts where the one before it ends. With texts "ab", tab, "c" and then "de",
    // searchEnd_ is {4, 6}, so row 1 starts at 4 and has length 2. The view returned points into
    // search_, so it must not outlive the model.
    const qsizetype begin = row == 0 ? 0 : searchEnd_[size_t(row) - 1];
    return QStringView(search_).mid(begin, searchEnd_[size_t(row)] - begin);
}

LookupFilterModel::LookupFilterModel(LookupRowsModel *rows, QObject *parent)
    : QAbstractTableModel(parent), rows_(rows)
{
    // Relaying dataChanged is enough, because the rows model keeps the row and column counts it
    // was built with.
    connect(rows_, &QAbstractItemModel::dataChanged, this, &LookupFilterModel::sourceDataChanged);
}

int LookupFilterModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return filtered_ ? int(shown_.size()) : rows_->rowCount();
}

int LookupFilterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_->columnCount();
}

int LookupFilterModel::sourceRow(int proxyRow) const
{
    if (proxyRow < 0 || proxyRow >= rowCount())
        return -1;
    // With shown_ = {2, 5}, proxy row 1 is source row 5; in the other direction proxyRow(5) gives
    // 1 and proxyRow(3) gives -1.
    return filtered_ ? shown_[size_t(proxyRow)] : proxyRow;
}

int LookupFilterModel::proxyRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= rows_->rowCount())
        return -1;
    return filtered_ ? position_[size_t(sourceRow)] : sourceRow;
}

QModelIndex LookupFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    return rows_->index(sourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex LookupFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != rows_)
        return {};
    const int row = proxyRow(sourceIndex.row());
    // A row hidden by the filter has no index here, so the result is invalid.
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QVariant LookupFilterModel::data(const QModelIndex &index, int role) const
{
    return rows_->data(mapToSource(index), role);
}

bool LookupFilterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return rows_->setData(mapToSource(index), value, role);
}

Qt::ItemFlags LookupFilterModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? rows_->flags(mapToSource(index)) : Qt::NoItemFlags;
}

QVariant LookupFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Numbers follow the place on screen, so a filtered list still counts 1, 2, 3 rather than
    // showing source row numbers.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    return rows_->headerData(section, orientation, role);
}

void LookupFilterModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                          const QList<int> &roles)
{
    if (rowCount() == 0 || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // A single-row change is passed on only if that row is shown.
    if (topLeft.row() == bottomRight.row()) {
        const int row = proxyRow(topLeft.row());
        if (row >= 0)
            emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()), roles);
        return;
    }
    // Source rows of a larger range may lie scattered among the shown ones, so every shown row is
    // announced.
    emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
}

// Each word may stand in any cell, in any order and inside a longer word. Reads words_, which must
// be set before the scan.
bool LookupFilterModel::accepts(int sourceRow) const
{
    const QStringView text = rows_->searchText(sourceRow);
    for (const QString &word : words_)
        if (!text.contains(word))
            return false;
    return true;
}

// Builds the inverse of shown_, so proxyRow needs no search. Must run again whenever shown_
// changes.
void LookupFilterModel::rebuildPositions()
{
    position_.assign(size_t(rows_->rowCount()), -1);
    for (size_t i = 0; i < shown_.size(); ++i)
        position_[size_t(shown_[i])] = int(i);
}

void LookupFilterModel::setFilterWords(const QString &text)
{
    const QStringList words = FoldForSearch(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Text that gives the same words, such as a blank typed at the end, avoids a reset, which
    // would cost the view its current row.
    if (words == words_)
        return;
    // Narrowing: every earlier word stands inside a new one, so only the rows shown can still match.
    bool narrows = filtered_;
    // From "sao" to "sao pau" narrows; from "pau" to "pa" does not, since "pa" does not contain
    // "pau" and hidden rows may match again. With no filter on, shown_ is empty, so narrows starts
    // as false and every row is scanned.
    for (const QString &old : words_) {
        bool kept = false;
        for (const QString &word : words)
            kept = kept || word.contains(old);
        narrows = narrows && kept;
    }
    // Everything from the words to the positions changes between begin and end, so views do not
    // use row numbers from a half-changed state.
    beginResetModel();
    words_ = words;
    if (words_.isEmpty()) {
        filtered_ = false;
        shown_.clear();
        position_.clear();
    } else {
        std::vector<int> shown;
        if (narrows) {
            // Reads shown_ while filling a separate vector. Its order is kept, so rows stay in the
            // data set's order.
            for (const int row : shown_)
                if (accepts(row))
                    shown.push_back(row);
        } else {
            const int count = rows_->rowCount();
            for (int row = 0; row < count; ++row)
                if (accepts(row))
                    shown.push_back(row);
        }
        shown_ = std::move(shown);
        filtered_ = true;
        rebuildPositions();
    }
    endResetModel();
}
