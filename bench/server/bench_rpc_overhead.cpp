// Call overhead of erp-appserver: GetFornCmpExtra on a municipality without suppliers over
// loopback keep-alive connections, against a bare TCP ping-pong of the same request and
// response sizes, measured in the same run.
//   bench_rpc_overhead [--seconds S] [--slices N] [--server-log-level L] [--database URL]
//                      [--io-threads N] [--threads N]      (the server's, default its own and 80)
#include "BenchSupport.h"
#include "LoadDriver.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace serverbench;

int main(int argc, char **argv)
{
    // The platform part of Qt parses the arguments first, so app.arguments() no longer holds any
    // options that Qt itself consumed.
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int slices = 5;
    QString databaseUrl;
    QString serverLogLevel = QStringLiteral("warning");
    // Server options from the command line are appended after this pair, not put in its place:
    // with --threads 40 the server receives --threads 80 --threads 40.
    QStringList serverArgs = {"--threads", "80"};
    const QStringList args = app.arguments();
    // Options are read as name and value pairs. A last name without a value and a pair with an
    // unknown name are skipped without a message.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
        else if (args[i] == "--slices") slices = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--database") databaseUrl = args[i + 1];
        else if (args[i] == "--server-log-level") serverLogLevel = args[i + 1];
        else if (args[i] == "--io-threads") serverArgs << "--io-threads" << args[i + 1];
        else if (args[i] == "--threads") serverArgs << "--threads" << args[i + 1];
    }
    // Declared before the server so that it is destroyed after it: the directory with the demo
    // database is removed only once the AppServer object is gone.
    QTemporaryDir dir;
    databaseUrl = demoDatabaseUnlessGiven(databaseUrl, dir.path());
    const std::vector<MunicipalityKey> unserved = unservedMunicipalities(databaseUrl, 1);
    // at() throws std::out_of_range when the database has no unserved municipality, which ends the
    // run before a server is started.
    const QString pais = unserved.at(0).pais, estado = unserved.at(0).estado, municipio = unserved.at(0).municipio;

    AppServer server(databaseUrl, QStringList{"--log-level", serverLogLevel} + serverArgs);
    const std::string body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"GetFornCmpExtra\",\"params\":[\"" + pais.toStdString()
                             + "\",\"" + estado.toStdString() + "\",\"" + municipio.toStdString() + "\"]}";
    const std::string request = "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string sample;
    // One call ahead of the timed ones gives the response size that the ping-pong has to copy.
    const int probe = connectLoopback(server.port());
    const long responseSize = exchangeHttp(probe, request, sample);
    ::close(probe);
    // The content is checked only here. The timed calls test just for a positive size, so an error
    // reply would otherwise be measured as a good call.
    if (responseSize <= 0 || sample.find("\"result\"") == std::string::npos) {
        std::fprintf(stderr, "unexpected answer: %s\n", sample.c_str());
        return 1;
    }
    PingPongServer pingServer(request.size(), static_cast<size_t>(responseSize));

    std::printf("GetFornCmpExtra on an empty municipality (%s%s%s), request %zu bytes, response %ld bytes, "
                "%.0f s per figure in %d alternating slices, server log level %s, %u hardware threads\n",
                qPrintable(pais), qPrintable(estado), qPrintable(municipio), request.size(), responseSize, seconds,
                slices, qPrintable(serverLogLevel), std::thread::hardware_concurrency());
    std::printf("| connections | RPC p50 µs | RPC p99 µs | RPC calls/s | ping-pong p50 µs | ping-pong p99 µs | "
                "ping-pong/s | p50 ratio |\n|---|---|---|---|---|---|---|---|\n");
    // RPC and ping-pong take turns in short slices, so that load from elsewhere on the machine
    // falls on both alike.
    for (int connections : {1, 16, 64}) {
        // The samples of all slices are gathered before the figures are taken. With the defaults a
        // slice lasts 5 / 5 = 1 s, so a table row takes about 10 s: five RPC and five ping-pong
        // slices.
        Samples rpcSamples, bareSamples;
        for (int slice = 0; slice < slices; ++slice) {
            drive(connections, seconds / slices, [&] { return connectLoopback(server.port()); },
                  [&](int fd, std::string &buffer) { return exchangeHttp(fd, request, buffer) > 0; }, rpcSamples);
            drive(connections, seconds / slices, [&] { return connectLoopback(pingServer.port()); },
                  [&](int fd, std::string &buffer) {
                      return pingPong(fd, request, static_cast<size_t>(responseSize), buffer);
                  },
                  bareSamples);
        }
        const Figures rpc = rpcSamples.figures();
        const Figures bare = bareSamples.figures();
        // The last figure is the RPC median over the ping-pong median: 60 µs against 20 µs prints
        // 3.00. A row with failures is marked but still printed, and the exit code stays 0.
        std::printf("| %d | %.1f | %.1f | %.0f | %.1f | %.1f | %.0f | %.2f |%s\n", connections, rpc.p50us, rpc.p99us,
                    rpc.callsPerSecond, bare.p50us, bare.p99us, bare.callsPerSecond, rpc.p50us / bare.p50us,
                    (rpc.failures || bare.failures) ? " (failures!)" : "");
        std::fflush(stdout);
    }
    return 0;
}
