// The main screen as its companion screens see it.
#include "maintenance/FornCmpExtraLink.h"

#include "host/query/TADOIBQuery.h"
#include "host/ui/TButtonFlat.h"
#include "maintenance/TfrmFornCmpExtra.h"
#include "module/ModuleState.h"

TFornCmpExtraLink *FornCmpExtraLink()
{
    return frmFornCmpExtra;
}

void TfrmFornCmpExtra::ReopenMunicipio(const std::function<void(TADOIBQuery &)> &setParameters)
{
    qryMunicipio->Close();
    setParameters(*qryMunicipio);
    qryMunicipio->Open();
}

void TfrmFornCmpExtra::Verificar()
{
    sbtVerificarClick(sbtVerificar);
}
