#pragma once
// Runs a definition's query on a database connection: the text of the connection's dialect (the
// default text when that one is empty, as TADOIBQuery chooses), its declared parameters set by the
// before-get-query-parameters event. The rows stay in the returned query.
#include <QString>
#include <memory>

#include "host/report/TReportParams.h"

class TADOIBQuery;
struct TReportDefinition;

// Throws EReportError naming the report code when the query fails or lacks a field the report uses.
// Every declared parameter starts as NULL; the event (when set) gives their values. firstRows > 0
// reads only that many rows and leaves the rest for ReadMoreReportRows.
std::unique_ptr<TADOIBQuery> OpenReportQuery(const TReportDefinition &definition, const QString &connectionName,
                                             const TBeforeGetQueryParams &beforeGetQueryParams, int firstRows = 0);

// Reads up to rows more rows of a query opened with firstRows (every remaining one when rows <= 0);
// returns whether rows remain. Throws EReportError naming the report code when the reading fails.
bool ReadMoreReportRows(const TReportDefinition &definition, TADOIBQuery &query, int rows);
