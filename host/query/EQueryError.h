#pragma once
// Failure of a TADOIBQuery: the message names the query; driverMessage is the driver's own text
// (empty for mistakes in the query's declaration, such as an unknown parameter).
#include "host/data/EDatabaseError.h"

class EQueryError : public EDatabaseError {
public:
    EQueryError(const QString &message, const QString &queryName, const QString &driverMessage = {})
        : EDatabaseError(message), queryName_(queryName), driverMessage_(driverMessage) {}
    QString queryName() const { return queryName_; }
    QString driverMessage() const { return driverMessage_; }

private:
    QString queryName_;
    QString driverMessage_;
};
