// The erp-appserver binary over HTTP on 127.0.0.1 port 0 with a temporary SQLite file:
// health, security settings, limits, concurrent writers, a kill during a long call.
#include "JournalScenarios.h"
#include "ServerFixture.h"
#include "ServerProcess.h"
#include "RefusalScenarios.h"
#include "ServerScenarios.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <httplib.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace servertest;
using nlohmann::json;

namespace {

// A plain TCP connection to the server (for byte-level requests); -1 when refused.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed here, so the caller has a descriptor to close only when the
    // result is not -1.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Builds the request by hand so that tests can control each byte. Every header in extraHeaders
// must end with its own CRLF, because the text is placed directly before Content-Length. The
// length counts bytes, not characters.
std::string rpcRequestBytes(const std::string &body, const std::string &extraHeaders = {})
{
    return "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends bytes on a new connection and reads until the server closes it (10 s at most).
std::string exchangeUntilClosed(int port, const std::string &bytes)
{
    const int fd = connectTo(port);
    if (fd < 0 || ::send(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return {};
    timeval timeout{10, 0};
    // The timeout applies to each recv. When it expires recv returns -1, which ends the loop below
    // just as a close (0) does, so the caller gets whatever had arrived by then. Requests should
    // therefore ask for a close, or the exchange lasts until the timeout.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, size_t(n));
    ::close(fd);
    return answer;
}

} // namespace

class tst_ServerProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString dbPath;
    // Built once from dbPath in initTestCase. Servers receive it through dbArgs, while the tests
    // use it to open the same file directly and compare the rows before and after a call.
    QString url;

    QStringList dbArgs() const { return {QStringLiteral("--database"), url}; }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(appServerBinary()));
        dbPath = dir.filePath(QStringLiteral("process.sqlite"));
        url = QStringLiteral("sqlite:") + dbPath;
    }
    // Qt Test calls init before every test function, so the fixture call is repeated on the same
    // url before each one.
    void init() { createFixture(url, true); }

    void servesCallsOnKeepAliveConnections()
    {
        ServerProcess server(dbArgs());
        QVERIFY2(server.started(), qPrintable(server.firstLine() + server.standardError()));
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        const auto health = client.Get("/health");
        QVERIFY(health);
        QCOMPARE(health->status, 200);
        QCOMPARE(json::parse(health->body), json({{"status", "ok"}}));
        for (int i = 0; i < 20; ++i) {
            const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra",
                                         request("GetFornCmpExtra", {"1058", "SP", "0001"}, i).dump(), "application/json");
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            const json r = json::parse(res->body);
            // The id changes with every call, so an answer that belonged to an earlier request on
            // this connection would be noticed.
            QCOMPARE(r["id"], i);
            QCOMPARE(packetRows(r["result"], {"CDFORNECED"}), QStringList({"1", "2"}));
        }
        // One log line per call, without the packet.
        QTRY_VERIFY(server.standardError().count(QStringLiteral("method=GetFornCmpExtra")) == 20);
        QVERIFY(!server.standardError().contains(QStringLiteral("DATAPACKET")));
    }

    // A client calling in a loop is served by the worker that answered it; with a single worker,
    // a second client must still get its turn, and the loop's thousands of calls must all come
    // back whole and in order on the one connection.
    void aClientInALoopDoesNotKeepTheOnlyWorker()
    {
        // With one worker the two clients must share it. With more, the second client could be
        // served by an idle worker and the test would prove nothing.
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--threads"), QStringLiteral("1")});
        QVERIFY2(server.started(), qPrintable(server.firstLine() + server.standardError()));
        // The loop thread and the test thread both use these, hence the atomics. They are declared
        // before the thread so that they outlive it.
        std::atomic<bool> stop{false};
        std::atomic<int> loopCalls{0}, loopFaults{0};
        std::jthread loop([&] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);  // as the module's client: head and body go out at once
            for (int i = 0; !stop.load(); ++i) {
                const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra",
                                             request("GetFornCmpExtra", {"1058", "SP", "0001"}, i).dump(), "application/json");
                // The order matters: a missing response is caught before its status is read, and
                // the body is parsed only for a 200. The id check catches an answer that is lost,
                // repeated or out of order.
                if (!res || res->status != 200 || json::parse(res->body)["id"] != i)
                    ++loopFaults;
                ++loopCalls;
            }
        });
        // A failing QVERIFY returns from the function, and the jthread destructor then joins. The
        // loop watches this flag and not the thread's stop token, so without the guard that join
        // would never end. The guard is declared after the thread and is destroyed first, so the
        // flag is set before the join.
        const auto stopLoop = qScopeGuard([&] { stop = true; });
        // The second client starts only once the loop is well under way and holds the worker.
        QTRY_VERIFY(loopCalls.load() > 200);
        httplib::Client other("127.0.0.1", server.port());
        other.set_keep_alive(true);
        other.set_tcp_nodelay(true);
        // If the second client is starved, its call fails after 10 seconds and the test reports it
        // instead of hanging.
        other.set_read_timeout(10, 0);
        for (int i = 0; i < 10; ++i) {
            const auto res = other.Post("/rpc/Cmp08100.rdmFornCmpExtra",
                                        request("GetFornCmpExtra", {"1058", "SP", "0001"}, i).dump(), "application/json");
            QVERIFY2(res, "the second client was not served while the first called in a loop");
            QCOMPARE(json::parse(res->body)["id"], i);
        }
        // The loop must also keep going after the second client had its turn; giving way must not
        // cost it its connection.
        QTRY_VERIFY(loopCalls.load() > 2000);
        stop = true;
        // Joining before the count is read makes sure that the last call in flight has recorded
        // its fault, if it had one.
        loop.join();
        QCOMPARE(loopFaults.load(), 0);
    }

    void healthIs503WithoutTheDatabase()
    {
        // Nothing creates absent.sqlite, so the server must start without a usable database and
        // report that per request: 503 on the health path and an error object for a call.
        ServerProcess server({QStringLiteral("--database"), QStringLiteral("sqlite:") + dir.filePath("absent.sqlite")});
        QVERIFY(server.started());
        httplib::Client client("127.0.0.1", server.port());
        const auto health = client.Get("/health");
        QVERIFY(health);
        QCOMPARE(health->status, 503);
        QCOMPARE(postRpc(server.port(), request("GetMunicipio", {"1"}))["error"]["code"].get<int>(), -32001);
    }

    void tokenIsRequiredWhenConfigured()
    {
        const QString tokenFile = dir.filePath(QStringLiteral("token"));
        QFile f(tokenFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file ends with a newline but the accepted token has none, so the line end must not
        // count as part of the token.
        f.write("s3cr3t-token\n");
        f.close();
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--token-file"), tokenFile});
        QVERIFY(server.started());
        const json req = request("GetMunicipio", {"1"});
        // One of the wrong tokens has the right length and differs only in its last character;
        // another is the right token with one character added. A check of the length alone or of a
        // prefix alone would let one of them through.
        for (const std::string &wrong : {std::string(), std::string("s3cr3t-tokeX"), std::string("s3cr3t-token2")}) {
            const json r = postRpc(server.port(), req, wrong);
            QCOMPARE(r["httpStatus"].get<int>(), 401);
            QCOMPARE(r["error"]["code"].get<int>(), -32004);
        }
        QVERIFY(postRpc(server.port(), req, "s3cr3t-token").contains("result"));
        httplib::Client client("127.0.0.1", server.port());
        // The health path needs the token too, so a monitor has to send it.
        QCOMPARE(client.Get("/health")->status, 401);
        // Refused and accepted tokens share this beginning, so the one search shows that neither
        // kind reaches the log.
        QVERIFY(!server.standardError().contains(QStringLiteral("s3cr3t")));
    }

    // With a certificate the server speaks HTTPS only: a client that trusts the certificate gets
    // its calls answered, plain HTTP on that port gets nothing, and a bad key stops the start.
    void tlsWithACertificate()
    {
        const QString key = dir.filePath(QStringLiteral("tls.key"));
        const QString cert = dir.filePath(QStringLiteral("tls.crt"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // waitForFinished also returns false when the program could not be started, so a machine
        // without openssl fails here with the message below.
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
                 "openssl is needed to make the test certificate (scripts/install-deps installs it)");
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(cert.toStdString());
        client.enable_server_certificate_verification(true);
        const auto health = client.Get("/health");
        QVERIFY2(health, httplib::to_string(health.error()).c_str());
        QCOMPARE(health->status, 200);
        const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", request("GetFornCmpExtra", {"1058", "SP", "0001"}).dump(),
                                     "application/json");
        QVERIFY(res);
        QCOMPARE(packetRows(json::parse(res->body)["result"], {"CDFORNECED"}), QStringList({"1", "2"}));
        httplib::Client plain("127.0.0.1", server.port());
        plain.set_read_timeout(5, 0);
        const auto refused = plain.Get("/health");
        // A server may drop a plain request or answer it with an error; both are accepted, as long
        // as it is not the normal 200.
        QVERIFY(!refused || refused->status != 200);

        QProcess bad;
        // The certificate file is passed as the key, so it exists and can be read but holds no
        // private key. A bare QProcess is used because this server is expected to exit by itself
        // with code 2.
        bad.start(appServerBinary(), dbArgs() + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                            QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), cert});
        QVERIFY(bad.waitForFinished(10000));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(QString::fromUtf8(bad.readAllStandardError()).contains(QStringLiteral("TLS")));
    }

    void refusesToListenBeyondLoopbackWithoutToken()
    {
        QProcess p;
        // No token file is given and the address covers all interfaces, so the process must refuse
        // and exit with 2. If it listened instead, waitForFinished would time out and fail the
        // test.
        p.start(appServerBinary(), {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"), QStringLiteral("--database"), url});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("token")));
    }

    void configFileAndCommandLine()
    {
        const QString ini = dir.filePath(QStringLiteral("server.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file's database does not exist and its port is 1, so if either value won over the
        // command line the start or the call below would fail.
        f.write(QStringLiteral("database=sqlite:%1\nlisten=127.0.0.1:1\nlog-level=warning\n").arg(dir.filePath("absent.sqlite")).toUtf8());
        f.close();
        // The command line wins over the file (listen, database); the file's log level holds.
        ServerProcess server({QStringLiteral("--config"), ini, QStringLiteral("--database"), url,
                              QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(server.started());
        QVERIFY(postRpc(server.port(), request("GetMunicipio", {"1"})).contains("result"));
        // At the default level each call writes a line with its method, as
        // servesCallsOnKeepAliveConnections checks. Its absence here shows that the log level of
        // the file was applied.
        QVERIFY(!server.standardError().contains(QStringLiteral("method=GetMunicipio")));
    }

    void bodyLimit()
    {
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--max-body-mib"), QStringLiteral("1")});
        QVERIFY(server.started());
        // 1100 * 1024 is 1,126,400 bytes, just above the limit of 1 MiB, which is 1,048,576.
        const std::string delta(1100 * 1024, 'x');
        const json r = postRpc(server.port(), request("SetData", {delta}));
        QCOMPARE(r["httpStatus"].get<int>(), 413);
        QCOMPARE(r["error"]["code"].get<int>(), -32005);
        // A refused body must not harm the server: the next normal request is still answered.
        QVERIFY(postRpc(server.port(), request("GetMunicipio", {"1"})).contains("result"));
    }

    // An answer above the packet limit is refused whole with its own error, never cut; the
    // connection and smaller answers are unaffected.
    void answerLimit()
    {
        {
            // The connection and the query live in this inner block so that both are gone before
            // closeDatabase. Qt requires that no object still uses a named connection when it is
            // removed.
            QSqlDatabase db = openDatabase(url, QStringLiteral("many"));
            QSqlQuery q(db);
            // One transaction covers both inserts, 16,000 rows in all. Without it each statement
            // would be committed on its own.
            db.transaction();
            // The recursive query counts from 1 to 8000 and gives codes M000001 to M008000. The
            // leading M lets the next statement pick out exactly these suppliers and attach them
            // to municipality 0002.
            QVERIFY(q.exec(QStringLiteral(
                "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 8000) "
                "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
                "SELECT printf('M%06d', I), printf('%014d', I), 'J', printf('Distribuidora de Peças %06d Ltda', I), "
                "printf('Peças %06d', I) FROM N")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                          "SELECT '1058', 'SP', '0002', CDFORNECED FROM FORNECEDOR "
                                          "WHERE CDFORNECED LIKE 'M%'")));
            QVERIFY(db.commit());
        }
        closeDatabase(QStringLiteral("many"));
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--max-body-mib"), QStringLiteral("1")});
        QVERIFY(server.started());
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        // Every call made through this lambda uses the same keep-alive client, so the small
        // request after the refusal also tests that the connection is still usable.
        auto call = [&](const std::vector<std::string> &args) {
            const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", request("GetFornCmpExtra", args).dump(),
                                         "application/json");
            return res ? json::parse(res->body) : json{{"transport", "failed"}};
        };
        const json refused = call({"1058", "SP", "0002"});
        // This code differs from the -32005 in bodyLimit, so a caller can tell an answer that is
        // too large from a request that is too large.
        QCOMPARE(refused["error"]["code"].get<int>(), -32006);
        QCOMPARE(QString::fromStdString(refused["error"]["message"].get<std::string>()),
                 QStringLiteral("A resposta passa do tamanho máximo de um pacote de dados (1 MiB). Restrinja a consulta."));
        QCOMPARE(packetRows(call({"1058", "SP", "0001"})["result"], {"CDFORNECED"}), QStringList({"1", "2"}));
        QTRY_VERIFY(server.standardError().contains(QStringLiteral("method=GetFornCmpExtra")));

        // Below the limit the same rows are answered whole.
        ServerProcess larger(dbArgs() + QStringList{QStringLiteral("--max-body-mib"), QStringLiteral("4")});
        QVERIFY(larger.started());
        const json whole = postRpc(larger.port(), request("GetFornCmpExtra", {"1058", "SP", "0002"}));
        // The same query returns all 8000 rows once the limit is 4 MiB, which shows that the
        // refusal came from the size and not from the data.
        QCOMPARE(packetRows(whole["result"], {"CDFORNECED"}).size(), 8000);
    }

    // Requests sent back to back in one write are all answered, in order, and a request asking
    // for the connection to close gets its answer before the close.
    void pipelinedRequestsAreAllAnswered()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        // Only the last request asks for a close. The server must therefore answer the first two
        // without closing, and its close after the third ends the read in exchangeUntilClosed
        // before the timeout.
        const std::string bytes = rpcRequestBytes(request("GetMunicipio", {"1"}, 1).dump())
                                  + rpcRequestBytes(request("GetMunicipio", {"2"}, 2).dump())
                                  + rpcRequestBytes(request("GetMunicipio", {"3"}, 3).dump(), "Connection: close\r\n");
        const std::string answers = exchangeUntilClosed(server.port(), bytes);
        // The comma after the number keeps id 1 from matching a longer number such as 10.
        const size_t first = answers.find("\"id\":1,");
        const size_t second = answers.find("\"id\":2,");
        const size_t third = answers.find("\"id\":3,");
        QVERIFY2(first != std::string::npos && second != std::string::npos && third != std::string::npos,
                 answers.substr(0, 400).c_str());
        // Responses on one connection carry no other link to their requests, so HTTP/1.1 requires
        // them in the order of the requests.
        QVERIFY(first < second && second < third);
        QVERIFY(answers.find("Connection: close") != std::string::npos);
    }

    // The server reads the usual request form itself and leaves the others to the HTTP library:
    // every form of one call gets the same answer.
    void requestFormsGetTheSameAnswer()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        const std::string body = request("GetMunicipio", {"1"}, 7).dump();
        const std::string length = std::to_string(body.size());
        const std::string head = "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: x\r\n";
        const std::string half = std::to_string(body.size() / 2);
        // Each form makes the server close after its answer, either by asking for it or because
        // HTTP/1.0 closes by default. The chunked form sends the body in two parts with sizes in
        // hexadecimal, the second taking the odd byte: a body of 75 bytes would be sent as 25 (37)
        // and 26 (38).
        const std::map<std::string, std::string> forms = {
            {"usual", rpcRequestBytes(body, "Connection: close\r\n")},
            {"lower-case names, compression offered",
             head + "connection: close\r\naccept-encoding: gzip, br\r\ncontent-length: " + length + "\r\n\r\n" + body},
            {"HTTP/1.0", "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.0\r\nContent-Length: " + length + "\r\n\r\n" + body},
            {"chunked", head + "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
                            + QByteArray::number(qsizetype(body.size() / 2), 16).toStdString() + "\r\n"
                            + body.substr(0, body.size() / 2) + "\r\n"
                            + QByteArray::number(qsizetype(body.size() - body.size() / 2), 16).toStdString() + "\r\n"
                            + body.substr(body.size() / 2) + "\r\n0\r\n\r\n"},
            {"expect 100-continue",
             head + "Connection: close\r\nExpect: 100-continue\r\nContent-Length: " + length + "\r\n\r\n" + body},
        };
        json expected;
        for (const auto &[name, bytes] : forms) {
            const std::string answer = exchangeUntilClosed(server.port(), bytes);
            // Searching backwards from the first brace finds the status line that belongs to the
            // JSON body. In the expect form an interim 100 response may come first, and a forward
            // search would find that one.
            const size_t status = answer.rfind("HTTP/1.1 ", answer.find("{"));  // after a 100 Continue
            QVERIFY2(status != std::string::npos && answer.compare(status, 15, "HTTP/1.1 200 OK") == 0,
                     (name + ": " + answer.substr(0, 300)).c_str());
            const size_t bodyAt = answer.find("\r\n\r\n", status);
            // A missing header gives npos, which is never less than bodyAt, so one comparison
            // covers both an absent header and one that appears only after the head.
            QVERIFY2(answer.find("Content-Type: application/json", status) < bodyAt, name.c_str());
            // With exceptions turned off, a bad body gives a discarded value. It contains no
            // result, so the next check fails and prints the name of the form.
            const json reply = json::parse(answer.substr(bodyAt + 4), nullptr, false);
            QVERIFY2(reply.contains("result") && reply["id"] == 7, (name + ": " + answer.substr(bodyAt)).c_str());
            // The map is sorted by name, so the first form is not the one called usual. That does
            // not matter: all must equal the first, and so each other.
            if (expected.is_null())
                expected = reply;
            QVERIFY2(reply == expected, name.c_str());
        }
    }

    void clientLeavingMidRequestChangesNothing()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        const QStringList before = fornCmpExtraRows(url);
        // The request would insert rows for every municipality and supplier if it were carried
        // out, so any partial handling would show in the table.
        const std::string body = request("Automatica", {"T", "T", "I"}).dump();
        const int fd = connectTo(server.port());
        QVERIFY(fd >= 0);
        const std::string whole = rpcRequestBytes(body);
        // Content-Length still announces the full body, but its second half is missing. For a body
        // of 80 bytes the server would wait for 40 that never come, and then see the connection
        // close.
        const std::string partial = whole.substr(0, whole.size() - body.size() / 2);
        QCOMPARE(::send(fd, partial.data(), partial.size(), 0), ssize_t(partial.size()));
        ::close(fd);
        // The answer to this second connection shows that the server outlived the broken one. The
        // table is compared only after that.
        QVERIFY(postRpc(server.port(), request("GetMunicipio", {"1"})).contains("result"));
        QCOMPARE(fornCmpExtraRows(url), before);
    }

    void concurrentWritersKeepTheTableConsistent()
    {
        ServerProcess server(dbArgs() + QStringList{QStringLiteral("--log-level"), QStringLiteral("warning")});
        QVERIFY(server.started());
        checkConcurrentWriters(server.port(), url);
        // SQLite reports a writer that could not get its turn as a locked database. That text in
        // the log would mean waiting writers were turned away.
        QVERIFY(!server.standardError().contains(QStringLiteral("locked")));
    }

    // Only the url is passed, as no server is started here; the scenarios below that also take a
    // port run against one started in the test.
    void refusalsAreClassified() { checkRefusalClassification(url); }

    void methodsOverHttp()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        checkMethodsOverHttp(server.port(), url);
    }

    void journalRecordsExactlyWhatChangedAndUndoRestoresIt()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        checkJournalExactness(server.port(), url);
    }

    void undoAfterOtherChangesTwiceAndConcurrently()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        checkUndo(server.port(), url);
    }

    void historyFiltersAndHostileArguments()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        checkHistoryAndHostileInput(server.port(), url);
    }

    void upgradeFromVersion1KeepsEveryRow() { checkUpgradeFromVersion1(url); }

    void upgradeFromVersion4KeepsEveryBatch() { checkUpgradeFromVersion4(url, dbArgs()); }

    void exclusionBesideAnotherWriter()
    {
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        checkExclusionBesideAnotherWriter(server.port(), url);
    }

    // A database left at an older schema: writes and the history say what to do, nothing changes.
    void writesOnADatabaseWithoutTheJournalAreRefusedClearly()
    {
        execSql(url, QStringLiteral("DROP TABLE LOTEFORNCMPEXTRAMUN"));
        execSql(url, QStringLiteral("DROP TABLE LOTEFORNCMPEXTRA"));
        const QStringList before = fornCmpExtraRows(url);
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        for (const auto &[method, params] : std::vector<std::pair<std::string, json>>{
                 {"Automatica", {"T", "T", "I"}},
                 {"SetData", {supplierListDelta({{2, "1058", "SP", "0001", "1"}})}},
                 {"GetLotes", {"", "", "", "", "", "", ""}}}) {
            const json r = postRpc(server.port(), request(method, params));
            QCOMPARE(r["error"]["code"].get<int>(), -32001);
            QVERIFY(QString::fromStdString(r["error"]["message"].get<std::string>()).contains(QStringLiteral("erp-admin init")));
        }
        QCOMPARE(fornCmpExtraRows(url), before);
        // The upgrade puts the journal back for the tests after this one.
        execSql(url, QStringLiteral("UPDATE VERSAOESQUEMA SET NRVERSAO = 1 WHERE CDCOMPONENTE = 'ERP'"));
        createFixture(url, false);
    }

    // The journal's user is the name of the caller's token; without a name, the user the client
    // reports, unverified. A single bare token line still works.
    void journalUserFromNamedTokens()
    {
        struct Case
        {
            const char *file;
            std::string token;
            std::string reported;
            // The expected journal entry, user name and verified mark joined by a bar: S when the
            // name comes from the token, N when the client only reported it. It is not read when
            // refused is true.
            QString user;
            bool refused;
        };
        // The first case shows that comments and blank lines are skipped and that the token's name
        // wins over the reported one. The two refused cases send a token one character short and a
        // whole line with its name, so the name must not be sent as part of the token.
        const std::vector<Case> cases = {
            {"# equipe de compras\nana:tok-ana-1\n\nbeto:tok-beto-2\n", "tok-beto-2", "joana", "beto|S", false},
            {"ana:tok-ana-1\nbeto:tok-beto-2\n", "tok-ana-1", "", "ana|S", false},
            {"ana:tok-ana-1\nbeto:tok-beto-2\n", "tok-beto-", "joana", {}, true},
            {"ana:tok-ana-1\nbeto:tok-beto-2\n", "ana:tok-ana-1", "joana", {}, true},
            {"s3cr3t-token\n", "s3cr3t-token", "joana", "joana|N", false},
        };
        const QString tokenFile = dir.filePath(QStringLiteral("named-tokens"));
        for (const Case &c : cases) {
            // The history check below expects exactly one batch, so the fixture call is repeated
            // for every case.
            createFixture(url, false);
            QFile f(tokenFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.file);
            f.close();
            ServerProcess server(dbArgs() + QStringList{QStringLiteral("--token-file"), tokenFile});
            QVERIFY2(server.started(), qPrintable(server.standardError()));
            const json r = callAs(server.port(), "Automatica", {"'1058SP0002'", "'1'", "I"}, c.reported, c.token);
            if (c.refused) {
                QCOMPARE(r["error"]["code"].get<int>(), -32004);
                continue;
            }
            // One municipality and one supplier make one new row, and therefore the single batch
            // that GetLotes must list.
            QCOMPARE(r["result"].get<long long>(), 1LL);
            const json h = callAs(server.port(), "GetLotes", {"", "", "", "", "", "", ""}, c.reported, c.token);
            QCOMPARE(packetRows(h["result"], {"NMUSUARIO", "IDUSUVERIFICADO"}), QStringList{c.user});
            QVERIFY(!server.standardError().contains(QStringLiteral("tok-")));
        }
        // Malformed files stop the start with a message.
        for (const char *bad : {"ana:tok-1\nsolto\n", "ana:tok 1\n", ":tok-1\n", "ana:x\nbeto:x\n", "# só comentário\n"}) {
            // The five files hold a line without a name among named ones, a token with a space, an
            // empty name, one token given to two names, and no token at all. The last must stop
            // the start, not leave the server running without a check.
            QFile f(tokenFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bad);
            f.close();
            QProcess p;
            p.start(appServerBinary(), dbArgs() + QStringList{QStringLiteral("--token-file"), tokenFile});
            QVERIFY(p.waitForFinished(10000));
            // The file's content is the failure message, so the report says which of the malformed
            // files was accepted.
            QVERIFY2(p.exitCode() == 2, bad);
            QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("token")));
        }
    }

    void killDuringUndoOfALargeBatchLeavesNoPartialChange()
    {
        checkKillDuringUndo(url, dbArgs(), [] {});
        // SQLite's integrity check returns a single row reading ok for a sound file and one row
        // per problem otherwise. Counting the rows that differ from ok must give 0.
        QCOMPARE(countRows(url, QStringLiteral("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'")), 0);
    }

    void killDuringLongAutomaticaLeavesNoPartialChange()
    {
        {
            const QString name = QStringLiteral("big-fixture");
            {
                DatabaseOpenOptions options;
                options.createSqliteFile = true;
                QSqlDatabase db = openDatabase(url, name, options);
                // The table is emptied and the demo data is loaded with no municipality per
                // supplier, so the call has as many pairs to insert as possible. That makes it
                // long enough to be killed halfway.
                QSqlQuery(db).exec(QStringLiteral("DELETE FROM FORNCMPEXTRA"));
                DemoOptions demo;
                demo.suppliers = 2000;
                demo.municipalitiesPerSupplier = 0;
                loadDemoData(db, demo);
            }
            closeDatabase(name);
        }
        const QString countSql = QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA");
        // Counted from the file and not assumed to be zero, so the test stays right if the demo
        // loader starts adding rows.
        const long long before = countRows(url, countSql);
        ServerProcess server(dbArgs());
        QVERIFY(server.started());
        // A call that finished before the kill would prove nothing about partial changes, so that
        // outcome fails the test. The remedy is more data, not a retry.
        QVERIFY2(killDuringAutomatica(server), "the call ended before the kill: make it longer");
        // This is the first use of the file after the kill. SQLite discards the unfinished
        // transaction when the file is next read, so the count must equal the one taken before.
        QCOMPARE(countRows(url, countSql), before);
        // A second server on the same file must start and answer without any repair step.
        ServerProcess again(dbArgs());
        QVERIFY(again.started());
        QVERIFY(postRpc(again.port(), request("GetMunicipio", {"1"})).contains("result"));
        QCOMPARE(countRows(url, QStringLiteral("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'")), 0);
    }
};

// Provides a QCoreApplication without a GUI, which is enough for QProcess and lets the test run
// without a display.
QTEST_GUILESS_MAIN(tst_ServerProcess)
#include "tst_serverprocess.moc"
