#pragma once
// The layout engine: the rows of a report laid out in pages. Building it makes one pass over the
// rows to find the group breaks and the page breaks (heights are fixed per band, so no text is
// measured); a page's texts are formatted and drawn only when that page is painted. Every page
// has the page header (title, date and time, "Página N de M") and the column titles; groups open
// with their header (repeated, marked as continued, at the top of a page they run onto) and close
// with their footer; the last page ends with the overall total.
//
// Rows may also arrive in parts (a long report shows its first page while the rest is read):
// built incomplete, the layout takes the rows there are, Extend takes those added since, and
// Finish closes the last groups and adds the total. Until then the page count is not known and
// the page header reads "Página N de …".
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
    // rows must stay open while the pages are used, and only grow at the end. complete: rows holds
    // every row of the report (otherwise call Extend as rows come and Finish after the last).
    TReportPages(const TReportDefinition &definition, const TDataSet &rows, const QDateTime &printedAt,
                 bool complete = true);

    // Lays out the rows added to the data set since the last call.
    void Extend();
    // Lays out what remains and ends the report: the open groups' footers and the total.
    void Finish();
    bool Complete() const { return complete_; }

    const TReportDefinition &Definition() const { return definition_; }
    QPageLayout PageLayout() const;
    // Pages known so far (the last one may still grow until the report is complete).
    int PageCount() const { return int(pageStarts_.size()); }
    // Pages whose content is final: all of them once complete.
    int ReadyPageCount() const { return complete_ ? PageCount() : PageCount() - 1; }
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
    void closeGroups(int level, int lastRow); // footers of the open groups from level inwards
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
    int rowCount_ = 0; // rows laid out
    bool complete_ = false;
    std::vector<std::vector<int>> groupFieldIndex_; // per level, the field indexes of the break
    std::vector<int> groupStart_;                   // per level, the first row of the open group
    std::vector<Band> bands_;
    std::vector<int> pageStarts_; // first band of each page
    // Pagination so far: bands placed, the height used on the last page, whether it has a band.
    size_t placedBands_ = 0;
    double pageY_ = 0;
    bool pageEmpty_ = true;
};
