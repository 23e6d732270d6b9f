/*
 * Builds the standard grid screen and routes its commands to virtual handlers that a derived
 * screen can override. The constructor creates the toolbar, pages, navigator, menu and bindings in
 * that order, since later steps use the widgets of earlier ones; FormCreate follows through
 * RunFormCreate once the object is complete. A button and its menu item share one handler, and the
 * handlers act on the data set of dtsPadrao. A state change of that data source comes back through
 * dtsPadraoStateChange to UpdateStandardCommands, which enables the menu items, and the buttons
 * copy their items. Closing passes through closeEvent, where the action chosen by FormClose
 * decides whether the screen stays, hides, minimizes or is released.
 */
#include "host/screens/TfrmPadraoGrid.h"

#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "host/core/TMessages.h"
#include "host/data/TDataSource.h"
#include "host/core/HandlerGuard.h"
#include "host/screens/ScreenSupport.h"
#include "host/ui/HostWindow.h"
#include "host/ui/Lookups.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBNavigator.h"
#include "host/widgets/TDBText.h"

namespace {

// The buttons are 21 high and start at 4, so 4 + 21 + 4 = 29 leaves the same margin below them as
// above. Changing the button geometry means changing this too.
constexpr int kToolbarHeight = 29;
// The label dbtNome runs from 4 to 21 inside this height, leaving 4 below it.
constexpr int kNavigatorHeight = 25;

// Each entry is a key, a bar and the text. The handlers ask msgMensagensPadroes for a text by its
// key, as in Msg("ConfirmaExclusao"), so a key renamed here has to be renamed there too.
const QStringList kStandardTexts = {
    QStringLiteral("ConfirmaExclusao|Confirma a exclusão do registro?"),
    QStringLiteral("SemRegistros|Não há registros para imprimir."),
    QStringLiteral("TituloImpressao|Impressão"),
    QStringLiteral("Imprimindo|Enviando para a impressora..."),
};

// The parent owns the frame. The object name lets findChild and style sheets reach it.
QFrame *frame(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}

// Window title, column labels and cell values are put into markup for printing; a value such as
// "A<B" must arrive as "A&lt;B" or the rest of it could be read as a tag.
QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The base class gets no parent: where the screen belongs is settled at the end, by the MDI area
// or by setParent. FormCreate is not called from here because a virtual call in a constructor
// would not reach a derived screen's override.
TfrmPadraoGrid::TfrmPadraoGrid(QWidget *parent) : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("frmPadraoGrid"));
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgMensagensPadroes = new TMessages(this);
    msgMensagensPadroes->setObjectName(QStringLiteral("msgMensagensPadroes"));
    msgMensagensPadroes->setMessages(kStandardTexts);
    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    // One printer lasts as long as the screen, so what is chosen under psdConfigurar is still set
    // when sbtImprimirClick prints. QPrinter is no QObject and has no parent to free it; the
    // destructor does.
    prdImprimir = new QPrinter(QPrinter::HighResolution);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("panPrincipal"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    createToolbar();
    createPages();
    createNavigator();
    layout->addWidget(panMenu);
    layout->addWidget(pgcPadrao, 1);
    layout->addWidget(panNavigator);
    // Needs the toolbar buttons, because each item is tied to its button as it is added;
    // bindCommands in turn needs both.
    createMenu();
    bindCommands();
    // New items and buttons start enabled, so their states are brought into line with the data
    // source before the screen is shown.
    UpdateStandardCommands();
    resize(640, 480);

    // Inside an MDI area it is the frame that is activated, so FormActivate hangs on the frame's
    // signal here; for a window of its own, changeEvent does that work.
    if (QMdiSubWindow *mdi = AddHostMdiChild(this)) {
        // After the activation has finished, so that the frame is painted active before the
        // handler runs (it may open a modal dialog, like the first-activation filter).
        connect(mdi, &QMdiSubWindow::aboutToActivate, this, [this] {
            // The screen is the context of the queued call, so the call is dropped if the screen
            // is destroyed before it runs.
            QMetaObject::invokeMethod(this, [this] { RunHandler([this] { FormActivate(); }); }, Qt::QueuedConnection);
        });
        // A click on a control that takes no focus (a toolbar button) hands the focus to the first
        // ancestor that takes it on a click, the frame, which passes it back: the grid would lose
        // the focus for a moment (its editor commits, its exit handlers run) before the command
        // runs. The frame takes a click's focus only while inactive, where the click activates it.
        connect(mdi, &QMdiSubWindow::windowStateChanged, mdi, [mdi](Qt::WindowStates, Qt::WindowStates now) {
            // StrongFocus takes the focus by Tab and by click, TabFocus by Tab alone.
            mdi->setFocusPolicy(now.testFlag(Qt::WindowActive) ? Qt::TabFocus : Qt::StrongFocus);
        });
    } else if (parent) {
        // Qt::Window keeps the screen a separate window although the parent now owns it; without
        // the flag it would be embedded in the parent.
        setParent(parent, Qt::Window);
    }
}

TfrmPadraoGrid::~TfrmPadraoGrid()
{
    delete prdImprimir;
}

// The toolbar has no layout: the caller gives the left edge, and top and size are the same for the
// buttons made here.
TButtonFlat *TfrmPadraoGrid::addToolButton(const QString &name, const QString &hint, const QImage &glyph, int left)
{
    auto *button = new TButtonFlat(name, hint, glyph, panMenu);
    button->setGeometry(left, 4, 21, 21);
    return button;
}

void TfrmPadraoGrid::createToolbar()
{
    panMenu = frame(QStringLiteral("panMenu"), this);
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setFrameShadow(QFrame::Raised);
    panMenu->setFixedHeight(kToolbarHeight);
    // The first seven buttons stand 24 apart, 21 wide with a gap of 3: 4, 28, 52 and so on to 148.
    // The gaps before 181, 216 and 252 are wider and set those buttons off as groups.
    sbtIncluir = addToolButton(QStringLiteral("sbtIncluir"), QStringLiteral("Incluir"), GlyphIncluir(), 4);
    sbtAlterar = addToolButton(QStringLiteral("sbtAlterar"), QStringLiteral("Alterar"), GlyphAlterar(), 28);
    sbtExcluir = addToolButton(QStringLiteral("sbtExcluir"), QStringLiteral("Excluir"), GlyphExcluir(), 52);
    sbtProcurar = addToolButton(QStringLiteral("sbtProcurar"), QStringLiteral("Procurar"), GlyphProcurar(), 76);
    sbtVerificar = addToolButton(QStringLiteral("sbtVerificar"), QStringLiteral("Verificar"), GlyphVerificar(), 100);
    sbtConfirmar = addToolButton(QStringLiteral("sbtConfirmar"), QStringLiteral("Confirmar"), GlyphConfirmar(), 124);
    sbtCancelar = addToolButton(QStringLiteral("sbtCancelar"), QStringLiteral("Cancelar"), GlyphCancelar(), 148);
    sbtImprimir = addToolButton(QStringLiteral("sbtImprimir"), QStringLiteral("Imprimir"), GlyphImprimir(), 181);
    sbtAjuda = addToolButton(QStringLiteral("sbtAjuda"), QStringLiteral("Ajuda"), GlyphAjuda(), 216);
    sbtFechar = addToolButton(QStringLiteral("sbtFechar"), QStringLiteral("Fechar"), GlyphFechar(), 252);
    // No position is given here; the event filter places the label when the toolbar is resized.
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filter both places the code label and takes the buttons out of the tab order. Buttons
    // created before this line are still caught, since Qt reports a child as polished later, not
    // at its creation.
    panMenu->installEventFilter(this);
}

void TfrmPadraoGrid::createPages()
{
    pgcPadrao = new QTabWidget(this);
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    tshPadrao = new QWidget(pgcPadrao);
    tshPadrao->setObjectName(QStringLiteral("tshPadrao"));
    pgcPadrao->addTab(tshPadrao, QStringLiteral("Dados"));
    // The page tabs switch with Ctrl+Tab; a focusable tab bar would be the first stop of the focus.
    pgcPadrao->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto *pageLayout = new QVBoxLayout(tshPadrao);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    panDbgPadrao = frame(QStringLiteral("panDbgPadrao"), tshPadrao);
    pageLayout->addWidget(panDbgPadrao);
    auto *panelLayout = new QVBoxLayout(panDbgPadrao);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    scbFolhaDados = frame(QStringLiteral("scbFolhaDados"), panDbgPadrao);
    // The stretch of 1 gives the grid's box the spare height when another widget without stretch
    // is added to this panel.
    panelLayout->addWidget(scbFolhaDados, 1);
    auto *boxLayout = new QVBoxLayout(scbFolhaDados);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    dbgPadrao = new TDBGrid(scbFolhaDados);
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
    dbgPadrao->setDataSource(dtsPadrao);
    boxLayout->addWidget(dbgPadrao);

    pmnNavegar = new QMenu(this);
    pmnNavegar->setObjectName(QStringLiteral("pmnNavegar"));
    const struct {
        const char *name;
        const char *caption;
        TNavigateBtn button;
    } moves[] = {{"mnuPrimeiro", "&Primeiro", nbFirst},
                 {"mnuAnterior", "&Anterior", nbPrior},
                 {"mnuProximo", "Pró&ximo", nbNext},
                 {"mnuUltimo", "Ú&ltimo", nbLast}};
    for (const auto &move : moves) {
        // The captions hold accented letters and are read as UTF-8; the object names are plain
        // ASCII.
        QAction *item = pmnNavegar->addAction(QString::fromUtf8(move.caption));
        item->setObjectName(QString::fromLatin1(move.name));
        // Copied because the table is local to this method, while the lambda runs long after it
        // has returned.
        const TNavigateBtn button = move.button;
        // dbnPadrao is still null when this connection is made, as createNavigator runs after
        // createPages. The lambda reads the member only when the item is chosen, so it must not
        // capture the pointer's present value.
        connect(item, &QAction::triggered, this, [this, button] { dbnPadrao->BtnClick(button); });
    }
    // With this policy the grid emits a signal instead of handling the menu itself. The position
    // comes in viewport coordinates, hence the mapping through viewport() and not through the
    // grid, which would shift the menu by the headers.
    dbgPadrao->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgPadrao, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmnNavegar->popup(dbgPadrao->viewport()->mapToGlobal(pos)); });
}

// Positions are fixed, with no layout. The navigator and the label share dtsPadrao with the grid,
// so they follow the same current record.
void TfrmPadraoGrid::createNavigator()
{
    panNavigator = frame(QStringLiteral("panNavigator"), this);
    panNavigator->setFixedHeight(kNavigatorHeight);
    dbnPadrao = new TDBNavigator(panNavigator);
    dbnPadrao->setObjectName(QStringLiteral("dbnPadrao"));
    dbnPadrao->setDataSource(dtsPadrao);
    dbnPadrao->setVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
    dbnPadrao->move(2, 1);
    dbtNome = new TDBText(panNavigator);
    dbtNome->setObjectName(QStringLiteral("dbtNome"));
    dbtNome->setDataSource(dtsPadrao);
    dbtNome->setGeometry(123, 4, 400, 17);
}

// The tie is one-way: enabling the item changes the button, but enabling the button leaves the
// item as it was. Code that switches a command should therefore act on the item. A null button
// gives an item that lives in the menu only, as psdConfigurar does.
QAction *TfrmPadraoGrid::addMenuItem(const QString &name, const QString &caption, TButtonFlat *button)
{
    QAction *item = mnuManutencao->addAction(caption);
    item->setObjectName(name);
    if (button) {
        // The button takes its menu item's enabled state.
        connect(item, &QAction::changed, button, [item, button] { button->setEnabled(item->isEnabled()); });
        if (!button->Glyph().isNull())
            item->setIcon(button->icon());
    }
    return item;
}

// The order of the steps matters: short-cuts are set first, then their context, then the key
// texts, and the hints last, because they read both.
void TfrmPadraoGrid::createMenu()
{
    mnuManutencao = menuBar()->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    mnuIncluir = addMenuItem(QStringLiteral("mnuIncluir"), QStringLiteral("&Incluir"), sbtIncluir);
    mnuAlterar = addMenuItem(QStringLiteral("mnuAlterar"), QStringLiteral("&Alterar"), sbtAlterar);
    mnuExcluir = addMenuItem(QStringLiteral("mnuExcluir"), QStringLiteral("&Excluir"), sbtExcluir);
    mnuProcurar = addMenuItem(QStringLiteral("mnuProcurar"), QStringLiteral("&Procurar"), sbtProcurar);
    mnuProcurar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuVerificar = addMenuItem(QStringLiteral("mnuVerificar"), QStringLiteral("&Verificar"), sbtVerificar);
    mnuVerificar->setShortcut(QKeySequence(Qt::Key_F5));
    mnuConfirmar = addMenuItem(QStringLiteral("mnuConfirmar"), QStringLiteral("C&onfirmar"), sbtConfirmar);
    mnuCancelar = addMenuItem(QStringLiteral("mnuCancelar"), QStringLiteral("&Cancelar"), sbtCancelar);
    mnuManutencao->addSeparator();
    mnuImprimir = addMenuItem(QStringLiteral("mnuImprimir"), QStringLiteral("I&mprimir"), sbtImprimir);
    mnuImprimir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    psdConfigurar = addMenuItem(QStringLiteral("psdConfigurar"), QStringLiteral("Configurar impre&ssora..."), nullptr);
    mnuAjuda = addMenuItem(QStringLiteral("mnuAjuda"), QStringLiteral("A&juda"), sbtAjuda);
    mnuAjuda->setShortcut(QKeySequence(Qt::Key_F1));
    mnuManutencao->addSeparator();
    mnuFechar = addMenuItem(QStringLiteral("mnuFechar"), QStringLiteral("&Fechar"), sbtFechar);
    // The short-cuts work wherever the focus is inside this screen (and only there, so two screens
    // in the MDI area do not compete): the items belong to the screen too, not just to its menu.
    for (QAction *item : mnuManutencao->actions())
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // This covers the items present in the menu now. An item added later by a derived screen is
    // not passed through these two steps.
    addActions(mnuManutencao->actions());
    // The grid's own keys for insert, delete and cancel, shown beside their items (the text after
    // a tab is the menu's short-cut column) without a second binding.
    for (const auto &[item, keys] : {std::pair{mnuIncluir, "Ins"}, {mnuExcluir, "Ctrl+Del"}, {mnuCancelar, "Esc"}})
        item->setText(item->text() + QLatin1Char('\t') + QLatin1String(keys));
    ShowShortCutsInHints();
}

// A button and an item belong together when their names agree after the three-letter prefix:
// sbtProcurar and mnuProcurar both leave "Procurar". A derived screen's pair must follow this
// naming to get its keys shown.
void TfrmPadraoGrid::ShowShortCutsInHints()
{
    // Only direct children of the toolbar are looked at; a button inside a nested panel keeps its
    // plain hint.
    for (TButtonFlat *button : panMenu->findChildren<TButtonFlat *>(Qt::FindDirectChildrenOnly)) {
        for (QAction *item : actions()) {
            const QString name = item->objectName();
            if (name.isEmpty() || name.mid(3) != button->objectName().mid(3) || !name.startsWith(QLatin1String("mnu")))
                continue;
            // A real short-cut comes first; otherwise the text after the tab is used, so
            // "&Incluir\tIns" gives "Ins". An item with neither gives an empty string and the tool
            // tip is left alone.
            const QString keys = !item->shortcut().isEmpty()
                                     ? item->shortcut().toString(QKeySequence::NativeText)
                                     : item->text().section(QLatin1Char('\t'), 1);
            if (!keys.isEmpty() && button->ShowHint())
                button->setToolTip(QStringLiteral("%1 (%2)").arg(button->Hint(), keys));
        }
    }
}

// The table holds pointers to virtual methods, so a call through them reaches a derived screen's
// override without any binding being made again.
void TfrmPadraoGrid::bindCommands()
{
    using Handler = void (TfrmPadraoGrid::*)(QObject *);
    const struct {
        TButtonFlat *button;
        QAction *item;
        Handler handler;
    } commands[] = {
        {sbtIncluir, mnuIncluir, &TfrmPadraoGrid::sbtIncluirClick},
        {sbtAlterar, mnuAlterar, &TfrmPadraoGrid::sbtAlterarClick},
        {sbtExcluir, mnuExcluir, &TfrmPadraoGrid::sbtExcluirClick},
        {sbtProcurar, mnuProcurar, &TfrmPadraoGrid::sbtProcurarClick},
        {sbtVerificar, mnuVerificar, &TfrmPadraoGrid::sbtVerificarClick},
        {sbtConfirmar, mnuConfirmar, &TfrmPadraoGrid::sbtConfirmarClick},
        {sbtCancelar, mnuCancelar, &TfrmPadraoGrid::sbtCancelarClick},
        {sbtImprimir, mnuImprimir, &TfrmPadraoGrid::sbtImprimirClick},
        {sbtAjuda, mnuAjuda, &TfrmPadraoGrid::sbtAjudaClick},
        {sbtFechar, mnuFechar, &TfrmPadraoGrid::sbtFecharClick},
    };
    for (const auto &command : commands) {
        // The lambdas take the handler and the item by value, because the table is gone once this
        // method returns.
        const Handler handler = command.handler;
        command.button->OnClick = [this, handler](QObject *sender) { (this->*handler)(sender); };
        QAction *item = command.item;
        // The handler receives the menu item as sender, whereas a click on the toolbar passes the
        // button.
        connect(item, &QAction::triggered, this, [this, handler, item] { RunHandler([&] { (this->*handler)(item); }); });
    }
    // Has no virtual handler of its own; it sets up the same printer that sbtImprimirClick prints
    // to.
    connect(psdConfigurar, &QAction::triggered, this, [this] { Interaction().printSetup(prdImprimir); });
    dtsPadrao->OnStateChange = [this](TDataSource *sender) { RunHandler([&] { dtsPadraoStateChange(sender); }); };
    // The key goes on by reference, so a handler that sets it to 0 tells the grid it has been
    // used.
    dbgPadrao->OnKeyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
        dbgPadraoKeyDown(sender, key, shift);
    };
}

// The label's text is the only place where the code is kept, so writing to lblCodTela directly
// changes the screen code as well.
QString TfrmPadraoGrid::ScreenCode() const
{
    return lblCodTela->text();
}

// FormCreate loads the messages by this code, so it has to be set before RunFormCreate is called.
void TfrmPadraoGrid::setScreenCode(const QString &code)
{
    lblCodTela->setText(code);
    lblCodTela->setAccessibleName(code);
}

// Looked up from the parent at each call rather than stored, so it stays right if the screen is
// moved into or out of a frame. With no parent, or one of another type, the result is null.
QMdiSubWindow *TfrmPadraoGrid::mdiFrame() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

// Shows the frame and the screen separately, since a close with the hide action hides both.
void TfrmPadraoGrid::Show()
{
    if (QMdiSubWindow *mdi = mdiFrame()) {
        mdi->show();
        show();
        mdi->raise();
        if (mdi->mdiArea())
            mdi->mdiArea()->setActiveSubWindow(mdi);
    } else {
        show();
        raise();
        activateWindow();
    }
    // A screen without a focused control starts in its grid; so does one whose activation opened a
    // modal dialog before the screen had taken the focus (the focus would come back to nothing).
    // A control that takes no focus (the page tabs, set by the frame's activation) counts as none.
    const QWidget *focused = focusWidget();
    // The last test also catches a control on a page that is not showing: it may still be the
    // remembered focus widget, but it could not receive keys.
    if (!focused || !isAncestorOf(focused) || focused->focusPolicy() == Qt::NoFocus || !focused->isVisible())
        dbgPadrao->setFocus(Qt::OtherFocusReason);
}

// Asks the frame when there is one, since it carries the state inside an MDI area. Minimized is
// tested first because Qt can hold both flags: a maximized window that is then minimized reports
// wsMinimized.
TWindowState TfrmPadraoGrid::WindowState() const
{
    const QWidget *w = mdiFrame() ? static_cast<const QWidget *>(mdiFrame()) : this;
    if (w->isMinimized())
        return TWindowState::wsMinimized;
    if (w->isMaximized())
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

// The show calls used here also make the window visible, so setting a state on a hidden screen
// brings it up.
void TfrmPadraoGrid::setWindowState(TWindowState state)
{
    QWidget *w = mdiFrame() ? static_cast<QWidget *>(mdiFrame()) : this;
    switch (state) {
    case TWindowState::wsNormal: w->showNormal(); break;
    case TWindowState::wsMinimized: w->showMinimized(); break;
    case TWindowState::wsMaximized: w->showMaximized(); break;
    }
}

// An override that leaves this out gets no screen messages in msgPadrao. The commands are set
// again because a derived constructor may have attached a data set since the base constructor ran.
void TfrmPadraoGrid::FormCreate()
{
    LoadScreenMessages(msgPadrao, ScreenCode());
    UpdateStandardCommands();
}

// Runs on each activation, not just the first; an override with one-time work has to remember that
// it has done it.
void TfrmPadraoGrid::FormActivate() {}

// Replaces the caHide that closeEvent starts with. An override may set caNone to keep the screen
// open, or caHide to keep the object for showing again.
void TfrmPadraoGrid::FormClose(TCloseAction &action)
{
    action = TCloseAction::caFree;
}

// Sets menu items only; the buttons follow through the link made in addMenuItem. With an empty,
// modifiable data set in browse state, mnuIncluir is enabled, while edit, delete, find, print,
// confirm and cancel are not. In edit or insert state, confirm and cancel are on and the other
// commands set here are off. Help, close and printer setup are left untouched.
void TfrmPadraoGrid::UpdateStandardCommands()
{
    const TDataSet *ds = dtsPadrao->DataSet();
    const TDataSetState state = dtsPadrao->State();
    const bool browse = state == TDataSetState::dsBrowse;
    const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
    // The order of the tests matters: a missing or closed data set is ruled out before it is asked
    // whether it is empty.
    const bool records = ds && ds->Active() && !ds->IsEmpty();
    const bool modifiable = ds && ds->CanModify();
    mnuConfirmar->setEnabled(editing);
    mnuCancelar->setEnabled(editing);
    mnuIncluir->setEnabled(browse && modifiable);
    mnuAlterar->setEnabled(browse && modifiable && records);
    mnuExcluir->setEnabled(browse && modifiable && records);
    mnuProcurar->setEnabled(browse && records);
    mnuVerificar->setEnabled(browse && ds->CanRefresh());
    mnuImprimir->setEnabled(browse && records);
}

// An override that does not call this leaves the commands as they were for the previous state.
void TfrmPadraoGrid::dtsPadraoStateChange(QObject *)
{
    UpdateStandardCommands();
}

// The focus goes to the grid after the insert, so typing lands in the new record even when the
// command came from the menu.
void TfrmPadraoGrid::sbtIncluirClick(QObject *)
{
    if (TDataSet *ds = dtsPadrao->DataSet()) {
        ds->Insert();
        dbgPadrao->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmPadraoGrid::sbtAlterarClick(QObject *)
{
    if (TDataSet *ds = dtsPadrao->DataSet()) {
        ds->Edit();
        dbgPadrao->setFocus(Qt::OtherFocusReason);
    }
}

// Checked before the question, so the user is not asked to confirm a deletion with no record to
// delete. Only an explicit yes deletes; any other answer leaves the record.
void TfrmPadraoGrid::sbtExcluirClick(QObject *)
{
    TDataSet *ds = dtsPadrao->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (Interaction().message(TMsgDlgType::mtConfirmation, msgMensagensPadroes->Msg(QStringLiteral("ConfirmaExclusao")))
        == TModalResult::mrYes)
        ds->Delete();
}

void TfrmPadraoGrid::sbtProcurarClick(QObject *)
{
    Procura(dtsPadrao->DataSet());
}

// Tests the data set itself because dbgPadraoKeyDown calls this directly, without looking at
// whether mnuVerificar is enabled.
void TfrmPadraoGrid::sbtVerificarClick(QObject *)
{
    TDataSet *ds = dtsPadrao->DataSet();
    if (ds && ds->Active() && ds->CanRefresh())
        ds->Refresh();
}

// Sets no command states itself; a resulting change of state comes back through the data source's
// OnStateChange.
void TfrmPadraoGrid::sbtConfirmarClick(QObject *)
{
    if (TDataSet *ds = dtsPadrao->DataSet())
        ds->Post();
}

void TfrmPadraoGrid::sbtCancelarClick(QObject *)
{
    if (TDataSet *ds = dtsPadrao->DataSet())
        ds->Cancel();
}

// Builds one HTML table and lets QTextDocument divide it into pages. Two visible fields and three
// records give a heading row and three rows of two cells.
void TfrmPadraoGrid::sbtImprimirClick(QObject *)
{
    const TDataSet *ds = dtsPadrao->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        Interaction().message(TMsgDlgType::mtInformation, msgMensagensPadroes->Msg(QStringLiteral("SemRegistros")));
        return;
    }
    // A false result means the dialog was not confirmed, and nothing is built or printed.
    if (!Interaction().printSetup(prdImprimir))
        return;
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
                       .arg(htmlEscaped(windowTitle()));
    // The visible fields are collected once, so the cells below keep to the same columns and order
    // as the headings.
    std::vector<const TField *> fields;
    for (const TField *field : ds->Fields())
        if (field->Visible()) {
            fields.push_back(field);
            html += QStringLiteral("<th>%1</th>").arg(htmlEscaped(field->DisplayLabel()));
        }
    html += QStringLiteral("</tr>");
    // Values are read by row number through a const data set, so the grid's current record is not
    // moved through the table while printing.
    for (int row = 0; row < ds->RecordCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (const TField *field : fields)
            html += QStringLiteral("<td>%1</td>").arg(htmlEscaped(ds->displayTextAt(row, field)));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument document;
    document.setHtml(html);
    document.print(prdImprimir);
}

void TfrmPadraoGrid::sbtAjudaClick(QObject *)
{
    ShowScreenHelp(HelpFile, HelpContext);
}

// Closing the frame makes Qt close the screen inside it first, so closeEvent still runs and a
// refusal there keeps the frame open as well.
void TfrmPadraoGrid::sbtFecharClick(QObject *)
{
    if (QMdiSubWindow *mdi = mdiFrame())
        mdi->close();
    else
        close();
}

// The modifiers must match exactly: Ctrl+Shift+F is left to the grid. The handlers called are
// virtual, so a derived screen's find or refresh answers these keys too.
void TfrmPadraoGrid::dbgPadraoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        // Cleared before the handler runs, so the key counts as used whatever the handler does.
        key = 0;
        sbtProcurarClick(sender);
    } else if (key == Qt::Key_F5 && shift == Qt::NoModifier) {
        key = 0;
        sbtVerificarClick(sender);
    }
}

void TfrmPadraoGrid::closeEvent(QCloseEvent *event)
{
    // The starting value holds if an override of FormClose returns without choosing an action.
    TCloseAction action = TCloseAction::caHide;
    // A handler that did not run to its end counts as a refusal, just like caNone: the screen
    // stays open.
    if (!RunHandler([&] { FormClose(action); }) || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    switch (action) {
    case TCloseAction::caMinimize:
        // Minimizing is not a close to Qt, so the event is refused and the window state is changed
        // instead.
        event->ignore();
        setWindowState(TWindowState::wsMinimized);
        return;
    case TCloseAction::caFree:
        event->accept();
        // Deletion waits for the event loop, because this object is still in the middle of
        // handling its own close event.
        deleteLater();
        return;
    default:
        event->accept();
        // Closed from code rather than through its frame: the frame goes too.
        if (QMdiSubWindow *mdi = mdiFrame())
            mdi->hide();
        return;
    }
}

void TfrmPadraoGrid::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The event also comes when the window loses activation, hence the isActiveWindow test.
    // Screens in an MDI frame are left out because the frame's signal already runs FormActivate
    // for them; without that test it could run twice.
    if (event->type() == QEvent::ActivationChange && !mdiFrame() && isActiveWindow())
        RunHandler([this] { FormActivate(); });
}

// The code label sits at the toolbar's right end: placed whenever the toolbar itself is resized,
// so it follows the toolbar's final width rather than the window's.
bool TfrmPadraoGrid::eventFilter(QObject *watched, QEvent *event)
{
    // At a toolbar width of 640 the label starts at 550 and is 84 wide, ending 6 short of the
    // right edge.
    if (watched == panMenu && event->type() == QEvent::Resize)
        lblCodTela->setGeometry(panMenu->width() - 90, 4, 84, 21);
    // Toolbar buttons, the screen's own and those a derived screen adds, stay out of the tab order:
    // the keyboard reaches every command through the menu, and Tab goes from grid to grid.
    if (watched == panMenu && event->type() == QEvent::ChildPolished)
        if (auto *button = qobject_cast<TButtonFlat *>(static_cast<QChildEvent *>(event)->child()))
            button->setFocusPolicy(Qt::NoFocus);
    // The filter only watches: both events still go on to the toolbar unless the base class stops
    // them.
    return QMainWindow::eventFilter(watched, event);
}
