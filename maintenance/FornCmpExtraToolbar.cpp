// Which commands and the record navigator are enabled, from the focused grid and the state of
// the two lists; and the registration number column, writable with its lookup only while inserting.
#include "maintenance/TfrmFornCmpExtra.h"

#include <QAction>

#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/IndiceCol.h"
#include "host/widgets/TDBNavigator.h"
#include "maintenance/CompanionScreens.h"

void TfrmFornCmpExtra::Padrao_Ferramenta()
{
    const QWidget *active = ActiveControl();
    const bool supplierGrid = active == dbgPadrao;
    if (!supplierGrid && active != dbgMunicipio)
        return;

    const TDataSetState s = dtsPadrao->State();
    const bool browse = s == TDataSetState::dsBrowse;
    const bool editing = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    const bool suppliers = cdsFornCmpExtra->Active() && !cdsFornCmpExtra->IsEmpty();
    const bool municipalitiesOpen = qryMunicipio->Active();
    const bool municipalities = municipalitiesOpen && !qryMunicipio->IsEmpty();

    struct Command {
        QAction *item;
        TButtonFlat *button;
        bool enabled;
    };
    // Order: confirm, cancel, insert, edit, delete, find, Verificar, Exportar, Automático, Filtro.
    // A row still pending in the supplier list can be confirmed or cancelled from either grid.
    const Command commands[] = {
        {mnuConfirmar, sbtConfirmar, editing},
        {mnuCancelar, sbtCancelar, editing},
        {mnuIncluir, sbtIncluir, supplierGrid && browse && municipalities},
        {mnuAlterar, sbtAlterar, false},
        {mnuExcluir, sbtExcluir, supplierGrid && browse && suppliers},
        {mnuProcurar, sbtProcurar, supplierGrid ? browse && suppliers : municipalities},
        {mnuVerificar, sbtVerificar, supplierGrid && browse && suppliers},
        {mnuExportar, sbtExportar, browse},
        {mnuAutomatico, sbtAutomatico, !editing},
        {mnuFiltro, sbtFiltro,
         (supplierGrid ? browse || !municipalitiesOpen : browse)},
    };
    for (const Command &command : commands)
        command.item->setEnabled(command.enabled);
    for (const Command &command : commands)
        command.button->setEnabled(command.item->isEnabled());
    dbnPadrao->setEnabled(supplierGrid ? browse : dtsMunicipio->State() == TDataSetState::dsBrowse);
}

void TfrmFornCmpExtra::dtsPadraoStateChange(QObject *)
{
    Padrao_Ferramenta();
    const bool inserting = cdsFornCmpExtra->State() == TDataSetState::dsInsert;
    cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"))->setReadOnly(!inserting);
    const int column = IndiceCol(dbgPadrao, QStringLiteral("NRINSJURFORN"));
    if (TColumn *numberColumn = dbgPadrao->Columns()->Items(column))
        numberColumn->setButtonStyle(inserting ? TColumnButtonStyle::cbsEllipsis : TColumnButtonStyle::cbsAuto);
}
