// TNetConnection against a small JSON-RPC server of the test's own on 127.0.0.1.
#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>
#include <thread>

#include "host/core/CheckResultServ.h"
#include "host/core/EAbort.h"
#include "host/core/HostSettings.h"
#include "host/net/ENetConnectionError.h"
#include "host/net/ERemoteCallBusy.h"
#include "host/net/JsonRpcCodec.h"
#include "host/net/TNetConnection.h"
#include "host/ui/ScriptedInteraction.h"
#include "host/ui/WaitAnimation.h"
#include "host/ui/WaitOverlay.h"

namespace {

// Methods: Echo (first argument back), Add (sum), Fail (error -32002), Slow (waits 700 ms, or the
// milliseconds of its argument),
// Garbage (a body that is not JSON), Unauthorized (HTTP 401 with error -32004).
class RpcTestServer {
public:
    // With a certificate and key the server speaks HTTPS.
    explicit RpcTestServer(const QString &certificate = {}, const QString &key = {})
        : server_(certificate.isEmpty() ? std::make_unique<httplib::Server>()
                                        : std::make_unique<httplib::SSLServer>(certificate.toStdString().c_str(),
                                                                               key.toStdString().c_str()))
    {
        // The handlers run on the server's own threads while the test runs on the main one, so
        // requests are recorded only through note(), which locks.
        server_->Get("/health", [this](const httplib::Request &req, httplib::Response &res) {
            note(req, QStringLiteral("/health"));
            res.set_content(R"({"status":"ok"})", "application/json");
        });
        // The part of the path after /rpc/ is the server name set on the connection, and that
        // alone is noted: a call to /rpc/Teste is recorded as "Teste".
        server_->Post(R"(/rpc/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
            note(req, QString::fromStdString(req.matches[1]));
            const QJsonObject call = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const QString method = call.value(QStringLiteral("method")).toString();
            const QJsonArray params = call.value(QStringLiteral("params")).toArray();
            // The caller's id goes back unchanged, since the client refuses a reply whose id is
            // not the one it sent.
            QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), call.value(QStringLiteral("id"))}};
            if (method == QLatin1String("Echo")) {
                reply.insert(QStringLiteral("result"), params.at(0));
            } else if (method == QLatin1String("Add")) {
                // toInteger keeps 64-bit whole numbers, so the sum leaves as a JSON integer.
                reply.insert(QStringLiteral("result"), params.at(0).toInteger() + params.at(1).toInteger());
            } else if (method == QLatin1String("Slow")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(params.isEmpty() ? 700 : params.at(0).toInt()));
                reply.insert(QStringLiteral("result"), QStringLiteral("ok"));
            } else if (method == QLatin1String("Garbage")) {
                // Leaves before the common answer below, which would replace this body with valid
                // JSON.
                res.set_content("<html>not here</html>", "text/html");
                return;
            } else if (method == QLatin1String("Unauthorized")) {
                // Combines an HTTP error status with a well-formed error object, to show which of
                // the two the client goes by.
                res.status = 401;
                reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32004},
                                                                   {QStringLiteral("message"), QStringLiteral("Acesso não autorizado.")}});
            } else {
                // Any other method name lands here, not only Fail; the tests use SetData to get
                // this error.
                reply.insert(QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("code"), -32002},
                                         {QStringLiteral("message"), QStringLiteral("Registro já existe.")},
                                         {QStringLiteral("data"), QStringLiteral("UNIQUE constraint failed")}});
            }
            res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
        // Binding comes before the thread starts, so the port chosen by the system is known and
        // port_ is not written again once the handlers can run.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // The constructor returns only when the server is running, so a test can connect on its
        // next line.
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~RpcTestServer()
    {
        // stop() makes the listening call return, and only then can the join finish. The thread
        // has to be joined here, because destroying a std::thread that is still joinable ends the
        // program.
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Each getter copies its list under the lock, so the test can examine the copy while requests
    // still arrive.
    QStringList paths() const { std::lock_guard<std::mutex> l(mutex_); return paths_; }
    QList<int> remotePorts() const { std::lock_guard<std::mutex> l(mutex_); return remotePorts_; }
    QStringList authorizations() const { std::lock_guard<std::mutex> l(mutex_); return auth_; }
    QStringList users() const { std::lock_guard<std::mutex> l(mutex_); return users_; }

private:
    // Appends one entry to each list per request, so the same index in the four lists means the
    // same request. The remote port identifies the client's connection: equal ports mean that a
    // connection was reused. A missing header is noted as an empty string.
    void note(const httplib::Request &req, const QString &path)
    {
        std::lock_guard<std::mutex> l(mutex_);
        paths_ << path;
        remotePorts_ << req.remote_port;
        auth_ << QString::fromStdString(req.get_header_value("Authorization"));
        users_ << QString::fromStdString(req.get_header_value("X-ERP-Usuario"));
    }
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable because the const getters have to lock it too.
    mutable std::mutex mutex_;
    QStringList paths_;
    QList<int> remotePorts_;
    QStringList auth_;
    QStringList users_;
};

// Notes the indicator's step at every paint of the wait animation, wherever it is painted from.
class OverlayPaints : public QObject {
public:
    QList<int> phases;

protected:
    // Installed on the application, so it sees the events of every widget on the main thread
    // before the widget does. Returning false lets the paint go on; true would keep the overlay
    // from being drawn.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *overlay = qobject_cast<WaitOverlay *>(watched))
                phases << overlay->phase();
        return false;
    }
};

// A port on which nothing listens (taken from a server that has gone).
int closedPort()
{
    // The port in the address is left at 0, which asks the system for a free one, and getsockname
    // then tells which was chosen. The socket is never put into listening state, so a connect to
    // that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        qFatal("cannot bind 127.0.0.1");
    ::close(fd);
    // The port is held in network byte order and has to be turned into the machine's own before
    // use.
    return ntohs(addr.sin_port);
}

void pointAt(TNetConnection &net, int port)
{
    // Sets only the name and address; nothing is sent until the test opens the connection or makes
    // a call.
    net.setServerName(QStringLiteral("Teste"));
    net.setHost(QStringLiteral("127.0.0.1"));
    net.setPort(port);
}

} // namespace

class TestNetConnection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectAndCall();
    void errorObjectIsAResult();
    void malformedAnswerNamesServer();
    void stringResultsDecodedToUtf8_data();
    void stringResultsDecodedToUtf8();
    void stringResultsAgreeWithTheJsonParser();
    void failedConnectWithoutThrow();
    void failedConnectWithThrow();
    void bearerToken();
    void uiStaysAliveDuringCall();
    void waitAnimationMovesDuringCall();
    void secondCallWhileWaitingIsRefused();
    void longCallOutlastsTheConnectionTimeout();
    void httpsVerifiesTheServer();

private:
    // One folder serves the whole class: settings, token and certificate files of different tests
    // lie side by side in it.
    QTemporaryDir dir_;
};

void TestNetConnection::init()
{
    SetHostSettingsFile(dir_.filePath(QStringLiteral("client.ini")));
    // The settings file is named first, so HostSettingsFile() gives the one in the test folder.
    // Removing it keeps the token or TLS settings saved by one test from reaching the next.
    QFile::remove(HostSettingsFile());
}

void TestNetConnection::cleanup()
{
    SetHostSettingsFile(QString());
}

void TestNetConnection::connectAndCall()
{
    // Declared before the connection and so destroyed after it: the client's idle connection is
    // gone when the server stops.
    RpcTestServer server;
    TNetConnection net;
    net.setServerName(QStringLiteral("Cmp08100.rdmFornCmpExtra"));
    int beforeConnects = 0;
    // Runs inside setConnected, before the address is used, so the host and port can be supplied
    // as late as this.
    net.OnBeforeConnect = [&](TNetConnection *c) {
        ++beforeConnects;
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(server.port());
    };
    QSignalSpy connectedSpy(&net, &TNetConnection::afterConnect);
    net.setConnected(true);
    QVERIFY(net.Connected());
    QCOMPARE(beforeConnects, 1);
    QCOMPARE(connectedSpy.count(), 1);
    // Connecting sends one request, the health check, and no remote call.
    QCOMPARE(server.paths(), QStringList{QStringLiteral("/health")});

    // The packet mixes quotes, accents and an apostrophe, so it comes back equal only if JSON
    // escaping and UTF-8 hold in both directions.
    const QString packet = QStringLiteral("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA>"
                                          "<ROW NMMUNICIPIO=\"São João d'Aliança\"/></ROWDATA></DATAPACKET>");
    QCOMPARE(net.AppServer().Call(QStringLiteral("Echo"), packet).toString(), packet);
    const QVariant sum = net.AppServer().Call(QStringLiteral("Add"), 40, 2);
    // Whole numbers arrive as 64-bit values, whatever their size; callers that compare types must
    // expect LongLong and not Int.
    QCOMPARE(sum.metaType().id(), QMetaType::LongLong);
    QCOMPARE(sum.toInt(), 42);
    QVERIFY(net.AppServer().call(QStringLiteral("Echo"), {QVariant()}).isNull());
    // A date has no form among the arguments the call accepts. It is refused before anything is
    // sent, which the count of requests below confirms.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             net.AppServer().call(QStringLiteral("Echo"), {QVariant(QDate(2024, 1, 1))}));

    // Leaves out the health check. Three calls remain, two Echo and one Add; the refused date
    // would have made a fourth.
    QCOMPARE(server.paths().mid(1), QStringList(3, QStringLiteral("Cmp08100.rdmFornCmpExtra")));
    // One kept-alive connection carries the check and every call.
    const QList<int> ports = server.remotePorts();
    QVERIFY(std::all_of(ports.cbegin(), ports.cend(), [&](int p) { return p == ports.first(); }));

    QSignalSpy disconnectedSpy(&net, &TNetConnection::afterDisconnect);
    net.setConnected(false);
    QVERIFY(!net.Connected());
    QCOMPARE(disconnectedSpy.count(), 1);
    // Closing a closed connection is allowed and raises no second signal.
    net.setConnected(false);
    QCOMPARE(disconnectedSpy.count(), 1);
}

void TestNetConnection::errorObjectIsAResult()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    const QVariant result = net.AppServer().Call(QStringLiteral("SetData"), QStringLiteral("<DATAPACKET/>"));
    // An error reported by the server is returned as a value and not thrown. Only trouble with the
    // connection or the reply throws, so callers have to pass results through CheckResultServ.
    QVERIFY(IsRemoteFailure(result));
    QCOMPARE(result.value<RemoteFailure>().code, -32002);
    QCOMPARE(result.value<RemoteFailure>().data, QStringLiteral("UNIQUE constraint failed"));

    ScopedScriptedInteraction script;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-32002")));
    QVERIFY_THROWS_EXCEPTION(EAbort, CheckResultServ(result, true, 0));
    QCOMPARE(script->texts(), QStringList{QStringLiteral("Registro já existe.")});

    // An error object with an HTTP error status is still the server's answer.
    const QVariant denied = net.AppServer().Call(QStringLiteral("Unauthorized"));
    QVERIFY(IsRemoteFailure(denied));
    QCOMPARE(denied.value<RemoteFailure>().code, -32004);
    // A refusal by the server does not close the connection, not even with status 401.
    QVERIFY(net.Connected());
}

void TestNetConnection::malformedAnswerNamesServer()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    try {
        net.AppServer().Call(QStringLiteral("Garbage"));
        QFAIL("no exception");
    } catch (const ENetConnectionError &e) {
        const QString message = QString::fromUtf8(e.what());
        // The message has to name both the address and the method, so that a user's report tells
        // which server answered and to what.
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(server.port())), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Garbage")), qPrintable(message));
    }
    // The next call connects again and works.
    QCOMPARE(net.AppServer().Call(QStringLiteral("Echo"), QStringLiteral("x")).toString(), QStringLiteral("x"));
}

// String results are read straight into UTF-8; each body gives what the JSON parser reads in it,
// or the same refusal.
void TestNetConnection::stringResultsDecodedToUtf8_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("malformed");
    QTest::addColumn<QByteArray>("expected");
    // Wraps a raw piece of JSON as the result of a reply with id 7, the id the decoding test asks
    // for. A string has to bring its own quotes.
    auto reply = [](const QByteArray &result) { return "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":" + result + "}"; };
    QTest::newRow("plain") << reply("\"<ROW A=\\\"1\\\"/>\"") << false << QByteArray("<ROW A=\"1\"/>");
    QTest::newRow("raw accents") << reply("\"S\xC3\xA3o Jo\xC3\xA3o\"") << false << QByteArray("S\xC3\xA3o Jo\xC3\xA3o");
    QTest::newRow("escapes") << reply(R"("a\"b\\c\/d\b\f\n\r\te")") << false << QByteArray("a\"b\\c/d\b\f\n\r\te");
    // Covers two, three and four bytes: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. The
    // surrogate pair D83D DE00 is one character, 10000 + F400 + 200 = 1F600 in hexadecimal, giving
    // F0 9F 98 80.
    QTest::newRow("\\u escapes") << reply(R"("\u00e9\u20AC\ud83d\ude00")") << false
                                 << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The length is given because a QByteArray made from the bare literal would end at the zero
    // byte and hold only "a".
    QTest::newRow("\\u0000") << reply(R"("a\u0000b")") << false << QByteArray("a\0b", 3);
    QTest::newRow("empty") << reply("\"\"") << false << QByteArray("");
    QTest::newRow("four-byte raw") << reply("\"\xF0\x9F\x98\x80\"") << false << QByteArray("\xF0\x9F\x98\x80");
    // The string inside x contains a brace, a quote and a bracket, so a reader that skips members
    // by counting brackets has to recognise strings as well.
    QTest::newRow("members around, spaces") << QByteArray(" { \"id\" : 7 , \"x\" : {\"a\":\"}\\\"]\",\"b\":[1,{}]} ,"
                                                         " \"result\" : \"ok\" , \"jsonrpc\" : \"2.0\" } ")
                                            << false << QByteArray("ok");
    // Only a result at the top level counts. Here it lies inside x, so the reply has neither
    // result nor error and is refused.
    QTest::newRow("result member only nested") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"x\":{\"result\":\"no\"}}")
                                               << true << QByteArray();
    // C3 announces a second byte from 80 to BF, and "(" is 28.
    QTest::newRow("invalid UTF-8") << reply("\"a\xC3(\"") << true << QByteArray();
    // C0 AF would spell "/" (2F) in two bytes where one is enough; UTF-8 forbids such longer
    // forms.
    QTest::newRow("overlong UTF-8") << reply("\"\xC0\xAF\"") << true << QByteArray();
    // These three bytes would decode to D800, half of a surrogate pair, which has no place in
    // UTF-8.
    QTest::newRow("encoded surrogate") << reply("\"\xED\xA0\x80\"") << true << QByteArray();
    QTest::newRow("short \\u") << reply(R"("\u12")") << true << QByteArray();
    QTest::newRow("unterminated") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"abc") << true << QByteArray();
    // A complete object followed by one more character is refused: the reply has to end where the
    // object ends.
    QTest::newRow("trailing garbage") << reply("\"ok\"") + "x" << true << QByteArray();
    // This reply carries id 8 while the test asks for 7, so it counts as the answer to some other
    // call.
    QTest::newRow("wrong id") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":8,\"result\":\"ok\"}") << true << QByteArray();
    QTest::newRow("not 2.0") << QByteArray("{\"jsonrpc\":\"1.0\",\"id\":7,\"result\":\"ok\"}") << true << QByteArray();
    // The result itself is readable, but the doubled comma in x spoils the document. The string
    // may not be handed out before the rest of the body has been checked.
    QTest::newRow("malformed elsewhere") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"x\":[1,,2],\"result\":\"ok\"}")
                                         << true << QByteArray();
}

void TestNetConnection::stringResultsDecodedToUtf8()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, malformed);
    QFETCH(QByteArray, expected);
    if (malformed) {
        // Rows marked malformed end here; their empty expected value is not compared.
        QVERIFY_THROWS_EXCEPTION(EMalformedReply, DecodeRpcResponse(body, 7));
        return;
    }
    const QVariant result = DecodeRpcResponse(body, 7);
    // The result is held as UTF-8 bytes, which spares large packets a trip through UTF-16. Callers
    // that want text still get it, as QVariant reads the bytes as UTF-8 in toString().
    QCOMPARE(result.typeId(), QMetaType::QByteArray);
    QCOMPARE(result.toByteArray(), expected);
    QCOMPARE(result.toString(), QString::fromUtf8(expected));
}

void TestNetConnection::stringResultsAgreeWithTheJsonParser()
{
    // What the parser alone reads: an error object wins over a result; a repeated member, a lone
    // surrogate, a raw control character and an unknown escape are the parser's to settle (it
    // takes the last two); other results keep their types.
    const QByteArray both = "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"ok\",\"error\":{\"code\":-32002,"
                            "\"message\":\"m\",\"data\":{\"b\":1,\"a\":\"x\"}}}";
    const QVariant failure = DecodeRpcResponse(both, 7);
    QVERIFY(IsRemoteFailure(failure));
    // Error data that is an object is kept as compact JSON text. Its members come out sorted by
    // name, so b and a, sent in that order, read back as a and b.
    QCOMPARE(failure.value<RemoteFailure>().data, QStringLiteral("{\"a\":\"x\",\"b\":1}"));
    for (const QByteArray &body : {QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"a\",\"result\":\"b\"}"),
                                   QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"x\\ud800y\"}"),
                                   QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"a\x01\"}"),
                                   QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"\\x41\"}")}) {
        // The expected text is taken from the parser at run time and not written out, so the test
        // asks for agreement with it, whatever it makes of these bodies.
        const QJsonValue parsed = QJsonDocument::fromJson(body).object().value(QStringLiteral("result"));
        QCOMPARE(DecodeRpcResponse(body, 7).toByteArray(), parsed.toString().toUtf8());
    }
    QCOMPARE(DecodeRpcResponse(QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":12}"), 7).typeId(), QMetaType::LongLong);
    QVERIFY(DecodeRpcResponse(QByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":null}"), 7).isNull());
}

void TestNetConnection::failedConnectWithoutThrow()
{
    const int port = closedPort();
    TNetConnection net;
    net.setServerName(QStringLiteral("Teste"));
    // Makes a failed connect a logged warning instead of an exception. It covers only the connect
    // asked for by setConnected; a call that cannot connect throws all the same, as shown below.
    net.setThrowException(false);
    int beforeConnects = 0;
    net.OnBeforeConnect = [&](TNetConnection *c) {
        ++beforeConnects;
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(port);
    };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("127.0.0.1:%1").arg(port)));
    net.setConnected(true); // raises nothing
    QVERIFY(!net.Connected());
    QCOMPARE(beforeConnects, 1);
    try {
        // A call on a closed connection first tries to open it, which is why the failure is about
        // connecting and names the address.
        net.AppServer().Call(QStringLiteral("GetFornCmpExtra"), QStringLiteral("1058"), QStringLiteral("SP"),
                             QStringLiteral("0001"));
        QFAIL("no exception");
    } catch (const ENetConnectionError &e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
        QCOMPARE(e.port(), port);
    }
    QCOMPARE(beforeConnects, 2); // the call tried to connect again, with the handler's address

    // Once a server listens there, the next call gets through.
    RpcTestServer server;
    // Replaces the handler and so moves the connection to the live server; the next call picks up
    // the new address without an explicit Open.
    net.OnBeforeConnect = [&](TNetConnection *c) {
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(server.port());
    };
    QCOMPARE(net.AppServer().Call(QStringLiteral("Add"), 1, 1).toInt(), 2);
    QVERIFY(net.Connected());
    net.Close(); // before the server goes, which would otherwise wait for the idle connection
}

void TestNetConnection::failedConnectWithThrow()
{
    const int port = closedPort();
    TNetConnection net;
    pointAt(net, port);
    // Throwing is what a connection does unless told otherwise: this test leaves the setting
    // alone.
    QVERIFY_THROWS_EXCEPTION(ENetConnectionError, net.setConnected(true));
    QVERIFY(!net.Connected());
    // Port 0 cannot be connected to and is reported with the same exception type as a refused
    // connection.
    net.setPort(0);
    QVERIFY_THROWS_EXCEPTION(ENetConnectionError, net.setConnected(true));
}

void TestNetConnection::bearerToken()
{
    RpcTestServer server;
    // Set for the whole process before connecting, as the client sends this name in a header of
    // its requests.
    qputenv("USER", "maria.teste");
    const QString tokenFile = dir_.filePath(QStringLiteral("token"));
    {
        QFile f(tokenFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line break at the end imitates a file saved by an editor. It must be cut off, since
        // the header compared below holds the token alone.
        f.write("s3cr3t-token\n");
    }
    HostSettingsValues v;
    v.tokenFile = tokenFile;
    // The token path reaches the connection through the settings file and not through a setter.
    WriteHostSettings(v);
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    net.AppServer().Call(QStringLiteral("Echo"), 1);
    // Two requests, the health check and the Echo: the token goes with the check as well as with
    // the calls.
    QCOMPARE(server.authorizations(), QStringList(2, QStringLiteral("Bearer s3cr3t-token")));
    // The operating-system user goes along for the server's change journal.
    QCOMPARE(server.users(), QStringList(2, QStringLiteral("maria.teste")));

    // A token file that cannot be read fails the connect, naming the file.
    net.Close();
    v.tokenFile = dir_.filePath(QStringLiteral("missing-token"));
    WriteHostSettings(v);
    try {
        // The token file is read again at this Open; a token remembered from the first connection
        // would have let it succeed.
        net.Open();
        QFAIL("no exception");
    } catch (const ENetConnectionError &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("missing-token")));
    }
}

void TestNetConnection::uiStaysAliveDuringCall()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();

    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start();
    // The call returns only with the answer, yet events keep being handled while it waits;
    // otherwise the counter would still be 0 here.
    const QVariant result = net.AppServer().Call(QStringLiteral("Slow"));
    const int ticksDuringCall = ticks;
    timer.stop();
    QCOMPARE(result.toString(), QStringLiteral("ok"));
    // The 700 ms call let the 50 ms timer run (the wait animation's timer runs the same way).
    QVERIFY2(ticksDuringCall >= 4, qPrintable(QString::number(ticksDuringCall)));
}

void TestNetConnection::waitAnimationMovesDuringCall()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    QMainWindow window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    OverlayPaints paints;
    // Watching the whole application catches the very first paint, made before the test could have
    // found the overlay to watch it directly.
    qApp->installEventFilter(&paints);
    ActiveShowAvi(&window, saRecebendo, QStringLiteral("Recebendo dados do servidor..."));
    // On screen before the blocking call starts: painted inside ActiveShowAvi, no event loop in between.
    QVERIFY(!paints.phases.isEmpty());
    // Marks where the call's own paints begin: with 2 paints noted so far, mid(2) below leaves
    // exactly those made while Slow was running.
    const qsizetype before = paints.phases.size();
    const QVariant result = net.AppServer().Call(QStringLiteral("Slow"));
    const QList<int> during = paints.phases.mid(before);
    DeactiveShowAvi();
    qApp->removeEventFilter(&paints);
    QCOMPARE(result.toString(), QStringLiteral("ok"));
    // The 700 ms call repainted the indicator at its 80 ms steps.
    QVERIFY2(QSet<int>(during.cbegin(), during.cend()).size() >= 4, qPrintable(QString::number(during.size())));
}

void TestNetConnection::secondCallWhileWaitingIsRefused()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    TNetConnection other; // another connection, not yet connected: its connect is refused as well
    pointAt(other, server.port());

    // While Slow waits, a timer calls on the same connection, a queued call on the other one and a
    // timer connects the other one; each is refused before anything is sent.
    QStringList refused;
    // The exception is caught within the timer's callback because Qt does not support exceptions
    // passing through its event loop. A call that went through would leave "not refused" in the
    // list and fail the comparison.
    auto attempt = [&](const std::function<void()> &call) {
        try {
            call();
            refused << QStringLiteral("not refused");
        } catch (const ERemoteCallBusy &e) {
            refused << QString::fromUtf8(e.what());
        }
    };
    // The delays of 100, 200 and 300 ms all fall within the 700 ms of Slow and fix the order of
    // the three refusals.
    QTimer::singleShot(100, this, [&] { attempt([&] { net.AppServer().Call(QStringLiteral("Echo"), 1); }); });
    QTimer::singleShot(200, this, [&] {
        // Posted as an event from within a timer, so this attempt arrives by another route than
        // the two plain timers.
        QMetaObject::invokeMethod(this, [&] { attempt([&] { other.AppServer().Call(QStringLiteral("Add"), 1, 2); }); },
                                  Qt::QueuedConnection);
    });
    QTimer::singleShot(300, this, [&] { attempt([&] { other.Open(); }); });
    const QVariant result = net.AppServer().Call(QStringLiteral("Slow"));
    QCOMPARE(result.toString(), QStringLiteral("ok"));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // Each text names the call in progress, Slow, and what was refused. An attempt to open has no
    // method name, hence the different wording of the third.
    QCOMPARE(refused,
             QStringList({QStringLiteral("Outra chamada ao servidor de aplicação (Slow) ainda está em andamento; a chamada "
                                         "de Echo em %1 não foi feita. Aguarde o término e tente novamente.").arg(address),
                          QStringLiteral("Outra chamada ao servidor de aplicação (Slow) ainda está em andamento; a chamada "
                                         "de Add em %1 não foi feita. Aguarde o término e tente novamente.").arg(address),
                          QStringLiteral("Outra chamada ao servidor de aplicação (Slow) ainda está em andamento; a conexão "
                                         "em %1 não foi feita. Aguarde o término e tente novamente.").arg(address)}));
    // The server saw only the health check and Slow, so the refusals were decided on the client's
    // side. "Teste" is the server name given by pointAt.
    QCOMPARE(server.paths(), QStringList({QStringLiteral("/health"), QStringLiteral("Teste")}));
    QVERIFY(!other.Connected());

    // Once the first call has its answer, calls go through again, on both connections.
    QCOMPARE(net.AppServer().Call(QStringLiteral("Add"), 2, 3).toInt(), 5);
    // This connection was never opened successfully; the call opens it by itself now that nothing
    // else is waiting.
    QCOMPARE(other.AppServer().Call(QStringLiteral("Add"), 4, 5).toInt(), 9);
}

void TestNetConnection::longCallOutlastsTheConnectionTimeout()
{
    RpcTestServer server;
    TNetConnection net;
    pointAt(net, server.port());
    net.setTimeoutSeconds(1);
    net.Open();
    // A plain call is cut at the connection's second...
    QVERIFY_THROWS_EXCEPTION(ENetConnectionError, net.AppServer().Call(QStringLiteral("Slow"), 2500));
    // ...one given a longer time gets its answer, and the calls after it keep the connection's.
    QCOMPARE(net.AppServer().WithTimeout(10).Call(QStringLiteral("Slow"), 2500).toString(), QStringLiteral("ok"));
    QCOMPARE(net.AppServer().Call(QStringLiteral("Echo"), QStringLiteral("x")).toString(), QStringLiteral("x"));
    // The same call as at first and again cut off, which shows that the 10 seconds did not stay
    // with the connection.
    QVERIFY_THROWS_EXCEPTION(ENetConnectionError, net.AppServer().Call(QStringLiteral("Slow"), 2500));
    // A shorter time than the connection's does not shorten it.
    QCOMPARE(net.AppServer().WithTimeout(0).Call(QStringLiteral("Slow"), 300).toString(), QStringLiteral("ok"));
}

void TestNetConnection::httpsVerifiesTheServer()
{
    const QString cert = dir_.filePath(QStringLiteral("server.crt"));
    const QString key = dir_.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // A missing openssl command also ends up here, as waitForFinished gives false for a process
    // that did not start; the test is then skipped and not failed.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("the openssl command cannot make a test certificate here");

    RpcTestServer server(cert, key);
    HostSettingsValues v;
    v.useTls = true;
    v.caFile = cert;
    // Saved before Open, since the choice of TLS and the authority file come from the settings.
    WriteHostSettings(v);
    TNetConnection net;
    pointAt(net, server.port());
    net.Open();
    QCOMPARE(net.AppServer().Call(QStringLiteral("Echo"), QStringLiteral("seguro")).toString(), QStringLiteral("seguro"));
    // Closed so that the next Open has to make a new connection under the changed settings.
    net.Close();

    // A certificate nobody vouches for is refused.
    v.caFile.clear();
    WriteHostSettings(v);
    try {
        net.Open();
        QFAIL("no exception");
    } catch (const ENetConnectionError &e) {
        // The message has to mention TLS, so that a certificate problem can be told from a server
        // that is down.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("TLS")), e.what());
    }
}

// Supplies main() with the application object that the windows and timers need. The moc file
// included after it is required because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_MAIN(TestNetConnection)
#include "tst_netconnection.moc"
