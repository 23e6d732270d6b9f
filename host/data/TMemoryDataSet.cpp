/*
 * Keeps one copy for later opens; an open data set takes the other.
 */
#include "host/data/TMemoryDataSet.h"

void TMemoryDataSet::SetRecords(std::vector<Record> records) {
    pending_ = records;
    if (Active())
        replaceRecords(std::move(records));
}
