/*
 * Runs the application server as a child process on a loopback port and supplies what a benchmark
 * needs around it: a database, raw HTTP exchanges, memory figures and timing summaries. The
 * constructor returns once the port is known from the server's first output line, and sockets from
 * connectLoopback can then carry requests through exchangeHttp. Memory is read from outside the
 * process through /proc. Socket and /proc failures come back as -1, while a server that fails to
 * start raises an exception.
 */
#include "BenchSupport.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"

#include <QDir>
#include <QSqlQuery>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace serverbench {

AppServer::AppServer(const QString &databaseUrl, const QStringList &extraArgs)
{
    // ERP_APPSERVER_STDERR in the environment keeps the server's log in that file.
    process_.setStandardErrorFile(qEnvironmentVariableIsSet("ERP_APPSERVER_STDERR") ? qEnvironmentVariable("ERP_APPSERVER_STDERR")
                                                                                     : QProcess::nullDevice());
    // ERP_APPSERVER_BINARY in the environment runs another build (before/after comparisons).
    const QString binary = qEnvironmentVariableIsSet("ERP_APPSERVER_BINARY") ? qEnvironmentVariable("ERP_APPSERVER_BINARY")
                                                                              : QStringLiteral(ERP_APPSERVER_BINARY);
    // Port 0 lets the system pick a free port, which is why the real one has to be read from the
    // output below.
    process_.start(binary,
                   QStringList{"--listen", "127.0.0.1:0", "--database", databaseUrl} + extraArgs);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("erp-appserver did not start");
    // The loop ends on a complete line or when the process stops. The 200 ms is only the interval
    // between checks, not a limit on the whole wait.
    while (!process_.canReadLine() && process_.state() == QProcess::Running)
        process_.waitForReadyRead(200);
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    port_ = line.section(QLatin1Char(':'), -1).toInt();
    if (port_ <= 0)
        throw std::runtime_error("erp-appserver did not listen: " + line.toStdString());
}

AppServer::~AppServer()
{
    // The server gets up to 20 seconds to shut down in an orderly way before it is killed.
    process_.terminate();
    if (!process_.waitForFinished(20000))
        process_.kill();
}

// Returns a connected descriptor that the caller must close, or -1. TCP_NODELAY sends small
// requests at once, so Nagle's delay does not distort the measured latency.
int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads until the whole answer is in buffer, then returns its size with
// headers. The answer must carry Content-Length in exactly this spelling; without it the result is
// -1. After -1 the connection may hold a partly read answer.
long exchangeHttp(int fd, const std::string &request, std::string &buffer)
{
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the benchmark. A partial send also counts as failure.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return -1;
    buffer.clear();
    size_t headerEnd = std::string::npos;
    size_t total = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return -1;
        buffer.append(chunk, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = buffer.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
                continue;
            const size_t at = buffer.find("Content-Length: ");
            // A match behind the header end belongs to the body and must not set the length.
            if (at == std::string::npos || at > headerEnd)
                return -1;
            // 4 skips the blank line and 16 is the length of "Content-Length: ". With the header
            // end at 120 and a length of 500, the answer is complete at 624 bytes.
            total = headerEnd + 4 + std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
        }
        if (buffer.size() >= total)
            return static_cast<long>(buffer.size());
    }
}

namespace {

// The kernel reports these values in kB, so "VmRSS: 5120 kB" becomes 5,242,880 bytes. An
// unreadable file or an absent key gives -1.
long long statusBytes(qint64 pid, const char *key)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long long kib = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, keyLength) == 0)
            kib = std::strtoll(line + keyLength, nullptr, 10);
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

} // namespace

long long residentBytes(qint64 pid) { return statusBytes(pid, "VmRSS:"); }
long long peakResidentBytes(qint64 pid) { return statusBytes(pid, "VmHWM:"); }

void resetPeakRss(qint64 pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/clear_refs";
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fputs("5", f);  // 5: the peak resident size starts again from the current one
        std::fclose(f);
    }
}

QString demoDatabaseUnlessGiven(const QString &url, const QString &folder)
{
    if (!url.isEmpty())
        return url;
    const QString demo = QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("bench.sqlite"));
    DatabaseOpenOptions options;
    options.createSqliteFile = true;
    {
        QSqlDatabase db = openDatabase(demo, QStringLiteral("setup"), options);
        initSchema(db);
        loadDemoData(db);
    }
    // The block above ends first so that no QSqlDatabase handle is alive when the connection is
    // closed by name; Qt expects none to remain in use.
    closeDatabase(QStringLiteral("setup"));
    return demo;
}

std::vector<MunicipalityKey> unservedMunicipalities(const QString &url, int count)
{
    std::vector<MunicipalityKey> out;
    {
        QSqlDatabase db = openDatabase(url, QStringLiteral("pick"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO FROM MUNICIPIO M WHERE NOT EXISTS (SELECT 1 FROM "
                              "FORNCMPEXTRA X WHERE X.CDPAIS = M.CDPAIS AND X.SGESTADO = M.SGESTADO AND "
                              "X.CDMUNICIPIO = M.CDMUNICIPIO) ORDER BY M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO"));
        // The size is tested before next(), so no row is fetched beyond count. Fewer keys come
        // back when the table runs out, and the ORDER BY keeps the choice repeatable.
        while (int(out.size()) < count && q.next())
            out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    closeDatabase(QStringLiteral("pick"));
    return out;
}

// p is a fraction from 0 to 1, and the result is the nearest actual value, not an interpolation:
// with 10 values, 0.95 gives 8.55 + 0.5, cut to index 9, the largest. The vector is a copy, so
// sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[i];
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // steady_clock never runs backwards, so a change of the system time cannot falsify a duration.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace serverbench
