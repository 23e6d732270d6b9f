// The real dialogs behind the interaction seam, answered by a timer as a user would.
#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "host/ui/QtInteraction.h"

namespace {

// Runs answer on the first modal dialog that appears.
void whenModal(std::function<void(QWidget *)> answer)
{
    // The call that opens the dialog does not return until the dialog is answered, so whenModal
    // has to be called first; the timer then fires while that call is waiting. It looks again
    // every 20 ms because the dialog may not be up at the first tick.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before answering, so that no further tick can answer twice if the answer
            // itself processes events. The deletion is deferred because this lambda runs inside
            // the timer's own signal, and deleting the timer here would pull it away mid-emission.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// The mnemonic mark is stripped from a copy of the label, so "&OK" matches "OK" and the button is
// left as it is. The rest must match exactly, accents and case included. Callers click the result
// without testing it for null.
QPushButton *buttonNamed(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

} // namespace

// The tests arm an answer with whenModal, make the blocking call, then check both its return value
// and what the answer noted down while the dialog was open. The answers may capture locals by
// reference because they run before the call returns.
class TestQtInteraction : public QObject {
    Q_OBJECT
private slots:
    void confirmationAnswersSimOrNao();
    void errorHasOkAndTitle();
    void okOnlyConfirmationTellsTheCloseBox_data();
    void okOnlyConfirmationTellsTheCloseBox();
    void askTextKeepsTextOnCancel();
    void chooseItemGivesIndex();
};

void TestQtInteraction::confirmationAnswersSimOrNao()
{
    QtInteraction ui;
    QStringList buttons;
    whenModal([&](QWidget *box) {
        // Labels are noted unstripped, so the comparison below also requires that they carry no
        // '&'.
        for (QPushButton *b : box->findChildren<QPushButton *>())
            buttons << b->text();
        buttonNamed(box, QStringLiteral("Sim"))->click();
    });
    QCOMPARE(ui.message(TMsgDlgType::mtConfirmation, QStringLiteral("Confirma exclusão?")), TModalResult::mrYes);
    // findChildren follows the object tree, not the order on screen; sorting keeps the check
    // independent of the layout.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));

    whenModal([](QWidget *box) { buttonNamed(box, QStringLiteral("Não"))->click(); });
    QCOMPARE(ui.message(TMsgDlgType::mtConfirmation, QStringLiteral("Confirma exclusão?")), TModalResult::mrNo);
}

void TestQtInteraction::errorHasOkAndTitle()
{
    QtInteraction ui;
    QString title, text;
    // Starts as a value the test does not expect, so a box without an icon cannot pass for an
    // error.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget *w) {
        // The title, text and icon are copied out before the click, while the box is certainly
        // still there.
        auto *box = qobject_cast<QMessageBox *>(w);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttonNamed(box, QStringLiteral("OK"))->click();
    });
    QCOMPARE(ui.message(TMsgDlgType::mtError, QStringLiteral("Fornecedor não cadastrado.")), TModalResult::mrOk);
    QCOMPARE(title, QStringLiteral("Erro"));
    QCOMPARE(text, QStringLiteral("Fornecedor não cadastrado."));
    QCOMPARE(icon, QMessageBox::Critical);
}

void TestQtInteraction::okOnlyConfirmationTellsTheCloseBox_data()
{
    QTest::addColumn<int>("how"); // 0 OK button, 1 Enter, 2 Esc, 3 close box
    QTest::addColumn<int>("expected");
    QTest::newRow("OK") << 0 << int(TModalResult::mrOk);
    QTest::newRow("Enter") << 1 << int(TModalResult::mrOk);
    // Esc and the close box both dismiss the dialog without pressing OK, yet only the close box
    // counts as a cancel. Code that treats the two alike breaks one of these rows.
    QTest::newRow("Esc") << 2 << int(TModalResult::mrOk);
    QTest::newRow("close box") << 3 << int(TModalResult::mrCancel);
}

void TestQtInteraction::okOnlyConfirmationTellsTheCloseBox()
{
    QFETCH(int, how);
    QFETCH(int, expected);
    QtInteraction ui;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        icon = box->icon();
        for (QPushButton *b : box->findChildren<QPushButton *>())
            buttons << b->text();
        switch (how) {
        case 0: buttonNamed(box, QStringLiteral("OK"))->click(); break;
        // The key goes to the box and not to the button, so Enter works only if OK is what the box
        // presses by default.
        case 1: QTest::keyClick(box, Qt::Key_Return); break;
        case 2: QTest::keyClick(box, Qt::Key_Escape); break;
        default: box->close(); break;
        }
    });
    QCOMPARE(int(ui.messageOk(TMsgDlgType::mtConfirmation, QStringLiteral("Inclusão automática realizada com sucesso."))),
             expected);
    // The type still selects the question icon, but the buttons are not the Sim and Não that
    // message() offers for the same type.
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
}

void TestQtInteraction::askTextKeepsTextOnCancel()
{
    QtInteraction ui;
    // The variable passes text both ways: accepting replaces "Padrão" with what was typed.
    QString name = QStringLiteral("Padrão");
    whenModal([](QWidget *d) {
        d->findChild<QLineEdit *>()->setText(QStringLiteral("Sul e Sudeste"));
        buttonNamed(d, QStringLiteral("OK"))->click();
    });
    QVERIFY(ui.askText(QStringLiteral("Salvar opções"), QStringLiteral("Nome:"), name));
    QCOMPARE(name, QStringLiteral("Sul e Sudeste"));

    whenModal([](QWidget *d) {
        // Typed and then cancelled: "outro" must not reach the variable, which keeps the text
        // accepted in the first half.
        d->findChild<QLineEdit *>()->setText(QStringLiteral("outro"));
        buttonNamed(d, QStringLiteral("Cancelar"))->click();
    });
    QVERIFY(!ui.askText(QStringLiteral("Salvar opções"), QStringLiteral("Nome:"), name));
    QCOMPARE(name, QStringLiteral("Sul e Sudeste"));
}

void TestQtInteraction::chooseItemGivesIndex()
{
    QtInteraction ui;
    whenModal([](QWidget *d) {
        // Indexes count from zero, so 2 is "C", the last of the three.
        d->findChild<QComboBox *>()->setCurrentIndex(2);
        buttonNamed(d, QStringLiteral("OK"))->click();
    });
    QCOMPARE(ui.chooseItem(QStringLiteral("Carregar opções"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}), 2);
    whenModal([](QWidget *d) { buttonNamed(d, QStringLiteral("Cancelar"))->click(); });
    // Cancel gives -1 and not 0, since 0 would mean that "A" was chosen.
    QCOMPARE(ui.chooseItem(QStringLiteral("Carregar opções"), {QStringLiteral("A")}), -1);
    // No answer is armed here: an empty list must give -1 at once, as a dialog would wait with
    // nobody to close it.
    QCOMPARE(ui.chooseItem(QStringLiteral("Carregar opções"), {}), -1);
}

QTEST_MAIN(TestQtInteraction)
#include "tst_qtinteraction.moc"
