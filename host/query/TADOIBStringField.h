#pragma once
// Persistent string field of a TADOIBQuery. Its value is the column's text, kept whole whatever
// the field's size (the size is a display hint); NULL stays NULL.
#include "host/data/TField.h"

class TADOIBStringField : public TField {
    Q_OBJECT
public:
    TADOIBStringField(TDataSet *dataSet, const QString &fieldName, int size = 0)
        : TField(dataSet, fieldName, TFieldType::ftString, size) {}
};
