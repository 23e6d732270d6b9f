/*
 * Draws a ring of fading spokes and animates it in a widget. While the timer runs, each tick
 * advances frame_ and requests a repaint, and paintEvent() passes that frame to
 * PaintWaitIndicator(). Stopped, the widget holds the frame derived from stopFrame_.
 */
#include "host/ui/TAnimate.h"

#include <QPainter>
#include <QtMath>

void PaintWaitIndicator(QPainter &p, QPointF centre, qreal radius, int frame, const QColor &ink)
{
    // Spokes fade behind the leading one, which moves one step at every frame.
    const int lead = ((frame % kWaitIndicatorFrames) + kWaitIndicatorFrames) % kWaitIndicatorFrames;
    for (int i = 0; i < kWaitIndicatorFrames; ++i) {
        // Steps behind the leading spoke, with the frame count added to keep it non-negative. With
        // lead 2, spoke 2 is opaque, spoke 0 has age 2 and alpha 10/12, and spoke 3 has age 11 and
        // alpha 1/12.
        const int age = (lead - i + kWaitIndicatorFrames) % kWaitIndicatorFrames;
        QColor c = ink;
        c.setAlphaF(1.0 - age / double(kWaitIndicatorFrames));
        p.setPen(QPen(c, qMax<qreal>(2, radius / 6), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / kWaitIndicatorFrames;
        const QPointF dir(qCos(angle), qSin(angle));
        p.drawLine(centre + dir * (radius / 2), centre + dir * radius);
    }
}

TAnimate::TAnimate(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(kWaitIndicatorTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kWaitIndicatorFrames;
        update();
    });
}

void TAnimate::setActive(bool active)
{
    // Activating a running animation again changes nothing, so it does not jump back to the first
    // frame.
    if (active == Active())
        return;
    if (active) {
        frame_ = 0;
        timer_.start();
    } else {
        timer_.stop();
        frame_ = stopFrame_ % kWaitIndicatorFrames;
    }
    update();
}

void TAnimate::setStopFrame(int frame)
{
    // Negative values become 0. Larger ones are kept and wrapped for display: 14 is shown as frame
    // 2.
    stopFrame_ = qMax(0, frame);
    if (!Active()) {
        frame_ = stopFrame_ % kWaitIndicatorFrames;
        update();
    }
}

void TAnimate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = qMin(width(), height()) / 2.0 - 2;
    PaintWaitIndicator(p, QRectF(rect()).center(), radius, frame_, palette().color(QPalette::Highlight));
}
