// The commands that open the companion screens.
#include "maintenance/TfrmFornCmpExtra.h"

#include <QFrame>
#include <QMenu>

#include "host/ui/TButtonFlat.h"
#include "maintenance/CompanionScreens.h"

void TfrmFornCmpExtra::mnuFiltroClick(QObject *)
{
    CriaFiltroFornCmpExtra();
}

void TfrmFornCmpExtra::sbtAutomaticoClick(QObject *)
{
    // The geometry is relative to the button's parent, so panMenu has to be that parent for the
    // mapping to be right. A button at left 10, top 4 and height 24 opens the menu at (10, 28)
    // within the panel.
    const QRect button = sbtAutomatico->geometry();
    pmnCadAuto->popup(panMenu->mapToGlobal(QPoint(button.left(), button.top() + button.height())));
}

void TfrmFornCmpExtra::mnuInclusaoClick(QObject *)
{
    CriaAutFornCmpExtra(QStringLiteral("I"));
}

void TfrmFornCmpExtra::mnuExclusaoClick(QObject *)
{
    CriaAutFornCmpExtra(QStringLiteral("E"));
}

void TfrmFornCmpExtra::mnuExportarClick(QObject *)
{
    // Goes through the button's own click, so menu and button share one path.
    sbtExportar->Click();
}

void TfrmFornCmpExtra::sbtExportarClick(QObject *)
{
    CriaExporta();
}

void TfrmFornCmpExtra::sbtImprimirClick(QObject *)
{
    CriaRelFornCmpExtra();
}

void TfrmFornCmpExtra::mnuHistoricoClick(QObject *)
{
    CriaHistFornCmpExtra();
}
