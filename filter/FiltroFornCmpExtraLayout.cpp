// The filter dialog's settings, its two selection groups and the undo button of the side panel.
#include "filter/TfrmFiltroFornCmpExtra.h"

#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>

#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"
#include "module/ModuleState.h"
#include "shared/TSelectionGroup.h"

TfrmFiltroFornCmpExtra::TfrmFiltroFornCmpExtra(QWidget *parent) : TfrmFiltroPadrao(parent)
{
    setObjectName(QStringLiteral("frmFiltroFornCmpExtra"));
    setWindowTitle(QStringLiteral("Filtro Fornecedores para Compras Extras"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08104"));
    HelpFile = QStringLiteral("Esthelp.hlp");
    HelpContext = 11223100;
    setClientSize(314, 165);

    CreateQueryEstado();
    CreateQueryMunicipio();
    CreateGroups();

    sbtDesfazer = new TButtonFlat(QStringLiteral("sbtDesfazer"), QStringLiteral("Desfazer"), GlyphDesfazer(), panMenu);
    sbtDesfazer->setGeometry((kMenuWidth - 40) / 2, 117, 40, 21);
    // Tab follows the side panel from top to bottom: confirm, save, load, undo, help.
    QWidget::setTabOrder(btfLoadOpc, sbtDesfazer);
    QWidget::setTabOrder(sbtDesfazer, sbtHelp);
    // The help button sits at the foot of the side panel, above the screen code; at 165 pixels the
    // two would cover the undo button, so the dialog grows just enough to keep the help button
    // 2 pixels below it (165 exactly when nothing is under the help panel).
    const int belowHelp = height() - (panHelp->y() + panHelp->height());
    const int helpTopInPanel = sbtHelp->y();
    const int needed = sbtDesfazer->y() + sbtDesfazer->height() + 2 - helpTopInPanel + panHelp->height() + belowHelp;
    setClientSize(314, qMax(165, needed));
}

TfrmFiltroFornCmpExtra::~TfrmFiltroFornCmpExtra()
{
    // Freed other than through the main screen's close (the host window going away): the module
    // must not keep a dangling instance.
    if (frmFiltroFornCmpExtra == this)
        frmFiltroFornCmpExtra = nullptr;
}

void TfrmFiltroFornCmpExtra::CreateGroups()
{
    TSelectionGroupSettings estado;
    estado.entity = QStringLiteral("Estado");
    estado.caption = QStringLiteral("Estado");
    estado.keyList = &stListaEstado;
    estado.lookupSource = dtsEstado;
    estado.keyField = QStringLiteral("CHAVE");
    estado.refreshLookup = [this] { RefreshEstado(); };
    estado.messages = msgPadrao;
    estado.titleKey = QStringLiteral("Titulo_Estado");
    estado.emptyLookupKey = QStringLiteral("N_Estado");
    estado.missingListKey = QStringLiteral("Estado_DINF");
    grupoEstado = new TSelectionGroup(grbFiltroPadrao, estado);
    grupoEstado->groupBox()->setGeometry(7, 9, 98, 69);

    TSelectionGroupSettings municipio = estado;
    municipio.entity = QStringLiteral("Municipio");
    municipio.caption = QStringLiteral("Município");
    municipio.keyList = &stListaMunicipio;
    municipio.lookupSource = dtsMunicipio;
    municipio.refreshLookup = [this] { RefreshMunicipio(); };
    municipio.titleKey = QStringLiteral("Titulo_Municipio");
    municipio.emptyLookupKey = QStringLiteral("N_Municipio");
    municipio.missingListKey = QStringLiteral("Municipio_DINF");
    grupoMunicipio = new TSelectionGroup(grbFiltroPadrao, municipio);
    grupoMunicipio->groupBox()->setGeometry(108, 9, 98, 69);

    // Tab order: the state group, then the municipality group, then the side panel.
    QWidget::setTabOrder(grupoEstado->sbtPesq(), grupoMunicipio->rbtTodos());
    grupoEstado->rbtTodos()->setFocus(Qt::OtherFocusReason);
}
