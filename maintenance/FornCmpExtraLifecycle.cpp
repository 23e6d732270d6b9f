// Creation, activation and close of the main screen, and its connection to the server module.
#include "maintenance/TfrmFornCmpExtra.h"

#include <QAction>

#include "host/core/HostSettings.h"
#include "host/net/TNetConnection.h"
#include "host/ui/HostWindow.h"
#include "host/ui/WaitAnimation.h"
#include "maintenance/CompanionScreens.h"
#include "module/ModuleState.h"
#if __has_include("filter/TfrmFiltroFornCmpExtra.h")
#include "filter/TfrmFiltroFornCmpExtra.h"
#endif
#include "automatic/TfrmAutFornCmpExtra.h"

void TfrmFornCmpExtra::FormCreate()
{
    TfrmPadraoGrid::FormCreate();
    // The report reads its own data: its button doesn't follow the supplier list.
    mnuImprimir->setEnabled(CompanionAvailable(TCompanionScreen::Relatorio));
    for (QAction *item : {mnuIncl, mnuExcl, mnuInclusao, mnuExclusao})
        item->setEnabled(CompanionAvailable(TCompanionScreen::Automatico));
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
        if (CompanionAvailable(TCompanionScreen::Filtro))
            CriaFiltroFornCmpExtra();
    }
}

void TfrmFornCmpExtra::FormClose(TCloseAction &action)
{
    // A refused row keeps the screen open.
    SettlePendingSupplier();
    boStCriado = false;
    netFornCmpExtra->setConnected(false);
    // A kept dialog exists only when its screen is part of the build.
#if __has_include("filter/TfrmFiltroFornCmpExtra.h")
    if (frmFiltroFornCmpExtra) {
        delete frmFiltroFornCmpExtra;
        frmFiltroFornCmpExtra = nullptr;
    }
#endif
    if (frmAutFornCmpExtra) {
        delete frmAutFornCmpExtra;
        frmAutFornCmpExtra = nullptr;
    }
    TfrmPadraoGrid::FormClose(action);
}
