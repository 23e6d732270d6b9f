// The filter's lookup queries, shared word for word with the report screen.
#include "filter/TfrmFiltroFornCmpExtra.h"

#include "shared/LookupQueries.h"

void TfrmFiltroFornCmpExtra::CreateQueryEstado()
{
    qryEstado = CreateStateLookupQuery(this);
    dtsEstado = LookupSourceOf(qryEstado, QStringLiteral("dtsEstado"), this);
}

void TfrmFiltroFornCmpExtra::CreateQueryMunicipio()
{
    qryMunicipio = CreateMunicipalityLookupQuery(this);
    dtsMunicipio = LookupSourceOf(qryMunicipio, QStringLiteral("dtsMunicipio"), this);
}
