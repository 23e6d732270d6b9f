/*
 * Keeps the grid's columns in one of two modes, told apart by persistent_: default columns derived
 * from the data set, or columns added by code. Both kinds are created and deleted here, so a
 * pointer from Items is dead once the columns are replaced. Replacements are announced with
 * columnsReset, and a change within a column is passed on with its index.
 */
#include "host/widgets/TDBGridColumns.h"

#include <algorithm>

#include "host/data/TDataSource.h"

TDBGridColumns::TDBGridColumns(QObject *parent) : QObject(parent) {}

TColumn *TDBGridColumns::Items(int index) const {
    return index >= 0 && index < Count() ? columns_[size_t(index)] : nullptr;
}

int TDBGridColumns::IndexOf(const TColumn *column) const {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    return it == columns_.end() ? -1 : int(it - columns_.begin());
}

int TDBGridColumns::IndexOfField(const QString &fieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (columns_[size_t(i)]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDBGridColumns::append(TColumn *column) {
    columns_.push_back(column);
    connect(column, &TColumn::changed, this, [this, column] {
        const int index = IndexOf(column);
        if (index >= 0)
            emit columnChanged(index);
    });
}

void TDBGridColumns::removeAll() {
    for (TColumn *c : columns_)
        delete c;
    columns_.clear();
}

TColumn *TDBGridColumns::Add(const QString &fieldName) {
    // The first Add drops the default columns: with five of them showing, one call leaves a single
    // column.
    if (!persistent_) {
        removeAll();
        persistent_ = true;
    }
    auto *column = new TColumn(this, fieldName);
    append(column);
    emit columnsReset();
    return column;
}

void TDBGridColumns::Clear() {
    removeAll();
    persistent_ = false;
    // The result is ignored because Clear signals once itself, even when no default columns come
    // back.
    rebuildDefault();
    emit columnsReset();
}

void TDBGridColumns::setDataSource(TDataSource *source) { source_ = source; }

TDataSet *TDBGridColumns::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

// At least 1, so a width multiplied from it cannot collapse to zero.
void TDBGridColumns::setCharWidth(int width) { charWidth_ = qMax(1, width); }

bool TDBGridColumns::RefreshDefault() {
    if (!rebuildDefault())
        return false;
    emit columnsReset();
    return true;
}

bool TDBGridColumns::rebuildDefault() {
    if (persistent_)
        return false;
    QStringList wanted;
    if (TDataSet *ds = DataSet())
        for (TField *f : ds->Fields())
            if (f->Visible())
                wanted << f->FieldName();
    QStringList current;
    for (TColumn *c : columns_)
        current << c->FieldName();
    // Names and their order are compared, so A, B becoming B, A rebuilds, while an unchanged list
    // keeps its column objects. Without a data set the wanted list is empty and the default
    // columns go.
    if (wanted == current)
        return false;
    removeAll();
    for (const QString &name : wanted)
        append(new TColumn(this, name));
    return true;
}
