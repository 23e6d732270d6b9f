/*
 * Answers the modal-interaction calls with Qt dialogs that have Portuguese buttons. The methods
 * that open a dialog first set up an ActivationReturn guard, then build the dialog on
 * dialogParent(), run it modally and turn its outcome into a plain result. message() passes
 * whatever is not a confirmation on to messageOk(). These two also work in a process without
 * widgets, where they log the text and give a fixed answer; the other dialogs need a running
 * QApplication. At load time a factory for this class is registered as the default implementation.
 */
#include "host/ui/QtInteraction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>

#include "host/ui/LookupDialogs.h"

Q_LOGGING_CATEGORY(lcDialogs, "erp.dialogs")

namespace {

// The cast gives null both when there is no application object and when it is a plain
// QCoreApplication, so both cases count as having no widgets.
bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Hands the activation back to the window that was active before a modal dialog once it closes:
// without a window manager nobody does, and that window's focus moves would go unnoticed.
class ActivationReturn {
public:
    // The active window has to be read before the dialog exists, so the guard is declared ahead of
    // the dialog. Locals are destroyed in reverse order, which also makes the destructor run after
    // the dialog is gone.
    ActivationReturn() : previous_(haveWidgets() ? QApplication::activeWindow() : nullptr) {}
    ~ActivationReturn()
    {
        // Activation is left alone when the earlier window was deleted meanwhile (the QPointer is
        // then null), when it is hidden, or when some window of the application is already active.
        if (previous_ && previous_->isVisible() && !QApplication::activeWindow())
            previous_->activateWindow();
    }
    ActivationReturn(const ActivationReturn &) = delete;
    ActivationReturn &operator=(const ActivationReturn &) = delete;

private:
    QPointer<QWidget> previous_;
};

// Shared by openFileName() and saveFileName(). Opening accepts one existing file, while saving
// also accepts a name that does not exist yet. A cancelled dialog gives a null string, so callers
// test for an empty result.
QString fileDialog(QWidget *parent, const QString &title, const QString &filter, bool save)
{
    const ActivationReturn activation;
    QFileDialog dialog(parent, title, QString(), filter);
    // Qt's own dialog is used because a native one may ignore some of the label texts set below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Salvar") : QStringLiteral("Abrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Examinar:"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// A message box that tells a close through its close box from a press of one of its buttons (the
// box itself reports the escape button in both cases).
class MessageBox : public QMessageBox {
public:
    MessageBox(QWidget *parent, TMsgDlgType type, const QString &caption, const QString &text) : QMessageBox(parent)
    {
        setWindowTitle(caption);
        setText(text);
        switch (type) {
        case TMsgDlgType::mtError: setIcon(QMessageBox::Critical); break;
        case TMsgDlgType::mtWarning: setIcon(QMessageBox::Warning); break;
        case TMsgDlgType::mtConfirmation: setIcon(QMessageBox::Question); break;
        case TMsgDlgType::mtInformation: setIcon(QMessageBox::Information); break;
        }
    }
    bool closedByBox() const { return closedByBox_; }

protected:
    // Whether a button was pressed must be read before the base handler runs, since that handler
    // records the escape button as the clicked one. After it, a close through the box would look
    // like a press. A close that is refused leaves the flag unset.
    void closeEvent(QCloseEvent *event) override
    {
        const bool pressed = clickedButton() != nullptr;
        QMessageBox::closeEvent(event);
        if (event->isAccepted() && !pressed)
            closedByBox_ = true;
    }

private:
    bool closedByBox_ = false;
};

} // namespace

QString DefaultMessageTitle(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtError: return QStringLiteral("Erro");
    case TMsgDlgType::mtWarning: return QStringLiteral("Atenção");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirmação");
    // Information leaves the switch, so the final return serves it and a value outside the four
    // cases as well.
    case TMsgDlgType::mtInformation: break;
    }
    return QStringLiteral("Informação");
}

// The parent is held by a QPointer: once that window is destroyed it reads as null and the active
// window takes over. The result may still be null, which gives a dialog without a parent.
QWidget *QtInteraction::dialogParent() const
{
    if (parent_)
        return parent_;
    return haveWidgets() ? QApplication::activeWindow() : nullptr;
}

TModalResult QtInteraction::message(TMsgDlgType type, const QString &text, const QString &title)
{
    const QString caption = title.isEmpty() ? DefaultMessageTitle(type) : title;
    if (!haveWidgets()) {
        // A process without widgets (a command-line tool) can only log what it would have shown.
        qCWarning(lcDialogs).noquote() << caption << ":" << text;
        // With nobody there to answer, a question counts as refused, so the action it guards does
        // not go ahead.
        return type == TMsgDlgType::mtConfirmation ? TModalResult::mrNo : TModalResult::mrOk;
    }
    if (type != TMsgDlgType::mtConfirmation) {
        // The result of messageOk() is dropped on purpose of the contract here: closing the box of
        // a plain message still returns mrOk, never mrCancel.
        messageOk(type, text, title);
        return TModalResult::mrOk;
    }
    const ActivationReturn activation;
    MessageBox box(dialogParent(), type, caption, text);
    QPushButton *yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("btnSim"));
    no->setObjectName(QStringLiteral("btnNao"));
    // Enter answers Sim, while Esc and the close box answer Não. The return below therefore yields
    // mrYes just for a real choice of Sim.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? TModalResult::mrYes : TModalResult::mrNo;
}

// Unlike message(), this tells the caller when the box was dismissed through its close box, by
// returning mrCancel. Esc presses the escape button, here OK, and so gives mrOk.
TModalResult QtInteraction::messageOk(TMsgDlgType type, const QString &text, const QString &title)
{
    const QString caption = title.isEmpty() ? DefaultMessageTitle(type) : title;
    if (!haveWidgets()) {
        qCWarning(lcDialogs).noquote() << caption << ":" << text;
        return TModalResult::mrOk;
    }
    const ActivationReturn activation;
    MessageBox box(dialogParent(), type, caption, text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.closedByBox() ? TModalResult::mrCancel : TModalResult::mrOk;
}

bool QtInteraction::chooseMany(TDataSource *source, const QString &keyField, const QString &title, QString &keyList)
{
    const ActivationReturn activation;
    return RunListLookupDialog(dialogParent(), source, keyField, title, keyList);
}

bool QtInteraction::chooseOne(TDataSource *source, const QString &title)
{
    const ActivationReturn activation;
    return RunSingleLookupDialog(dialogParent(), source, title);
}

bool QtInteraction::find(TDataSet *dataSet, const QString &title)
{
    const ActivationReturn activation;
    return RunFindDialog(dialogParent(), dataSet, title);
}

// text is both the initial value and the result. It is written on OK alone, so after a cancel the
// caller's value is intact; an accepted empty entry returns true with an empty text.
bool QtInteraction::askText(const QString &title, const QString &label, QString &text)
{
    const ActivationReturn activation;
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

int QtInteraction::chooseItem(const QString &title, const QStringList &items)
{
    if (items.isEmpty())
        return -1;
    const ActivationReturn activation;
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(title);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The dialog hands back the chosen text, and indexOf() turns it into the first matching
    // position. Item texts should therefore be distinct: for A, B, A the last entry would also
    // come back as 0.
    return int(items.indexOf(dialog.textValue()));
}

QString QtInteraction::openFileName(const QString &title, const QString &filter)
{
    return fileDialog(dialogParent(), title, filter, false);
}

QString QtInteraction::saveFileName(const QString &title, const QString &filter)
{
    return fileDialog(dialogParent(), title, filter, true);
}

// The dialog works on the caller's printer object and stores the accepted settings in it;
// ownership stays with the caller.
bool QtInteraction::printSetup(QPrinter *printer)
{
    const ActivationReturn activation;
    QPrintDialog dialog(printer, dialogParent());
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// The real dialogs answer until the application or a test installs an implementation.
const bool qtDialogsAreTheDefault = [] {
    // This can run before main(), when there is no QApplication yet, so a factory is registered
    // instead of an object.
    SetDefaultInteraction([]() -> std::unique_ptr<ModalInteraction> { return std::make_unique<QtInteraction>(); });
    return true;
}();

} // namespace
