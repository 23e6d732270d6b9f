/*
 * Opens a report's query and reads further rows from it. Opening sets the SQL variants, declares
 * the parameters, lets the event fill them, runs the query and then checks the fields. Read
 * failures in both functions pass through queryFailed, which adds the report code, while EAbort
 * goes on unchanged. The caller owns the returned query and hands it back to ReadMoreReportRows
 * for more.
 */
#include "host/report/ReportQuery.h"

#include "host/core/EAbort.h"
#include "host/query/TADOIBQuery.h"
#include "host/report/ReportDefinition.h"
#include "host/report/ReportError.h"

namespace {

EReportError queryFailed(const TReportDefinition &definition, const std::exception &e)
{
    return EReportError(QStringLiteral("A consulta do relatório de código '%1' falhou: %2")
                            .arg(definition.code, QString::fromUtf8(e.what())));
}

} // namespace

std::unique_ptr<TADOIBQuery> OpenReportQuery(const TReportDefinition &definition, const QString &connectionName,
                                             const TBeforeGetQueryParams &beforeGetQueryParams, int firstRows)
{
    auto query = std::make_unique<TADOIBQuery>();
    query->setObjectName(QStringLiteral("qryRelatorio") + definition.code);
    if (!connectionName.isEmpty())
        query->setConnectionName(connectionName);
    // The limit must be set before Open, which does the first read.
    query->setFetchLimit(firstRows);
    query->SQL = definition.sql;
    query->SQL_ORACLE = definition.sqlOracle;
    query->SQL_MSSQL = definition.sqlMssql;
    query->SQL_IB = definition.sqlIb;
    std::vector<TParam *> params;
    for (const QString &name : definition.parameters)
        params.push_back(query->AddParam(name));
    // The collection gets plain pointers to parameters created by the query, so the event fills in
    // the very objects that Open will use.
    TReportParams collection(std::move(params));
    bool accept = true;
    if (beforeGetQueryParams)
        beforeGetQueryParams(collection, accept);
    try {
        query->Open();
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw queryFailed(definition, e);
    }
    // Checked here because the layout shows an unknown column field as empty text, which would
    // hide the mistake.
    for (const QString &field : definition.UsedFields())
        if (!query->FindField(field))
            throw EReportError(QStringLiteral("O relatório de código '%1' usa o campo \"%2\", que a sua consulta não traz.")
                                   .arg(definition.code, field));
    return query;
}

bool ReadMoreReportRows(const TReportDefinition &definition, TADOIBQuery &query, int rows)
{
    try {
        return query.FetchMore(rows);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw queryFailed(definition, e);
    }
}
