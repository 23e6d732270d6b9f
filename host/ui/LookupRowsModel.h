#pragma once
// Table model of the lookup dialogs: one row per record of a data set, one column per visible
// field, cells as the fields' get-text handlers show them. With a key field it also keeps a
// check mark per row (the multi-choice lookup). A snapshot: it reads the data set when built.
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <vector>

class TDataSet;
class TField;

// Text folded for searching: lower case, accents removed ("Município" -> "municipio").
QString FoldForSearch(const QString &text);

class LookupRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // keyField empty: no check marks.
    LookupRowsModel(TDataSet *dataSet, const QString &keyField, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool checkable() const { return keyIndex_ >= 0; }
    QString keyAt(int row) const;
    bool isChecked(int row) const;
    // Sets the mark; a key that cannot stand in a key list is refused (returns false).
    bool setChecked(int row, bool checked);
    // Sets the mark of many rows at once; returns the keys refused (quote or comma).
    QStringList setCheckedRows(const std::vector<int> &rows, bool checked);
    // Marks the rows whose keys are in keys.
    void checkKeys(const QSet<QString> &keys);
    int checkedCount() const { return checkedCount_; }
    // Keys of the marked rows, in the data set's order.
    QStringList checkedKeys() const;

    // The row's cells joined by tabs and folded; every row's text is built in one pass on first use.
    QStringView searchText(int row) const;
    QString cellText(int row, int column) const;
    const std::vector<TField *> &columns() const { return columns_; }

signals:
    void checkedCountChanged(int count);
    // A row's key holds a quote or a comma and was refused.
    void keyRefused(const QString &key);

private:
    TDataSet *dataSet_;
    std::vector<TField *> columns_;
    int keyIndex_ = -1;
    int rows_ = 0;
    std::vector<char> checked_;
    int checkedCount_ = 0;
    void buildSearchTexts() const;
    // Every row's search text, end to end in one buffer; searchEnd_[r] is where row r's ends.
    mutable QString search_;
    mutable std::vector<qsizetype> searchEnd_;
};

// The rows whose search text holds every word of the filter text, as a list of row numbers of the
// rows model (no per-row mapping structures, so filtering 100,000 rows stays a plain scan). A change
// of filter resets the model; a filter that only narrows the previous one scans the rows shown.
class LookupFilterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LookupFilterModel(LookupRowsModel *rows, QObject *parent = nullptr);
    void setFilterWords(const QString &text);
    LookupRowsModel *rows() const { return rows_; }
    // Row of the rows model shown at proxyRow; -1 outside.
    int sourceRow(int proxyRow) const;
    // Where a row of the rows model is shown; -1 when the filter hides it.
    int proxyRow(int sourceRow) const;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool accepts(int sourceRow) const;
    void rebuildPositions();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    LookupRowsModel *rows_;
    QStringList words_;
    bool filtered_ = false;     // false: every row is shown and shown_ is not used
    std::vector<int> shown_;    // rows of the rows model, in order
    std::vector<int> position_; // per row of the rows model: its place in shown_, -1 when hidden
};
