#pragma once
// The animation control: the wait indicator (the spokes of the wait animation) playing inside a
// window of its own choosing, started and stopped by the screen. Stopped, it shows StopFrame.
#include <QColor>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QPainter;

// Frames of the wait indicator; the indicator advances one frame per tick.
inline constexpr int kWaitIndicatorFrames = 12;
inline constexpr int kWaitIndicatorTickMs = 80;

// Paints the wait indicator at frame (taken modulo the frame count) around centre; radius is the
// outer end of the spokes. The wait animation and TAnimate both draw with it.
void PaintWaitIndicator(QPainter &painter, QPointF centre, qreal radius, int frame, const QColor &ink);

class TAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TAnimate(QWidget *parent = nullptr);

    bool Active() const { return timer_.isActive(); }
    // Starting restarts from the first frame; stopping shows StopFrame.
    void setActive(bool active);
    int StopFrame() const { return stopFrame_; }
    void setStopFrame(int frame);
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer timer_;
    int frame_ = 0;
    int stopFrame_ = 0;
};
