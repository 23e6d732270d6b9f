// Report CMP081 with N rows on SQLite (all parameters "T"), each measure in a fresh process so its
// peak RSS is its own:
//   preview:  definition, query, layout and the preview dialog up with its first page drawn;
//   pdf:      definition, query, layout and every page written through SaveReportPdf;
//   baseline: the same query through a plain QSqlQuery, the same texts per row (mask and type
//             caption), each cell drawn at its column with QPdfWriter, page header on every page;
//   query:    the query alone into the data set (the rows' own memory).
// Usage: bench_report --rows N [--runs R]   (the database is built once in $TMPDIR)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "host/core/EditMask.h"
#include "host/core/Registration.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/db/Schema.h"
#include "host/query/TADOIBQuery.h"
#include "host/query/TParam.h"
#include "host/report/ReportDefinition.h"
#include "host/report/ReportOutput.h"
#include "host/report/ReportPages.h"
#include "host/report/ReportQuery.h"
#include "host/report/TReportPreview.h"

namespace {

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TReportDefinition cmp081()
{
    return LoadReportDefinition(QStringLiteral(ERP_SOURCE_DIR "/reports/CMP081.json"), QStringLiteral("CMP081"));
}

auto allT = [](TReportParams &params, bool &) {
    for (int i = 0; i < params.Count(); ++i)
        params.Items(i)->setAsString(QStringLiteral("T"));
};

int prepare(const QString &path, int rows)
{
    QSqlDatabase db = openDatabase(QStringLiteral("sqlite:") + path, QStringLiteral("prep"), {{}, true});
    initSchema(db);
    DemoOptions options;
    options.municipalitiesPerSupplier = 3;
    options.suppliers = rows / 3;
    const DemoCounts counts = loadDemoData(db, options);
    std::printf("prepared %d supplier-municipality rows\n", counts.supplierMunicipalities);
    return 0;
}

double baseline(const TReportDefinition &def, const QString &out)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(QSqlDatabase::database(kHostConnectionName));
    q.setForwardOnly(true);
    q.prepare(def.sql.join(QLatin1Char('\n')));
    for (const char *p : {":L_CDFORNECED", ":L_SGESTADO", ":L_CDMUNICIPIO"})
        q.bindValue(QLatin1String(p), QStringLiteral("T"));
    if (!q.exec())
        qFatal("baseline query failed");
    QFile file(out);
    file.open(QIODevice::WriteOnly);
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(600);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const double k = 600 / 72.0;
    const QMap<QString, QString> captions{{"F", "Física"}, {"J", "Jurídica"}, {"O", "Outros"}, {"I", "Insc. Jurídica"}};
    int line = 0, page = 1;
    auto header = [&] {
        painter.drawText(QPointF(0, 12 * k), def.title + QStringLiteral("  Página %1").arg(page));
        line = 3;
    };
    header();
    while (q.next()) {
        if (line >= 66) {
            writer.newPage();
            ++page;
            header();
        }
        // The report's four cells, at its column positions (38, 24, 64 and 64 mm).
        const QString type = q.value(7).toString();
        const QString cells[] = {FormatMaskText(PictPess(type), q.value(6).toString()), captions.value(type),
                                 q.value(8).toString(), q.value(9).toString()};
        const double x[] = {0, 38, 62, 126};
        for (int c = 0; c < 4; ++c)
            painter.drawText(QPointF(x[c] * 72 / 25.4 * k, (12 + line * 11) * k), cells[c]);
        ++line;
    }
    painter.end();
    return t.nsecsElapsed() / 1e6;
}

int measure(const QString &mode, const QString &dbPath, const QString &out)
{
    openDatabase(QStringLiteral("sqlite:") + dbPath, QString::fromLatin1(kHostConnectionName));
    const TReportDefinition def = cmp081();
    QElapsedTimer t;
    t.start();
    double ms = 0;
    int pages = 0;
    if (mode == QLatin1String("baseline")) {
        ms = baseline(def, out);
    } else {
        auto rows = OpenReportQuery(def, {}, allT);
        if (mode != QLatin1String("query")) {
            TReportPages layout(def, *rows, QDateTime::currentDateTime());
            pages = layout.PageCount();
            if (mode == QLatin1String("preview")) {
                TReportPreview preview(layout, {});
                preview.show();
                QApplication::processEvents();
                ms = t.nsecsElapsed() / 1e6;
            } else {
                SaveReportPdf(layout, out);
                ms = t.nsecsElapsed() / 1e6;
            }
        } else {
            ms = t.nsecsElapsed() / 1e6;
        }
    }
    std::printf("%s %.1f %ld %d\n", qPrintable(mode), ms, peakRssKb(), pages);
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int rows = option(QStringLiteral("--rows"), QStringLiteral("100000")).toInt();
    if (args.contains(QStringLiteral("--prepare")))
        return prepare(option(QStringLiteral("--prepare"), {}), rows);
    if (args.contains(QStringLiteral("--measure")))
        return measure(option(QStringLiteral("--measure"), {}), option(QStringLiteral("--db"), {}),
                       option(QStringLiteral("--out"), {}));

    const int runs = option(QStringLiteral("--runs"), QStringLiteral("5")).toInt();
    const QString db = QDir::temp().filePath(QStringLiteral("bench_report_%1.db").arg(rows));
    if (!QFile::exists(db)) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(app.applicationFilePath(), {QStringLiteral("--prepare"), db, QStringLiteral("--rows"), QString::number(rows)});
        p.waitForFinished(-1);
    }
    QTemporaryDir dir;
    std::printf("CMP081, %d rows requested, SQLite, median of %d runs\n", rows, runs);
    std::printf("%-9s %10s %14s %6s\n", "mode", "ms", "peak RSS MB", "pages");
    double pdf = 0, base = 0;
    for (const char *mode : {"query", "preview", "pdf", "baseline"}) {
        std::vector<double> times, rss;
        int pages = 0;
        for (int r = 0; r < runs; ++r) {
            QProcess p;
            p.start(app.applicationFilePath(), {QStringLiteral("--measure"), QLatin1String(mode), QStringLiteral("--db"), db,
                                                QStringLiteral("--out"), dir.filePath(QStringLiteral("out.pdf"))});
            p.waitForFinished(-1);
            const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            if (parts.size() < 4) {
                std::fprintf(stderr, "%s failed: %s\n", mode, p.readAllStandardError().constData());
                return 1;
            }
            times.push_back(parts[1].toDouble());
            rss.push_back(parts[2].toDouble() / 1024.0);
            pages = parts[3].toInt();
        }
        std::printf("%-9s %10.1f %14.1f %6d\n", mode, median(times), median(rss), pages);
        if (QLatin1String(mode) == QLatin1String("pdf"))
            pdf = median(times);
        if (QLatin1String(mode) == QLatin1String("baseline"))
            base = median(times);
    }
    std::printf("pdf / baseline = %.2f\n", base > 0 ? pdf / base : 0.0);
    return 0;
}
