// The export screen's two groups (served municipalities, destination suppliers), their
// validation and the export itself.
#include "export/TfrmExpFornCmpExtra.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMainWindow>
#include <QRadioButton>

#include "host/core/CheckResultServ.h"
#include "host/core/CheckRoutines.h"
#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/ui/HostWindow.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/TAnimate.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/FornCmpExtraLink.h"
#include "shared/TSelectionGroup.h"
#include "shared/TfrmSimulacao.h"

namespace {

// An export may copy millions of pairs in one transaction: the call waits for the server's
// answer as long as the server works on it, not the settings' per-call limit.
constexpr int kExportTimeoutSeconds = 24 * 3600;

} // namespace

void TfrmExpFornCmpExtra::rbtTodosMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtTodosClick(sender);
}

void TfrmExpFornCmpExtra::rbtListaMunicipioClick(QObject *sender)
{
    grupoMunicipio->rbtListaClick(sender);
}

void TfrmExpFornCmpExtra::rbtListaMunicipioKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoMunicipio->rbtListaKeyDown(sender, key, shift);
}

void TfrmExpFornCmpExtra::sbtPesqMunicipioClick(QObject *sender)
{
    grupoMunicipio->sbtPesqClick(sender);
}

void TfrmExpFornCmpExtra::rbtTodosFornClick(QObject *sender)
{
    grupoForn->rbtTodosClick(sender);
}

void TfrmExpFornCmpExtra::rbtListaFornClick(QObject *sender)
{
    grupoForn->rbtListaClick(sender);
}

void TfrmExpFornCmpExtra::rbtListaFornKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    grupoForn->rbtListaKeyDown(sender, key, shift);
}

void TfrmExpFornCmpExtra::sbtPesqListaFornClick(QObject *sender)
{
    grupoForn->sbtPesqClick(sender);
}

void TfrmExpFornCmpExtra::RefreshMunicipio()
{
    // The municipalities of the origin as the edit holds it now, fetched anew at every search.
    Vd_MedTipoMask(true);
    try {
        ActiveShowAvi(MainForm(), saRecebendo, msgPadrao->Msg(QStringLiteral("GetRecebendo")));
        const QVariant result = ServerConnection()->AppServer().Call(QStringLiteral("GetMunicipio"), OrigemCode());
        cdsMunicipio->setData(CheckResultServ(result, true, 0));
        DeactiveShowAvi();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmExpFornCmpExtra::RefreshDestino()
{
    // Every supplier but the origin found by the last validation; not validated again here.
    qryInscricaoDestino->Close();
    qryInscricaoDestino->ParamByName(QStringLiteral("P_CDFORNECED"))->setAsString(OrigemCode());
    qryInscricaoDestino->Open();
}

void TfrmExpFornCmpExtra::Vd_Municipio()
{
    grupoMunicipio->Validate();
}

void TfrmExpFornCmpExtra::Vd_FornDestino()
{
    grupoForn->Validate();
}

void TfrmExpFornCmpExtra::ShowMessagePanel(bool shown)
{
    if (shown) {
        panMensagem1->move(panMensagem1->x(), 44);
        panMensagem1->setVisible(true);
        panMensagem1->raise();
        amnTempo->setActive(true);
    } else {
        amnTempo->setActive(false);
        panMensagem1->setVisible(false);
    }
    repaint();
}

void TfrmExpFornCmpExtra::sbtImportExportClick(QObject *)
{
    Vd_MedTipoMask(true);
    Vd_Municipio();
    Vd_FornDestino();
    // By reference on the server's side; the server leaves them as they came.
    TSelectionPair destino = grupoForn->SelectionPair();
    TSelectionPair municipio = grupoMunicipio->SelectionPair();
    QString origem = OrigemCode();

    QCoreApplication::processEvents();
    ShowMessagePanel(true);
    try {
        // The call runs off the UI thread with input blocked; the panel's animation keeps moving.
        const QVariant result = ServerConnection()->AppServer().WithTimeout(kExportTimeoutSeconds)
                                    .Call(QStringLiteral("SetExpFornCmpExt"), destino.keyList, destino.allFlag,
                                          municipio.keyList, municipio.allFlag, origem);
        CheckResultServ(result, true, 0);
        ShowMessagePanel(false);
    } catch (...) {
        ShowMessagePanel(false);
        throw;
    }
    Interaction().message(TMsgDlgType::mtInformation, msgPadrao->Msg(QStringLiteral("EXPORT_REALIZADA")));
    if (TFornCmpExtraLink *link = FornCmpExtraLink())
        link->Verificar();
}

void TfrmExpFornCmpExtra::sbtSimularClick(QObject *)
{
    // The same validation and the same arguments as the export; nothing is written.
    Vd_MedTipoMask(true);
    Vd_Municipio();
    Vd_FornDestino();
    const TSelectionPair destino = grupoForn->SelectionPair();
    const TSelectionPair municipio = grupoMunicipio->SelectionPair();
    MostraSimulacao(ServerConnection(), QStringLiteral("PreviaExpFornCmpExt"),
                    {destino.keyList, destino.allFlag, municipio.keyList, municipio.allFlag, OrigemCode()},
                    windowTitle());
}
