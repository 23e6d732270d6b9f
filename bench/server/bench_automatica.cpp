// Automatica "I" with "T"/"T" and SetExpFornCmpExt with "T"/"T" through erp-appserver, against
// the bare INSERT...SELECT of the same rows on the same engine, in the same run.
//   bench_automatica [--database URL] [--db-password-env VAR] [--repeat N] [--suppliers N]
// Without --database: a temporary SQLite file with 5,564 municipalities and 2,000 suppliers.
#include "BenchSupport.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"
#include "server/db/DbSession.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace serverbench;

namespace {

// Times two bulk calls of the application server against plain SQL that writes the same rows, and
// prints the ratios as a table. The bare statements run over this program's own connection, while
// the server is a child process on the same URL. Each pass begins by emptying FORNCMPEXTRA, so a
// database given with --database loses that table's rows. A failed statement or call, or an
// unexpected row count, throws, and main() does not catch it, so a wrong result ends the run
// instead of entering the table.
QString connectionName = QStringLiteral("bench");
DatabaseOpenOptions openOptions;

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
}

// Throws also when the query gives no row; a NULL comes back as 0.
long long scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    return q.value(0).toLongLong();
}

// The bare statement in its own transaction, timed with the commit.
double timeBare(QSqlDatabase &db, const QString &sql)
{
    const auto start = std::chrono::steady_clock::now();
    db.transaction();
    exec(db, sql);
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
    return secondsSince(start);
}

// Returns the seconds one call took and puts the row count it reports in result. The connection is
// opened before the clock starts and the answer is parsed after it stops, so neither is timed.
double timeRpc(int port, const std::string &body, long long &result)
{
    const std::string request = "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    const int fd = connectLoopback(port);
    std::string answer;
    const auto start = std::chrono::steady_clock::now();
    const long n = exchangeHttp(fd, request, answer);
    const double seconds = secondsSince(start);
    ::close(fd);
    const size_t at = answer.find("\"result\":");
    if (n <= 0 || at == std::string::npos)
        throw std::runtime_error("call failed: " + answer);
    // The searched text is 9 characters long, so this starts at the value; stoll stops at the
    // first character that is no digit, so "result":42} gives 42.
    result = std::stoll(answer.substr(at + 9));
    return seconds;
}

// Empties FORNCMPEXTRA between passes, quickly. On SQLite a DELETE without WHERE goes row by row
// while foreign keys are on (11 M rows: minutes of page-cache thrashing); removing child rows
// cannot break a foreign key, so they are off for it. PostgreSQL truncates (no dead rows left).
void emptyTable(QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE")) {
        exec(db, "PRAGMA foreign_keys = OFF");
        exec(db, "DELETE FROM FORNCMPEXTRA");
        exec(db, "PRAGMA foreign_keys = ON");
    } else if (db.driverName() == QLatin1String("QPSQL")) {
        exec(db, "TRUNCATE FORNCMPEXTRA");
    } else {
        exec(db, "DELETE FROM FORNCMPEXTRA");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString url;
    QString passwordVariable;
    int repeat = 2;
    int suppliers = 2000;
    const QStringList args = app.arguments();
    // Options come as pairs of name and value: an unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--database") url = args[i + 1];
        else if (args[i] == "--db-password-env") passwordVariable = args[i + 1];
        else if (args[i] == "--repeat") repeat = args[i + 1].toInt();
        else if (args[i] == "--suppliers") suppliers = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    if (url.isEmpty()) {
        url = QStringLiteral("sqlite:") + dir.filePath("automatica.sqlite");
        openOptions.createSqliteFile = true;
    }
    if (!passwordVariable.isEmpty())
        openOptions.password.environmentVariable = passwordVariable;
    QSqlDatabase db = openDatabase(url, connectionName, openOptions);
    initSchema(db);
    emptyTable(db);
    // The bare statements get the page cache the server gives its bulk writes.
    if (db.driverName() == QLatin1String("QSQLITE"))
        exec(db, QStringLiteral("PRAGMA cache_size = -%1").arg(appserver::kSqliteBulkCacheKiB));
    DemoOptions demo;
    demo.suppliers = suppliers;
    demo.municipalitiesPerSupplier = 0;
    loadDemoData(db, demo);
    // Counted in the database rather than taken from the options, since a given database may hold
    // other rows too. With 5,564 municipalities and 2,000 suppliers, m * f is 11,128,000.
    const long long m = scalar(db, "SELECT COUNT(*) FROM MUNICIPIO");
    const long long f = scalar(db, "SELECT COUNT(*) FROM FORNECEDOR");
    const QString origin = QStringLiteral("1");

    QStringList serverArgs = {"--log-level", "warning"};
    if (!passwordVariable.isEmpty())
        serverArgs << "--db-password-env" << passwordVariable;
    // Declared after dir, so it is destroyed first and the temporary folder outlives it.
    AppServer server(url, serverArgs);

    const QString bareAutomatica = "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                   "SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO, F.CDFORNECED "
                                   "FROM MUNICIPIO M CROSS JOIN FORNECEDOR F";
    // Copies the municipalities of supplier 1 to the other suppliers; the second condition leaves
    // out supplier 1 itself, whose rows are there already.
    const QString bareExport = "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                               "SELECT O.CDPAIS, O.SGESTADO, O.CDMUNICIPIO, D.CDFORNECED "
                               "FROM FORNCMPEXTRA O CROSS JOIN FORNECEDOR D "
                               "WHERE O.CDFORNECED = '1' AND D.CDFORNECED <> '1'";
    const QString originRows = "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                               "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, '1' FROM MUNICIPIO";
    std::printf("engine %s: %lld municipalities x %lld suppliers = %lld pairs, %d repetitions, order alternated\n",
                qPrintable(db.driverName()), m, f, m * f, repeat);
    std::fflush(stdout);
    std::printf("| run | bare INSERT...SELECT s | Automatica I T/T s | ratio | bare export s | SetExpFornCmpExt T/T s | ratio |\n"
                "|---|---|---|---|---|---|---|\n");
    double sumA = 0, sumB = 0, sumE = 0, sumX = 0;
    for (int r = 1; r <= repeat; ++r) {
        double bareA = 0, rpcA = 0, bareE = 0, rpcE = 0;
        long long rows = 0;
        for (int pass = 0; pass < 2; ++pass) {
            emptyTable(db);
            // Odd runs go bare first and even runs server first, so that neither side gains from a
            // fixed order. For r = 2, pass 0 gives true == false, which picks the server.
            const bool bareTurn = (pass == 0) == (r % 2 == 1);
            if (bareTurn)
                bareA = timeBare(db, bareAutomatica);
            else {
                rpcA = timeRpc(server.port(), R"({"jsonrpc":"2.0","id":1,"method":"Automatica","params":["T","T","I"]})", rows);
                if (rows != m * f)
                    throw std::runtime_error("Automatica changed " + std::to_string(rows) + " rows");
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            emptyTable(db);
            // Kept out of the timing: both sides start from the same m rows of supplier 1.
            exec(db, originRows);
            const bool bareTurn = (pass == 0) == (r % 2 == 1);
            if (bareTurn)
                bareE = timeBare(db, bareExport);
            else {
                rpcE = timeRpc(server.port(),
                               R"({"jsonrpc":"2.0","id":2,"method":"SetExpFornCmpExt","params":["","T","","T","1"]})", rows);
                // Supplier 1 is the source, so one supplier fewer is written: 5,564 * 1,999 =
                // 11,122,436 rows.
                if (rows != m * (f - 1))
                    throw std::runtime_error("SetExpFornCmpExt changed " + std::to_string(rows) + " rows");
            }
        }
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r, bareA, rpcA, rpcA / bareA, bareE, rpcE,
                    rpcE / bareE);
        std::fflush(stdout);
        sumA += bareA;
        sumB += rpcA;
        sumE += bareE;
        sumX += rpcE;
    }
    // These ratios divide the summed times, so a slow run weighs more than it would in a mean of
    // the per-run ratios.
    std::printf("| total | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", sumA, sumB, sumB / sumA, sumE, sumX, sumX / sumE);
    emptyTable(db);
    // Qt wants no QSqlDatabase copy left when a connection is removed, so this handle is dropped
    // before closeDatabase().
    db = QSqlDatabase();
    closeDatabase(connectionName);
    return 0;
}
