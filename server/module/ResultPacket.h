// Builds the data packets the methods return: string fields of the client's data sets,
// filled from a query's columns in order.
#pragma once

#include "host/packet/DataPacket.h"

#include <QSqlQuery>
#include <initializer_list>
#include <string>

namespace appserver {

struct FieldDef
{
    const char *name;
    int width;  // the client's field size; widened when a value is longer (never cut)
    bool fixedChar = false;
};

class ResultPacket
{
public:
    ResultPacket(std::initializer_list<FieldDef> fields);

    // Appends one row per record of an executed query: column i fills field i.
    void appendRows(QSqlQuery &query);
    void appendRow(std::vector<std::optional<QString>> values);
    long long rowCount() const { return static_cast<long long>(packet_.rows.size()); }
    // The packet as UTF-8 XML text.
    std::string toXml();

private:
    DataPacket packet_;
};

} // namespace appserver
