#pragma once
// The column collection of a data-aware grid. Without columns of its own (none added) it
// holds default columns: one per visible field of the data set, rebuilt whenever the data
// set, its fields or their attributes change. Adding a column makes the collection the
// grid's own: from then on it changes only through code.
#include <QObject>
#include <QPointer>
#include <vector>

#include "host/widgets/TColumn.h"

class TDataSet;
class TDataSource;

class TDBGridColumns : public QObject {
    Q_OBJECT
public:
    explicit TDBGridColumns(QObject *parent = nullptr);

    int Count() const { return int(columns_.size()); }
    TColumn *Items(int index) const; // nullptr out of range
    TColumn *operator[](int index) const { return Items(index); }
    int IndexOf(const TColumn *column) const;
    // Index of the first column bound to fieldName (case-insensitive), -1 when none.
    int IndexOfField(const QString &fieldName) const;

    TColumn *Add(const QString &fieldName = {});
    // Removes every column and goes back to default columns.
    void Clear();
    bool Persistent() const { return persistent_; }

    // Bound by the grid; the data set the columns resolve their fields in.
    void setDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    // Average character width of the grid's font, for default widths.
    int CharWidth() const { return charWidth_; }
    void setCharWidth(int width);

    // Rebuilds default columns from the data set's visible fields (nothing for own columns);
    // true when the columns were replaced.
    bool RefreshDefault();

signals:
    void columnsReset();             // columns added, removed or replaced
    void columnChanged(int index);   // an attribute of one column

private:
    void append(TColumn *column);
    void removeAll();
    bool rebuildDefault(); // true when the columns changed

    std::vector<TColumn *> columns_;
    QPointer<TDataSource> source_;
    bool persistent_ = false;
    int charWidth_ = 7;
};
