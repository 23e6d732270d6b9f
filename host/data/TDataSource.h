#pragma once
// Links a data set to the controls that show it. Views connect to the data source's
// signals, so rebinding the data source to another data set (DataSet) moves every view.
#include <QObject>
#include <QPointer>
#include <functional>

#include "host/data/TDataSet.h"

class TDataSource : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(TDataSource *sender)>;
    using DataChange = std::function<void(TDataSource *sender, TField *field)>;

    explicit TDataSource(QObject *parent = nullptr) : QObject(parent) {}

    TDataSet *DataSet() const { return dataSet_; }
    void setDataSet(TDataSet *dataSet);
    TDataSetState State() const { return dataSet_ ? dataSet_->State() : TDataSetState::dsInactive; }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    Notify OnStateChange;   // after every state change of the data set (and on rebinding)
    DataChange OnDataChange; // after scrolling or a field change (field null unless one field changed)

signals:
    void dataSetReplaced();                 // the data source now shows another data set (or none)
    void stateChanged(TDataSetState state);
    void dataSetChanged();
    void scrolled();
    void recordChanged(int row, TField *field);
    void recordInserted(int row);
    void recordRemoved(int row);
    void layoutChanged();
    void focusRequested(TField *field);

private:
    void handleStateChanged(TDataSetState state);
    QPointer<TDataSet> dataSet_;
    bool enabled_ = true;
    QList<QMetaObject::Connection> connections_;
};
