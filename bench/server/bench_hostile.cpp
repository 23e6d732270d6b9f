// A good client of erp-appserver while hostile ones are held open: 2,000 connections that sent
// half a request head and 70 that pipeline GetInscrOrigem("", "T") and never read (receive buffer
// of 4 KiB). The good client calls GetFornCmpExtra on a municipality without suppliers over one
// keep-alive connection, first on the quiet server, then under the attack; the server runs with
// its default settings. Closed attackers are reconnected, so that the numbers hold for the whole
// measurement.
//   bench_hostile [--seconds S] [--half-sent N] [--non-reading N] [--database URL]
#include "BenchSupport.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace serverbench;

namespace {

// Shows how much a well-behaved client slows down while other connections tie up the server.
// main() measures goodClient() with the same request, first alone and then while an Attack object
// lives, and prints both rows and their ratio. Attack owns its sockets and tops them up from a
// thread of its own, so the load stays up while the main thread measures. Its counters have to be
// read before it goes out of scope, as its destructor ends the load.
struct Figures
{
    double callsPerSecond = 0, p50us = 0, p99us = 0;
    long failures = 0;
};

// Repeats one request on a single connection for about the given seconds. Only answered calls
// enter the latencies. The first failure ends the loop, because a late answer on the same stream
// would be taken for the next call's, so failures is 0 or 1.
Figures goodClient(int port, const std::string &request, double seconds)
{
    Figures f;
    const int fd = connectLoopback(port);
    timeval timeout{5, 0};  // a server that does not answer in 5 s counts as a failure
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::vector<double> latencies;
    std::string buffer;
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < seconds) {
        const auto t0 = std::chrono::steady_clock::now();
        if (fd < 0 || exchangeHttp(fd, request, buffer) <= 0) {
            ++f.failures;
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // Divides by the time really spent, including a last call that timed out: 1,000 answers in 2 s
    // and then a 5 s wait give about 143 calls/s, not 500.
    f.callsPerSecond = latencies.size() / secondsSince(start);
    f.p50us = percentile(latencies, 0.50);
    f.p99us = percentile(latencies, 0.99);
    if (fd >= 0)
        ::close(fd);
    return f;
}

// Sends what the socket takes now; false once the server has closed the connection.
bool sendSome(int fd, const std::string &bytes, size_t &offset)
{
    // The offset carries over between calls: when the socket is full the function returns true
    // with part of the bytes sent, and the next call goes on from there, even in the middle of a
    // request.
    while (offset < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        offset += static_cast<size_t>(n);
    }
    return true;
}

// The receive buffer is set before connecting, so that the window the client offers stays small.
int connectSmallReceiveBuffer(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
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

// Looks without waiting or consuming: 0 means the peer ended the stream, while EAGAIN means the
// connection is open with nothing to read.
bool closedByServer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class Attack
{
public:
    Attack(int port, int halfSent, int nonReading, std::string halfHead, std::string pipelined)
        : port_(port), halfHead_(std::move(halfHead)), pipelined_(std::move(pipelined)),
          half_(static_cast<size_t>(halfSent), -1), slow_(static_cast<size_t>(nonReading), -1),
          slowOffsets_(static_cast<size_t>(nonReading), 0)
    {
        // The first round runs on the constructing thread; after it only thread_ touches the
        // sockets until the destructor has joined it, so they need no lock.
        refresh();
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                refresh();
            }
        });
    }
    ~Attack()
    {
        // The thread must be gone before the sockets are closed, or refresh() could still use or
        // replace them.
        stop_ = true;
        thread_.join();
        for (int fd : half_)
            if (fd >= 0)
                ::close(fd);
        for (int fd : slow_)
            if (fd >= 0)
                ::close(fd);
    }
    long reconnects() const { return reconnects_.load(); }
    int held() const { return held_.load(); }

private:
    // Opens what is missing or was closed, and keeps the non-reading clients sending.
    void refresh()
    {
        int held = 0;
        for (int &fd : half_) {
            if (fd >= 0 && closedByServer(fd)) {
                ::close(fd);
                fd = -1;
                // Counted when the loss is seen, even if the new connection then fails; a failed
                // one stays -1 and is tried again next round.
                ++reconnects_;
            }
            if (fd < 0) {
                fd = connectLoopback(port_);
                size_t offset = 0;
                if (fd >= 0 && !sendSome(fd, halfHead_, offset)) {
                    ::close(fd);
                    fd = -1;
                }
            }
            held += fd >= 0;
        }
        for (size_t i = 0; i < slow_.size(); ++i) {
            int &fd = slow_[i];
            // A loss shows here through a failing send, not through closedByServer(): these
            // clients leave answers unread, and a peek would find those bytes before the end of
            // the stream.
            if (fd >= 0 && !sendSome(fd, pipelined_, slowOffsets_[i])) {
                ::close(fd);
                fd = -1;
                ++reconnects_;
            }
            if (fd >= 0 && slowOffsets_[i] == pipelined_.size())
                slowOffsets_[i] = 0;  // keep pipelining
            if (fd < 0) {
                fd = connectSmallReceiveBuffer(port_);
                // A new connection must begin at the start of a request, so the old position is
                // dropped; sending begins in the next round.
                slowOffsets_[i] = 0;
            }
            held += fd >= 0;
        }
        // Stored once at the end, so held() gives the count of a finished round and not a partial
        // one.
        held_ = held;
    }

    int port_;
    std::string halfHead_, pipelined_;
    std::vector<int> half_, slow_;
    std::vector<size_t> slowOffsets_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reconnects_{0};
    std::atomic<int> held_{0};
    std::thread thread_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int halfSent = 2000, nonReading = 70;
    QString databaseUrl;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
        else if (args[i] == "--half-sent") halfSent = args[i + 1].toInt();
        else if (args[i] == "--non-reading") nonReading = args[i + 1].toInt();
        else if (args[i] == "--database") databaseUrl = args[i + 1];
    }
    // Raises the soft limit on open files to the hard one, as the default load alone needs 2,070
    // sockets in this process. Doing it before the server starts lets the child process inherit
    // the higher limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir dir;
    databaseUrl = demoDatabaseUnlessGiven(databaseUrl, dir.path());
    const std::vector<MunicipalityKey> unserved = unservedMunicipalities(databaseUrl, 1);
    const QString pais = unserved.at(0).pais, estado = unserved.at(0).estado, municipio = unserved.at(0).municipio;

    AppServer server(databaseUrl, {"--log-level", "error"});
    const auto rpc = [](const std::string &body) {
        return "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: "
               + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string good = rpc("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"GetFornCmpExtra\",\"params\":[\"" + pais.toStdString()
                                 + "\",\"" + estado.toStdString() + "\",\"" + municipio.toStdString() + "\"]}");
    const std::string inscr = rpc(R"({"jsonrpc":"2.0","id":1,"method":"GetInscrOrigem","params":["","T"]})");
    std::string pipelined;
    for (int i = 0; i < 200; ++i)
        pipelined += inscr;

    std::printf("good client: GetFornCmpExtra (%s%s%s) on one keep-alive connection, %.0f s per figure; attack: %d "
                "half-sent heads, %d non-reading pipelining clients; server with default settings\n",
                qPrintable(pais), qPrintable(estado), qPrintable(municipio), seconds, halfSent, nonReading);
    goodClient(server.port(), good, 0.5);  // warm-up
    const Figures quiet = goodClient(server.port(), good, seconds);
    Figures attacked;
    int held = 0;
    long reconnects = 0;
    {
        Attack attack(server.port(), halfSent, nonReading, good.substr(0, 60), pipelined);
        // Leaves time for several rounds of refresh(), since the non-reading clients connect in
        // one round and start sending in the next.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        attacked = goodClient(server.port(), good, seconds);
        held = attack.held();
        reconnects = attack.reconnects();
    }
    std::printf("| server | calls/s | p50 µs | p99 µs | failures |\n|---|---|---|---|---|\n");
    std::printf("| quiet | %.0f | %.1f | %.1f | %ld |\n", quiet.callsPerSecond, quiet.p50us, quiet.p99us, quiet.failures);
    std::printf("| under attack (%d held, %ld reconnected) | %.0f | %.1f | %.1f | %ld |\n", held, reconnects,
                attacked.callsPerSecond, attacked.p50us, attacked.p99us, attacked.failures);
    std::printf("calls/s under attack / quiet: %.2f; p99 under attack %.1f ms\n",
                quiet.callsPerSecond > 0 ? attacked.callsPerSecond / quiet.callsPerSecond : 0, attacked.p99us / 1000);
    return 0;
}
