/*
 * Draws a small animated box on top of its parent window. A timer advances the phase and asks for
 * a repaint, while centre recomputes the geometry on a new text and on a parent resize, seen
 * through an event filter.
 */
#include "host/ui/WaitOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include "host/ui/TAnimate.h"

namespace {
constexpr int kBoxHeight = 64;
} // namespace

WaitOverlay::WaitOverlay(QWidget *parent, const QString &text) : QWidget(parent), text_(text)
{
    setObjectName(QStringLiteral("panShowAvi"));
    setAccessibleName(text);
    // Clicks go to the widgets beneath, so the box itself blocks no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(kWaitIndicatorTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kWaitIndicatorFrames;
        update();
    });
    timer_.start();
    // parent must not be null: it is watched and measured from here on.
    parent->installEventFilter(this);
    centre();
}

void WaitOverlay::setText(const QString &text)
{
    text_ = text;
    setAccessibleName(text);
    centre();
    update();
}

void WaitOverlay::centre()
{
    // The 64 pixels on the left hold the indicator. Text 300 pixels wide gives 396; 100 would give
    // 196 and is raised to 260.
    const int width = qBound(260, fontMetrics().horizontalAdvance(text_) + kBoxHeight + 32, 640);
    const QWidget *p = parentWidget();
    QRect box((p->width() - width) / 2, (p->height() - kBoxHeight) / 2, width, kBoxHeight);
    // A modal dialog opened over the window sits at its centre too and would hide the box: the box
    // goes just below the dialog, or above it when there is no room below.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != p->window() && modal->isVisible()) {
        // The dialog's frame is in screen coordinates and the box in the parent's, so the frame is
        // mapped before comparing. With no room below or above, the box stays centred.
        const QRect covered(p->mapFromGlobal(modal->frameGeometry().topLeft()), modal->frameGeometry().size());
        if (covered.intersects(box)) {
            if (covered.bottom() + 8 + kBoxHeight < p->height())
                box.moveTop(covered.bottom() + 8);
            else if (covered.top() - 8 - kBoxHeight >= 0)
                box.moveTop(covered.top() - 8 - kBoxHeight);
        }
    }
    setGeometry(box);
}

bool WaitOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QWidget::eventFilter(watched, event);
}

void WaitOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(box, 6, 6);

    PaintWaitIndicator(p, QPointF(kBoxHeight / 2.0, kBoxHeight / 2.0), 18, phase_,
                       palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(kBoxHeight, 0, width() - kBoxHeight - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}
