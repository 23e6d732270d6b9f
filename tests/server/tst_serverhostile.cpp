// erp-appserver against hostile and slow clients, on 127.0.0.1 port 0 with short deadlines from a
// config file and only two database workers: each case asserts what the hostile connections get,
// and that a good client is served while they are held open.
#include "ServerFixture.h"
#include "ServerProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace servertest;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDeadlineSeconds = 4;  // head, body, write and idle deadlines of the server
constexpr int kHeldConnections = 16; // hostile connections held per slow case (8 times the workers)

int connectTo(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends what the socket takes without waiting; false once the server has closed.
bool sendSome(int fd, const std::string &bytes, size_t &offset)
{
    while (offset < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        offset += static_cast<size_t>(n);
    }
    return true;
}

struct Received
{
    std::string bytes;
    bool closed = false;  // the server closed (end of stream or reset)
};

// Reads until the server closes or `seconds` pass.
Received readUntilClosed(int fd, double seconds)
{
    Received r;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    char chunk[65536];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            r.bytes.append(chunk, size_t(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            r.closed = true;
            break;
        }
    }
    return r;
}

std::string rpcHead(const std::string &extraHeaders)
{
    return "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extraHeaders;
}

std::string rpcRequest(const std::string &body, const std::string &extraHeaders = {})
{
    return rpcHead(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string &data)
{
    return QByteArray::number(qsizetype(data.size()), 16).toStdString() + "\r\n" + data + "\r\n";
}

enum class Kind {
    Idle,            // connects and sends nothing
    HalfSentHead,    // sends part of a head, then nothing
    SlowHead,        // sends a head one byte at a time, forever
    NonReading,      // pipelines calls and never reads the answers
    Bytes,           // sends the bytes of the case at once
};

} // namespace

Q_DECLARE_METATYPE(Kind)

class tst_ServerHostile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString url;
    QString config;

    // A good client: fresh connection, short timeouts (well under the server's deadlines).
    static bool goodClientServed(int port)
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(2, 0);
        client.set_write_timeout(2, 0);
        for (int i = 0; i < 3; ++i) {
            const auto res = client.Post("/rpc/Cmp08100.rdmFornCmpExtra", request("GetMunicipio", {"1"}, i).dump(),
                                         "application/json");
            if (!res || res->status != 200 || json::parse(res->body, nullptr, false).value("id", -1) != i)
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("hostile.sqlite"));
        config = dir.filePath(QStringLiteral("server.ini"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("database=%1\nthreads=2\nmax-body-mib=1\nhead-timeout=%2\nbody-timeout=%2\n"
                               "write-timeout=%2\nkeep-alive=%2\nlog-level=warning\n")
                    .arg(url)
                    .arg(kDeadlineSeconds)
                    .toUtf8());
    }
    void init() { createFixture(url, true); }

    void hostileClients_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("bytes");       // Bytes: what is sent
        QTest::addColumn<QByteArray>("answer");      // start of the answer expected ("" = none)
        QTest::addColumn<bool>("closes");            // the server closes the connection
        QTest::addColumn<double>("within");          // seconds the answer or the close may take

        const double slow = kDeadlineSeconds + 3;
        const double atOnce = kDeadlineSeconds - 1;  // well before any deadline would close it
        const std::string call = request("GetMunicipio", {"1"}, 9).dump();
        QTest::newRow("idle") << Kind::Idle << QByteArray() << QByteArray() << true << slow;
        QTest::newRow("half-sent head") << Kind::HalfSentHead << QByteArray() << QByteArray() << true << slow;
        QTest::newRow("head at a byte per half second") << Kind::SlowHead << QByteArray() << QByteArray() << true << slow;
        QTest::newRow("non-reading client") << Kind::NonReading << QByteArray() << QByteArray() << true
                                            << 5.0 * kDeadlineSeconds + 10;

        std::string overLimit = rpcHead("Transfer-Encoding: chunked\r\n") + "\r\n";
        for (int i = 0; i < 24; ++i)  // 1.5 MiB in 64 KiB chunks, over the 1 MiB limit
            overLimit += chunked(std::string(64 * 1024, ' '));
        overLimit += "0\r\n\r\n";
        QTest::newRow("chunked body over the limit")
            << Kind::Bytes << QByteArray::fromStdString(overLimit) << QByteArray("HTTP/1.1 413") << true << atOnce;

        // A hidden second request behind "Content-Length: 0": removing every supplier of SP.
        const std::string hidden = rpcRequest(request("Automatica", {"E", "T", "T"}).dump());
        QTest::newRow("duplicate Content-Length")
            << Kind::Bytes
            << QByteArray::fromStdString(rpcHead("Content-Length: 0\r\nContent-Length: " + std::to_string(hidden.size())
                                                 + "\r\n")
                                         + "\r\n" + hidden)
            << QByteArray("HTTP/1.1 400") << true << atOnce;
        QTest::newRow("same Content-Length twice")
            << Kind::Bytes
            << QByteArray::fromStdString(rpcHead("Content-Length: " + std::to_string(call.size()) + "\r\nContent-Length: "
                                                 + std::to_string(call.size()) + "\r\n")
                                         + "\r\n" + call)
            << QByteArray("HTTP/1.1 400") << true << atOnce;
        QTest::newRow("Content-Length with Transfer-Encoding")
            << Kind::Bytes
            << QByteArray::fromStdString(rpcHead("Content-Length: " + std::to_string(call.size())
                                                 + "\r\nTransfer-Encoding: chunked\r\n")
                                         + "\r\n" + chunked(call) + "0\r\n\r\n")
            << QByteArray("HTTP/1.1 400") << true << atOnce;
        QTest::newRow("bare LF line ends")
            << Kind::Bytes
            << QByteArray::fromStdString("POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\nHost: x\nContent-Length: "
                                         + std::to_string(call.size()) + "\n\n" + call)
            << QByteArray("HTTP/1.1 400") << true << atOnce;
        QTest::newRow("folded header line")
            << Kind::Bytes << QByteArray::fromStdString(rpcRequest(call, "X-Note: one\r\n  two\r\n"))
            << QByteArray("HTTP/1.1 400") << true << atOnce;
        QTest::newRow("bytes after the JSON value")
            << Kind::Bytes << QByteArray::fromStdString(rpcRequest(call + std::string("\0xyz", 4)))
            << QByteArray("HTTP/1.1 200") << false << atOnce;
    }

    void hostileClients()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        QFETCH(bool, closes);
        QFETCH(double, within);
        ServerProcess server({QStringLiteral("--config"), config});
        QVERIFY2(server.started(), qPrintable(server.standardError()));
        const QStringList rowsBefore = fornCmpExtraRows(url);

        // Non-reading clients: fewer, since each makes the server fill megabytes of socket buffer
        // before its write stalls; still twice the workers.
        const int count = kind == Kind::Bytes ? 1 : kind == Kind::NonReading ? 4 : kHeldConnections;
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            fds.push_back(connectTo(server.port(), kind == Kind::NonReading ? 4096 : 0));
            QVERIFY(fds.back() >= 0);
        }
        const std::string head = rpcRequest(request("GetInscrOrigem", {"", "T"}).dump());
        std::string pipelined;
        for (int i = 0; i < 20000; ++i)
            pipelined += head;
        std::vector<size_t> offsets(fds.size(), 0);
        const std::string raw = bytes.toStdString();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (kind == Kind::HalfSentHead)
                sendSome(fds[i], head.substr(0, 60), offsets[i]);
            else if (kind == Kind::NonReading)
                sendSome(fds[i], pipelined, offsets[i]);
            else if (kind == Kind::Bytes)
                sendSome(fds[i], raw, offsets[i]);
        }
        // The slow head trickles on, and the non-reading clients keep pipelining, until closed.
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            size_t slowOffset = 0;
            while (!stop.load()) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (kind == Kind::SlowHead) {
                        size_t o = slowOffset;
                        const std::string one = head.substr(o % head.size(), 1);
                        size_t zero = 0;
                        sendSome(fds[i], one, zero);
                    } else if (kind == Kind::NonReading) {
                        sendSome(fds[i], pipelined, offsets[i]);
                    } else if (kind == Kind::Bytes) {
                        sendSome(fds[i], raw, offsets[i]);
                    }
                }
                ++slowOffset;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        struct Join
        {
            std::atomic<bool> &stop;
            std::thread &t;
            ~Join() { stop = true; t.join(); }
        } join{stop, feeder};

        QVERIFY2(goodClientServed(server.port()), "a good client was not served while the hostile ones were held");

        const auto started = Clock::now();
        for (int fd : fds) {
            const double left = std::max(within - std::chrono::duration<double>(Clock::now() - started).count(), 0.5);
            if (kind == Kind::NonReading) {
                // Never read: wait for the server to close (end of stream or reset) without reading.
                pollfd p{fd, POLLRDHUP, 0};
                ::poll(&p, 1, int(left * 1000));
                QVERIFY2(p.revents & (POLLRDHUP | POLLHUP | POLLERR), "the server kept a client that does not read");
                ::close(fd);
                continue;
            }
            const Received r = readUntilClosed(fd, left);
            if (answer.isEmpty()) {
                QVERIFY2(r.closed, "the server kept the connection past its deadline");
                QVERIFY2(r.bytes.empty() || r.bytes.rfind("HTTP/1.1 4", 0) == 0, r.bytes.substr(0, 200).c_str());
            } else {
                QVERIFY2(r.bytes.rfind(answer.toStdString(), 0) == 0, r.bytes.substr(0, 300).c_str());
                QCOMPARE(r.closed, closes);
                if (!closes) {
                    const size_t body = r.bytes.find("\r\n\r\n");
                    const json reply = json::parse(r.bytes.substr(body + 4), nullptr, false);
                    QCOMPARE(reply["error"]["code"].get<int>(), -32700);
                }
            }
            ::close(fd);
        }
        QVERIFY2(goodClientServed(server.port()), "a good client was not served after the hostile ones");
        QCOMPARE(fornCmpExtraRows(url), rowsBefore);
    }
};

QTEST_GUILESS_MAIN(tst_ServerHostile)
#include "tst_serverhostile.moc"
