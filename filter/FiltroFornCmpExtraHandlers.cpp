// The filter dialog's handlers: creation, close, the groups' lookups, validation, confirming into
// the main screen's municipality query, and saving and loading option sets.
#include "filter/TfrmFiltroFornCmpExtra.h"

#include <QRadioButton>

#include "host/query/TADOIBQuery.h"
#include "maintenance/FornCmpExtraLink.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"

void TfrmFiltroFornCmpExtra::FormCreate(QObject *sender)
{
    TfrmFiltroPadrao::FormCreate(sender);
    stListaEstado.clear();
    stListaMunicipio.clear();
}

void TfrmFiltroFornCmpExtra::FormActivate(QObject *)
{
    repaint();
}

void TfrmFiltroFornCmpExtra::FormClose(QObject *, TCloseAction &action)
{
    // Kept with its choices until the main screen frees it.
    action = TCloseAction::caHide;
}

void TfrmFiltroFornCmpExtra::rbtTodosEstadoClick(QObject *sender)
{
    grupoEstado->rbtTodosClick(sender);
}

void TfrmFiltroFornCmpExtra::rbtListaEstadoClick(QObject *sender)
{
    grupoEstado->rbtListaClick(sender);
}

void TfrmFiltroFornCmpExtra::rbtListaEstadoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoEstado->rbtListaKeyDown(sender, key, shift);
}

void TfrmFiltroFornCmpExtra::sbtPesqEstadoClick(QObject *sender)
{
    grupoEstado->sbtPesqClick(sender);
}

void TfrmFiltroFornCmpExtra::rbtTodosMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtTodosClick(sender);
}

void TfrmFiltroFornCmpExtra::rbtListaMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtListaClick(sender);
}

void TfrmFiltroFornCmpExtra::rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoMunicipio->rbtListaKeyDown(sender, key, shift);
}

void TfrmFiltroFornCmpExtra::sbtPesqMunicipioClick(QObject *sender)
{
    grupoMunicipio->sbtPesqClick(sender);
}

void TfrmFiltroFornCmpExtra::RefreshEstado()
{
    // Re-read at every search: states added meanwhile are offered.
    qryEstado->Close();
    qryEstado->Open();
}

void TfrmFiltroFornCmpExtra::RefreshMunicipio()
{
    // The municipalities of the states chosen at this moment.
    const TSelectionPair estado = grupoEstado->SelectionPair();
    qryMunicipio->Close();
    qryMunicipio->ParamByName(QStringLiteral("P_SGESTADO"))->setAsString(estado.keyList);
    qryMunicipio->ParamByName(QStringLiteral("P_TSGESTADO"))->setAsString(estado.allFlag);
    qryMunicipio->Open();
}

void TfrmFiltroFornCmpExtra::Validacao()
{
    ValidateSelectionGroups({grupoEstado, grupoMunicipio});
}

void TfrmFiltroFornCmpExtra::sbtConfirmaClick(QObject *)
{
    Validacao();
    boConfirma = true;
    const QString estado = grupoEstado->SelectionValue();
    const QString municipio = grupoMunicipio->SelectionValue();
    // A database error here ends the handler: the dialog stays open with the user's choice.
    FornCmpExtraLink()->ReopenMunicipio([&](TADOIBQuery &municipios) {
        const bool todosMunicipios = municipio == QLatin1String("T");
        municipios.ParamByName(QStringLiteral("P_TCDMUNICIPIO"))->setAsString(todosMunicipios ? municipio : QString());
        municipios.ParamByName(QStringLiteral("P_CDMUNICIPIO"))->setAsString(todosMunicipios ? QString() : municipio);
        const bool todosEstados = estado == QLatin1String("T");
        municipios.ParamByName(QStringLiteral("P_TSGESTADO"))->setAsString(todosEstados ? estado : QString());
        municipios.ParamByName(QStringLiteral("P_SGESTADO"))->setAsString(todosEstados ? QString() : estado);
    });
    accept();
}

void TfrmFiltroFornCmpExtra::btfSaveOpcClick(QObject *sender)
{
    Validacao();
    OptionList().setValue(QStringLiteral("stEstado"), stListaEstado);
    OptionList().setValue(QStringLiteral("stMunicipio"), stListaMunicipio);
    TfrmFiltroPadrao::btfSaveOpcClick(sender);
}

void TfrmFiltroFornCmpExtra::btfLoadOpcClick(QObject *sender)
{
    stListaEstado = OptionList().Value(QStringLiteral("stEstado"));
    stListaMunicipio = OptionList().Value(QStringLiteral("stMunicipio"));
    // A set is saved only after validation, so a group's list is filled exactly when it was on
    // "Lista": the loaded lists bring their groups back to the choice that was saved.
    for (TSelectionGroup *group : {grupoEstado, grupoMunicipio})
        (group->keyList().isEmpty() ? group->rbtTodos() : group->rbtLista())->setChecked(true);
    TfrmFiltroPadrao::btfLoadOpcClick(sender);
}
