#pragma once
// The layout engine: the rows of a report laid out in pages. Building it makes one pass over the
// rows to find the group breaks and the page breaks (heights are fixed per band, so no text is
// measured); a page's texts are formatted and drawn only when that page is painted. Every page
// has the page header (title, date and time, "Página N de M") and the column titles; groups open
// with their header (repeated, marked as continued, at the top of a page they run onto) and close
// with their footer; the last page ends with the overall total.
//
// Layout units are points (1/72 inch); painting converts them to the device's resolution.
#include <QDateTime>
#include <QPageLayout>
#include <QStringList>
#include <vector>

#include "host/report/ReportDefinition.h"

class QPainter;
class QPaintDevice;
class TDataSet;

class TReportPages {
public:
    // rows must stay open and unchanged while the pages are used.
    TReportPages(const TReportDefinition &definition, const TDataSet &rows, const QDateTime &printedAt);

    const TReportDefinition &Definition() const { return definition_; }
    QPageLayout PageLayout() const;
    int PageCount() const { return int(pageStarts_.size()); }
    int RowCount() const { return rowCount_; }

    // Paints page (0-based) on the painter's device, whose page is PageLayout's.
    void PaintPage(QPainter &painter, int page) const;

    // The text a column shows for a row (display rules applied).
    QString CellText(const TReportColumn &column, int row) const;
    // The header and the rows as the report shows them: each group level's columns, then the detail columns.
    QStringList CsvHeader() const;
    QStringList CsvRow(int row) const;

    // The text lines of a page as painted, top to bottom (for checks and the benchmark's baseline).
    QStringList PageLines(int page) const;

private:
    enum class BandKind : quint8 { GroupHeader, Detail, GroupFooter, Total };
    struct Band {
        BandKind kind;
        quint8 level;
        int row;   // the group's first row (header), the row (detail), the group's last row (footer)
        int count; // footer: rows in the group; total: every row
    };
    struct Line {
        enum Kind { Title, Info, ColumnTitles, GroupHeader, Detail, GroupFooter, Total } kind;
        int level = 0;
        int row = -1;
        QString text;  // everything but the detail and column titles
        QString right; // Title, Info: the text at the right
    };

    void buildBands();
    void paginate();
    double bandHeight(BandKind kind) const;
    int repeatedLevels(const Band &band) const;
    double bodyTop() const;
    double pageHeight() const;
    double pageWidth() const;
    QString fill(const QString &text, int row, int count) const;
    QString fieldText(const QString &field, int row) const;
    std::vector<Line> linesOf(int page) const;
    std::vector<double> columnWidths() const;

    TReportDefinition definition_;
    const TDataSet &rows_;
    QDateTime printedAt_;
    int rowCount_ = 0;
    std::vector<std::vector<int>> groupFieldIndex_; // per level, the field indexes of the break
    std::vector<Band> bands_;
    std::vector<int> pageStarts_; // first band of each page
};
