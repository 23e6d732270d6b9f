/*
 * Relays one data set's signals to the views and calls the OnDataChange and OnStateChange
 * handlers. setDataSet cuts the old relay, builds the new one, then announces the replacement and
 * the current state, in that order. Each handler runs after the matching signal has been emitted.
 */
#include "host/data/TDataSource.h"

void TDataSource::setDataSet(TDataSet *dataSet) {
    if (dataSet_ == dataSet)
        return;
    // Just the links to the old data set are cut; connections that views made to this object
    // survive, so they follow the switch.
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    if (dataSet) {
        connections_ << connect(dataSet, &TDataSet::stateChanged, this, &TDataSource::handleStateChanged)
                     << connect(dataSet, &TDataSet::dataSetChanged, this, &TDataSource::dataSetChanged)
                     << connect(dataSet, &TDataSet::scrolled, this,
                                [this] {
                                    emit scrolled();
                                    if (OnDataChange)
                                        OnDataChange(this, nullptr);
                                })
                     << connect(dataSet, &TDataSet::recordChanged, this,
                                [this](int row, TField *field) {
                                    emit recordChanged(row, field);
                                    // A whole-record change (null field) stops at the signal,
                                    // because OnDataChange receives null for a scroll.
                                    if (OnDataChange && field)
                                        OnDataChange(this, field);
                                })
                     << connect(dataSet, &TDataSet::recordInserted, this, &TDataSource::recordInserted)
                     << connect(dataSet, &TDataSet::recordRemoved, this, &TDataSource::recordRemoved)
                     << connect(dataSet, &TDataSet::layoutChanged, this, &TDataSource::layoutChanged)
                     << connect(dataSet, &TDataSet::focusRequested, this, &TDataSource::focusRequested)
                     << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetReplaced();
    // With no data set State() gives dsInactive, so unbinding looks like a closed data set to
    // handlers.
    handleStateChanged(State());
}

// Reuses the rebinding signal, but sends no state after it.
void TDataSource::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit dataSetReplaced();
}

void TDataSource::handleStateChanged(TDataSetState state) {
    emit stateChanged(state);
    if (OnStateChange)
        OnStateChange(this);
}
