// Cost of the rows of a call: GetFornCmpExtra of a municipality with 50 suppliers, and of one
// with 100,000, against the reference measured in the same run: a bare TCP ping-pong of the same
// request and response sizes plus the bare prepared SQLite query of the same rows (every column
// read with sqlite3_column_text). Then the memory of one large answer: the server's peak and
// settled RSS above idle, and the client's peak while decoding the same answer.
//   bench_rows_in_call [--seconds S] [--slices N] [--large-calls N]
// ERP_APPSERVER_BINARY in the environment runs another server build (before/after figures).
#include "BenchSupport.h"
#include "LoadDriver.h"

#include "host/data/TClientDataSet.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"
#include "host/net/JsonRpcCodec.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace serverbench;

namespace {

constexpr const char *kQuery =
    "SELECT X.CDPAIS, X.SGESTADO, X.CDMUNICIPIO, X.CDFORNECED, F.IDTPIJURFORN, F.NRINSJURFORN, "
    "F.NMRAZSOCFORN, F.NMFANTFORN "
    "FROM FORNCMPEXTRA X JOIN FORNECEDOR F ON F.CDFORNECED = X.CDFORNECED "
    "WHERE X.CDPAIS = ?1 AND X.SGESTADO = ?2 AND X.CDMUNICIPIO = ?3 "
    "ORDER BY CASE WHEN F.NRINSJURFORN IS NULL THEN 0 ELSE 1 END, F.NRINSJURFORN, X.CDFORNECED";

struct Municipality
{
    std::string pais, estado, municipio;
};

// The same statement the server runs, prepared once per connection, each column read as UTF-8.
class BareQuery
{
public:
    BareQuery(const std::string &file, const Municipality &m)
    {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_prepare_v3(db_, kQuery, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        sqlite3_bind_text(stmt_, 1, m.pais.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt_, 2, m.estado.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt_, 3, m.municipio.c_str(), -1, SQLITE_TRANSIENT);
    }
    ~BareQuery()
    {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    // Rows read, or -1 on failure; checksum keeps the reads from being optimised away.
    long run()
    {
        long rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            for (int c = 0; c < 8; ++c) {
                const unsigned char *text = sqlite3_column_text(stmt_, c);
                checksum_ += text ? static_cast<unsigned>(sqlite3_column_bytes(stmt_, c)) + text[0] : 0;
            }
            ++rows;
        }
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE ? rows : -1;
    }
    unsigned checksum() const { return checksum_; }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    unsigned checksum_ = 0;
};

// Runs the bare query on `threads` threads (own connection each) for `seconds`; adds to samples.
void driveQuery(int threads, double seconds, const std::string &file, const Municipality &m, Samples &samples)
{
    // drive() closes what connect gives: a descriptor of its own for each thread.
    drive(
        threads, seconds, [] { return ::open("/dev/null", O_RDONLY); },
        [&](int, std::string &) {
            thread_local std::unique_ptr<BareQuery> own;
            if (!own)
                own = std::make_unique<BareQuery>(file, m);
            return own->run() >= 0;
        },
        samples);
}

std::string requestFor(const Municipality &m)
{
    const std::string body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"GetFornCmpExtra\",\"params\":[\"" + m.pais
                             + "\",\"" + m.estado + "\",\"" + m.municipio + "\"]}";
    return "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// 100,000 suppliers with registration numbers and names of the usual lengths (some accented), the
// first 50 allowed in one municipality and all of them in another.
void createRows(const QString &url, const Municipality &small, const Municipality &large)
{
    QSqlDatabase db = openDatabase(url, "rows");
    QSqlQuery q(db);
    db.transaction();
    q.exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100000) "
           "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) "
           "SELECT printf('BENCH%06d', I), printf('%014d', I * 7919 % 100000000000000), "
           "CASE WHEN I % 5 = 0 THEN 'F' ELSE 'J' END, "
           "printf('Distribuidora de Peças Irmãos %06d Ltda', I), printf('Peças São João %06d', I) FROM N");
    for (const auto &[m, count] : {std::pair{&small, 50}, std::pair{&large, 100000}})
        q.exec(QString::fromStdString("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                      "SELECT '" + m->pais + "', '" + m->estado + "', '" + m->municipio
                                      + "', CDFORNECED FROM FORNECEDOR WHERE CDFORNECED LIKE 'BENCH%' "
                                        "ORDER BY CDFORNECED LIMIT "
                                      + std::to_string(count)));
    db.commit();
}

std::vector<Municipality> emptyMunicipalities(const QString &url, int count)
{
    std::vector<Municipality> out;
    for (const MunicipalityKey &m : unservedMunicipalities(url, count))
        out.push_back({m.pais.toStdString(), m.estado.toStdString(), m.municipio.toStdString()});
    return out;
}

double mib(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 4;
    int slices = 4;
    int largeCalls = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
        else if (args[i] == "--slices") slices = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--large-calls") largeCalls = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const std::string file = dir.filePath("bench.sqlite").toStdString();
    const QString url = demoDatabaseUnlessGiven(QString(), dir.path());
    const std::vector<Municipality> picked = emptyMunicipalities(url, 2);
    if (picked.size() < 2) {
        std::fprintf(stderr, "no empty municipalities in the demo data\n");
        return 1;
    }
    createRows(url, picked[0], picked[1]);
    closeDatabase("rows");

    const QString logLevel = qEnvironmentVariableIsSet("ERP_APPSERVER_STDERR") ? "info" : "warning";
    AppServer server(url, {"--log-level", logLevel, "--threads", "32"});
    const char *binary = std::getenv("ERP_APPSERVER_BINARY");
    std::printf("server %s, %u hardware threads, load average at start: ", binary ? binary : "(this build)",
                std::thread::hardware_concurrency());
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f))
            std::fputs(line, stdout);
        std::fclose(f);
    }

    // Rows in a call: RPC, ping-pong and bare query take turns in short slices, so that load from
    // elsewhere on the machine falls on all alike.
    std::printf("\n| rows | connections | response bytes | RPC p50 µs | ping-pong p50 µs | bare query p50 µs | "
                "reference p50 µs | ratio |\n|---|---|---|---|---|---|---|---|\n");
    std::string largeAnswer;
    for (const auto &[m, rows, connectionsList] :
         {std::tuple{&picked[0], 50, std::vector<int>{1, 16}}, std::tuple{&picked[1], 100000, std::vector<int>{1}}}) {
        const std::string request = requestFor(*m);
        std::string sample;
        const int probe = connectLoopback(server.port());
        const long responseSize = exchangeHttp(probe, request, sample);
        ::close(probe);
        if (responseSize <= 0 || sample.find("\"result\"") == std::string::npos) {
            std::fprintf(stderr, "unexpected answer: %.300s\n", sample.c_str());
            return 1;
        }
        if (rows == 100000)
            largeAnswer = sample.substr(sample.find("\r\n\r\n") + 4);
        PingPongServer pingServer(request.size(), static_cast<size_t>(responseSize));
        const double sliceSeconds = rows == 100000 ? std::max(1.0, seconds / slices) : seconds / slices;
        for (int connections : connectionsList) {
            Samples rpc, bare, query;
            for (int slice = 0; slice < slices; ++slice) {
                drive(connections, sliceSeconds, [&] { return connectLoopback(server.port()); },
                      [&](int fd, std::string &buffer) { return exchangeHttp(fd, request, buffer) > 0; }, rpc);
                drive(connections, sliceSeconds, [&] { return connectLoopback(pingServer.port()); },
                      [&](int fd, std::string &buffer) {
                          return pingPong(fd, request, static_cast<size_t>(responseSize), buffer);
                      },
                      bare);
                driveQuery(connections, sliceSeconds, file, *m, query);
            }
            const Figures r = rpc.figures(), b = bare.figures(), qf = query.figures();
            const double reference = b.p50us + qf.p50us;
            std::printf("| %d | %d | %ld | %.1f | %.1f | %.1f | %.1f | %.2f |%s\n", rows, connections, responseSize,
                        r.p50us, b.p50us, qf.p50us, reference, r.p50us / reference,
                        (r.failures || b.failures || qf.failures) ? " (failures!)" : "");
            std::fflush(stdout);
        }
    }

    // Memory of one large answer on the server: idle after small calls, the peak of the call, and
    // what is left a moment after it. A fresh server, so that idle is what a server that never
    // answered a large call holds.
    AppServer fresh(url, {"--log-level", "warning", "--threads", "32"});
    const qint64 pid = fresh.pid();
    const std::string largeRequest = requestFor(picked[1]);
    const std::string smallRequest = requestFor(picked[0]);
    const QByteArray body = QByteArray::fromStdString(largeAnswer);
    const QVariant result = DecodeRpcResponse(body, 1);
    const long long packetBytes = result.toString().toUtf8().size();
    std::printf("\nOne answer of 100,000 rows: packet %.1f MiB, reply %.1f MiB\n\n"
                "| call | server idle MiB | peak above idle MiB | peak / packet | after the call MiB | after / idle |\n"
                "|---|---|---|---|---|---|\n",
                mib(packetBytes), mib(static_cast<long long>(largeAnswer.size())));
    {
        // A fresh connection per measurement, idle figures after small calls only.
        std::string buffer;
        for (int call = 1; call <= largeCalls; ++call) {
            const int fd = connectLoopback(fresh.port());
            for (int i = 0; i < 20; ++i)
                exchangeHttp(fd, smallRequest, buffer);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const long long idle = residentBytes(pid);
            resetPeakRss(pid);
            exchangeHttp(fd, largeRequest, buffer);
            const long long peak = peakResidentBytes(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const long long after = residentBytes(pid);
            ::close(fd);
            std::printf("| %d | %.1f | %.1f | %.2f | %.1f | %.2f |\n", call, mib(idle), mib(peak - idle),
                        double(peak - idle) / double(packetBytes), mib(after), double(after) / double(idle));
            std::fflush(stdout);
        }
    }

    // The client decoding the same answer: the reply body as received, to a loaded data set.
    std::printf("\n| client decode | idle MiB | peak above idle MiB | peak / packet | records |\n|---|---|---|---|---|\n");
    // Free heap is given back first, so that the peak counts what decoding needs, not pages an
    // earlier step left behind for it to reuse.
    for (int run = 1; run <= 2; ++run) {
        const qint64 self = ::getpid();
        malloc_trim(0);
        const long long idle = residentBytes(self);
        resetPeakRss(self);
        long long records = 0;
        {
            TClientDataSet data;
            data.setData(DecodeRpcResponse(body, 1));
            records = data.RecordCount();
        }
        const long long peak = peakResidentBytes(self);
        std::printf("| %d | %.1f | %.1f | %.2f | %lld |\n", run, mib(idle), mib(peak - idle),
                    double(peak - idle) / double(packetBytes), records);
        std::fflush(stdout);
    }
    // The share of the data set alone: the packet's UTF-8 bytes straight to the data set.
    {
        const QByteArray packet = result.toString().toUtf8();
        const qint64 self = ::getpid();
        malloc_trim(0);
        const long long idle = residentBytes(self);
        resetPeakRss(self);
        long long records = 0;
        {
            TClientDataSet data;
            data.setData(QVariant(packet));
            records = data.RecordCount();
        }
        const long long peak = peakResidentBytes(self);
        std::printf("| packet bytes only | %.1f | %.1f | %.2f | %lld |\n", mib(idle), mib(peak - idle),
                    double(peak - idle) / double(packetBytes), records);
    }
    return 0;
}
