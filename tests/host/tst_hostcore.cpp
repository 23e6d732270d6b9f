// Message tables, check routines, the failure convention of server results, the host
// settings, the application cursor and the wait animation.
#include <QtTest>
#include <QMainWindow>
#include <QTemporaryDir>

#include "host/core/AppCursor.h"
#include "host/core/CheckResultServ.h"
#include "host/core/CheckRoutines.h"
#include "host/core/EAbort.h"
#include "host/core/HostSettings.h"
#include "host/core/TMessages.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/WaitAnimation.h"
#include "host/ui/WaitOverlay.h"

// Exercises the basic services that the screens share: texts looked up by key, errors shown and
// then raised, server results checked, settings read from a file, and the cursor and wait overlay.
// Dialogs are recorded by a scripted interaction, so a test can compare what was shown and in what
// order. The settings tests point the process-wide file name at a file in a temporary folder and
// reset it as their last step, because the next test would otherwise read that file. Expected
// warnings are announced before the call that logs them, and a test fails if an announced warning
// does not come.
class TestHostCore : public QObject {
    Q_OBJECT
private slots:
    void messagesFromResource();
    void messagesUnknownKey();
    void mensErroShowsBeforeGuardsRun();
    void emptyString();
    void checkResultServPayload();
    void checkResultServFailure();
    void checkResultServFailureUnshown();
    void settingsReadAnew();
    void settingsBadValues();
    void settingsSessionOverride();
    void settingsMalformedFile();
    void cursorGuardRestoresOnException();
    void deactiveWithoutShow();
    void showAviOverWindow();
};

void TestHostCore::messagesFromResource()
{
    TMessages msg;
    msg.setObjectName(QStringLiteral("msgPadrao"));
    // Loads the texts belonging to one screen code. A code without a resource throws, as the last
    // check shows, and does not leave an empty table.
    msg.LoadForScreen(QStringLiteral("TST00001"));
    QCOMPARE(msg.Msg(QStringLiteral("Titulo_Estado")), QStringLiteral("Estados"));
    // The text comes back exactly, its leading blank included, so two texts join into one caption.
    QCOMPARE(msg.Msg(QStringLiteral("Complemento")), QStringLiteral(" de fornecedores"));
    QCOMPARE(msg.Msg(QStringLiteral("Titulo_Estado")) + msg.Msg(QStringLiteral("Complemento")),
             QStringLiteral("Estados de fornecedores"));
    QCOMPARE(msg.Msg(QStringLiteral("Vazio")), QString());
    // Msg gives an empty string for this key, so Contains is what tells a key with an empty text
    // from an unknown one.
    QVERIFY(msg.Contains(QStringLiteral("Vazio")));
    // Only the first bar separates key from text; later bars belong to the text, as in "a|b".
    QCOMPARE(msg.Msg(QStringLiteral("Duas")), QStringLiteral("a|b"));
    QVERIFY(!msg.Contains(QStringLiteral("SemBarra")));

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, msg.LoadForScreen(QStringLiteral("NAOEXISTE")));
}

void TestHostCore::messagesUnknownKey()
{
    TMessages msg;
    // Keys are compared whole: with only "Excl" in the table, "Exclui" is unknown although it
    // begins with the same letters.
    msg.setMessages({QStringLiteral("Excl|Confirma exclusão?")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("chave desconhecida.*Exclui")));
    // An unknown key gives a visible placeholder and a warning, not an exception, so a screen with
    // a missing text still opens.
    QCOMPARE(msg.Msg(QStringLiteral("Exclui")), QStringLiteral("[?Exclui]"));
    QCOMPARE(msg.Msg(QStringLiteral("Excl")), QStringLiteral("Confirma exclusão?"));
}

void TestHostCore::mensErroShowsBeforeGuardsRun()
{
    ScopedScriptedInteraction script;
    QStringList order;
    // Called at the moment a message would be shown, which places the message in the same list as
    // the handler's own steps.
    script->onCall = [&](const InteractionCall &call) { order << QStringLiteral("shown: ") + call.text; };
    // A guard as the screens write it: clean up (move the focus), then pass the abort on.
    auto handler = [&] {
        try {
            order << QStringLiteral("validating");
            // With true as second argument MensErro shows the text and then throws EAbort, so the
            // statement after it is not reached.
            MensErro(QStringLiteral("Estado deve ser informado."), true);
            order << QStringLiteral("after MensErro"); // never runs
        } catch (...) {
            order << QStringLiteral("guard: focus moved");
            // Passing the exception on lets the caller see the EAbort; swallowing it here would
            // let the caller carry on as if the validation had succeeded.
            throw;
        }
    };
    QVERIFY_THROWS_EXCEPTION(EAbort, handler());
    // The message has to come before the guard's step: the user reads the error first, and the
    // focus moves afterwards.
    QCOMPARE(order, (QStringList{QStringLiteral("validating"), QStringLiteral("shown: Estado deve ser informado."),
                                 QStringLiteral("guard: focus moved")}));
    QCOMPARE(script->calls.size(), 1);
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);
}

void TestHostCore::emptyString()
{
    // Null, empty and blank-only strings all count as empty, tabs and line breaks included. Quotes
    // are content, and so is the digit 0.
    QVERIFY(EmptyString(QString()));
    QVERIFY(EmptyString(QStringLiteral("")));
    QVERIFY(EmptyString(QStringLiteral("  \t\n")));
    QVERIFY(!EmptyString(QStringLiteral(" 'a' ")));
    QVERIFY(!EmptyString(QStringLiteral("0")));
}

void TestHostCore::checkResultServPayload()
{
    ScopedScriptedInteraction script;
    // A result that is not a failure comes back as it is, be it text, number or null, and nothing
    // is shown.
    QCOMPARE(CheckResultServ(QStringLiteral("<DATAPACKET/>"), true, 0).toString(), QStringLiteral("<DATAPACKET/>"));
    QCOMPARE(CheckResultServ(QVariant(3), true, 0).toInt(), 3);
    QVERIFY(CheckResultServ(QVariant(), true, 0).isNull());
    QCOMPARE(script->calls.size(), 0);
}

void TestHostCore::checkResultServFailure()
{
    ScopedScriptedInteraction script;
    // The third value is a detail beside the message. It does not reach the user: the shown text
    // is compared whole and holds the message alone.
    const QVariant failed = MakeRemoteFailure(-32003, QStringLiteral("Registro alterado por outro usuário."),
                                              QStringLiteral("FORNCMPEXTRA 1058SP0001/42"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-32003")));
    // With true the failure is shown first and then turned into EAbort, the same convention as
    // MensErro; the code goes to the log.
    QVERIFY_THROWS_EXCEPTION(EAbort, CheckResultServ(failed, true, 0));
    QCOMPARE(script->texts(), QStringList{QStringLiteral("Registro alterado por outro usuário.")});
    QCOMPARE(script->calls[0].type, TMsgDlgType::mtError);

    // A failure without a text still tells the user something.
    script->clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-32099")));
    QVERIFY_THROWS_EXCEPTION(EAbort, CheckResultServ(MakeRemoteFailure(-32099, QString()), true, 0));
    // value(0) yields an empty string if nothing was shown, so the check fails cleanly where an
    // index would run past the list.
    QVERIFY(script->texts().value(0).contains(QStringLiteral("-32099")));
}

void TestHostCore::checkResultServFailureUnshown()
{
    ScopedScriptedInteraction script;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-32001")));
    try {
        // With false nothing is shown. The failure travels in the exception instead, with its code
        // and message, and the caller decides what to tell the user.
        CheckResultServ(MakeRemoteFailure(-32001, QStringLiteral("Banco de dados indisponível.")), false, 0);
        QFAIL("no exception");
    } catch (const ERemoteFailure &e) {
        QCOMPARE(e.failure().code, -32001);
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Banco de dados indisponível."));
    }
    QCOMPARE(script->calls.size(), 0);
}

namespace {
// Replaces the whole content, so a shorter text leaves no tail of the earlier one. The file closes
// when f goes out of scope, and the text is therefore on disk when the caller next reads the
// settings.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

void TestHostCore::settingsReadAnew()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.ini"));
    SetHostSettingsFile(ini);
    // Holds for the rest of this test function, so even one complaint about the good files below
    // fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("configuração"))); // good files read without a word
    QCOMPARE(WebURL(), QStringLiteral("127.0.0.1")); // no file: defaults
    QCOMPARE(WebPort(), 8211);

    writeFile(ini, "[appserver]\nhost=10.0.0.5\nport=9100\n[database]\nurl=sqlite:/tmp/x.sqlite\n");
    QCOMPARE(WebURL(), QStringLiteral("10.0.0.5"));
    QCOMPARE(WebPort(), 9100);
    QCOMPARE(ReadHostSettings().databaseUrl, QStringLiteral("sqlite:/tmp/x.sqlite"));

    // Changed behind the client's back (another process, the settings dialog): seen at the next call.
    QTest::qWait(1100); // file time stamps have a one-second resolution on some file systems
    writeFile(ini, "[appserver]\nhost=srv.local\nport=9200\n");
    QCOMPARE(WebURL(), QStringLiteral("srv.local"));
    QCOMPARE(WebPort(), 9200);

    // Starting from the values just read keeps the entries that are not changed here; only the
    // port and the token file differ when the set is written back.
    HostSettingsValues v = ReadHostSettings();
    v.serverPort = 9300;
    v.tokenFile = dir.filePath(QStringLiteral("token"));
    WriteHostSettings(v);
    QCOMPARE(WebPort(), 9300);
    QCOMPARE(ReadHostSettings().tokenFile, v.tokenFile);
    SetHostSettingsFile(QString());
}

void TestHostCore::settingsBadValues()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.ini"));
    SetHostSettingsFile(ini);
    // An empty host falls back to the default address, and a port that is not a number falls back
    // to 8211 with a warning.
    writeFile(ini, "[appserver]\nhost=\nport=abc\ntimeout_seconds=-4\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("appserver/port inválida")));
    QCOMPARE(WebPort(), 8211);
    QCOMPARE(WebURL(), QStringLiteral("127.0.0.1"));
    // 70000 is a number but lies above 65535, the highest port, so it is treated like the
    // unreadable one.
    writeFile(ini, "[appserver]\nport=70000\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("appserver/port inválida")));
    QCOMPARE(WebPort(), 8211);
    SetHostSettingsFile(QString());
}

void TestHostCore::settingsSessionOverride()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.ini"));
    SetHostSettingsFile(ini);
    writeFile(ini, "[appserver]\nhost=10.0.0.5\nport=9100\n");
    // The session's server wins over the file without being written to it: once cleared, the port
    // is 9100 again.
    SetSessionAppServer(QStringLiteral("127.0.0.1"), 45678);
    QCOMPARE(WebURL(), QStringLiteral("127.0.0.1"));
    QCOMPARE(WebPort(), 45678);
    ClearSessionAppServer();
    QCOMPARE(WebPort(), 9100);
    SetHostSettingsFile(QString());
}

void TestHostCore::settingsMalformedFile()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.ini"));
    SetHostSettingsFile(ini);
    QCOMPARE(HostSettingsProblem(), QString()); // no file is no problem
    // The bracket of the first section is not closed. The lines after it look usable, so a lenient
    // reader would return port 9100 and not the default 8211.
    const QByteArray broken = "[appserver\nhost=10.0.0.5\nport=9100\n[database]\nurl=sqlite:/dados/erp.sqlite\n";
    writeFile(ini, broken);
    QVERIFY2(HostSettingsProblem().contains(ini) && HostSettingsProblem().contains(QStringLiteral("malformado")),
             qPrintable(HostSettingsProblem()));
    for (int read = 0; read < 2; ++read) { // later reads of the unchanged file too
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("malformado")));
        QCOMPARE(WebPort(), 8211); // defaults, not a half-read file
    }

    // Saving new settings keeps the broken file whole beside the new one.
    HostSettingsValues v;
    // The values are built from defaults, not from the broken file, which is why the database
    // address reads back empty at the end.
    v.serverHost = QStringLiteral("srv.local");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("guardado em .*client.ini.bak")));
    WriteHostSettings(v); // throws nothing: the write itself succeeded
    QFile backup(ini + QStringLiteral(".bak"));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The backup is compared byte for byte: nothing of what the user had typed is lost or tidied.
    QCOMPARE(backup.readAll(), broken);
    QCOMPARE(HostSettingsProblem(), QString());
    QCOMPARE(WebURL(), QStringLiteral("srv.local"));
    QCOMPARE(ReadHostSettings().databaseUrl, QString());
    SetHostSettingsFile(QString());
}

void TestHostCore::cursorGuardRestoresOnException()
{
    QVERIFY(!QGuiApplication::overrideCursor());
    try {
        AppCursorGuard hourglass;
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The throw leaves the block early, so only the guard's destructor can put the cursor
        // back.
        throw EAbort();
    } catch (const EAbort &) {
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    RestoreAppCursor(); // with nothing set: no effect
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestHostCore::deactiveWithoutShow()
{
    QVERIFY(!ShowAviActive());
    // Hiding without a prior show, even twice in a row, has no effect; callers need not track
    // whether the animation is up.
    DeactiveShowAvi();
    DeactiveShowAvi();
    QVERIFY(!ShowAviActive());
}

void TestHostCore::showAviOverWindow()
{
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ActiveShowAvi(&window, saRecebendo, QStringLiteral("Recebendo dados do servidor..."));
    QVERIFY(ShowAviActive());
    auto *overlay = window.findChild<WaitOverlay *>(QStringLiteral("panShowAvi"));
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->text(), QStringLiteral("Recebendo dados do servidor..."));
    // geometry() is relative to the parent and rect() starts at 0,0, so this holds when the
    // overlay lies wholly inside the window.
    QVERIFY(window.rect().contains(overlay->geometry()));
    const int phase = overlay->phase();
    // Runs the event loop while it waits, which lets the overlay's timer advance the phase.
    QTRY_VERIFY(overlay->phase() != phase); // the indicator moves

    ActiveShowAvi(&window, saConectando); // replaces the shown one, with the kind's own text
    QCOMPARE(window.findChildren<WaitOverlay *>().size(), 1);
    QCOMPARE(ShowAviText(), ShowAviDefaultText(saConectando));

    DeactiveShowAvi();
    QVERIFY(!ShowAviActive());
    // Uses the pointer found at the first show, so the second show and the hiding must leave that
    // overlay object alive.
    QVERIFY(!overlay->isVisible());
    DeactiveShowAvi();
    QVERIFY(!ShowAviActive());
}

QTEST_MAIN(TestHostCore)
#include "tst_hostcore.moc"
