// The report screen's settings and its three selection groups.
#include "report/TfrmRelFornCmpExtra.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "host/ui/TButtonFlat.h"
#include "module/ModuleState.h"
#include "shared/TRegistrationDisplay.h"
#include "shared/TSelectionGroup.h"

// The order of the steps matters: the display needs msgPadrao, and CreateGroups copies the data
// source pointers, so the queries that create those sources must come first. Built the other way
// round, the groups would be given null sources.
TfrmRelFornCmpExtra::TfrmRelFornCmpExtra(QWidget *parent) : TfrmDadosGerRel(parent)
{
    setObjectName(QStringLiteral("frmRelFornCmpExtra"));
    setWindowTitle(QStringLiteral("Fornecedores para Compras Extras"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08105"));
    HelpFile = QStringLiteral("Cmphelp.hlp");
    HelpContext = 10400705;
    setReportCode(QStringLiteral("CMP081"));
    // Three groups of 98 pixels from left 6, 101 apart, then the side panel. At 147 pixels the
    // screen code at the foot of the side panel would cover the close button, so the screen grows
    // just enough to keep it below (147 when the buttons leave room).
    const int belowButtons = sbtFechar->y() + sbtFechar->height() + 16 + 1;
    // The width is 6 + 303 + 6 = 315 plus the side panel. For the height, a close button ending at
    // 140 gives 140 + 16 + 1 = 157, which wins over 147; one ending at 120 gives 137, and 147
    // stays.
    setClientSize(6 + 3 * 101 + 6 + kMenuWidth, qMax(147, belowButtons));
    move(326, 252);

    TRegistrationDisplaySettings display;
    display.messages = msgPadrao;
    registrationDisplay_ = std::make_unique<TRegistrationDisplay>(display);

    CreateQueryPesqForn();
    CreateQueryEstado();
    CreateQueryMunicipio();
    CreateGroups();

    rpddPadrao->OnBeforeGetQueryParams = [this](TReportParams &params, bool &accept) {
        rpddPadraoBeforeGetQueryParams(params, accept);
    };
}

TfrmRelFornCmpExtra::~TfrmRelFornCmpExtra()
{
    // Clears the module's pointer when the screen is destroyed by another route than its creation
    // routine, such as by its parent. The comparison keeps a second instance from clearing a
    // pointer that is not its own.
    if (frmRelFornCmpExtra == this)
        frmRelFornCmpExtra = nullptr;
}

// Each group's settings start as a copy of the previous group's, so whatever is not set again is
// inherited. The municipality group, for instance, keeps the key field CHAVE and the search button
// position of the state group. A setting changed for one group therefore reaches the later ones
// unless they override it.
void TfrmRelFornCmpExtra::CreateGroups()
{
    TSelectionGroupSettings forn;
    forn.entity = QStringLiteral("Forn");
    forn.caption = QStringLiteral("Fornecedor");
    forn.groupBoxName = QStringLiteral("grbFornecedor");
    forn.keyList = &stListaForn;
    forn.lookupSource = dtsPesqForn;
    forn.keyField = QStringLiteral("CDFORNECED");
    forn.refreshLookup = [this] { RefreshPesqForn(); };
    forn.messages = msgPadrao;
    forn.titleKey = QStringLiteral("Titulo_Fornecedor");
    forn.emptyLookupKey = QStringLiteral("N_Forn_Cad");
    forn.missingListKey = QStringLiteral("Forne_DINF");
    forn.searchPos = QPoint(61, 40);
    grupoForn = new TSelectionGroup(grbDadosRel, forn);
    grupoForn->groupBox()->setGeometry(6, 45, 98, 69);

    TSelectionGroupSettings estado = forn;
    estado.entity = QStringLiteral("Estado");
    estado.caption = QStringLiteral("Estado");
    // Without this the copy would carry the name grbFornecedor over to the state group, and from
    // there to the municipality group.
    estado.groupBoxName.clear();
    estado.keyList = &stListaEstado;
    estado.lookupSource = dtsEstado;
    estado.keyField = QStringLiteral("CHAVE");
    estado.refreshLookup = [this] { RefreshEstado(); };
    estado.titleKey = QStringLiteral("Titulo_Estado");
    estado.emptyLookupKey = QStringLiteral("N_Estado");
    estado.missingListKey = QStringLiteral("Estado_DINF");
    estado.searchPos = QPoint(62, 40);
    grupoEstado = new TSelectionGroup(grbDadosRel, estado);
    // The left edges step by 101: 6, 107, 208, which leaves 3 pixels between boxes 98 wide.
    grupoEstado->groupBox()->setGeometry(107, 45, 98, 69);

    TSelectionGroupSettings municipio = estado;
    municipio.entity = QStringLiteral("Municipio");
    municipio.caption = QStringLiteral("Município");
    municipio.keyList = &stListaMunicipio;
    municipio.lookupSource = dtsMunicipio;
    municipio.refreshLookup = [this] { RefreshMunicipio(); };
    municipio.titleKey = QStringLiteral("Titulo_Municipio");
    municipio.emptyLookupKey = QStringLiteral("N_Municipio");
    municipio.missingListKey = QStringLiteral("Municipio_DINF");
    grupoMunicipio = new TSelectionGroup(grbDadosRel, municipio);
    grupoMunicipio->groupBox()->setGeometry(208, 45, 98, 69);

    // Tab order: supplier, state, municipality, then the side panel's buttons.
    QWidget::setTabOrder(grupoForn->sbtPesq(), grupoEstado->rbtTodos());
    QWidget::setTabOrder(grupoEstado->sbtPesq(), grupoMunicipio->rbtTodos());
    QWidget::setTabOrder(grupoMunicipio->sbtPesq(), sbtPrint);
    grupoForn->rbtTodos()->setFocus(Qt::OtherFocusReason);
}
