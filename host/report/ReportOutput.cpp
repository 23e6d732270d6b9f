/*
 * Turns a finished page layout into output. CSV and PDF are produced inside a callback that
 * WriteFileAtomically runs on an open device, while printing goes straight to the printer. PDF and
 * print share paintPages, so page feeds, progress and stopping work alike in both; each only sets
 * up its own device and page range.
 */
#include "host/report/ReportOutput.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "host/report/AtomicFile.h"
#include "host/report/ReportError.h"
#include "host/report/ReportPages.h"

namespace {

// from and to are 0-based and inclusive. Beginning the painter already opens the first sheet, so
// newPage is called only before later ones. Progress counts within the range: pages 2 to 4 report
// 1, 2, 3 of 3.
void paintPages(const TReportPages &pages, QPagedPaintDevice &device, QPainter &painter, int from, int to,
                const TReportProgress &progress)
{
    for (int page = from; page <= to; ++page) {
        if (page > from && !device.newPage())
            throw EReportError(QStringLiteral("Não foi possível iniciar a página %1.").arg(page + 1));
        pages.PaintPage(painter, page);
        if (progress && !progress(page - from + 1, to - from + 1))
            break;
    }
}

} // namespace

void SaveReportCsv(const TReportPages &pages, const QString &path)
{
    WriteFileAtomically(path, [&](QIODevice &out) {
        QByteArray block = pages.CsvHeader().join(QLatin1Char(';')).toUtf8() + "\r\n";
        for (int row = 0; row < pages.RowCount(); ++row) {
            block += pages.CsvRow(row).join(QLatin1Char(';')).toUtf8();
            block += "\r\n";
            // Rows gather in memory and go out once the block passes 64 KiB, so a long report
            // needs few writes and little memory.
            if (block.size() > (1 << 16)) {
                out.write(block);
                block.clear();
            }
        }
        out.write(block);
    });
}

void SaveReportPdf(const TReportPages &pages, const QString &path, const TReportProgress &progress)
{
    WriteFileAtomically(path, [&](QIODevice &out) {
        QPdfWriter writer(&out);
        writer.setPageLayout(pages.PageLayout());
        writer.setResolution(600);
        writer.setTitle(pages.Definition().title);
        writer.setCreator(QStringLiteral("erp-compras-extras"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EReportError(QStringLiteral("Não foi possível iniciar o PDF."));
        paintPages(pages, writer, painter, 0, pages.PageCount() - 1, progress);
        painter.end();
    });
}

void PrintReport(const TReportPages &pages, QPrinter &printer, const TReportProgress &progress)
{
    int from = 0, to = pages.PageCount() - 1;
    // The printer counts pages from 1 and uses 0 for unset. Pages 3 to 5 of 10 become 2 to 4; 8 to
    // 20 becomes 7 to 9. The bounds hold because a layout has at least one page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qBound(0, printer.fromPage() - 1, to);
        to = qBound(from, printer.toPage() > 0 ? printer.toPage() - 1 : to, to);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(QStringLiteral("Não foi possível iniciar a impressão na impressora '%1'.")
                               .arg(printer.printerName()));
    paintPages(pages, printer, painter, from, to, progress);
    painter.end();
}
