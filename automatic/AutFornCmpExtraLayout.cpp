// The automatic dialog's settings and its two selection groups.
#include "automatic/TfrmAutFornCmpExtra.h"

#include <QFrame>
#include <QGroupBox>
#include <QShortcut>
#include <QRadioButton>

#include "host/core/HandlerGuard.h"
#include "host/ui/StandardGlyphs.h"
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
    CreateSimular();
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

void TfrmAutFornCmpExtra::CreateSimular()
{
    // Below cancel, short enough to leave the screen code readable at the panel's foot. Reached with
    // F8 rather than Tab, so that Tab still goes from cancel back to the groups.
    sbtSimular = addMenuButton(panMenu, QStringLiteral("sbtSimular"), QStringLiteral("Simular"), GlyphVisualizar(), 57);
    sbtSimular->setGeometry(sbtSimular->x(), 57, sbtSimular->width(), 17);
    sbtSimular->setAccessibleName(QStringLiteral("Simular inclusão ou exclusão automática"));
    sbtSimular->setShowHint(true);
    sbtSimular->setFocusPolicy(Qt::ClickFocus);
    sbtSimular->OnClick = [this](QObject *sender) { sbtSimularClick(sender); };
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    f8->setObjectName(QStringLiteral("actSimular"));
    connect(f8, &QShortcut::activated, sbtSimular, [this] {
        if (sbtSimular->isEnabled())
            RunHandler([this] { sbtSimular->Click(); });
    });
}
