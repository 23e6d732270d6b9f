// The export screen's settings and controls: the origin group with the supplier and the served
// municipalities, the destination group, and the message panel of the running export.
#include "export/TfrmExpFornCmpExtra.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>

#include "host/core/HandlerGuard.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TAnimate.h"
#include "host/ui/TButtonFlat.h"
#include "host/data/TDataSource.h"
#include "host/ui/TBtnPesquisa.h"
#include "host/ui/TMaskEdit.h"
#include "module/ModuleState.h"
#include "shared/TRegistrationDisplay.h"
#include "shared/TSelectionGroup.h"

namespace {

constexpr int kClientWidth = 431;
// Everything inside is placed by fixed pixel coordinates, so a change of this size or of the
// heights below has to be carried through CreateOrigin, CreateGroups and CreateMessagePanel.
constexpr int kClientHeight = 207;
// Heights of the stacked group boxes inside grbDadosRel.
constexpr int kSupplierHeight = 62;
constexpr int kGroupHeight = 46;
// Room at the top of a group box for its caption. No layout manager keeps children off the
// caption, so the boxes nested in grbOrigem and grbDestino start at this y.
constexpr int kCaptionHeight = 16;

// Returns a copy of the widget's font with the weight set explicitly, so the weight no longer
// follows the parent's font.
QFont boldOf(const QWidget *w, bool bold = true)
{
    QFont f = w->font();
    f.setBold(bold);
    return f;
}

// The bold font set here passes on to the children of the box through Qt's font inheritance; the
// two edits therefore ask for boldOf(..., false).
QGroupBox *groupBox(const QString &name, const QString &caption, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setFont(boldOf(box));
    return box;
}

QLabel *label(const QString &name, const QString &caption, QWidget *parent, bool bold = true)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setFont(boldOf(l, bold));
    // Sized after the font is set, since bold text is wider. CreateMessagePanel relies on this
    // width to centre its caption.
    l->adjustSize();
    return l;
}

// A group's radios side by side: the groups lie in bands of the screen's height.
TSelectionGroupSettings inBand(TSelectionGroupSettings s)
{
    s.allPos = {10, 19};
    s.listPos = {80, 19};
    s.searchPos = {140, 17};
    return s;
}

} // namespace

TfrmExpFornCmpExtra::TfrmExpFornCmpExtra(QWidget *parent) : TfrmPadrImportExport(parent)
{
    setObjectName(QStringLiteral("frmExpFornCmpExtra"));
    setWindowTitle(QStringLiteral("Exportação de Fornecedores para Compras Extras"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08101"));
    HelpFile = QStringLiteral("Cmphelp.hlp");
    HelpContext = 10400701;
    setClientSize(kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight); // a dialog border: not resizable
    sbtImportExport->setHint(QStringLiteral("Exportar"));
    // Nothing here reports progress.
    panProgresso->setEnabled(false);
    panProgresso->setVisible(false);

    // The order matters: CreateOrigin and CreateGroups hand out the data sources made here,
    // CreateGroups measures grbOrigem, and the change handler connected by BindEvents touches
    // edtRazSocForn and grupoForn. CreateSimular has to precede the tab order, which includes its
    // button.
    CreateDataSets();
    CreateOrigin();
    CreateGroups();
    CreateMessagePanel();
    BindEvents();
    CreateSimular();

    // Tab order of the screen's controls, then the side panel.
    QWidget::setTabOrder(medTipoMask, btnFornecedor);
    // Each call puts its second widget behind its first, so the calls run from the front of the
    // chain to its end. The radio between a group's rbtTodos and its search button is not placed
    // here.
    QWidget::setTabOrder(btnFornecedor, grupoMunicipio->rbtTodos());
    QWidget::setTabOrder(grupoMunicipio->sbtPesq(), grupoForn->rbtTodos());
    QWidget::setTabOrder(grupoForn->sbtPesq(), sbtImportExport);
    QWidget::setTabOrder(sbtImportExport, sbtFechar);
    QWidget::setTabOrder(sbtFechar, sbtSimular);
    // Comes after BindEvents has installed the event filter, so that the first focus-in of the
    // edit reaches medTipoMaskEnter.
    medTipoMask->setFocus(Qt::OtherFocusReason);
}

TfrmExpFornCmpExtra::~TfrmExpFornCmpExtra()
{
    // Cleared only while it still points to this instance; destroying an older screen must not
    // drop the pointer to a newer one.
    if (frmExpFornCmpExtra == this)
        frmExpFornCmpExtra = nullptr;
}

void TfrmExpFornCmpExtra::CreateOrigin()
{
    const int width = grbDadosRel->width();
    grbOrigem = groupBox(QStringLiteral("grbOrigem"), QStringLiteral("Origem"), grbDadosRel);
    // 16 + 62 + 46 + 4 = 128: caption, supplier box, municipality group, and 2 pixels both above
    // and below that group.
    grbOrigem->setGeometry(0, 0, width, kCaptionHeight + kSupplierHeight + kGroupHeight + 4);

    GroupBox2 = groupBox(QStringLiteral("GroupBox2"), QStringLiteral("Fornecedor de Origem"), grbOrigem);
    GroupBox2->setGeometry(2, kCaptionHeight, width - 4, kSupplierHeight);

    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Inscrição"), GroupBox2);
    Label1->move(8, 17);
    medTipoMask = new TMaskEdit(GroupBox2);
    medTipoMask->setObjectName(QStringLiteral("medTipoMask"));
    medTipoMask->setAccessibleName(QStringLiteral("Inscrição do fornecedor de origem"));
    medTipoMask->setFont(boldOf(medTipoMask, false));
    medTipoMask->setGeometry(8, 33, 140, 21);
    // Tooltip colours are read from the edit's own palette at creation, so they come from the
    // current theme instead of fixed values.
    QPalette tip = medTipoMask->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    medTipoMask->setPalette(tip);
    Label1->setBuddy(medTipoMask);

    btnFornecedor = new TBtnPesquisa(GroupBox2);
    btnFornecedor->setObjectName(QStringLiteral("btnFornecedor"));
    btnFornecedor->setAccessibleName(QStringLiteral("Pesquisar fornecedor de origem"));
    btnFornecedor->setGeometry(150, 33, 21, 21);
    btnFornecedor->setAssociate(medTipoMask);
    btnFornecedor->setTitle(QStringLiteral("Fornecedor"));
    // btnFornecedorBeforePesq fills the data set behind this source before the lookup, and
    // btnFornecedorAfterPesq copies the chosen number and name into the two edits.
    btnFornecedor->setDataSource(dtsInscricaoOrigem);
    btnFornecedor->setEmptyError(QStringLiteral("Não há fornecedor cadastrado."));

    lblRazSocForn = label(QStringLiteral("lblRazSocForn"), QStringLiteral("Razão Social"), GroupBox2);
    lblRazSocForn->move(178, 17);
    edtRazSocForn = new QLineEdit(GroupBox2);
    edtRazSocForn->setObjectName(QStringLiteral("edtRazSocForn"));
    edtRazSocForn->setAccessibleName(QStringLiteral("Razão social do fornecedor de origem"));
    edtRazSocForn->setFont(boldOf(edtRazSocForn, false));
    // 186 is the left position 178 plus a right margin of 8.
    edtRazSocForn->setGeometry(178, 33, GroupBox2->width() - 186, 21);
    // Display only: ShowName fills it after a validation or a lookup, and a change of the number
    // empties it.
    edtRazSocForn->setEnabled(false);
    QPalette face = edtRazSocForn->palette();
    face.setColor(QPalette::Disabled, QPalette::Base, face.color(QPalette::Button));
    edtRazSocForn->setPalette(face);
    lblRazSocForn->setBuddy(edtRazSocForn);
}

void TfrmExpFornCmpExtra::CreateGroups()
{
    const int width = grbDadosRel->width();
    TSelectionGroupSettings municipio;
    municipio.entity = QStringLiteral("Municipio");
    municipio.caption = QStringLiteral("Município Atendido");
    // The group keeps the address of this global string, which therefore has to outlive it.
    // FormCreate empties both lists, so a new screen starts without the previous selection.
    municipio.keyList = &stListaMunicipio;
    municipio.lookupSource = dtsMunicipio;
    municipio.keyField = QStringLiteral("CHAVE");
    // RefreshMunicipio validates the origin first, so a search with an empty or unknown number
    // fails before the server is asked for municipalities.
    municipio.refreshLookup = [this] { RefreshMunicipio(); };
    municipio.messages = msgPadrao;
    municipio.titleKey = QStringLiteral("Titulo_Municipio");
    municipio.emptyLookupKey = QStringLiteral("N_Municipio");
    municipio.missingListKey = QStringLiteral("Municipio_DINF");
    municipio.focusOnFailure = TFocusOnFailure::AfterMessage;
    grupoMunicipio = new TSelectionGroup(grbOrigem, inBand(municipio));
    // Top 16 + 62 + 2 = 80 and height 46 end at 126, inside the 128 of grbOrigem.
    grupoMunicipio->groupBox()->setGeometry(2, kCaptionHeight + kSupplierHeight + 2, width - 4, kGroupHeight);
    grupoMunicipio->sbtPesq()->setAccessibleName(QStringLiteral("Pesquisar município atendido"));

    // QRect::bottom() is top + height - 1, here 127; the added 1 makes the destination box start
    // at 128, directly below the origin.
    const int destinoTop = grbOrigem->geometry().bottom() + 1;
    grbDestino = groupBox(QStringLiteral("grbDestino"), QStringLiteral("Destino"), grbDadosRel);
    grbDestino->setGeometry(0, destinoTop, width, grbDadosRel->height() - destinoTop);

    TSelectionGroupSettings forn;
    forn.entity = QStringLiteral("Forn");
    forn.caption = QStringLiteral("Fornecedor de Destino");
    forn.groupBoxName = QStringLiteral("grbFilial");
    forn.searchButtonName = QStringLiteral("sbtPesqListaForn");
    forn.keyList = &stListaForn;
    forn.lookupSource = dtsInscricaoDestino;
    forn.keyField = QStringLiteral("CDFORNECED");
    // Unlike the municipality search this does not validate the edit: it excludes the supplier
    // that qryFornecedor last found.
    forn.refreshLookup = [this] { RefreshDestino(); };
    forn.messages = msgPadrao;
    forn.titleKey = QStringLiteral("Fornecedor");
    forn.missingListKey = QStringLiteral("Forn_Dest_ni");
    // Goes together with the absent emptyLookupKey: this group has no message for an empty lookup.
    forn.checkEmptyLookup = false;
    forn.allEmptiesList = false;
    forn.focusOnFailure = TFocusOnFailure::AfterMessage;
    grupoForn = new TSelectionGroup(grbDestino, inBand(forn));
    grupoForn->groupBox()->setGeometry(2, kCaptionHeight, width - 4, kGroupHeight);
    grupoForn->sbtPesq()->setAllowAllUp(true);
    grupoForn->sbtPesq()->setAccessibleName(QStringLiteral("Pesquisar fornecedores de destino"));
}

void TfrmExpFornCmpExtra::CreateMessagePanel()
{
    auto panel = [](const QString &name, QWidget *parent) {
        auto *p = new QFrame(parent);
        p->setObjectName(name);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->setLineWidth(2);
        p->setAutoFillBackground(true);
        return p;
    };
    panMensagem1 = panel(QStringLiteral("panMensagem1"), grbDadosRel);
    panMensagem1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The y of 0 is provisional; ShowMessagePanel moves the panel to 44 each time it shows it.
    panMensagem1->setGeometry(44, 0, 280, 100);
    panMensagem2 = panel(QStringLiteral("panMensagem2"), panMensagem1);
    // 270 by 90 at (5, 5) leaves an even 5-pixel border inside the 280 by 100 outer panel.
    panMensagem2->setGeometry(5, 5, 270, 90);

    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Exportando Filial não Atendida"), panMensagem2);
    QPalette black = Label2->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label2->setPalette(black);
    Label2->setAttribute(Qt::WA_TranslucentBackground);
    Label2->move((panMensagem2->width() - Label2->width()) / 2, 12);
    panMensagem1->setAccessibleName(Label2->text());

    amnTempo = new TAnimate(panMensagem2);
    amnTempo->setObjectName(QStringLiteral("amnTempo"));
    amnTempo->setAccessibleName(QStringLiteral("Exportação em andamento"));
    amnTempo->setStopFrame(23);
    // Centred: (270 - 44) / 2 = 113.
    amnTempo->setGeometry((panMensagem2->width() - 44) / 2, 36, 44, 44);
    // Stays hidden until sbtImportExportClick starts the export; ShowMessagePanel switches panel
    // and animation together.
    panMensagem1->setVisible(false);
}

// While the screen is up the user works in it: the creation routine's hourglass gives way to the
// arrow until it closes.
void TfrmExpFornCmpExtra::showEvent(QShowEvent *event)
{
    TfrmPadrImportExport::showEvent(event);
    // Show events can repeat without a hide between them; the flag keeps it to one push, matched
    // by one pop in hideEvent. Without an override cursor there is nothing to cover.
    if (!arrowPushed_ && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        arrowPushed_ = true;
    }
}

void TfrmExpFornCmpExtra::hideEvent(QHideEvent *event)
{
    // Override cursors form a stack, so the arrow has to come off before the creation routine's
    // guard restores its own; popping without a push would remove the hourglass instead.
    if (arrowPushed_) {
        QGuiApplication::restoreOverrideCursor();
        arrowPushed_ = false;
    }
    TfrmPadrImportExport::hideEvent(event);
}

void TfrmExpFornCmpExtra::CreateSimular()
{
    // Below the side panel's two buttons.
    sbtSimular = addMenuButton(panMenu, QStringLiteral("sbtSimular"), QStringLiteral("Simular"), GlyphVisualizar(), 62);
    sbtSimular->setAccessibleName(QStringLiteral("Simular exportação"));
    sbtSimular->setShowHint(true);
    sbtSimular->OnClick = [this](QObject *sender) { sbtSimularClick(sender); };
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    f8->setObjectName(QStringLiteral("actSimular"));
    connect(f8, &QShortcut::activated, sbtSimular, [this] {
        // The shortcut belongs to the window and fires whatever the button's state, so that state
        // is tested here. Click() then takes the same path as the mouse.
        if (sbtSimular->isEnabled())
            RunHandler([this] { sbtSimular->Click(); });
    });
}
