#pragma once
// The help window: one window of the application (not modal) that shows the HTML help page of a
// screen, with back and forward through the pages visited by their links. A missing page is said so
// in the window itself, naming the help file, the topic and the folder.
#include <QDialog>

class QTextBrowser;
class QToolButton;

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the window (creating it once, over the host's main window) at the page of helpFile and
    // helpContext, and brings it to the front.
    static THelpWindow *ShowTopic(const QString &helpFile, int helpContext);
    // The window while it exists, for tests.
    static THelpWindow *Instance();

    QTextBrowser *brwAjuda = nullptr;
    QToolButton *btnVoltar = nullptr;
    QToolButton *btnAvancar = nullptr;

    // The page shown, empty when the topic's page was not found.
    QString CurrentPage() const { return currentPage_; }

private:
    explicit THelpWindow(QWidget *parent);
    void showPage(const QString &helpFile, int helpContext);

    QString currentPage_;
};
