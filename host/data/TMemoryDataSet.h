#pragma once
// A data set over records held in memory, filled by code (lookup lists built on the fly, tests).
#include "host/data/TDataSet.h"

class TMemoryDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TMemoryDataSet(QObject *parent = nullptr) : TDataSet(parent) {}
    // Records (one value per declared field, in order) used at the next Open, or at once when open.
    void SetRecords(std::vector<Record> records);
    bool CanRefresh() const override { return true; } // re-reads the records given last

protected:
    void InternalOpen(std::vector<Record> &records) override { records = pending_; }

private:
    std::vector<Record> pending_;
};
