// Times every key-list query text of the module (prepare + exec + fetch of all rows, median of N
// runs) with key lists against the same text with both all-flags "T", the two run alternately.
// Usage: bench_keylist_queries [--runs N] [--plugin NAME] [sqlite] [postgresql] [firebird]
// (--plugin: INSTR from the server plug-in of that name, or SQL/PSQL when it is not installed)
// PostgreSQL/Firebird read ERP_TEST_PG_URL/ERP_TEST_PG_PASSWORD and ERP_TEST_FB_URL/ERP_TEST_FB_PASSWORD
// (scripts/engines/start-all.sh); the database gets the schema and demo data if missing.
#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/KeyListFunctions.h"
#include "host/db/Schema.h"
#include "tests/db/ModuleQueryTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Binds
{
    const char *name;
    QVariant ufList, ufFlag, munList, munFlag;
};

QString quoted(const QStringList &keys)
{
    QStringList q;
    for (const QString &k : keys)
        q << QLatin1Char('\'') + k + QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

QStringList column(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QStringList out;
    if (q.exec(sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// One run: prepare + exec + fetch of every row, in milliseconds; rows returned through *rows.
double runOnce(const QSqlDatabase &db, const ModuleQueryText &text, const Binds &b, int *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(text.sql)))
        throw DatabaseError(q.lastError().text());
    q.bindValue(QStringLiteral(":P_SGESTADO"), b.ufList);
    q.bindValue(QStringLiteral(":P_TSGESTADO"), b.ufFlag);
    if (text.municipalityList) {
        q.bindValue(QStringLiteral(":P_CDMUNICIPIO"), b.munList);
        q.bindValue(QStringLiteral(":P_TCDMUNICIPIO"), b.munFlag);
    }
    if (!q.exec())
        throw DatabaseError(q.lastError().text());
    int n = 0;
    while (q.next()) {
        (void)q.value(0);
        ++n;
    }
    if (q.lastError().isValid())
        throw DatabaseError(q.lastError().text());
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pair
{
    double caseMs, baselineMs;
    int rows;
};

// The case and the baseline run alternately, so that drift in the machine's load hits both alike;
// medians of runs after one warm-up run of each.
Pair timeAgainstBaseline(const QSqlDatabase &db, const ModuleQueryText &text, const Binds &c, const Binds &baseline,
                         int runs)
{
    std::vector<double> caseMs, baseMs;
    int rows = 0, baseRows = 0;
    for (int r = 0; r < runs + 1; ++r) {
        const double b = runOnce(db, text, baseline, &baseRows);
        const double m = runOnce(db, text, c, &rows);
        if (r > 0) {
            baseMs.push_back(b);
            caseMs.push_back(m);
        }
    }
    return {median(caseMs), median(baseMs), rows};
}

void benchEngine(const QString &engine, const QString &url, const QString &passwordVariable, int runs,
                 const QString &plugin)
{
    DatabaseOpenOptions options;
    options.createSqliteFile = true;
    if (!passwordVariable.isEmpty())
        options.password.environmentVariable = passwordVariable;
    QSqlDatabase db = openDatabase(url, QStringLiteral("bench"), options);
    initSchema(db);
    if (!plugin.isEmpty()) {  // a freshly built plug-in under another name, while the server holds the old one
        db.transaction();
        createKeyListFunctions(db, plugin);
        db.commit();
    }
    loadDemoData(db);
    const char *implementation[] = {"na conexão", "plug-in do servidor", "SQL/PSQL"};
    const QStringList states = column(db, QStringLiteral("SELECT CDPAIS||SGESTADO FROM ESTADO"));
    const QStringList municipalities = column(db, QStringLiteral("SELECT CDPAIS||SGESTADO||CDMUNICIPIO FROM MUNICIPIO"));
    const QVariant null, empty(QString("")), T(QStringLiteral("T"));
    const Binds baseline{"ambos \"T\"", null, T, null, T};
    const std::vector<Binds> cases = {
        {"10 estados", quoted(states.mid(0, 10)), empty, null, T},
        {"27 estados", quoted(states), empty, null, T},
        {"5564 municípios", null, T, quoted(municipalities), empty},
        {"27 estados + 5564 municípios", quoted(states), empty, quoted(municipalities), empty},
    };
    std::printf("\n## %s (%s), INSTR %s, mediana de %d execuções\n\n", qPrintable(engine), qPrintable(url),
                implementation[int(instrImplementation(db))], runs);
    std::printf("| texto | caso | linhas | ms | ambos \"T\" ms (alternado) | razão |\n|---|---|---|---|---|---|\n");
    for (const ModuleQueryText &text : kModuleQueryTexts) {
        for (const Binds &b : cases) {
            if (!text.municipalityList && !b.munList.isNull())
                continue;  // the lookup texts have no municipality list
            const Pair p = timeAgainstBaseline(db, text, b, baseline, runs);
            std::printf("| %s | %s | %d | %.1f | %.1f | %.2f |\n", text.name, b.name, p.rows, p.caseMs, p.baselineMs,
                        p.caseMs / p.baselineMs);
            std::fflush(stdout);
        }
    }
    db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    QString plugin;
    if (const int i = args.indexOf(QStringLiteral("--plugin")); i >= 0 && i + 1 < args.size()) {
        plugin = args[i + 1];
        args.remove(i, 2);
    }
    if (const int i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size()) {
        runs = std::max(1, args[i + 1].toInt());
        args.remove(i, 2);
    }
    if (args.isEmpty())
        args = {QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("firebird")};
    QTemporaryDir dir;
    int rc = 0;
    for (const QString &engine : args) {
        QString url, pw;
        if (engine == QLatin1String("sqlite")) {
            url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.sqlite"));
        } else {
            const QString prefix = engine == QLatin1String("postgresql") ? QStringLiteral("ERP_TEST_PG") : QStringLiteral("ERP_TEST_FB");
            url = qEnvironmentVariable(qPrintable(prefix + QStringLiteral("_URL")));
            pw = prefix + QStringLiteral("_PASSWORD");
        }
        if (url.isEmpty()) {
            std::printf("\n## %s: sem URL (rode scripts/engines/start-all.sh), pulado\n", qPrintable(engine));
            continue;
        }
        try {
            benchEngine(engine, url, pw, runs, plugin);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(engine), e.what());
            rc = 1;
        }
    }
    return rc;
}
