// The client's shell: module loading, the application's exception boundary, the main window's
// menus and the settings dialog.
#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>

#include "host/core/CheckRoutines.h"
#include "host/core/EAbort.h"
#include "host/core/HostSettings.h"
#include "host/shell/ClientMainWindow.h"
#include "host/shell/ErpApplication.h"
#include "host/shell/ModuleLoader.h"
#include "host/shell/SettingsDialog.h"
#include "host/ui/HostWindow.h"
#include "host/ui/ScriptedInteraction.h"

namespace {

// A widget whose key handler throws, as a screen's handler does when it refuses input.
class ThrowingWidget : public QWidget {
public:
    // Must be set before a key is sent; calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onKey;

protected:
    void keyPressEvent(QKeyEvent *) override { onKey(); }
};

// Turns the failure into text that the tests can search. An empty result means that nothing was
// thrown; an exception not derived from std::runtime_error passes through to the caller. The
// message is read as UTF-8 because it holds accented Portuguese text.
QString runEntryFailure(const QString &path)
{
    try {
        RunModuleEntry(path);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// The tests share process-wide state: the main form, the settings file and the session's server. A
// test that changes one of them sets it before building the windows that depend on it.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void missingModuleNamesTheFile();
    void libraryWithoutEntryNamesTheSymbol();
    void menuItemWithMissingModuleKeepsRunning();
    void notifyCatchesExceptions();
    void mainWindowMenusAndHostAccess();
    void windowMenuListsChildren();
    void settingsDialogClosedWithEscReturnsTheFocus();
    void settingsDialogSaves();
};

void TestShell::missingModuleNamesTheFile()
{
    const QString path = QDir::temp().filePath(QStringLiteral("nao-existe/libcmp08100.so"));
    const QString message = runEntryFailure(path);
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("não foi encontrado")));

    // A file that is not a library.
    QTemporaryDir dir;
    // Same file name as above but in a directory that exists, so the different message can come
    // only from the content.
    const QString bogus = dir.filePath(QStringLiteral("libcmp08100.so"));
    QFile f(bogus);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    // Closing flushes the text to disk before the loader opens the file.
    f.close();
    const QString notLoadable = runEntryFailure(bogus);
    QVERIFY2(notLoadable.contains(bogus) && notLoadable.contains(QStringLiteral("Não foi possível carregar")),
             qPrintable(notLoadable));
}

void TestShell::libraryWithoutEntryNamesTheSymbol()
{
    // The host library is a real shared library without IniProc.
    const QString lib = qEnvironmentVariable("ERP_BINARY_DIR") + QStringLiteral("/lib/liberphost.so");
    // With the variable unset the path becomes /lib/liberphost.so, which normally does not exist,
    // so the test is skipped and does not fail.
    if (!QFileInfo::exists(lib))
        QSKIP("liberphost.so not found under ERP_BINARY_DIR");
    const QString message = runEntryFailure(lib);
    // The library must load for this to mean anything: the message names IniProc, not a loading
    // failure, and also says which file lacks it.
    QVERIFY2(message.contains(lib) && message.contains(QStringLiteral("IniProc")), qPrintable(message));
}

void TestShell::menuItemWithMissingModuleKeepsRunning()
{
    // Declared before the window, so it is in place for every message the window causes and is
    // destroyed after it.
    ScopedScriptedInteraction script;
    ClientMainWindow window;
    window.setModuleLibraryPath(QStringLiteral("/nao/existe/libcmp08100.so"));
    auto *item = window.findChild<QAction *>(QStringLiteral("mnuFornCmpExtra"));
    QVERIFY(item);
    // Has to come before the trigger. It also sets an expectation: QtTest fails the test if no
    // warning with this path arrives, so the failure must be logged as well as shown.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("/nao/existe/libcmp08100.so")));
    item->trigger(); // nothing escapes the slot
    QCOMPARE(script->count(QStringLiteral("message")), 1);
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);
    QVERIFY(script->calls[0].text.contains(QStringLiteral("/nao/existe/libcmp08100.so")));
}

void TestShell::notifyCatchesExceptions()
{
    ScopedScriptedInteraction script;
    ThrowingWidget w;
    w.onKey = [] { MensErro(QStringLiteral("Fornecedor não cadastrado."), true); };
    // QTest hands the key event to the application's notify, so what the handler throws has to be
    // caught there or it would come out of this call.
    QTest::keyClick(&w, Qt::Key_A);
    // MensErro's message only: its abort ends the event silently.
    QCOMPARE(script->texts(), QStringList{QStringLiteral("Fornecedor não cadastrado.")});

    // Emptied between the cases so that the texts and calls[0] belong to the next key only.
    script->clear();
    w.onKey = [] { throw std::runtime_error("Falha na comunicação com o servidor de aplicação em 127.0.0.1:1."); };
    // An ordinary exception is logged as a warning besides being shown as an error.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("127.0.0.1:1")));
    QTest::keyClick(&w, Qt::Key_A);
    QCOMPARE(script->texts(), QStringList{QStringLiteral("Falha na comunicação com o servidor de aplicação em 127.0.0.1:1.")});
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);

    script->clear();
    w.onKey = [] { throw EAbort(); };
    QTest::keyClick(&w, Qt::Key_A);
    // A bare EAbort leaves no trace for the user: no call of any kind is recorded.
    QCOMPARE(script->calls.size(), 0);
}

void TestShell::mainWindowMenusAndHostAccess()
{
    {
        // The inner block destroys the window before the last check, which expects MainForm to be
        // null again once the window is gone.
        ClientMainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("ERP"));
        QCOMPARE(MainForm(), &window);
        QCOMPARE(HostMdiArea(), window.mdiArea());
        QStringList menus;
        for (QAction *a : window.menuBar()->actions())
            menus << a->text().remove(QLatin1Char('&'));
        QCOMPARE(menus, (QStringList{QStringLiteral("Arquivo"), QStringLiteral("Compras"), QStringLiteral("Janela")}));
        for (const char *name : {"mnuConfiguracoes", "mnuSair", "mnuFornCmpExtra", "mnuCascata", "mnuLadoALado"})
            QVERIFY2(window.findChild<QAction *>(QLatin1String(name)), name);
        QCOMPARE(window.findChild<QAction *>(QStringLiteral("mnuFornCmpExtra"))->text().remove(QLatin1Char('&')),
                 QStringLiteral("Fornecedores para Compras Extras"));

        // Our own icon, drawn as a vector; a window that fits the screen whatever its size or scale.
        const QPixmap icon = window.windowIcon().pixmap(QSize(64, 64), 2.0);
        // 64 logical pixels at a ratio of 2.0 make 128 device pixels; an icon available only as a
        // smaller bitmap would not be scaled up to that size.
        QCOMPARE(icon.size(), QSize(128, 128));
        // The sample lies on the vertical middle line (64 of 128), an eighth of the way down (16
        // of 128). Moving the drawing can break this check even if the colours stay the same.
        const QColor tile = icon.toImage().pixelColor(64, 16);
        QVERIFY2(tile.blue() > 150 && tile.red() < 100, qPrintable(tile.name()));
        // A null QIcon has cache key 0, so any other value shows that the application has an icon
        // as well as the window.
        QCOMPARE(QApplication::windowIcon().cacheKey() != 0, true);
        // The available geometry leaves out panels and docks, so the window has to fit in less
        // than the full screen.
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2 em %3x%4").arg(window.width()).arg(window.height())
                                .arg(room.width()).arg(room.height())));

        // The standing status text outlives a menu's hint.
        window.setStatusText(QStringLiteral("Banco de dados não configurado"));
        auto *status = window.findChild<QLabel *>(QStringLiteral("lblSituacao"));
        QVERIFY(status);
        // QStatusBar hides widgets added with addWidget while a temporary message is up, but not
        // permanent ones. The label must behave like the latter.
        window.statusBar()->showMessage(QStringLiteral("Dica de um item de menu"));
        // The window is never shown in this test, so isVisible would be false; isVisibleTo asks
        // whether the label would show along with its window.
        QVERIFY(status->isVisibleTo(&window));
        window.statusBar()->clearMessage();
        QVERIFY(status->isVisibleTo(&window));
        QCOMPARE(window.statusText(), QStringLiteral("Banco de dados não configurado"));
    }
    QCOMPARE(MainForm(), nullptr);
}

void TestShell::windowMenuListsChildren()
{
    ClientMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *a = new QWidget;
    a->setWindowTitle(QStringLiteral("Fornecedores para Compras Extras"));
    auto *b = new QWidget;
    b->setWindowTitle(QStringLiteral("Outra tela"));
    // No window is passed in: the child goes to the main window that currently exists, so that one
    // has to be created first.
    QMdiSubWindow *fa = AddHostMdiChild(a);
    QMdiSubWindow *fb = AddHostMdiChild(b);
    QVERIFY(fa && fb);
    QCOMPARE(AddHostMdiChild(a), fa); // once only
    fa->show();
    fb->show();
    // Makes the second child the active one, which is why its menu entry must be checked below.
    window.mdiArea()->setActiveSubWindow(fb);

    auto *menu = window.findChild<QMenu *>(QStringLiteral("mnuJanela"));
    // Emitted by hand in place of opening the menu. The entries are looked up only afterwards, so
    // they may be built at this moment.
    emit menu->aboutToShow();
    QAction *first = window.findChild<QAction *>(QStringLiteral("mnuJanela1"));
    QAction *second = window.findChild<QAction *>(QStringLiteral("mnuJanela2"));
    QVERIFY(first && second);
    // Only the end is compared, which leaves room for a prefix before the title.
    QVERIFY(first->text().endsWith(QStringLiteral("Fornecedores para Compras Extras")));
    QVERIFY(second->isChecked());
    // Minimised and inactive, the first child needs two things from its entry: to be restored and
    // to become active.
    fa->showMinimized();
    first->trigger();
    QCOMPARE(window.mdiArea()->activeSubWindow(), fa);
    QVERIFY(!fa->isMinimized());

    delete a; // a released screen takes its frame with it
    // Retried because the frame may go only once the event loop has run, not within the delete
    // itself.
    QTRY_COMPARE(window.mdiArea()->subWindowList().size(), 1);
}

// Arquivo > Configurações closed with Esc gives the focus back to the control that had it.
void TestShell::settingsDialogClosedWithEscReturnsTheFocus()
{
    QTemporaryDir dir;
    // Points the settings at a temporary file before the window or the dialog can read them, so
    // the user's own file plays no part.
    SetHostSettingsFile(dir.filePath(QStringLiteral("client.ini")));
    ScopedScriptedInteraction script;
    ClientMainWindow window;
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("edtTela"));
    window.mdiArea()->addSubWindow(edit)->show();
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only while one of its windows is active, so the focus checks
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    bool shown = false;
    // Queued before the trigger, which blocks while the dialog is open. It fires once, and the
    // flag shows afterwards that a modal dialog was really there; without it, a menu item that did
    // nothing would leave the focus in place and pass.
    QTimer::singleShot(50, &window, [&shown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            shown = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    window.findChild<QAction *>(QStringLiteral("mnuConfiguracoes"))->trigger();
    QVERIFY(shown);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    SetHostSettingsFile(QString());
}

void TestShell::settingsDialogSaves()
{
    QTemporaryDir dir;
    SetHostSettingsFile(dir.filePath(QStringLiteral("client.ini")));
    ScopedScriptedInteraction script;
    SettingsDialog dialog;
    dialog.setValues(ReadHostSettings());
    // The blanks around the address are deliberate input: the value read back below has none.
    dialog.findChild<QLineEdit *>(QStringLiteral("edtServidor"))->setText(QStringLiteral(" app.empresa.local "));
    dialog.findChild<QSpinBox *>(QStringLiteral("edtPorta"))->setValue(9400);
    dialog.findChild<QLineEdit *>(QStringLiteral("edtBanco"))->setText(QStringLiteral("sqlite:/dados/erp.sqlite"));
    // The button is clicked without running the dialog modally; result() still tells how it ended.
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(WebURL(), QStringLiteral("app.empresa.local"));
    QCOMPARE(WebPort(), 9400);
    QCOMPARE(ReadHostSettings().databaseUrl, QStringLiteral("sqlite:/dados/erp.sqlite"));

    // Without a server address the dialog refuses and stays open.
    SettingsDialog again;
    again.setValues(ReadHostSettings());
    again.findChild<QLineEdit *>(QStringLiteral("edtServidor"))->clear();
    again.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    // Rejected is also the result of a dialog that has not finished, so this says only that OK was
    // not accepted. The message and the unchanged address below complete the check.
    QCOMPARE(again.result(), int(QDialog::Rejected));
    QCOMPARE(script->texts(), QStringList{QStringLiteral("Informe o servidor de aplicação.")});
    QCOMPARE(WebURL(), QStringLiteral("app.empresa.local"));
    QVERIFY(!again.findChild<QLabel *>(QStringLiteral("lblSessao")));

    // In a demo session the dialog says which server this run uses.
    SetSessionAppServer(QStringLiteral("127.0.0.1"), 45678);
    SettingsDialog demo;
    auto *note = demo.findChild<QLabel *>(QStringLiteral("lblSessao"));
    QVERIFY(note && note->text().contains(QStringLiteral("127.0.0.1:45678")));
    // The session server is process-wide and would otherwise outlast this test.
    ClearSessionAppServer();
    SetHostSettingsFile(QString());
}

int main(int argc, char **argv)
{
    // QTEST_MAIN would create a plain QApplication, and the exception tests need the notify of
    // ErpApplication. It is built before any test runs because widgets need an application object.
    ErpApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
