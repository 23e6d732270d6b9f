#pragma once
// What a laid-out report becomes: a CSV or PDF file, written atomically, or printed pages.
#include <QString>
#include <functional>

class QPrinter;
class TReportPages;

// Called between pages with (pages done, pages in all); returning false stops the work.
using TReportProgress = std::function<bool(int done, int total)>;

// The rows as the report shows them, UTF-8, ';'-separated, header line first (RFC 4180 quoting).
void SaveReportCsv(const TReportPages &pages, const QString &path);
// Every page through QPdfWriter. Both throw EReportError and leave no file under path on failure.
void SaveReportPdf(const TReportPages &pages, const QString &path, const TReportProgress &progress = {});
// The printer's page range (all pages when none is set) on the printer.
void PrintReport(const TReportPages &pages, QPrinter &printer, const TReportProgress &progress = {});
