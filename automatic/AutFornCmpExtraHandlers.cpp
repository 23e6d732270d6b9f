// The automatic dialog's handlers: creation, close, cancel, the groups' lookups, validation, and
// the run of Automatica through the main screen's connection.
#include "automatic/TfrmAutFornCmpExtra.h"

#include <QMainWindow>
#include <stdexcept>

#include "host/core/CheckResultServ.h"
#include "host/core/TMessages.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/HostWindow.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/FornCmpExtraLink.h"
#include "shared/TRegistrationDisplay.h"
#include "shared/TSelectionGroup.h"
#include "shared/TfrmSimulacao.h"

// The base creation runs first, then both key lists start empty. The groups built in the
// constructor hold pointers to these same two strings, so they see every change made to them here.
void TfrmAutFornCmpExtra::FormCreate(QObject *sender)
{
    TfrmRotiGeral::FormCreate(sender);
    stListaMunicipio.clear();
    stListaForn.clear();
}

void TfrmAutFornCmpExtra::FormActivate(QObject *)
{
    repaint();
}

void TfrmAutFornCmpExtra::FormClose(QObject *, TCloseAction &action)
{
    // Kept with its choices until the main screen frees it.
    action = TCloseAction::caHide;
}

void TfrmAutFornCmpExtra::sbtCancelClick(QObject *sender)
{
    // The dialog object outlives its closing, so without this a later opening would still hold the
    // cancelled keys. Closing through FormClose alone leaves the lists as they are.
    stListaMunicipio.clear();
    stListaForn.clear();
    TfrmRotiGeral::sbtCancelClick(sender);
}

// This and the other radio and search handlers below hold no logic of their own: each passes its
// event to the supplier or municipality group, which works on the key list handed to it in
// CreateGroups.
void TfrmAutFornCmpExtra::rbtTodosFornClick(QObject *sender)
{
    grupoFornecedor->rbtTodosClick(sender);
}

void TfrmAutFornCmpExtra::rbtListaFornClick(QObject *sender)
{
    grupoFornecedor->rbtListaClick(sender);
}

void TfrmAutFornCmpExtra::rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    // The key goes on by reference, so a change the group makes to it reaches the caller.
    grupoFornecedor->rbtListaKeyDown(sender, key, shift);
}

void TfrmAutFornCmpExtra::sbtPesqFornClick(QObject *sender)
{
    grupoFornecedor->sbtPesqClick(sender);
}

void TfrmAutFornCmpExtra::rbtTodosMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtTodosClick(sender);
}

void TfrmAutFornCmpExtra::rbtListaMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtListaClick(sender);
}

void TfrmAutFornCmpExtra::rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoMunicipio->rbtListaKeyDown(sender, key, shift);
}

void TfrmAutFornCmpExtra::sbtPesqMunicipioClick(QObject *sender)
{
    grupoMunicipio->sbtPesqClick(sender);
}

void TfrmAutFornCmpExtra::qryPesqFornIDTPIJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    // CreateQueryPesqForn creates registrationDisplay_ before it gives the fields the handlers
    // that lead here, so the pointer is set by the time a field asks for its text.
    registrationDisplay_->TypeGetText(sender, text, displayText);
}

void TfrmAutFornCmpExtra::qryPesqFornNRINSJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    registrationDisplay_->NumberGetText(sender, text, displayText);
}

void TfrmAutFornCmpExtra::RefreshMunicipio()
{
    // Re-read at every search: municipalities added meanwhile are offered.
    qryMunicipio->Close();
    // The close before this is what forces the new read: on a query still open, this call would do
    // nothing and the old rows would stay.
    qryMunicipio->Open();
}

void TfrmAutFornCmpExtra::RefreshPesqForn()
{
    // Read at the first search, then reused while the dialog exists (opening an open query does nothing).
    qryPesqForn->Open();
}

void TfrmAutFornCmpExtra::Validacao()
{
    ValidateSelectionGroups({grupoFornecedor, grupoMunicipio});
}

// Every exception, from a failed validation to a server error, leaves through the catch and is
// passed on unchanged. The key lists are emptied only after the server call has succeeded, so a
// failed call leaves the user's choices in place for another try.
void TfrmAutFornCmpExtra::sbtConfirmaClick(QObject *)
{
    try {
        Validacao();
        QString municipio = grupoMunicipio->SelectionValue();
        QString fornecedor = grupoFornecedor->SelectionValue();
        // Any mode other than "E" gets the "Atualizando" text, while the message box further down
        // appears just for "E" and "I".
        const bool exclusao = stModo == QLatin1String("E");
        ActiveShowAvi(MainForm(), saAtualizando,
                      msgPadrao->Msg(exclusao ? QStringLiteral("Excluindo") : QStringLiteral("Atualizando")));
        TFornCmpExtraLink *principal = FornCmpExtraLink();
        if (!principal)
            throw std::runtime_error("A tela Fornecedores para Compras Extras não está aberta.");
        // Every supplier in every municipality can run for minutes: the call gets the bulk time.
        const QVariant result = principal->ServerConnection()
                                    ->AppServer()
                                    .WithTimeout(kBulkCallTimeoutSeconds)
                                    .Call(QStringLiteral("Automatica"), municipio, fornecedor, stModo);
        // The result is checked while the animation is still showing. If this throws, the success
        // message, the clearing of the lists and the reload are all skipped.
        CheckResultServ(result, true, 0);
        DeactiveShowAvi();
        const QString sucesso = msgPadrao->Msg(QStringLiteral("Automatico_OK"));
        if (exclusao || stModo == QLatin1String("I")) {
            const QString operacao = msgPadrao->Msg(exclusao ? QStringLiteral("Exclusao") : QStringLiteral("Inclusao"));
            if (Interaction().messageOk(TMsgDlgType::mtConfirmation, operacao + sucesso) == TModalResult::mrOk)
                principal->Verificar();
        }
        stListaMunicipio.clear();
        stListaForn.clear();
        principal->Verificar();
    } catch (...) {
        // Validation sits inside the try, so this also runs when no animation was started, and a
        // second time when a step after the normal stop throws. DeactiveShowAvi has to accept
        // both.
        DeactiveShowAvi();
        throw;
    }
}

void TfrmAutFornCmpExtra::sbtSimularClick(QObject *)
{
    // The same validation and the same arguments as the confirm; nothing is written.
    Validacao();
    // No animation is started here, so a failure needs no cleanup and simply passes to the caller.
    TFornCmpExtraLink *principal = FornCmpExtraLink();
    if (!principal)
        throw std::runtime_error("A tela Fornecedores para Compras Extras não está aberta.");
    // The order municipality, supplier, mode is that of the Automatica call. Change both together,
    // or the preview no longer describes what the confirm would do.
    MostraSimulacao(principal->ServerConnection(), QStringLiteral("PreviaAutomatica"),
                    {grupoMunicipio->SelectionValue(), grupoFornecedor->SelectionValue(), stModo}, windowTitle());
}
