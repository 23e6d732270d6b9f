/*
 * Provides the common frame of the modal screens: a data box on the left, a menu panel on the
 * right, and form-style events for creation, activation, closing and help. Closing is funnelled
 * through done(), where FormClose decides whether the dialog stays, hides, minimises or is
 * deleted. Showing and hiding are paired: the first remembers the window to return to and may push
 * an arrow cursor, the second removes that cursor.
 */
#include "host/screens/TfrmPadraoDialogo.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QShortcut>

#include "host/core/TMessages.h"
#include "host/core/HandlerGuard.h"
#include "host/screens/ScreenSupport.h"
#include "host/ui/LookupViewSupport.h"
#include "host/ui/TButtonFlat.h"

TfrmPadraoDialogo::TfrmPadraoDialogo(const QString &dataBoxName, QWidget *parent) : QDialog(parent)
{
    setModal(true);
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));

    dataBox_ = new QGroupBox(this);
    dataBox_->setObjectName(dataBoxName);
    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setFrameShadow(QFrame::Raised);
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignCenter);
    QFont small = lblCodTela->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblCodTela->setFont(small);
    // This lays out the children, so the data box, panel and label must exist by now. In a
    // constructor the base layoutMenu runs, so derived classes place their own panels themselves.
    setClientSize(300, 120);
    // F1 opens the screen's help, as the help button does.
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { RunHandler([this] { sbtHelpClick(this); }); });
}

QString TfrmPadraoDialogo::ScreenCode() const
{
    return lblCodTela->text();
}

void TfrmPadraoDialogo::setScreenCode(const QString &code)
{
    lblCodTela->setText(code);
    lblCodTela->setAccessibleName(code);
}

void TfrmPadraoDialogo::setClientSize(int width, int height)
{
    resize(width, height);
    // Qt delays the resize event of a hidden widget, so the layout is done directly.
    layoutMenu();
}

QFrame *TfrmPadraoDialogo::addMenuPanel(const QString &name, int top, int height)
{
    auto *panel = new QFrame(panMenu);
    panel->setObjectName(name);
    panel->setGeometry(0, top, kMenuWidth, height);
    return panel;
}

TButtonFlat *TfrmPadraoDialogo::addMenuButton(QWidget *parent, const QString &name, const QString &hint,
                                              const QImage &glyph, int top)
{
    auto *button = new TButtonFlat(name, hint, glyph, parent);
    button->setGeometry((kMenuWidth - 40) / 2, top, 40, 25);
    return button;
}

void TfrmPadraoDialogo::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutMenu();
}

void TfrmPadraoDialogo::layoutMenu()
{
    const int w = width();
    const int h = height();
    // The menu keeps its fixed width and the data box gets the rest, down to 0 when the dialog is
    // narrower than the menu.
    dataBox_->setGeometry(0, 0, qMax(0, w - kMenuWidth), h);
    panMenu->setGeometry(qMax(0, w - kMenuWidth), 0, kMenuWidth, h);
    lblCodTela->setGeometry(1, h - 16, kMenuWidth - 2, 14);
}

void TfrmPadraoDialogo::FormCreate(QObject *)
{
    // The screen code must be set before this runs, because an empty code loads nothing.
    LoadScreenMessages(msgPadrao, ScreenCode());
}

void TfrmPadraoDialogo::FormActivate(QObject *) {}

void TfrmPadraoDialogo::FormClose(QObject *, TCloseAction &) {}

void TfrmPadraoDialogo::sbtHelpClick(QObject *)
{
    ShowScreenHelp(HelpFile, HelpContext);
}

// accept(), reject() and closing a visible dialog all end here, so FormClose is asked in each
// case.
void TfrmPadraoDialogo::done(int result)
{
    // A FormClose handler that itself closes the dialog comes back here and is ignored, instead of
    // recursing.
    if (closing_)
        return;
    TCloseAction action = TCloseAction::caHide;
    closing_ = true;
    const bool ran = RunHandler([&] { FormClose(this, action); });
    closing_ = false;
    // A handler that failed counts as a refusal, and the screen stays open.
    if (!ran || action == TCloseAction::caNone)
        return;
    // QDialog::done is not reached, so a modal exec() keeps running while the screen is minimised.
    if (action == TCloseAction::caMinimize) {
        showMinimized();
        return;
    }
    QDialog::done(result);
    ReturnActivationTo(cameFrom_);
    // Released once control is back in the event loop, after a modal exec() has returned.
    if (action == TCloseAction::caFree)
        deleteLater();
}

void TfrmPadraoDialogo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *active = QApplication::activeWindow(); active && active != this)
        cameFrom_ = active;
    // Override cursors form a stack. If one is active, such as a wait cursor, an arrow goes on top
    // so the dialog can be used normally; the flag limits this to one push until hideEvent pops
    // it.
    if (!arrowPushed_ && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        arrowPushed_ = true;
    }
}

void TfrmPadraoDialogo::hideEvent(QHideEvent *event)
{
    if (arrowPushed_) {
        QGuiApplication::restoreOverrideCursor();
        arrowPushed_ = false;
    }
    QDialog::hideEvent(event);
}

void TfrmPadraoDialogo::setEnterButton(TButtonFlat *button)
{
    enterButton_ = button;
}

void TfrmPadraoDialogo::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad carries KeypadModifier, which is masked out; Shift+Enter or
    // Ctrl+Enter falls through to QDialog, as does Enter when the button is hidden or disabled.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                       && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && enterButton_ && enterButton_->isVisible() && enterButton_->isEnabled()) {
        event->accept();
        enterButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmPadraoDialogo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event comes on both gaining and losing activation, and only the gain counts.
    // FormActivate thus runs again whenever the user returns to the window, so handlers must
    // tolerate repeats.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunHandler([this] { FormActivate(this); });
}
