#pragma once
// The client's application object. notify is the last boundary between Qt and our code: the
// silent abort ends the event quietly, any other exception is shown as an error, and nothing
// unwinds through Qt's event loop.
#include <QApplication>
#include <QIcon>

class ErpApplication : public QApplication {
    Q_OBJECT
public:
    ErpApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows an exception caught at a boundary between Qt and our code: nothing for EAbort, the
// message of anything else as an error. Call from a catch block only.
void ShowCurrentException();

// The client's own application icon (an SVG resource).
QIcon ApplicationIcon();
