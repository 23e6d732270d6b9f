// The change journal's cost on bulk writes, through erp-appserver, against the bare statements
// of the same rows on the same engine, in the same run (order alternated per repetition):
//   Automatica "I" T/T with the journal vs the bare INSERT...SELECT;
//   Automatica "E" T/T with the journal vs the bare DELETE;
//   PreviaAutomatica of the "I" run (views "E" and "P", as the preview dialog) vs the run;
//   DesfazerLote of the "I" batch vs the run;
//   GetLotes' first page over 10,000 batches.
//   bench_journal [--database URL] [--db-password-env VAR] [--repeat N] [--suppliers N]
// Without --database: a temporary SQLite file with 5,564 municipalities and 2,000 suppliers.
#include "BenchSupport.h"

#include "host/db/DatabaseConnection.h"
#include "host/db/Schema.h"
#include "server/db/DbSession.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace serverbench;

namespace {

// Failure throws with the SQL text and the driver's message. main doesn't catch it, so a failed
// statement ends the run rather than yielding a figure.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
}

// An empty result counts as a failure, like an SQL error. A NULL value is different: it converts
// to 0, as MAX does over an empty table.
long long scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    return q.value(0).toLongLong();
}

// The commit is inside the measured time, so the cost of making the rows durable counts. Any
// emptying or filling has to happen before the call.
double timeBare(QSqlDatabase &db, const QString &sql)
{
    const auto start = std::chrono::steady_clock::now();
    db.transaction();
    exec(db, sql);
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
    return secondsSince(start);
}

// One call on a fresh connection; the answer's text in answer.
double timeRpc(int port, const std::string &body, std::string &answer)
{
    const std::string request = "POST /rpc/Cmp08100.rdmFornCmpExtra HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "X-ERP-Usuario: bench\r\nContent-Type: application/json\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Connecting comes before the clock starts, so the figure covers only sending the request and
    // reading the response.
    const int fd = connectLoopback(port);
    answer.clear();
    const auto start = std::chrono::steady_clock::now();
    const long n = exchangeHttp(fd, request, answer);
    const double seconds = secondsSince(start);
    ::close(fd);
    // An HTTP exchange can succeed and still carry a JSON-RPC error, which has no result member,
    // so the text is checked too. The message quotes at most 500 characters of it.
    if (n <= 0 || answer.find("\"result\":") == std::string::npos)
        throw std::runtime_error("call failed: " + answer.substr(0, 500));
    return seconds;
}

double timeCount(int port, const std::string &body, long long expected)
{
    std::string answer;
    const double s = timeRpc(port, body, answer);
    // The 9 skips "result": with its quotes and colon. stoll then stops at the first non-digit, so
    // "result":250,"id":1 gives 250. The result must be a bare number, because a quoted one makes
    // stoll throw.
    const long long rows = std::stoll(answer.substr(answer.find("\"result\":") + 9));
    // A call that changed fewer or more rows did different work from the bare statement, so its
    // time is rejected.
    if (rows != expected)
        throw std::runtime_error("changed " + std::to_string(rows) + " rows, expected " + std::to_string(expected));
    return s;
}

// Both arguments are pasted in unescaped, so params must already be a valid JSON array.
std::string rpc(const std::string &method, const std::string &params)
{
    return R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":)" + params + "}";
}

// Empties the table and the journal quickly (see bench_automatica: no row-by-row DELETE on SQLite).
void emptyTables(QSqlDatabase &db)
{
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const bool pg = db.driverName() == QLatin1String("QPSQL");
    if (sqlite)
        exec(db, "PRAGMA foreign_keys = OFF");
    for (const char *table : {"FORNCMPEXTRA", "LOTEFORNCMPEXTRAMUN", "LOTEFORNCMPEXTRA"})
        exec(db, QString::fromLatin1(pg ? "TRUNCATE %1" : "DELETE FROM %1").arg(QLatin1String(table)));
    if (sqlite)
        exec(db, "PRAGMA foreign_keys = ON");
}

// Finds the batch just written only if called straight after the run, before anything else adds a
// batch.
long long lastBatch(QSqlDatabase &db)
{
    return scalar(db, "SELECT MAX(NRLOTE) FROM LOTEFORNCMPEXTRA");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString url;
    QString passwordVariable;
    int repeat = 1;
    int suppliers = 2000;
    const QStringList args = app.arguments();
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--database") url = args[i + 1];
        else if (args[i] == "--db-password-env") passwordVariable = args[i + 1];
        else if (args[i] == "--repeat") repeat = args[i + 1].toInt();
        else if (args[i] == "--suppliers") suppliers = args[i + 1].toInt();
    }
    // Declared before the server, so it is destroyed after it and the database file outlives the
    // process using it.
    QTemporaryDir dir;
    DatabaseOpenOptions openOptions;
    if (url.isEmpty()) {
        url = QStringLiteral("sqlite:") + dir.filePath("journal.sqlite");
        openOptions.createSqliteFile = true;
    }
    if (!passwordVariable.isEmpty())
        openOptions.password.environmentVariable = passwordVariable;
    QSqlDatabase db = openDatabase(url, QStringLiteral("bench"), openOptions);
    initSchema(db);
    // This also applies to a database given with --database: whatever its three tables held is
    // deleted.
    emptyTables(db);
    if (db.driverName() == QLatin1String("QSQLITE"))
        exec(db, QStringLiteral("PRAGMA cache_size = -%1").arg(appserver::kSqliteBulkCacheKiB));
    // A negative cache_size is in KiB rather than pages.
    DemoOptions demo;
    demo.suppliers = suppliers;
    demo.municipalitiesPerSupplier = 0;
    loadDemoData(db, demo);
    // Every supplier in every municipality: 5,564 x 2,000 = 11,128,000. The insert, the delete and
    // the undo must each report exactly this count.
    const long long pairs = scalar(db, "SELECT COUNT(*) FROM MUNICIPIO") * scalar(db, "SELECT COUNT(*) FROM FORNECEDOR");

    QStringList serverArgs = {"--log-level", "warning"};
    if (!passwordVariable.isEmpty())
        serverArgs << "--db-password-env" << passwordVariable;
    AppServer server(url, serverArgs);
    const int port = server.port();

    const QString bareInsert = "INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                               "SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO, F.CDFORNECED "
                               "FROM MUNICIPIO M CROSS JOIN FORNECEDOR F";
    // SQLite clears a table wholesale when DELETE has no WHERE. The always-true condition keeps it
    // deleting row by row.
    const QString bareDelete = "DELETE FROM FORNCMPEXTRA WHERE 1 = 1";
    std::printf("engine %s: %lld pairs, %d repetitions, order alternated\n", qPrintable(db.driverName()), pairs, repeat);
    std::printf("| run | bare INSERT s | Automatica I s | ratio | bare DELETE s | Automatica E s | ratio | "
                "preview of I s | preview/run | undo of I s | undo/run |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int r = 1; r <= repeat; ++r) {
        const bool bareFirst = r % 2 == 1;
        double bareI = 0, runI = 0, bareE = 0, runE = 0, preview = 0, undo = 0;
        for (int pass = 0; pass < 2; ++pass) {
            emptyTables(db);
            // Each side runs once per repetition. With r = 1 pass 0 is bare and pass 1 the server;
            // with r = 2 the order is reversed.
            if ((pass == 0) == bareFirst) {
                bareI = timeBare(db, bareInsert);
            } else {
                std::string answer;
                // What the preview dialog asks for: the counts per state, then the first pairs.
                preview = timeRpc(port, rpc("PreviaAutomatica", R"(["T","T","I","E"])"), answer);
                // Both previews are summed, and they run before the insert, while the table is
                // still empty.
                preview += timeRpc(port, rpc("PreviaAutomatica", R"(["T","T","I","P"])"), answer);
                runI = timeCount(port, rpc("Automatica", R"(["T","T","I"])"), pairs);
                // The batch number is looked up before the timing begins and is sent as a JSON
                // string.
                undo = timeCount(port, rpc("DesfazerLote", "[\"" + std::to_string(lastBatch(db)) + "\"]"), pairs);
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            emptyTables(db);
            // Refills the table untimed for either side. The bare statement is used, so the
            // journal stays empty before the delete.
            exec(db, bareInsert);
            if ((pass == 0) == bareFirst)
                bareE = timeBare(db, bareDelete);
            else
                runE = timeCount(port, rpc("Automatica", R"(["T","T","E"])"), pairs);
        }
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r, bareI, runI,
                    runI / bareI, bareE, runE, runE / bareE, preview, preview / runI, undo, undo / runI);
        std::fflush(stdout);
    }
    // History: 10,000 batches, the first page (100) as the screen opens it.
    emptyTables(db);
    // One transaction for all 10,000 inserts avoids a commit per row. The server's own connection
    // sees the batches only after the commit.
    db.transaction();
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO LOTEFORNCMPEXTRA (NRLOTE, DTLOTE, NMUSUARIO, IDUSUVERIFICADO, NMMETODO, DSARGUMENTOS, "
                  "QTINCLUIDOS, QTEXCLUIDOS, QTIGNORADOS) VALUES (?, '2026-01-01T00:00:00.000Z', 'bench', 'N', "
                  "'Automatica', '[\"T\",\"T\",\"I\"]', 1, 0, 0)");
        for (int i = 1; i <= 10000; ++i) {
            q.addBindValue(i);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
    db.commit();
    std::vector<double> times;
    std::string answer;
    for (int i = 0; i < 21; ++i)
        times.push_back(timeRpc(port, rpc("GetLotes", R"(["","","","","","",""])"), answer) * 1000);
    std::printf("GetLotes first page over 10,000 batches: median %.2f ms, max %.2f ms\n", percentile(times, 0.5),
                *std::max_element(times.begin(), times.end()));
    emptyTables(db);
    // Releases this handle first, since Qt expects no QSqlDatabase copy in use when a connection
    // is removed by name.
    db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
    return 0;
}
