#pragma once
// Drives a modal screen from a test: runs act on the dialog that target names once it is up as the
// modal, active window. Whatever act leaves open is closed afterwards (as the close box would), so
// a failed check cannot hang the test; stayedOpen tells.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

class ModalDriver {
public:
    ModalDriver(std::function<QDialog *()> target, std::function<void(QDialog &)> act)
        : target_(std::move(target)), act_(std::move(act))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    bool ran = false;
    bool stayedOpen = false;

private:
    void poll()
    {
        QDialog *dialog = target_();
        if (!dialog || QApplication::activeModalWidget() != dialog)
            return;
        // Keys and focus moves reach the dialog only once it is the active window; after about
        // two seconds act anyway, so that the checks report it instead of the test hanging.
        if (QApplication::activeWindow() != dialog && ++waited_ < 200) {
            dialog->activateWindow();
            return;
        }
        timer_.stop();
        ran = true;
        act_(*dialog);
        if (QDialog *now = target_(); now && now->isVisible()) {
            stayedOpen = true;
            now->close();
        }
    }
    std::function<QDialog *()> target_;
    std::function<void(QDialog &)> act_;
    QTimer timer_;
    int waited_ = 0;
};
