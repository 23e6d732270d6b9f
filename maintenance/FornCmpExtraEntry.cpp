// Supplier entry: validation of the registration number, completion of the new row and the
// saving of every post and delete at once as a delta.
#include "maintenance/TfrmFornCmpExtra.h"

#include "host/core/CheckResultServ.h"
#include "host/core/CheckRoutines.h"
#include "host/core/EditMask.h"
#include "host/core/Registration.h"
#include "host/core/TMessages.h"
#include "host/ui/HostWindow.h"
#include "host/data/TClientDataSet.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/WaitAnimation.h"
#include "host/widgets/TDBGrid.h"

namespace {
QString text(TDataSet *dataSet, const char *fieldName)
{
    return dataSet->FieldByName(QString::fromLatin1(fieldName))->AsString();
}
void copyField(TDataSet *from, TDataSet *to, const char *fieldName)
{
    to->FieldByName(QString::fromLatin1(fieldName))->setAsString(text(from, fieldName));
}
} // namespace

void TfrmFornCmpExtra::Vd_CdForn(bool required)
{
    TField *number = cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"));
    const QString stored = number->AsString();
    const bool empty = EmptyString(stored);
    if (cdsFornCmpExtra->State() != TDataSetState::dsInsert)
        return;
    try {
        if (required && empty)
            MensErro(msgPadrao->Msg(QStringLiteral("Forn_N_Inf")), true);
        if (empty)
            return;

        // Numbers are registered bare: the punctuation, blanks and case of the typed one don't count.
        // A free-form number registered with its punctuation is still found as it was typed.
        const QString bare = BareRegistrationNumber(stored);
        const QString trimmed = stored.trimmed();
        const bool found = (!bare.isEmpty() && FindSupplier(bare)) || (trimmed != bare && FindSupplier(trimmed));
        // The row holds the number as registered (the change clears the dependent fields).
        if (found) {
            const QString registered = text(qryPesqFornecedor, "NRINSJURFORN");
            if (registered != stored)
                number->setAsString(registered);
        }

        QString copy = bare;
        const QString type = Ajusta_Inscricao(copy);
        // The type masks the number for display only (through its get-text handler): the cell keeps
        // editing without a mask, so a longer number typed next is never cut to this one's form.
        cdsFornCmpExtra->FieldByName(QStringLiteral("IDTPIJURFORN"))->setAsString(type);
        if (!found)
            MensErro(msgPadrao->Msg(QStringLiteral("Forn_N_Cad")), true);
        copyField(qryPesqFornecedor, cdsFornCmpExtra, "CDFORNECED");

        const QVariant result = netFornCmpExtra->AppServer().Call(
            QStringLiteral("GetVd_FornCmpExtra"), text(qryMunicipio, "CDPAIS"), text(qryMunicipio, "SGESTADO"),
            text(qryMunicipio, "CDMUNICIPIO"), text(cdsFornCmpExtra, "CDFORNECED"));
        cdsAuxFornCmpExtra->setData(CheckResultServ(result, true, 0));
        if (!cdsAuxFornCmpExtra->IsEmpty())
            MensErro(msgPadrao->Msg(QStringLiteral("Forn_JCAD")), true);

        copyField(qryPesqFornecedor, cdsFornCmpExtra, "IDTPIJURFORN");
        copyField(qryPesqFornecedor, cdsFornCmpExtra, "NMRAZSOCFORN");
        copyField(qryPesqFornecedor, cdsFornCmpExtra, "NMFANTFORN");
    } catch (...) {
        DeactiveShowAvi();
        number->FocusControl();
        throw;
    }
}

bool TfrmFornCmpExtra::FindSupplier(const QString &number)
{
    qryPesqFornecedor->Close();
    qryPesqFornecedor->ParamByName(QStringLiteral("P_NRINSJURFORN"))->setAsString(number);
    qryPesqFornecedor->ParamByName(QStringLiteral("P_TNRINSJURFORN"))->setAsString(QString());
    qryPesqFornecedor->Open();
    return !qryPesqFornecedor->IsEmpty();
}

void TfrmFornCmpExtra::cdsFornCmpExtraBeforeInsert(TDataSet *dataSet)
{
    dataSet->FieldByName(QStringLiteral("NRINSJURFORN"))->FocusControl();
}

void TfrmFornCmpExtra::cdsFornCmpExtraAfterInsert(TDataSet *dataSet)
{
    if (NumberColumnSelected())
        dataSet->FieldByName(QStringLiteral("NRINSJURFORN"))->setEditMask(QString());
}

void TfrmFornCmpExtra::cdsFornCmpExtraBeforePost(TDataSet *dataSet)
{
    Vd_CdForn(true);
    copyField(qryMunicipio, dataSet, "CDPAIS");
    copyField(qryMunicipio, dataSet, "SGESTADO");
    copyField(qryMunicipio, dataSet, "CDMUNICIPIO");
}

void TfrmFornCmpExtra::cdsFornCmpExtraAfterPost(TDataSet *)
{
    SaveChanges();
}

void TfrmFornCmpExtra::cdsFornCmpExtraAfterDelete(TDataSet *)
{
    SaveChanges();
}

void TfrmFornCmpExtra::SaveChanges()
{
    if (cdsFornCmpExtra->ChangeCount() <= 0)
        return;
    try {
        ActiveShowAvi(MainForm(), saAtualizando, msgPadrao->Msg(QStringLiteral("SetAtualiza")));
        const QVariant result = netFornCmpExtra->AppServer().Call(QStringLiteral("SetData"), cdsFornCmpExtra->Delta());
        CheckResultServ(result, true, 0);
        DeactiveShowAvi();
        vaCacheForn.Clear();
        if (cdsFornCmpExtra->LogChanges())
            cdsFornCmpExtra->MergeChangeLog();
    } catch (...) {
        DeactiveShowAvi();
        cdsFornCmpExtra->CancelUpdates();
        throw;
    }
}

void TfrmFornCmpExtra::SettlePendingSupplier()
{
    const TDataSetState state = cdsFornCmpExtra->State();
    if (state != TDataSetState::dsInsert && state != TDataSetState::dsEdit)
        return;
    // Text still in the cell editor counts as typed.
    cdsFornCmpExtra->UpdateRecord();
    const bool typed = state == TDataSetState::dsInsert
                           ? !EmptyString(cdsFornCmpExtra->FieldByName(QStringLiteral("NRINSJURFORN"))->AsString())
                           : cdsFornCmpExtra->Modified();
    if (typed)
        cdsFornCmpExtra->Post();
    else
        cdsFornCmpExtra->Cancel();
}

void TfrmFornCmpExtra::cdsFornCmpExtraNRINSJURFORNChange(TField *)
{
    if (dtsPadrao->State() != TDataSetState::dsInsert)
        return;
    for (const char *name : {"NMRAZSOCFORN", "NMFANTFORN", "CDFORNECED", "IDTPIJURFORN"})
        cdsFornCmpExtra->FieldByName(QString::fromLatin1(name))->Clear();
}
