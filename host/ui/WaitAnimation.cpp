/*
 * Keeps at most one wait overlay for the whole program. ActiveShowAvi creates it, changes its text
 * or replaces it when another window is asked for; DeactiveShowAvi removes it; the query functions
 * read the same shared pointer.
 */
#include "host/ui/WaitAnimation.h"

#include <QApplication>
#include <QPointer>

#include "host/ui/WaitOverlay.h"

namespace {

QPointer<WaitOverlay> &current()
{
    // The overlay is its window's child and dies with it; QPointer turns null then, so no dangling
    // pointer stays behind.
    static QPointer<WaitOverlay> overlay;
    return overlay;
}

} // namespace

QString ShowAviDefaultText(TShowAvi kind)
{
    switch (kind) {
    case saConectando: return QStringLiteral("Conectando ao servidor de aplicação...");
    case saAtualizando: return QStringLiteral("Atualizando dados no servidor...");
    case saImprimindo: return QStringLiteral("Imprimindo...");
    case saCopiando: return QStringLiteral("Copiando dados...");
    case saExcluindo: return QStringLiteral("Excluindo dados no servidor...");
    case saPesquisando: return QStringLiteral("Pesquisando...");
    case saRecebendo: return QStringLiteral("Recebendo dados do servidor...");
    }
    return QStringLiteral("Aguarde...");
}

void ActiveShowAvi(QWidget *form, TShowAvi kind)
{
    ActiveShowAvi(form, kind, QString());
}

void ActiveShowAvi(QWidget *form, TShowAvi kind, const QString &text)
{
    // Widgets need a QApplication; under a plain QCoreApplication the call does nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QString shown = text.isEmpty() ? ShowAviDefaultText(kind) : text;
    QWidget *host = form ? form->window() : QApplication::activeWindow();
    if (!host)
        return;
    if (current() && current()->parentWidget() != host)
        DeactiveShowAvi();
    if (current()) {
        current()->setText(shown);
    } else {
        current() = new WaitOverlay(host, shown);
    }
    current()->show();
    current()->raise();
    // Paint now: the blocking call that follows may not return to the event loop for a while.
    current()->repaint();
}

void DeactiveShowAvi()
{
    if (WaitOverlay *overlay = current().data()) {
        // Cleared first because deleteLater waits for the event loop: ShowAviActive is false at
        // once, and a new animation gets its own overlay.
        current().clear();
        overlay->hide();
        overlay->deleteLater();
    }
}

bool ShowAviActive()
{
    return !current().isNull();
}

QString ShowAviText()
{
    return current() ? current()->text() : QString();
}
