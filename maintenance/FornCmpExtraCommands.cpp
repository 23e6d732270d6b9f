// The commands that open the companion screens.
#include "maintenance/TfrmFornCmpExtra.h"

#include <QFrame>
#include <QMenu>

#include "host/ui/TButtonFlat.h"
#include "maintenance/CompanionScreens.h"

void TfrmFornCmpExtra::mnuFiltroClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Filtro))
        CriaFiltroFornCmpExtra();
}

void TfrmFornCmpExtra::sbtAutomaticoClick(QObject *)
{
    const QRect button = sbtAutomatico->geometry();
    pmnCadAuto->popup(panMenu->mapToGlobal(QPoint(button.left(), button.top() + button.height())));
}

void TfrmFornCmpExtra::mnuInclusaoClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Automatico))
        CriaAutFornCmpExtra(QStringLiteral("I"));
}

void TfrmFornCmpExtra::mnuExclusaoClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Automatico))
        CriaAutFornCmpExtra(QStringLiteral("E"));
}

void TfrmFornCmpExtra::mnuExportarClick(QObject *)
{
    sbtExportar->Click();
}

void TfrmFornCmpExtra::sbtExportarClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Exportar))
        CriaExporta();
}

void TfrmFornCmpExtra::sbtImprimirClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Relatorio))
        CriaRelFornCmpExtra();
}

void TfrmFornCmpExtra::mnuHistoricoClick(QObject *)
{
    if (CompanionAvailable(TCompanionScreen::Historico))
        CriaHistFornCmpExtra();
}
