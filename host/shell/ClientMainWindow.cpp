/*
 * Builds the client's main window around an MDI area and turns menu choices into actions: editing
 * the settings, running a module's entry routine, arranging or activating screens. The constructor
 * registers the window and its MDI area through SetHostMainWindow and the destructor withdraws
 * them. The settings and module handlers catch exceptions themselves and hand them to
 * ShowCurrentException. The window list is not kept up to date; it is rebuilt each time its menu
 * is about to open.
 */
#include "host/shell/ClientMainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>

#include "host/shell/ErpApplication.h"
#include "host/shell/ModuleLoader.h"
#include "host/shell/SettingsDialog.h"
#include "host/ui/HostWindow.h"

namespace {

QAction *namedAction(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

ClientMainWindow::ClientMainWindow(QWidget *parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)),
      modulePath_(ModuleLibraryPath(QStringLiteral("libcmp08100.so")))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("ERP"));
    mdiArea_->setObjectName(QStringLiteral("mdiPrincipal"));
    mdiArea_->setAccessibleName(QStringLiteral("Área de trabalho"));
    setCentralWidget(mdiArea_);
    setWindowIcon(ApplicationIcon());
    // 1100 by 750 where the screen has room; within it (frame included) where it has not, as on a
    // small screen or at a large scale factor.
    QSize size(1100, 750);
    // With 1366 by 768 available, 90 percent is 1229 by 691, so the window opens at 1100 by 691:
    // each side is limited on its own. Without a primary screen the full size stands.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    lblSituacao_ = new QLabel(this);
    lblSituacao_->setObjectName(QStringLiteral("lblSituacao"));
    lblSituacao_->setAccessibleName(QStringLiteral("Situação da conexão"));
    statusBar()->addPermanentWidget(lblSituacao_, 1);

    QMenu *mnuArquivo = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    mnuArquivo->setObjectName(QStringLiteral("mnuArquivo"));
    connect(namedAction(mnuArquivo, "mnuConfiguracoes", QStringLiteral("&Configurações...")), &QAction::triggered, this,
            [this] {
                try {
                    // Edit returns true only once the settings are written, so a cancelled dialog
                    // does not run the callback. An unset callback is skipped, since calling an
                    // empty std::function throws.
                    if (SettingsDialog::Edit(this) && OnSettingsSaved)
                        OnSettingsSaved();
                } catch (...) {
                    ShowCurrentException();
                }
            });
    mnuArquivo->addSeparator();
    QAction *sair = namedAction(mnuArquivo, "mnuSair", QStringLiteral("&Sair"));
    sair->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Goes through closeEvent, so a screen that refuses to close also stops Ctrl+Q.
    connect(sair, &QAction::triggered, this, &QWidget::close);

    QMenu *mnuCompras = menuBar()->addMenu(QStringLiteral("&Compras"));
    mnuCompras->setObjectName(QStringLiteral("mnuCompras"));
    connect(namedAction(mnuCompras, "mnuFornCmpExtra", QStringLiteral("&Fornecedores para Compras Extras")),
            &QAction::triggered, this, &ClientMainWindow::openFornecedoresCompraExtra);

    mnuJanela_ = menuBar()->addMenu(QStringLiteral("&Janela"));
    mnuJanela_->setObjectName(QStringLiteral("mnuJanela"));
    connect(mnuJanela_, &QMenu::aboutToShow, this, &ClientMainWindow::fillWindowMenu);
    fillWindowMenu();

    SetHostMainWindow(this, mdiArea_);
}

ClientMainWindow::~ClientMainWindow()
{
    // Checked so that a window registered later is not withdrawn by the end of this one. The body
    // runs before QWidget deletes the children, so the screens are destroyed with this window no
    // longer registered.
    if (HostMainWindow() == this)
        SetHostMainWindow(nullptr, nullptr);
}

void ClientMainWindow::setStatusText(const QString &text)
{
    lblSituacao_->setText(text);
}

QString ClientMainWindow::statusText() const
{
    return lblSituacao_->text();
}

void ClientMainWindow::closeEvent(QCloseEvent *event)
{
    mdiArea_->closeAllSubWindows();
    // A screen that refused is still visible, whereas a closed one may stay in the list as a
    // hidden frame, so visibility decides. Screens that did close stay closed: with three open and
    // one refusing, the client stays with that one.
    for (QMdiSubWindow *w : mdiArea_->subWindowList())
        if (w->isVisible()) {
            event->ignore();
            return;
        }
    event->accept();
}

void ClientMainWindow::openFornecedoresCompraExtra()
{
    try {
        RunModuleEntry(modulePath_);
    } catch (...) {
        ShowCurrentException();
    }
}

void ClientMainWindow::fillWindowMenu()
{
    mnuJanela_->clear();
    QAction *cascata = namedAction(mnuJanela_, "mnuCascata", QStringLiteral("&Cascata"));
    connect(cascata, &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
    QAction *ladoALado = namedAction(mnuJanela_, "mnuLadoALado", QStringLiteral("&Lado a lado"));
    connect(ladoALado, &QAction::triggered, mdiArea_, &QMdiArea::tileSubWindows);
    const QList<QMdiSubWindow *> windows = mdiArea_->subWindowList();
    int visible = 0;
    for (QMdiSubWindow *w : windows)
        visible += w->isVisible() ? 1 : 0;
    cascata->setEnabled(visible > 0);
    ladoALado->setEnabled(visible > 0);
    if (visible == 0)
        return;
    mnuJanela_->addSeparator();
    auto *group = new QActionGroup(mnuJanela_);
    int number = 0;
    for (QMdiSubWindow *w : windows) {
        if (!w->isVisible())
            continue;
        // Only visible frames are counted, so the numbers have no gaps: with the second of three
        // hidden, the others get 1 and 2. Numbers 1 to 9 carry an ampersand and work as access
        // keys; the tenth item has none.
        ++number;
        const QString caption = (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number))
                                + w->windowTitle();
        QAction *item = mnuJanela_->addAction(caption);
        item->setObjectName(QStringLiteral("mnuJanela%1").arg(number));
        item->setCheckable(true);
        item->setChecked(w == mdiArea_->activeSubWindow());
        group->addAction(item);
        // The frame may be deleted while the menu still lists it; the QPointer is then null and
        // the click does nothing.
        connect(item, &QAction::triggered, mdiArea_, [this, w = QPointer<QMdiSubWindow>(w)] {
            if (!w)
                return;
            if (w->isMinimized())
                w->showNormal();
            mdiArea_->setActiveSubWindow(w);
        });
    }
}
