/*
 * Shows help pages in one reusable window. ShowTopic creates the window on first use or takes the
 * existing one, has showPage load the topic or an explanation in its place, and brings the window
 * forward. The browser keeps the history of visited pages, and its signals alone decide when the
 * back and forward buttons are enabled.
 */
#include "host/ui/THelpWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "host/core/HelpPages.h"
#include "host/ui/HostWindow.h"

namespace {
// Becomes null by itself when the main window destroys its child, so the next ShowTopic builds a
// new window and does not use a dangling pointer.
QPointer<THelpWindow> helpWindow;

QToolButton *navigationButton(QWidget *parent, const QString &name, const QString &text, const QString &accessible)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(accessible);
    button->setAccessibleName(accessible);
    // Starts disabled because there is no history yet; the browser's backwardAvailable and
    // forwardAvailable signals switch it later.
    button->setEnabled(false);
    return button;
}
} // namespace

THelpWindow::THelpWindow(QWidget *parent) : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAjuda"));
    setWindowTitle(QStringLiteral("Ajuda"));
    setModal(false);
    // Closing only hides the window, so the next topic reuses it with its size and history.
    setAttribute(Qt::WA_DeleteOnClose, false);

    btnVoltar = navigationButton(this, QStringLiteral("btnVoltar"), QStringLiteral("◀ &Voltar"),
                                 QStringLiteral("Voltar à página anterior da ajuda (Alt+Esquerda)"));
    btnAvancar = navigationButton(this, QStringLiteral("btnAvancar"), QStringLiteral("Avança&r ▶"),
                                  QStringLiteral("Avançar para a próxima página da ajuda (Alt+Direita)"));
    brwAjuda = new QTextBrowser(this);
    brwAjuda->setObjectName(QStringLiteral("brwAjuda"));
    brwAjuda->setAccessibleName(QStringLiteral("Página de ajuda"));
    // Links to outside addresses open in the system's browser and do not replace the help page.
    brwAjuda->setOpenExternalLinks(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(btnVoltar);
    bar->addWidget(btnAvancar);
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(brwAjuda);

    connect(btnVoltar, &QToolButton::clicked, brwAjuda, &QTextBrowser::backward);
    connect(btnAvancar, &QToolButton::clicked, brwAjuda, &QTextBrowser::forward);
    connect(brwAjuda, &QTextBrowser::backwardAvailable, btnVoltar, &QWidget::setEnabled);
    connect(brwAjuda, &QTextBrowser::forwardAvailable, btnAvancar, &QWidget::setEnabled);
    // These follow the platform's standard back and forward keys and work wherever the focus is in
    // the window.
    connect(new QShortcut(QKeySequence::Back, this), &QShortcut::activated, brwAjuda, &QTextBrowser::backward);
    connect(new QShortcut(QKeySequence::Forward, this), &QShortcut::activated, brwAjuda, &QTextBrowser::forward);
    resize(760, 600);
}

THelpWindow *THelpWindow::Instance()
{
    return helpWindow;
}

THelpWindow *THelpWindow::ShowTopic(const QString &helpFile, int helpContext)
{
    if (!helpWindow)
        helpWindow = new THelpWindow(MainForm());
    helpWindow->showPage(helpFile, helpContext);
    // On a window that is already visible show() changes nothing, so raise and activateWindow are
    // what bring it in front of the screen that asked.
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
    return helpWindow;
}

void THelpWindow::showPage(const QString &helpFile, int helpContext)
{
    const QString page = HelpPagePath(helpFile, helpContext);
    if (!page.isEmpty() && QFileInfo(page).isFile()) {
        currentPage_ = page;
        // Pictures and style sheets with relative names are looked up in the page's own folder
        // first, then in the common help folder. The paths must be set before setSource, which
        // loads the page at once.
        brwAjuda->setSearchPaths({QFileInfo(page).absolutePath(), HelpDirectory()});
        brwAjuda->setSource(QUrl::fromLocalFile(page));
        // The title can be read only after setSource, when the new document is loaded.
        setWindowTitle(QStringLiteral("Ajuda - %1").arg(brwAjuda->documentTitle()));
        return;
    }
    currentPage_.clear();
    // Drops the pages visited earlier and makes the browser report that nothing lies behind or
    // ahead, which disables both buttons.
    brwAjuda->clearHistory();
    // An empty path means that the screen has no help; a path without a file behind it means that
    // the page is missing. The file name and folder are escaped because the text is set as HTML,
    // where a character such as & or < would be read as markup.
    const QString text =
        page.isEmpty()
            ? QStringLiteral("Esta tela não tem ajuda.")
            : QStringLiteral("A página de ajuda desta tela (%1, tópico %2) não foi encontrada em %3.<br><br>"
                             "Peça ao administrador que reinstale a ajuda do sistema.")
                  .arg(helpFile.toHtmlEscaped())
                  .arg(helpContext)
                  .arg(QDir::toNativeSeparators(HelpDirectory()).toHtmlEscaped());
    brwAjuda->setHtml(QStringLiteral("<h2>Ajuda não encontrada</h2><p>%1</p>").arg(text));
    setWindowTitle(QStringLiteral("Ajuda"));
}
