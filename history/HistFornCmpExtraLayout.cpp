// The history screen's layout: the filters above, the batches, the pairs of the current batch
// below them, and the side panel's buttons; its two client data sets and how their fields show.
#include "history/TfrmHistFornCmpExtra.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "module/ModuleState.h"
#include "shared/ReadOnlyGrid.h"
#include "shared/TRegistrationDisplay.h"

namespace {

// The fields of GetLotes and GetParesLote, in their order, as the grids show them.
const std::initializer_list<TReadOnlyColumn> kLoteFields = {
    {"NRLOTE", 20, "Lote", 45},           {"DTLOTE", 24, "Data e hora", 130},
    {"NMUSUARIO", 60, "Usuário", 80},     {"IDUSUVERIFICADO", 1, "Verificado", 65},
    {"NMMETODO", 30, "Operação", 130},    {"DSARGUMENTOS", 255, nullptr, 0},
    {"QTINCLUIDOS", 20, "Incluídos", 60}, {"QTEXCLUIDOS", 20, "Excluídos", 60},
    {"QTIGNORADOS", 20, "Ignorados", 60}, {"NRLOTEDESFEITO", 20, "Desfaz o lote", 75},
    {"NRLOTEDESFEITOPOR", 20, "Desfeito pelo lote", 95}};
// CDPAIS, SGESTADO and CDMUNICIPIO have sizes 4, 2 and 4, which add up to the 10 characters the
// municipality filter demands. CDFORNECED is 21 long, the same limit as the supplier filter.
const std::initializer_list<TReadOnlyColumn> kParFields = {
    {"IDOPERACAO", 1, "Alteração", 70},  {"CDPAIS", 4, "País", 40},
    {"SGESTADO", 2, "Estado", 45},       {"CDMUNICIPIO", 4, "Código", 50},
    {"NMMUNICIPIO", 60, "Município", 150}, {"CDFORNECED", 21, nullptr, 0},
    {"IDTPIJURFORN", 1, "Tipo", 70},     {"NRINSJURFORN", 20, "Inscrição", 130},
    {"NMRAZSOCFORN", 40, "Razão Social", 260}};

// The selection stays visible without focus, so the batch whose pairs are listed can still be told
// when the user moves to the lower grid or the buttons.
constexpr TDBGridOptions kGridOptions =
    dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgAlwaysShowSelection;

// Builds one filter: a caption and, below it, its edit. The caption ends at 16 + 14 = 30 and the
// edit starts at 31, so all filters line up and only left and width vary.
QLineEdit *filterEdit(QWidget *parent, const QString &name, const QString &label, const QString &accessibleName,
                      int left, int width, int maxLength, const QString &placeholder)
{
    auto *caption = new QLabel(label, parent);
    // The first three letters of the edit's name are replaced: edtDataIni gives lblDataIni. A name
    // therefore needs a three-letter prefix.
    caption->setObjectName(QStringLiteral("lbl") + name.mid(3));
    caption->setGeometry(left, 16, width, 14);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setMaxLength(maxLength);
    edit->setPlaceholderText(placeholder);
    edit->setGeometry(left, 31, width, 21);
    caption->setBuddy(edit);
    return edit;
}

} // namespace

TfrmHistFornCmpExtra::TfrmHistFornCmpExtra(QWidget *parent)
    : TfrmPadraoDialogo(QStringLiteral("grbDadosRel"), parent)
{
    setObjectName(QStringLiteral("frmHistFornCmpExtra"));
    setWindowTitle(QStringLiteral("Histórico de Alterações"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08106"));
    HelpFile = QStringLiteral("Cmphelp.hlp");
    HelpContext = 10400706;
    grbDadosRel = dataBox();
    setClientSize(900, 560);

    // The order matters: the grids take the data sources made here, and CreateButtons ends with a
    // tab order that needs the filters and grids to exist.
    CreateDataSets();
    CreateFilters();
    CreateGrids();
    CreateButtons();
}

TfrmHistFornCmpExtra::~TfrmHistFornCmpExtra()
{
    // The module's pointer is cleared only if it still points to this instance, so destroying an
    // older screen cannot wipe the pointer to a newer one.
    if (frmHistFornCmpExtra == this)
        frmHistFornCmpExtra = nullptr;
}

void TfrmHistFornCmpExtra::CreateDataSets()
{
    // Each field list serves twice, for the data set here and for its grid in CreateGrids, so a
    // column is added or resized in one place.
    cdsLotes = ReadOnlyDataSet(QStringLiteral("cdsLotes"), kLoteFields, this);
    cdsPares = ReadOnlyDataSet(QStringLiteral("cdsPares"), kParFields, this);
    dtsLotes = new TDataSource(this);
    dtsLotes->setObjectName(QStringLiteral("dtsLotes"));
    dtsLotes->setDataSet(cdsLotes);
    dtsPares = new TDataSource(this);
    dtsPares->setObjectName(QStringLiteral("dtsPares"));
    dtsPares->setDataSet(cdsPares);

    // LoteGetText tells these fields apart by name and treats any name other than the first two as
    // a method. A further field hooked here needs its own branch there, or its value would be
    // looked up as an operation.
    for (const char *name : {"DTLOTE", "IDUSUVERIFICADO", "NMMETODO"})
        cdsLotes->FieldByName(QString::fromLatin1(name))->OnGetText =
            [this](TField *sender, QString &text, bool displayText) { LoteGetText(sender, text, displayText); };
    // The one-letter code becomes part of a message key: a code X is shown as the text of Op_X, so
    // each code the server sends needs its message.
    cdsPares->FieldByName(QStringLiteral("IDOPERACAO"))->OnGetText = [this](TField *sender, QString &text, bool) {
        text = msgPadrao->Msg(QStringLiteral("Op_") + sender->AsString());
    };
    // The pair's supplier as everywhere else: its type as a word, its number under the type's mask.
    TRegistrationDisplaySettings display;
    display.messages = msgPadrao;
    display.captionKeys = TRegistrationCaptionKeys::Export();
    display.captionRule = TTypeCaptionRule::WholeValue;
    display.numberMode = TNumberTextMode::MaskedAlways;
    registrationDisplay_ = std::make_unique<TRegistrationDisplay>(display);
    registrationDisplay_->Attach(cdsPares);

    // The handler uses sbtDesfazer, sbtMaisPares and lblPares, which are created later in the
    // constructor. No batches may be loaded into cdsLotes before the constructor has finished; the
    // first page is requested by the creation routine.
    cdsLotes->AfterScroll = [this](TDataSet *) { cdsLotesAfterScroll(); };
}

void TfrmHistFornCmpExtra::CreateFilters()
{
    // The length limit is that of dd/mm/aaaa: 2 + 1 + 2 + 1 + 4 = 10. Filters stand 6 pixels
    // apart: this one ends at 8 + 80 = 88 and the next starts at 94. Widening one means moving
    // those to its right.
    edtDataIni = filterEdit(grbDadosRel, QStringLiteral("edtDataIni"), QStringLiteral("De"),
                            QStringLiteral("Data inicial do histórico"), 8, 80, 10, QStringLiteral("dd/mm/aaaa"));
    edtDataFim = filterEdit(grbDadosRel, QStringLiteral("edtDataFim"), QStringLiteral("Até"),
                            QStringLiteral("Data final do histórico"), 94, 80, 10, QStringLiteral("dd/mm/aaaa"));
    edtUsuario = filterEdit(grbDadosRel, QStringLiteral("edtUsuario"), QStringLiteral("Usuário"),
                            QStringLiteral("Usuário das alterações"), 180, 120, 60, {});
    // The limit of 10 only stops longer keys; a shorter one can still be typed and is refused by
    // Filtros when the search runs.
    edtMunicipio = filterEdit(grbDadosRel, QStringLiteral("edtMunicipio"), QStringLiteral("Município"),
                              QStringLiteral("Município alterado (país, estado e código)"), 306, 100, 10,
                              QStringLiteral("1058SP0001"));
    edtFornecedor = filterEdit(grbDadosRel, QStringLiteral("edtFornecedor"), QStringLiteral("Fornecedor"),
                               QStringLiteral("Código do fornecedor alterado"), 412, 140, 21, {});
}

void TfrmHistFornCmpExtra::CreateGrids()
{
    auto *lblLotes = new QLabel(QStringLiteral("&Lotes de alterações"), grbDadosRel);
    lblLotes->setObjectName(QStringLiteral("lblLotes"));
    lblLotes->setGeometry(8, 60, 300, 14);
    dbgLotes = ReadOnlyGrid(grbDadosRel, QStringLiteral("dbgLotes"), QStringLiteral("Lotes de alterações"), dtsLotes,
                            kLoteFields, kGridOptions);
    // The heights fill the box: this grid ends at 76 + 220 = 296, the pairs' caption starts at
    // 304, and the lower grid ends at 320 + 232 = 552, 8 pixels above the 560 of the client area.
    dbgLotes->setGeometry(8, 76, 829, 220);
    lblLotes->setBuddy(dbgLotes);

    // Kept as a member, unlike lblLotes, because CarregaPares and cdsLotesAfterScroll rewrite its
    // text. Their texts repeat the ampersand, which keeps Alt+P leading to the grid through the
    // buddy set below.
    lblPares = new QLabel(QStringLiteral("&Pares do lote"), grbDadosRel);
    lblPares->setObjectName(QStringLiteral("lblPares"));
    lblPares->setGeometry(8, 304, 500, 14);
    dbgPares = ReadOnlyGrid(grbDadosRel, QStringLiteral("dbgPares"), QStringLiteral("Pares do lote selecionado"),
                            dtsPares, kParFields, kGridOptions);
    dbgPares->setGeometry(8, 320, 829, 232);
    lblPares->setBuddy(dbgPares);
}

void TfrmHistFornCmpExtra::CreateButtons()
{
    panBotoes = addMenuPanel(QStringLiteral("panBotoes"), 0, 140);
    // The last argument is the button's top, in steps of 25: 6, 31, 56, 81, 106.
    sbtPesquisar = addMenuButton(panBotoes, QStringLiteral("sbtPesquisar"), QStringLiteral("Pesquisar lotes"),
                                 GlyphProcurar(), 6);
    sbtMais = addMenuButton(panBotoes, QStringLiteral("sbtMais"), QStringLiteral("Carregar mais lotes"),
                            GlyphVerificar(), 31);
    sbtMaisPares = addMenuButton(panBotoes, QStringLiteral("sbtMaisPares"), QStringLiteral("Carregar mais pares"),
                                 GlyphIncluir(), 56);
    sbtDesfazer = addMenuButton(panBotoes, QStringLiteral("sbtDesfazer"), QStringLiteral("Desfazer lote"),
                                GlyphDesfazer(), 81);
    sbtFechar = addMenuButton(panBotoes, QStringLiteral("sbtFechar"), QStringLiteral("Fechar histórico"),
                              GlyphFechar(), 106);
    for (TButtonFlat *button : {sbtPesquisar, sbtMais, sbtMaisPares, sbtDesfazer, sbtFechar})
        button->setShowHint(true);
    sbtPesquisar->OnClick = [this](QObject *sender) { sbtPesquisarClick(sender); };
    sbtMais->OnClick = [this](QObject *sender) { sbtMaisClick(sender); };
    sbtMaisPares->OnClick = [this](QObject *sender) { sbtMaisParesClick(sender); };
    sbtDesfazer->OnClick = [this](QObject *sender) { sbtDesfazerClick(sender); };
    sbtFechar->OnClick = [this](QObject *sender) { sbtFecharClick(sender); };
    // Enter in a filter searches.
    setEnterButton(sbtPesquisar);
    // With no batch loaded there is nothing to continue or undo. CarregaLotes, CarregaPares and
    // cdsLotesAfterScroll switch these three on as data arrives, so after a failed first page only
    // search and close are available.
    sbtMais->setEnabled(false);
    sbtMaisPares->setEnabled(false);
    sbtDesfazer->setEnabled(false);

    // Each call places its second widget right after its first, so the calls form one chain:
    // filters, batches, pairs, then the buttons from top to bottom. A new control is inserted by
    // splitting the link between its two neighbours.
    QWidget::setTabOrder(edtDataIni, edtDataFim);
    QWidget::setTabOrder(edtDataFim, edtUsuario);
    QWidget::setTabOrder(edtUsuario, edtMunicipio);
    QWidget::setTabOrder(edtMunicipio, edtFornecedor);
    QWidget::setTabOrder(edtFornecedor, dbgLotes);
    QWidget::setTabOrder(dbgLotes, dbgPares);
    QWidget::setTabOrder(dbgPares, sbtPesquisar);
    QWidget::setTabOrder(sbtPesquisar, sbtMais);
    QWidget::setTabOrder(sbtMais, sbtMaisPares);
    QWidget::setTabOrder(sbtMaisPares, sbtDesfazer);
    QWidget::setTabOrder(sbtDesfazer, sbtFechar);
}
