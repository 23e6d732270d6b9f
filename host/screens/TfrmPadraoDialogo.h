#pragma once
// What the standard dialog screens share (routine, filter, import/export, report): the data group
// box on the left, the side panel panMenu on the right with the screen code label lblCodTela at its
// foot, the message table msgPadrao, the help file and context, and the virtual handlers a derived
// screen replaces: FormCreate, FormActivate, FormClose. Closing in any way (a button, Esc, the close
// box) runs FormClose, whose action decides: hide (the default), release, or stay open.
#include <QDialog>
#include <QPointer>
#include <QString>

#include "host/screens/TCloseAction.h"

class QFrame;
class QGroupBox;
class QLabel;
class TButtonFlat;
class TMessages;

class TfrmPadraoDialogo : public QDialog {
    Q_OBJECT
public:
    // Width of the side panel.
    static constexpr int kMenuWidth = 55;

    TfrmPadraoDialogo(const QString &dataBoxName, QWidget *parent = nullptr);

    QLabel *lblCodTela = nullptr;
    QFrame *panMenu = nullptr;
    TMessages *msgPadrao = nullptr;

    // Screen code, shown by lblCodTela; FormCreate loads msgPadrao from the screen's message resource.
    QString ScreenCode() const;
    void setScreenCode(const QString &code);
    QString HelpFile;
    int HelpContext = 0;

    // The client area; the data group box fills it left of the side panel.
    void setClientSize(int width, int height);

    // Called once by CreateForm after construction.
    void RunFormCreate() { FormCreate(this); }

    virtual void FormCreate(QObject *sender);
    virtual void FormActivate(QObject *sender);
    virtual void FormClose(QObject *sender, TCloseAction &action);
    // The help button: the help of HelpFile at HelpContext.
    virtual void sbtHelpClick(QObject *sender);

    void done(int result) override;

protected:
    QGroupBox *dataBox() const { return dataBox_; }
    // A panel of the side panel, its full width, at top.
    QFrame *addMenuPanel(const QString &name, int top, int height);
    // A flat button of the side panel, 40 by 25 at top, centred.
    TButtonFlat *addMenuButton(QWidget *parent, const QString &name, const QString &hint, const QImage &glyph,
                               int top);
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // While the dialog is up the user works in it: the creation routine's hourglass gives way to the
    // arrow until the dialog hides again.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Places what is anchored to the foot of the side panel; derived screens add their own.
    virtual void layoutMenu();
    // The button that Enter presses when the control with the focus leaves the key unused.
    void setEnterButton(TButtonFlat *button);
    void keyPressEvent(QKeyEvent *event) override;

private:
    QGroupBox *dataBox_ = nullptr;
    bool closing_ = false;
    QPointer<QWidget> cameFrom_; // the window active when the screen was shown; active again after it
    QPointer<TButtonFlat> enterButton_;
    bool arrowPushed_ = false;

};
