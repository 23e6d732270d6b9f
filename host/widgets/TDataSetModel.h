#pragma once
// Table model over the data set behind a data source, one row per record and one column
// per grid column. Cells show the field's DisplayText for that record (get-text handler
// with the display flag) and edit its Text() (display flag false); the handler runs with
// the painted record standing in for the current one (TDataSet::displayTextAt), so no
// scroll event fires while painting. The model follows the data set's signals row by row
// (insert, remove, change) and resets only when the records are replaced.
//
// setData writes through the field in edit or insert state, first moving the cursor to the
// row and starting Edit in browse state (as typing in a data-aware grid does). It throws
// what the data set throws (a refused edit, a field's OnValidate); callers at a Qt boundary
// guard it.
#include <QAbstractTableModel>

#include "host/widgets/DataSourceLink.h"

class TDataSet;
class TDataSource;
class TDBGridColumns;
class TField;

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TDataSetModel(TDBGridColumns *columns, QObject *parent = nullptr);

    TDataSource *DataSource() const { return link_.source(); }
    void setDataSource(TDataSource *source);
    TDataSet *DataSet() const; // nullptr when unbound or the data source is disabled

    // Whether cells may be edited at all (the grid's dgEditing and ReadOnly).
    bool Editable() const { return editable_; }
    void setEditable(bool editable);

    TField *fieldAt(int column) const;
    // True while rows are being inserted, removed or reset: the view then moves its current
    // cell on its own, which must not move the data set.
    bool ChangingRows() const { return changingRows_; }
    bool isCellEditable(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void rebind();
    void resetRows();
    void onRecordChanged(int row);
    void onRecordInserted(int row);
    void onRecordRemoved(int row);
    void onFieldsChanged();
    void onCurrentMoved();
    // Model row -> record index; differs only while rows are being inserted or removed,
    // because the data set has changed its records before it tells its views.
    int recordOf(int modelRow) const;

    TDBGridColumns *columns_;
    DataSourceLink link_;
    int rows_ = 0;
    int insertingAt_ = -1;
    int removingAt_ = -1;
    int indicatorRow_ = -1;
    bool editable_ = true;
    bool refreshingColumns_ = false;
    bool changingRows_ = false;
};
