// The report screen's handlers: creation, the groups' lookups, validation, the four report
// actions and the report query's parameters.
#include "report/TfrmRelFornCmpExtra.h"

#include <QRadioButton>

#include "host/query/TADOIBQuery.h"
#include "host/query/TParam.h"
#include "shared/TRegistrationDisplay.h"
#include "shared/TSelectionGroup.h"

// The groups hold pointers to these three strings (CreateGroups sets them as keyList), so clearing
// them here empties the lists the groups work on, without touching the groups themselves.
void TfrmRelFornCmpExtra::FormCreate(QObject *sender)
{
    TfrmDadosGerRel::FormCreate(sender);
    stListaForn.clear();
    stListaEstado.clear();
    stListaMunicipio.clear();
}

// These handlers add nothing of their own: the group does the work on its own buttons and key
// list. They can run only after CreateGroups has built the groups.
void TfrmRelFornCmpExtra::rbtTodosFornClick(QObject *sender) { grupoForn->rbtTodosClick(sender); }
void TfrmRelFornCmpExtra::rbtListaFornClick(QObject *sender) { grupoForn->rbtListaClick(sender); }
void TfrmRelFornCmpExtra::rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoForn->rbtListaKeyDown(sender, key, shift);
}
void TfrmRelFornCmpExtra::sbtPesqFornClick(QObject *sender) { grupoForn->sbtPesqClick(sender); }

void TfrmRelFornCmpExtra::rbtTodosEstadoClick(QObject *sender) { grupoEstado->rbtTodosClick(sender); }
void TfrmRelFornCmpExtra::rbtListaEstadoClick(QObject *sender) { grupoEstado->rbtListaClick(sender); }
void TfrmRelFornCmpExtra::rbtListaEstadoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoEstado->rbtListaKeyDown(sender, key, shift);
}
void TfrmRelFornCmpExtra::sbtPesqEstadoClick(QObject *sender) { grupoEstado->sbtPesqClick(sender); }

void TfrmRelFornCmpExtra::rbtTodosMunicipioClick(QObject *sender) { grupoMunicipio->rbtTodosClick(sender); }
void TfrmRelFornCmpExtra::rbtListaMunicipioClick(QObject *sender) { grupoMunicipio->rbtListaClick(sender); }
void TfrmRelFornCmpExtra::rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoMunicipio->rbtListaKeyDown(sender, key, shift);
}
void TfrmRelFornCmpExtra::sbtPesqMunicipioClick(QObject *sender) { grupoMunicipio->sbtPesqClick(sender); }

void TfrmRelFornCmpExtra::qryPesqFornIDTPIJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    registrationDisplay_->TypeGetText(sender, text, displayText);
}

void TfrmRelFornCmpExtra::qryPesqFornNRINSJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    registrationDisplay_->NumberGetText(sender, text, displayText);
}

void TfrmRelFornCmpExtra::RefreshPesqForn()
{
    // Read at the first search and reused while the screen lives.
    qryPesqForn->Open();
}

// Closed and reopened at each search, so the list follows the table. The supplier lookup, by
// contrast, is only opened and keeps the rows it first read.
void TfrmRelFornCmpExtra::RefreshEstado()
{
    qryEstado->Close();
    qryEstado->Open();
}

void TfrmRelFornCmpExtra::RefreshMunicipio()
{
    // The municipalities of the states chosen at this moment.
    const TSelectionPair estado = grupoEstado->SelectionPair();
    // The query must be closed before its parameters change and reopened afterwards, or it would
    // still show the municipalities of an earlier state choice. Flag and key list come from one
    // SelectionPair, so they always describe the same choice.
    qryMunicipio->Close();
    qryMunicipio->ParamByName(QStringLiteral("P_TSGESTADO"))->setAsString(estado.allFlag);
    qryMunicipio->ParamByName(QStringLiteral("P_SGESTADO"))->setAsString(estado.keyList);
    qryMunicipio->Open();
}

void TfrmRelFornCmpExtra::Validacao()
{
    // The order of the list is the order of checking, so when several groups are incomplete the
    // user hears about the supplier first.
    ValidateSelectionGroups({grupoForn, grupoEstado, grupoMunicipio});
}

// Validacao leaves by exception when a group fails, so the standard action below is not reached.
// The other three actions rely on the same order.
void TfrmRelFornCmpExtra::sbtPrintClick(QObject *sender)
{
    Validacao();
    TfrmDadosGerRel::sbtPrintClick(sender);
}

void TfrmRelFornCmpExtra::sbtPreviewClick(QObject *sender)
{
    Validacao();
    TfrmDadosGerRel::sbtPreviewClick(sender);
}

void TfrmRelFornCmpExtra::sbtSalvarComoClick(QObject *sender)
{
    Validacao();
    TfrmDadosGerRel::sbtSalvarComoClick(sender);
}

void TfrmRelFornCmpExtra::sbtReportEditClick(QObject *sender)
{
    Validacao();
    TfrmDadosGerRel::sbtReportEditClick(sender);
}

void TfrmRelFornCmpExtra::rpddPadraoBeforeGetQueryParams(TReportParams &params, bool &)
{
    // Each parameter is looked for on its own, so a report query that uses only L_SGESTADO still
    // gets its state and the other two are skipped. The values are read when the event fires, so
    // they reflect the groups at that moment. The second argument is left as the caller set it.
    if (ExistParam(params, QStringLiteral("L_CDFORNECED")))
        params.ParamByName(QStringLiteral("L_CDFORNECED"))->setValue(grupoForn->SelectionValue());
    if (ExistParam(params, QStringLiteral("L_SGESTADO")))
        params.ParamByName(QStringLiteral("L_SGESTADO"))->setValue(grupoEstado->SelectionValue());
    if (ExistParam(params, QStringLiteral("L_CDMUNICIPIO")))
        params.ParamByName(QStringLiteral("L_CDMUNICIPIO"))->setValue(grupoMunicipio->SelectionValue());
}
