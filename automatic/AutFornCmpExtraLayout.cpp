// The automatic dialog's settings and its two selection groups.
#include "automatic/TfrmAutFornCmpExtra.h"

#include <QGroupBox>
#include <QRadioButton>

#include "host/ui/TButtonFlat.h"
#include "module/ModuleState.h"
#include "shared/TRegistrationDisplay.h"
#include "shared/TSelectionGroup.h"

TfrmAutFornCmpExtra::TfrmAutFornCmpExtra(QWidget *parent) : TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmAutFornCmpExtra"));
    setWindowTitle(QStringLiteral("Inclusão/Exclusão Automática"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08103"));
    HelpFile = QStringLiteral("Cmphelp.hlp");
    HelpContext = 10400703;
    setClientSize(268, 90);

    CreateQueryMunicipio();
    CreateQueryPesqForn();
    CreateGroups();
}

TfrmAutFornCmpExtra::~TfrmAutFornCmpExtra()
{
    // Freed other than through the main screen's close (the host window going away): the module
    // must not keep a dangling instance.
    if (frmAutFornCmpExtra == this)
        frmAutFornCmpExtra = nullptr;
}

void TfrmAutFornCmpExtra::CreateGroups()
{
    TSelectionGroupSettings fornecedor;
    fornecedor.entity = QStringLiteral("Forn");
    fornecedor.caption = QStringLiteral("Fornecedor");
    fornecedor.groupBoxName = QStringLiteral("grbFornecedor");
    fornecedor.keyList = &stListaForn;
    fornecedor.lookupSource = dtsPesqForn;
    fornecedor.keyField = QStringLiteral("CDFORNECED");
    fornecedor.refreshLookup = [this] { RefreshPesqForn(); };
    fornecedor.messages = msgPadrao;
    fornecedor.titleKey = QStringLiteral("Titulo_Fornecedor");
    fornecedor.emptyLookupKey = QStringLiteral("N_Forn_Cad");
    fornecedor.missingListKey = QStringLiteral("Forne_DINF");
    fornecedor.listCheckedAtStart = true;
    fornecedor.searchEnabledAtStart = true;
    fornecedor.searchPos = QPoint(61, 40);
    grupoFornecedor = new TSelectionGroup(grbDadosRel, fornecedor);
    grupoFornecedor->groupBox()->setGeometry(6, 9, 98, 69);

    TSelectionGroupSettings municipio = fornecedor;
    municipio.entity = QStringLiteral("Municipio");
    municipio.caption = QStringLiteral("Município");
    municipio.groupBoxName.clear();
    municipio.keyList = &stListaMunicipio;
    municipio.lookupSource = dtsMunicipio;
    municipio.keyField = QStringLiteral("CHAVE");
    municipio.refreshLookup = [this] { RefreshMunicipio(); };
    municipio.titleKey = QStringLiteral("Titulo_Municipio");
    municipio.emptyLookupKey = QStringLiteral("N_Municipio");
    municipio.missingListKey = QStringLiteral("Municipio_DINF");
    municipio.searchPos = QPoint(62, 40);
    grupoMunicipio = new TSelectionGroup(grbDadosRel, municipio);
    grupoMunicipio->groupBox()->setGeometry(108, 9, 98, 69);

    // Each search button's accessible name says what it searches.
    grupoFornecedor->sbtPesq()->setAccessibleName(QStringLiteral("Pesquisar fornecedor"));
    grupoMunicipio->sbtPesq()->setAccessibleName(QStringLiteral("Pesquisar município"));

    // Tab order: the supplier group, then the municipality group, then the side panel.
    QWidget::setTabOrder(grupoFornecedor->sbtPesq(), grupoMunicipio->rbtTodos());
    QWidget::setTabOrder(grupoMunicipio->sbtPesq(), sbtConfirma);
    QWidget::setTabOrder(sbtConfirma, sbtCancel);
    grupoFornecedor->rbtLista()->setFocus(Qt::OtherFocusReason);
}
