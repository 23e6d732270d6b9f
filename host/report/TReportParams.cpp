/*
 * Finds report parameters by name with one linear search, which the throwing and the yes/no
 * lookups build on.
 */
#include "host/report/TReportParams.h"

#include "host/query/TParam.h"
#include "host/report/ReportError.h"

TParam *TReportParams::FindParam(const QString &name) const
{
    // If two names differ only in case, the earlier entry wins.
    for (TParam *p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

TParam *TReportParams::ParamByName(const QString &name) const
{
    if (TParam *p = FindParam(name))
        return p;
    throw EReportError(QStringLiteral("O parâmetro '%1' não existe na consulta do relatório.").arg(name));
}

bool ExistParam(const TReportParams &params, const QString &name)
{
    return params.FindParam(name) != nullptr;
}
