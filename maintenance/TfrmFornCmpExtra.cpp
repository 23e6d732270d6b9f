// The main screen's make-up: window settings, the buttons and menu items it adds to the standard
// grid screen, the two grids with the splitter between them, the navigator labels, and the binding
// of every component's events to the screen's handlers.
#include "maintenance/TfrmFornCmpExtra.h"

#include <QAction>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "host/core/TMessages.h"
#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"
#include "host/core/HandlerGuard.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"
#include "maintenance/CompanionScreens.h"
#include "maintenance/FornCmpExtraGlyphs.h"
#include "shared/TRegistrationDisplay.h"

// The order matters: CreateLayout ties grids and labels to the data sets and their sources, and
// BindEvents dereferences the buttons, menu items and grids that CreateLayout has made.
TfrmFornCmpExtra::TfrmFornCmpExtra(QWidget *parent) : TfrmPadraoGrid(parent)
{
    setObjectName(QStringLiteral("frmFornCmpExtra"));
    CreateDataSets();
    CreateLayout();
    BindEvents();
}

TfrmFornCmpExtra::~TfrmFornCmpExtra()
{
    // The views go before the data sets they show.
    dtsPadrao->setDataSet(nullptr);
}

// Reduces the focus to a grid where possible: if a child such as a cell editor has it, the grid
// itself is returned, so callers can compare the result with dbgPadrao or dbgMunicipio. Otherwise
// the focused widget comes back unchanged, and null when there is none.
QWidget *TfrmFornCmpExtra::ActiveControl() const
{
    QWidget *focused = focusWidget();
    for (QWidget *grid : {static_cast<QWidget *>(dbgPadrao), static_cast<QWidget *>(dbgMunicipio)})
        if (focused && (focused == grid || grid->isAncestorOf(focused)))
            return grid;
    return focused;
}

void TfrmFornCmpExtra::CreateLayout()
{
    setWindowTitle(QStringLiteral("Fornecedores para Compras Extras"));
    setAccessibleName(windowTitle());
    setScreenCode(QStringLiteral("CMP08100"));
    HelpFile = QStringLiteral("Cmphelp.hlp");
    HelpContext = 10400700;
    QRect bounds(258, 134, 682, 502);
    if (QMdiSubWindow *frame = mdiFrame()) {
        // Within the host's work area where that is smaller (a small screen, a large scale factor).
        if (const QMdiArea *area = frame->mdiArea()) {
            const QSize room = area->viewport()->size();
            // The test looks at position as well as size. In an 800 x 600 area the 682 x 502
            // window fits, but 258 + 682 passes the right edge, so the size stays and the corner
            // moves to x 118, y 98. In a 640 x 480 area it shrinks to that size and sits at 0, 0.
            if (room.isValid() && !QRect(QPoint(0, 0), room).contains(bounds)) {
                bounds.setSize(bounds.size().boundedTo(room));
                bounds.moveTo(qBound(0, bounds.x(), room.width() - bounds.width()),
                              qBound(0, bounds.y(), room.height() - bounds.height()));
            }
        }
        frame->setGeometry(bounds);
    } else {
        // Without an MDI frame the screen is placed directly, with no adjustment to an area.
        setGeometry(bounds);
    }

    CreateToolbar();
    CreateMenus();
    CreateGrids();
    CreateNavigatorLabels();
    // Comes last, when the added buttons and the menu items with their short-cuts exist.
    ShowShortCutsInHints();
}

// Shifts three inherited buttons to the right and puts the new ones in the space gained. The last
// new button starts at 261 and is 21 wide, so it ends before Imprimir at 297.
void TfrmFornCmpExtra::CreateToolbar()
{
    sbtImprimir->move(297, sbtImprimir->y());
    sbtAjuda->move(332, sbtAjuda->y());
    sbtFechar->move(368, sbtFechar->y());
    const struct {
        // A reference to the member pointer, so the loop below stores each new button in the
        // screen's own field.
        TButtonFlat *&button;
        const char *name;
        const char *hint;
        QImage glyph;
        int left;
        bool enabled;
    } added[] = {
        {sbtFiltro, "sbtFiltro", "Filtrar", GlyphFiltro(), 181, false},
        {sbtAutomatico, "sbtAutomatico", "Cadastramento Automático", GlyphAutomatico(), 225, true},
        {sbtExportar, "sbtExportar", "Exportar", GlyphExportar(), 261, false},
    };
    for (const auto &def : added) {
        def.button = new TButtonFlat(QString::fromLatin1(def.name), QString::fromUtf8(def.hint), def.glyph, panMenu);
        // The glyph image holds the normal and the disabled picture side by side; the button has
        // to be told there are two.
        def.button->setNumGlyphs(2);
        def.button->setFlat(true);
        def.button->setShowHint(true);
        def.button->setGeometry(def.left, 4, 21, 21);
        // Starting states only: Padrao_Ferramenta sets them again from the menu items whenever it
        // runs with a grid focused.
        def.button->setEnabled(def.enabled);
    }
}

void TfrmFornCmpExtra::CreateMenus()
{
    // Puts a new action in the menu and also on the screen itself. The second step is what the
    // short-cut context needs: it makes the short-cut work while the focus is on the screen or one
    // of its children, without the menu being open.
    const auto item = [this](QMenu *menu, const char *name, const char *caption) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    N1 = mnuManutencao->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    mnuAutomaticoMenu = new QMenu(QStringLiteral("Cadastramento Automático"), this);
    mnuAutomaticoMenu->setObjectName(QStringLiteral("mnuAutomaticoMenu"));
    mnuAutomatico = mnuManutencao->addMenu(mnuAutomaticoMenu);
    mnuAutomatico->setObjectName(QStringLiteral("mnuAutomatico"));
    mnuAutomatico->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A)); // short-cut code 16449
    mnuAutomatico->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // This action comes from addMenu and not from the helper above, so its context and its place
    // on the screen are set by hand.
    addAction(mnuAutomatico);
    // Its short-cut drops the Inclusão/Exclusão choices down below the Automático button, as the
    // button does (an item that opens a submenu does nothing of its own when its short-cut is pressed).
    connect(mnuAutomatico, &QAction::triggered, this, [this] { RunHandler([this] { sbtAutomaticoClick(sbtAutomatico); }); });
    mnuIncl = item(mnuAutomaticoMenu, "mnuIncl", "&Inclusão");
    mnuExcl = item(mnuAutomaticoMenu, "mnuExcl", "&Exclusão");
    N2 = mnuManutencao->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    mnuExportar = item(mnuManutencao, "mnuExportar", "E&xportar");
    // Fechar already answers to F in this menu.
    mnuFiltro = item(mnuManutencao, "mnuFiltro", "Fi&ltro");
    mnuFiltro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L)); // short-cut code 16460
    mnuHistorico = item(mnuManutencao, "mnuHistorico", "&Histórico de alterações...");
    mnuHistorico->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));

    // A second menu with the same two choices. An action of its own is made for each, and
    // BindEvents ties both pairs to the same two handlers.
    pmnCadAuto = new QMenu(this);
    pmnCadAuto->setObjectName(QStringLiteral("pmnCadAuto"));
    mnuInclusao = item(pmnCadAuto, "mnuInclusao", "&Inclusão");
    mnuExclusao = item(pmnCadAuto, "mnuExclusao", "&Exclusão");
}

void TfrmFornCmpExtra::CreateGrids()
{
    pgcPadrao->setTabText(0, QStringLiteral("Não Atendida"));

    // The lower box keeps its height when the window is resized; the splitter trades height.
    panDbgPadrao->layout()->removeWidget(scbFolhaDados);
    // The splitter takes the place of scbFolhaDados in the panel's layout; the box was taken out
    // above and comes back below as the splitter's lower part.
    Splitter2 = new QSplitter(Qt::Vertical, panDbgPadrao);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    // Keeps either grid from being dragged down to nothing.
    Splitter2->setChildrenCollapsible(false);
    ScrollBox2 = new QFrame(Splitter2);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    static_cast<QFrame *>(ScrollBox2)->setFrameShape(QFrame::NoFrame);
    auto *boxLayout = new QVBoxLayout(ScrollBox2);
    boxLayout->setContentsMargins(0, 0, 0, 0);

    dbgMunicipio = new TDBGrid(ScrollBox2);
    dbgMunicipio->setObjectName(QStringLiteral("dbgMunicipio"));
    dbgMunicipio->setAccessibleName(QStringLiteral("Municípios"));
    dbgMunicipio->setFrameShape(QFrame::NoFrame);
    QPalette palette = dbgMunicipio->palette();
    // The colours come from the palette's tool tip pair, so text and background stay matched when
    // the colour scheme changes.
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    dbgMunicipio->setPalette(palette);
    dbgMunicipio->setTitleFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // Editing is among the options although the list is read-only; the data set's before-events
    // and the key press handler are what refuse changes.
    dbgMunicipio->setOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs
                             | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
    dbgMunicipio->setDataSource(dtsMunicipio);
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // others are converted to that type.
    for (const auto &[field, width] : {std::pair{"CDPAIS", 94}, {"SGESTADO", 141}, {"NMMUNICIPIO", 326}})
        dbgMunicipio->Columns()->Add(QString::fromLatin1(field))->setWidth(width);
    boxLayout->addWidget(dbgMunicipio);

    scbFolhaDados->setParent(Splitter2);
    Splitter2->addWidget(ScrollBox2);
    Splitter2->addWidget(scbFolhaDados);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // These are proportions rather than fixed heights: QSplitter shares out the height it really
    // has in the ratio 173 to 222.
    Splitter2->setSizes({173, 222});
    panDbgPadrao->layout()->addWidget(Splitter2);

    dbgPadrao->setAccessibleName(QStringLiteral("Fornecedores"));
    dtsPadrao->setDataSet(cdsFornCmpExtra);
    TColumn *number = dbgPadrao->Columns()->Add(QStringLiteral("NRINSJURFORN"));
    TColumn *names[] = {dbgPadrao->Columns()->Add(QStringLiteral("NMRAZSOCFORN")),
                        dbgPadrao->Columns()->Add(QStringLiteral("NMFANTFORN"))};
    // The number column fits a masked CNPJ, the longest number shown (the default width goes by the
    // average character); the name columns give up the difference, so the three still fit the grid.
    const int numberWidth = dbgPadrao->fontMetrics().horizontalAdvance(QStringLiteral("DD.DDD.DDD/DDDD-00")) + 12;
    // Reads the number column's default width, so it must run before setWidth below. The half is
    // rounded up: if the column grows from 101 to 140, the gain is 39 and each name column gives
    // up 20, 40 in all, so the total never grows.
    const int share = (numberWidth - number->Width() + 1) / 2;
    number->setWidth(numberWidth);
    for (TColumn *name : names) {
        // The names are not typed; they come with the supplier, for example from the lookup in
        // dbgPadraoEditButtonClick.
        name->setReadOnly(true);
        // If the number column turns out narrower than its default, share is zero or negative and
        // the name columns keep their width.
        name->setWidth(name->Width() - qMax(0, share));
    }
}

// The two labels lie almost on the same spot, at x 123 and 122, so only one may be visible. The
// grids' enter handlers swap them; the supplier label starts hidden, as it is while the
// municipality grid has the focus.
void TfrmFornCmpExtra::CreateNavigatorLabels()
{
    dbtNome->move(123, dbtNome->y());
    dbtNome->setDataSource(dtsMunicipio);
    dbtNome->setDataField(QStringLiteral("NMMUNICIPIO"));
    dbtNome->setAccessibleName(QStringLiteral("Município"));

    dbtForn = new TDBText(panNavigator);
    dbtForn->setObjectName(QStringLiteral("dbtForn"));
    dbtForn->setAccessibleName(QStringLiteral("Fornecedor"));
    QFont bold(QStringLiteral("MS Sans Serif"), 9);
    bold.setBold(true);
    dbtForn->setFont(bold);
    dbtForn->move(122, 2);
    dbtForn->setAutoSize(true);
    dbtForn->setDataSource(dtsPadrao);
    dbtForn->setDataField(QStringLiteral("NMRAZSOCFORN"));
    dbtForn->setVisible(false);
}

void TfrmFornCmpExtra::BindEvents()
{
    // The two display helpers use the same message source and differ only in the number mode,
    // which is changed between the two constructions.
    TRegistrationDisplaySettings settings;
    settings.messages = msgPadrao;
    settings.numberMode = TNumberTextMode::RawWhenEditing;
    supplierNumberDisplay_ = std::make_unique<TRegistrationDisplay>(settings);
    settings.numberMode = TNumberTextMode::MaskedAlways;
    lookupNumberDisplay_ = std::make_unique<TRegistrationDisplay>(settings);

    // The scroll events work as a pair: the one before settles a pending supplier row while its
    // municipality is still current, the one after loads the new municipality's suppliers. Closing
    // follows the same pattern, with the cache emptied afterwards.
    qryMunicipio->BeforeScroll = [this](TDataSet *ds) { qryMunicipioBeforeScroll(ds); };
    qryMunicipio->BeforeClose = [this](TDataSet *ds) { qryMunicipioBeforeClose(ds); };
    qryMunicipio->AfterScroll = [this](TDataSet *ds) { qryMunicipioAfterScroll(ds); };
    qryMunicipio->AfterClose = [this](TDataSet *ds) { qryMunicipioAfterClose(ds); };
    qryMunicipio->BeforeInsert = [this](TDataSet *ds) { qryMunicipioBeforeInsert(ds); };
    qryMunicipio->BeforeEdit = [this](TDataSet *ds) { qryMunicipioBeforeEdit(ds); };
    qryMunicipio->BeforeDelete = [this](TDataSet *ds) { qryMunicipioBeforeDelete(ds); };

    cdsFornCmpExtra->BeforeInsert = [this](TDataSet *ds) { cdsFornCmpExtraBeforeInsert(ds); };
    cdsFornCmpExtra->AfterInsert = [this](TDataSet *ds) { cdsFornCmpExtraAfterInsert(ds); };
    cdsFornCmpExtra->BeforePost = [this](TDataSet *ds) { cdsFornCmpExtraBeforePost(ds); };
    cdsFornCmpExtra->AfterPost = [this](TDataSet *ds) { cdsFornCmpExtraAfterPost(ds); };
    cdsFornCmpExtra->AfterDelete = [this](TDataSet *ds) { cdsFornCmpExtraAfterDelete(ds); };

    dbgMunicipio->OnEnter = [this](QObject *sender) { dbgMunicipioEnter(sender); };
    dbgMunicipio->OnKeyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
        dbgMunicipioKeyDown(sender, key, shift);
    };
    dbgMunicipio->OnKeyPress = [this](QObject *sender, QChar &key) { dbgMunicipioKeyPress(sender, key); };
    dbgPadrao->OnEnter = [this](QObject *sender) { dbgPadraoEnter(sender); };
    dbgPadrao->OnColEnter = [this](QObject *sender) { dbgPadraoColEnter(sender); };
    dbgPadrao->OnColExit = [this](QObject *sender) { dbgPadraoColExit(sender); };
    dbgPadrao->OnEditButtonClick = [this](QObject *sender) { dbgPadraoEditButtonClick(sender); };

    sbtFiltro->OnClick = [this](QObject *sender) { mnuFiltroClick(sender); };
    sbtAutomatico->OnClick = [this](QObject *sender) { sbtAutomaticoClick(sender); };
    sbtExportar->OnClick = [this](QObject *sender) { sbtExportarClick(sender); };
    // Connects a menu item to a handler method and passes the item as the sender. Both captures
    // are by value because the connection outlives this function. RunHandler wraps the call, as
    // direct Qt connections do not go through the component events used above.
    const auto onTrigger = [this](QAction *action, void (TfrmFornCmpExtra::*handler)(QObject *)) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            RunHandler([&] { (this->*handler)(action); });
        });
    };
    onTrigger(mnuFiltro, &TfrmFornCmpExtra::mnuFiltroClick);
    onTrigger(mnuIncl, &TfrmFornCmpExtra::mnuInclusaoClick);
    onTrigger(mnuInclusao, &TfrmFornCmpExtra::mnuInclusaoClick);
    onTrigger(mnuExcl, &TfrmFornCmpExtra::mnuExclusaoClick);
    onTrigger(mnuExclusao, &TfrmFornCmpExtra::mnuExclusaoClick);
    onTrigger(mnuExportar, &TfrmFornCmpExtra::mnuExportarClick);
    onTrigger(mnuHistorico, &TfrmFornCmpExtra::mnuHistoricoClick);
    // The short-cut of the submenu item drops its submenu down below the Automático button.
    connect(mnuAutomatico, &QAction::triggered, this, [this] {
        const QRect button = sbtAutomatico->geometry();
        mnuAutomaticoMenu->popup(panMenu->mapToGlobal(QPoint(button.left(), button.bottom() + 1)));
    });
}

// Needs the helper that BindEvents creates. It uses the RawWhenEditing mode because this number
// can be typed in the grid.
void TfrmFornCmpExtra::cdsFornCmpExtraNRINSJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    supplierNumberDisplay_->NumberGetText(sender, text, displayText);
}

// The lookup list is only for choosing, so its helper uses the MaskedAlways mode.
void TfrmFornCmpExtra::qryPesqFornecedorNRINSJURFORNGetText(TField *sender, QString &text, bool displayText)
{
    lookupNumberDisplay_->NumberGetText(sender, text, displayText);
}
