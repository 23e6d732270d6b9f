// The main screen as its companion screens see it.
#include "maintenance/FornCmpExtraLink.h"

#include "host/query/TADOIBQuery.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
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
    // The new list is what the user goes through next; the focus lands there once the filter closes.
    dbgMunicipio->setFocus(Qt::OtherFocusReason);
}

void TfrmFornCmpExtra::Verificar()
{
    sbtVerificarClick(sbtVerificar);
}
