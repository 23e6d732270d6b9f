// Creation, activation and close of the main screen, and its connection to the server module.
#include "maintenance/TfrmFornCmpExtra.h"

#include "host/core/HostSettings.h"
#include "host/net/TNetConnection.h"
#include "host/ui/HostWindow.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/CompanionScreens.h"
#include "module/ModuleState.h"
#include "automatic/TfrmAutFornCmpExtra.h"
#include "filter/TfrmFiltroFornCmpExtra.h"

void TfrmFornCmpExtra::FormCreate()
{
    TfrmPadraoGrid::FormCreate();
    // The report reads its own data: its button doesn't follow the supplier list.
    mnuImprimir->setEnabled(true);
    ActiveShowAvi(MainForm(), saConectando);
    netFornCmpExtra->setConnected(true);
    DeactiveShowAvi();
    boAbreFiltro = true;
}

void TfrmFornCmpExtra::netFornCmpExtraBeforeConnect(TNetConnection *sender)
{
    sender->setHost(WebURL());
    sender->setPort(WebPort());
}

void TfrmFornCmpExtra::FormActivate()
{
    repaint();
    if (boAbreFiltro) {
        boAbreFiltro = false;
        CriaFiltroFornCmpExtra();
    }
}

void TfrmFornCmpExtra::FormClose(TCloseAction &action)
{
    // A refused row keeps the screen open.
    SettlePendingSupplier();
    boStCriado = false;
    netFornCmpExtra->setConnected(false);
    // The filter and automatic dialogs are kept between uses; they go with the screen.
    if (frmFiltroFornCmpExtra) {
        delete frmFiltroFornCmpExtra;
        frmFiltroFornCmpExtra = nullptr;
    }
    if (frmAutFornCmpExtra) {
        delete frmAutFornCmpExtra;
        frmAutFornCmpExtra = nullptr;
    }
    TfrmPadraoGrid::FormClose(action);
}
