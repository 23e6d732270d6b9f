/*
 * Presents a data source's records to Qt views by keeping its own row count, rows_, in step with
 * the data set. Signals bound through link_ lead to a one-row insert or removal, a repaint of
 * cells or headers, or a full resetRows() when the step does not fit the known count. The records
 * have already changed when a signal arrives, so recordOf() translates rows until rows_ has
 * followed. Edits go the other way, from setData() through the field to the data set.
 */
#include "host/widgets/TDataSetModel.h"

#include <QScopedValueRollback>

#include "host/data/TDataSource.h"
#include "host/widgets/TDBGridColumns.h"

TDataSetModel::TDataSetModel(TDBGridColumns *columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(columns),
      link_(this, [this](TDataSource *source) { setDataSource(source); }) {
    connect(columns_, &TDBGridColumns::columnsReset, this, &TDataSetModel::resetRows);
    connect(columns_, &TDBGridColumns::columnChanged, this, [this](int column) {
        // The caption and the cells of a column are announced separately, and with no rows there
        // is no valid cell range to announce.
        emit headerDataChanged(Qt::Horizontal, column, column);
        if (rows_ > 0)
            emit dataChanged(index(0, column), index(rows_ - 1, column));
    });
}

void TDataSetModel::setDataSource(TDataSource *source) {
    const bool rebound = link_.bind(source, [this](TDataSource *s) {
        return QList<QMetaObject::Connection>{
            connect(s, &TDataSource::dataSetReplaced, this, &TDataSetModel::resetRows),
            connect(s, &TDataSource::dataSetChanged, this, &TDataSetModel::resetRows),
            connect(s, &TDataSource::recordChanged, this, [this](int row, TField *) { onRecordChanged(row); }),
            connect(s, &TDataSource::recordInserted, this, &TDataSetModel::onRecordInserted),
            connect(s, &TDataSource::recordRemoved, this, &TDataSetModel::onRecordRemoved),
            connect(s, &TDataSource::layoutChanged, this, &TDataSetModel::onFieldsChanged),
            connect(s, &TDataSource::scrolled, this, &TDataSetModel::onCurrentMoved),
            connect(s, &TDataSource::stateChanged, this, &TDataSetModel::onCurrentMoved)};
    });
    if (rebound)
        resetRows();
}

TDataSet *TDataSetModel::DataSet() const {
    TDataSource *source = link_.source();
    return source && source->Enabled() ? source->DataSet() : nullptr;
}

void TDataSetModel::setEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    if (rows_ > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {});
}

TField *TDataSetModel::fieldAt(int column) const {
    TColumn *c = columns_->Items(column);
    return c ? c->Field() : nullptr;
}

void TDataSetModel::resetRows() {
    if (refreshingColumns_)
        return; // the caller resets once the default columns are rebuilt
    // If rebuilding the columns signals columnsReset, the signal comes straight back to this
    // method. The flag turns that nested call away, so one reset runs with the finished columns.
    refreshingColumns_ = true;
    columns_->RefreshDefault();
    refreshingColumns_ = false;
    // Stays true through the signals of both beginResetModel() and endResetModel(), and goes back
    // to its former value on leaving, even by an exception.
    const QScopedValueRollback<bool> changing(changingRows_, true);
    beginResetModel();
    TDataSet *ds = DataSet();
    rows_ = ds && ds->Active() ? ds->RecordCount() : 0;
    insertingAt_ = removingAt_ = -1;
    indicatorRow_ = ds ? ds->currentRow() : -1;
    endResetModel();
}

// With insertingAt_ at 2, model row 1 is still record 1 but row 2 is record 3, since record 2 is
// the new one the views don't know yet. With removingAt_ at 2, row 2 has no record left and gives
// -1, while row 3 is now record 2.
int TDataSetModel::recordOf(int modelRow) const {
    if (insertingAt_ >= 0 && modelRow >= insertingAt_)
        return modelRow + 1;
    if (removingAt_ >= 0 && modelRow >= removingAt_)
        return modelRow == removingAt_ ? -1 : modelRow - 1;
    return modelRow;
}

void TDataSetModel::onRecordChanged(int row) {
    if (row < 0 || row >= rows_ || columnCount() == 0)
        return;
    // The whole row: a get-text handler may show one field through another (a number through
    // its type's mask).
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetModel::onRecordInserted(int row) {
    TDataSet *ds = DataSet();
    // A row equal to rows_ is an append and is valid. Should the data set hold anything but
    // exactly one record more than rows_, a one-row step would leave the model out of count, so it
    // resets instead.
    if (!ds || row < 0 || row > rows_ || ds->RecordCount() != rows_ + 1) {
        resetRows();
        return;
    }
    const QScopedValueRollback<bool> changing(changingRows_, true);
    // Views may read cells while beginInsertRows() announces the change, so the shift must be in
    // place before it. It is dropped before rows_ grows, because from then on model rows and
    // records match again.
    insertingAt_ = row;
    beginInsertRows({}, row, row);
    insertingAt_ = -1;
    ++rows_;
    endInsertRows();
}

void TDataSetModel::onRecordRemoved(int row) {
    TDataSet *ds = DataSet();
    // Here row must be below rows_, as the removed row has to be one the views know. A count that
    // is not exactly one less leads to a reset.
    if (!ds || row < 0 || row >= rows_ || ds->RecordCount() != rows_ - 1) {
        resetRows();
        return;
    }
    const QScopedValueRollback<bool> changing(changingRows_, true);
    // During the announcement the removed row is still in the model but has no record; recordOf()
    // gives -1 for it and data() returns nothing.
    removingAt_ = row;
    beginRemoveRows({}, row, row);
    removingAt_ = -1;
    --rows_;
    endRemoveRows();
}

void TDataSetModel::onFieldsChanged() {
    // Keeps a columnsReset signal from resetting the model during the rebuild; the result of
    // RefreshDefault() decides below whether a reset is needed or a repaint is enough.
    refreshingColumns_ = true;
    const bool columnsReplaced = columns_->RefreshDefault();
    refreshingColumns_ = false;
    if (columnsReplaced) {
        resetRows();
        return;
    }
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rows_ > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// Serves both scrolling and state changes. The row that had the marker is remembered, because it
// must be redrawn to lose it; when the row stays the same, as on entering edit state, its header
// is redrawn with the new mark. A row of -1 or one past the end is passed over.
void TDataSetModel::onCurrentMoved() {
    TDataSet *ds = DataSet();
    const int now = ds ? ds->currentRow() : -1;
    const int before = indicatorRow_;
    indicatorRow_ = now;
    for (int row : {before, now})
        if (row >= 0 && row < rows_)
            emit headerDataChanged(Qt::Vertical, row, row);
}

int TDataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns_->Count();
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    TDataSet *ds = DataSet();
    TField *field = fieldAt(index.column());
    const int record = recordOf(index.row());
    // A record below zero is a row just being removed, which must not be read from the data set.
    if (!ds || !field || record < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return ds->displayTextAt(record, field, true);
    case Qt::EditRole: return ds->displayTextAt(record, field, false);
    case Qt::TextAlignmentRole: {
        const bool numeric = field->DataType() == TFieldType::ftInteger || field->DataType() == TFieldType::ftLargeint
                             || field->DataType() == TFieldType::ftFloat;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    default: return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        TColumn *c = columns_->Items(section);
        if (!c)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return c->TitleCaption();
        return {};
    }
    if (section < 0 || section >= rows_)
        return {};
    if (role == Qt::DisplayRole) {
        // Row indicator: the current record, marked by the data set's state.
        TDataSet *ds = DataSet();
        // Other rows give an empty string rather than an invalid value, so they show a blank
        // header.
        if (!ds || section != ds->currentRow())
            return QString();
        switch (ds->State()) {
        case TDataSetState::dsEdit: return QStringLiteral("I");
        case TDataSetState::dsInsert: return QStringLiteral("*");
        default: return QString(QChar(0x25B6));
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

// Column, field, data set and model must all permit editing. Both flags() and setData() ask here,
// so a cell that offers no editor also refuses a direct write.
bool TDataSetModel::isCellEditable(const QModelIndex &index) const {
    TDataSet *ds = DataSet();
    TColumn *c = columns_->Items(index.column());
    TField *f = fieldAt(index.column());
    return editable_ && ds && ds->Active() && ds->CanModify() && c && f && !c->ReadOnly() && !f->ReadOnly();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isCellEditable(index))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !isCellEditable(index))
        return false;
    TDataSet *ds = DataSet();
    TField *field = fieldAt(index.column());
    // Record numbers start at 1 and model rows at 0, so row 0 is record number 1.
    if (ds->currentRow() != index.row())
        ds->setRecNo(index.row() + 1);
    // The cursor may not have landed on the requested row. Writing regardless would change the
    // field in a different record.
    if (ds->currentRow() != index.row())
        return false;
    // A record already in edit or insert state keeps that state, and the value joins its pending
    // changes.
    if (ds->State() == TDataSetState::dsBrowse)
        ds->Edit();
    // No dataChanged is emitted here; the repaint comes from the data source's recordChanged
    // signal through onRecordChanged().
    field->setAsString(value.toString());
    return true;
}
