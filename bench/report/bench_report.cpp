// Report CMP081 with N rows on SQLite (all parameters "T"), each measure in a fresh process so its
// peak RSS is its own:
//   preview:  definition, the first rows, the preview dialog up with its first page drawn, then
//             (second figure) the rest of the rows read and laid out while it is shown;
//   pdf:      definition, query, layout and every page written through SaveReportPdf;
//   baseline: the same query through a plain QSqlQuery and the same text lines drawn with
//             QPdfWriter: page header, column titles, group headers and footers, each row's cells
//             (mask and type caption) at their columns, the total;
//   query:    the query alone into the data set (the rows' own memory).
// Usage: bench_report --rows N [--runs R] [--other BINARY --other-db FILE]
// (the database is built once in $TMPDIR; the measures alternate in every round)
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
#include <map>
#include <string>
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
    const QString printedAt = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    int line = 0, page = 1;
    auto header = [&] {
        painter.drawText(QPointF(0, 12 * k), def.title);
        painter.drawText(QPointF(150 * 72 / 25.4 * k, 12 * k), QStringLiteral("Página %1").arg(page));
        painter.drawText(QPointF(0, 24 * k), QStringLiteral("Emitido em %1").arg(printedAt));
        painter.drawText(QPointF(150 * 72 / 25.4 * k, 24 * k), def.code);
        const double x[] = {0, 38, 62, 126};
        for (int c = 0; c < 4; ++c)
            painter.drawText(QPointF(x[c] * 72 / 25.4 * k, 40 * k), def.columns[size_t(c)].title);
        line = 4;
    };
    auto text = [&](const QString &s) {
        if (line >= 70) {
            writer.newPage();
            ++page;
            header();
        }
        painter.drawText(QPointF(0, (12 + line * 11) * k), s);
        ++line;
    };
    header();
    // The report's lines: group headers and footers (state, municipality), the four cells of each
    // row at the report's column positions (38, 24, 64 and 64 mm), the total.
    QString state, municipality, stateLabel;
    int inState = 0, inMunicipality = 0, total = 0;
    while (q.next()) {
        const QString s = q.value(0).toString() + q.value(1).toString();
        const QString m = q.value(3).toString();
        if (total > 0 && (s != state || m != municipality)) {
            text(QStringLiteral("Fornecedores no município: %1").arg(inMunicipality));
            inMunicipality = 0;
        }
        if (total > 0 && s != state) {
            text(QStringLiteral("Fornecedores no estado %1: %2").arg(stateLabel).arg(inState));
            inState = 0;
        }
        if (total == 0 || s != state)
            text(QStringLiteral("Estado: %1 - %2 (país %3)").arg(q.value(1).toString(), q.value(2).toString(), q.value(0).toString()));
        if (total == 0 || s != state || m != municipality)
            text(QStringLiteral("Município: %1 (código %2)").arg(q.value(4).toString(), m));
        state = s;
        stateLabel = q.value(1).toString();
        municipality = m;
        if (line >= 70) {
            writer.newPage();
            ++page;
            header();
        }
        const QString type = q.value(7).toString();
        const QString cells[] = {FormatMaskText(PictPess(type), q.value(6).toString()), captions.value(type),
                                 q.value(8).toString(), q.value(9).toString()};
        const double x[] = {0, 38, 62, 126};
        for (int c = 0; c < 4; ++c)
            painter.drawText(QPointF(x[c] * 72 / 25.4 * k, (12 + line * 11) * k), cells[c]);
        ++line;
        ++inState;
        ++inMunicipality;
        ++total;
    }
    if (total > 0) {
        text(QStringLiteral("Fornecedores no município: %1").arg(inMunicipality));
        text(QStringLiteral("Fornecedores no estado %1: %2").arg(stateLabel).arg(inState));
    }
    text(QStringLiteral("Total geral de fornecedores: %1").arg(total));
    painter.end();
    return t.nsecsElapsed() / 1e6;
}

int measure(const QString &mode, const QString &dbPath, const QString &out)
{
    openDatabase(QStringLiteral("sqlite:") + dbPath, QString::fromLatin1(kHostConnectionName));
    const TReportDefinition def = cmp081();
    QElapsedTimer t;
    t.start();
    double ms = 0, completeMs = 0;
    int pages = 0;
    if (mode == QLatin1String("baseline")) {
        ms = baseline(def, out);
    } else if (mode == QLatin1String("preview")) {
        // As the designer's preview: the first part of the rows, the first page shown, the rest
        // read while the preview is up (the second figure: every row read and laid out).
        auto rows = OpenReportQuery(def, {}, allT, 1000);
        TReportPages layout(def, *rows, QDateTime::currentDateTime(), !rows->FetchPending());
        const TReportFeed feed = [&] {
            const bool more = ReadMoreReportRows(def, *rows, 500);
            more ? layout.Extend() : layout.Finish();
            return more;
        };
        while (layout.ReadyPageCount() < 1 && feed()) {
        }
        TReportPreview preview(layout, {}, nullptr, feed);
        preview.show();
        QApplication::processEvents();
        ms = t.nsecsElapsed() / 1e6;
        while (preview.Reading())
            QApplication::processEvents();
        completeMs = t.nsecsElapsed() / 1e6;
        pages = layout.PageCount();
    } else {
        auto rows = OpenReportQuery(def, {}, allT);
        if (mode == QLatin1String("pdf")) {
            TReportPages layout(def, *rows, QDateTime::currentDateTime());
            pages = layout.PageCount();
            SaveReportPdf(layout, out);
        }
        ms = t.nsecsElapsed() / 1e6;
    }
    std::printf("%s %.1f %ld %d %.1f\n", qPrintable(mode), ms, peakRssKb(), pages, completeMs);
    return 0;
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
    // A database left by an earlier build lacks what later schema versions add (the index the
    // report reads by): it is built again.
    if (QFile::exists(db)) {
        int version = 0;
        {
            const QSqlDatabase existing = openDatabase(QStringLiteral("sqlite:") + db, QStringLiteral("check"));
            version = schemaVersion(existing);
        }
        closeDatabase(QStringLiteral("check"));
        if (version < kSchemaVersion)
            QFile::remove(db);
    }
    if (!QFile::exists(db)) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(app.applicationFilePath(), {QStringLiteral("--prepare"), db, QStringLiteral("--rows"), QString::number(rows)});
        p.waitForFinished(-1);
    }
    // --other BINARY --other-db FILE: the same measures of another build (an earlier commit, with
    // a database its own --prepare made) alternated with these in every round.
    const QString other = option(QStringLiteral("--other"), {});
    const QString otherDb = option(QStringLiteral("--other-db"), {});
    QTemporaryDir dir;
    struct Series {
        std::vector<double> ms, complete, rss, ratio;
        int pages = 0;
    };
    const char *const modes[] = {"query", "preview", "pdf", "baseline"};
    std::map<QString, Series> series; // "mode" or "mode (other)"
    auto run = [&](const QString &binary, const QString &database, const char *mode, const QString &key) {
        QProcess p;
        p.start(binary, {QStringLiteral("--measure"), QLatin1String(mode), QStringLiteral("--db"), database,
                         QStringLiteral("--out"), dir.filePath(QStringLiteral("out.pdf"))});
        p.waitForFinished(-1);
        const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (parts.size() < 4) {
            std::fprintf(stderr, "%s failed: %s\n", mode, p.readAllStandardError().constData());
            std::exit(1);
        }
        Series &s = series[key];
        s.ms.push_back(parts[1].toDouble());
        s.rss.push_back(parts[2].toDouble() / 1024.0);
        s.pages = parts[3].toInt();
        if (parts.size() > 4 && parts[4].toDouble() > 0)
            s.complete.push_back(parts[4].toDouble());
        return parts[1].toDouble();
    };
    for (int r = 0; r < runs; ++r) {
        for (const char *mode : modes) {
            run(app.applicationFilePath(), db, mode, QLatin1String(mode));
            if (!other.isEmpty())
                run(other, otherDb, mode, QLatin1String(mode) + QStringLiteral(" (other)"));
        }
        // The PDF against the baseline of the same round, so that load from outside weighs on both.
        for (const QString &suffix : {QString(), QStringLiteral(" (other)")})
            if (series.count(QStringLiteral("pdf") + suffix))
                series[QStringLiteral("pdf") + suffix].ratio.push_back(series[QStringLiteral("pdf") + suffix].ms.back() /
                                                                      series[QStringLiteral("baseline") + suffix].ms.back());
    }
    auto range = [](std::vector<double> v) {
        if (v.empty())
            return std::string("-");
        std::sort(v.begin(), v.end());
        char text[96];
        std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", v[v.size() / 2], v.front(), v.back());
        return std::string(text);
    };
    std::printf("CMP081, %d rows requested, SQLite, %d rounds alternated; median (min-max)\n", rows, runs);
    std::printf("%-20s %26s %26s %22s %6s\n", "mode", "ms", "all rows read ms", "peak RSS MB", "pages");
    for (const auto &[key, s] : series)
        std::printf("%-20s %26s %26s %22s %6d\n", qPrintable(key), range(s.ms).c_str(), range(s.complete).c_str(),
                    range(s.rss).c_str(), s.pages);
    for (const auto &[key, s] : series)
        if (!s.ratio.empty()) {
            std::vector<double> scaled;
            for (double r : s.ratio)
                scaled.push_back(r * 100);
            std::printf("%s / baseline, same round, x100: %s\n", qPrintable(key), range(scaled).c_str());
        }
    return 0;
}
