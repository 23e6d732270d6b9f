#pragma once
// The widget of the wait animation: a framed box centred over its parent window with a
// rotating indicator and a line of text. It follows the parent's size.
#include <QTimer>
#include <QWidget>

class WaitOverlay : public QWidget {
    Q_OBJECT
public:
    WaitOverlay(QWidget *parent, const QString &text);
    void setText(const QString &text);
    QString text() const { return text_; }
    int phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();
    QString text_;
    int phase_ = 0;
    QTimer timer_;
};
