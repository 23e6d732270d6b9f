// Supplier list loading through the supplier cache.
#include "maintenance/TfrmFornCmpExtra.h"

#include "host/core/CheckResultServ.h"
#include "host/core/TMessages.h"
#include "host/ui/HostWindow.h"
#include "host/data/TClientDataSet.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/WaitAnimation.h"

void TfrmFornCmpExtra::GetFornCmpExtra(QString CDPAIS, QString SGESTADO, QString CDMUNICIPIO)
{
    int row = -1;
    bool added = false;
    try {
        row = vaCacheForn.Find(CDPAIS, SGESTADO, CDMUNICIPIO);
        if (row < 0) {
            row = vaCacheForn.Add(CDPAIS, SGESTADO, CDMUNICIPIO);
            added = true;
            FetchPacket(row);
        }
        cdsFornCmpExtra->setData(vaCacheForn.Packet(row));
    } catch (...) {
        DeactiveShowAvi();
        // A row without a packet would hide the municipality's suppliers until the cache is next
        // emptied; dropping it makes the next visit ask the server again.
        if (added && vaCacheForn.RowCount() == row + 1)
            vaCacheForn.RemoveLast();
        throw;
    }
}

void TfrmFornCmpExtra::FetchPacket(int row)
{
    const QString text = msgPadrao->Msg(QStringLiteral("GetRecebendo"));
    ActiveShowAvi(MainForm(), saRecebendo, text);
    QString cdPais = vaCacheForn.CdPais(row);
    QString sgEstado = vaCacheForn.SgEstado(row);
    QString cdMunicipio = vaCacheForn.CdMunicipio(row);
    const QVariant result =
        netFornCmpExtra->AppServer().Call(QStringLiteral("GetFornCmpExtra"), cdPais, sgEstado, cdMunicipio);
    vaCacheForn.SetPacket(row, CheckResultServ(result, true, 0));
    DeactiveShowAvi();
}

void TfrmFornCmpExtra::qryMunicipioBeforeScroll(TDataSet *)
{
    SettlePendingSupplier();
}

void TfrmFornCmpExtra::qryMunicipioBeforeClose(TDataSet *)
{
    SettlePendingSupplier();
}

void TfrmFornCmpExtra::qryMunicipioAfterScroll(TDataSet *dataSet)
{
    GetFornCmpExtra(dataSet->FieldByName(QStringLiteral("CDPAIS"))->AsString(),
                    dataSet->FieldByName(QStringLiteral("SGESTADO"))->AsString(),
                    dataSet->FieldByName(QStringLiteral("CDMUNICIPIO"))->AsString());
}

void TfrmFornCmpExtra::qryMunicipioAfterClose(TDataSet *)
{
    vaCacheForn.Clear();
    // With no municipality current the lower grid must not go on listing (and offering to delete)
    // the last one's suppliers; it stays open, so the commands keep their browse states.
    if (cdsFornCmpExtra->Active())
        cdsFornCmpExtra->CreateDataSet();
}

void TfrmFornCmpExtra::sbtVerificarClick(QObject *)
{
    SettlePendingSupplier();
    vaCacheForn.Clear();
    // A closed or empty municipality list has no current municipality to reload.
    if (qryMunicipio->Active() && !qryMunicipio->IsEmpty())
        qryMunicipioAfterScroll(qryMunicipio);
}
