/*
 * Lays out rows as a flat list of bands and paints or exports them on demand. buildBands compares
 * neighbouring rows and appends headers, details and footers; paginate then walks the new bands
 * and records the first band of each page. Both keep their position in members, so Extend and
 * Finish continue where the last call stopped. For output, linesOf turns one page's bands into
 * lines, which PaintPage draws and PageLines returns as text. The CSV methods bypass bands and
 * read the rows directly through CellText.
 */
#include "host/report/ReportPages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>

#include "host/core/EditMask.h"
#include "host/core/Registration.h"
#include "host/data/TDataSet.h"
#include "host/data/TField.h"

namespace {

// Column widths are given in millimetres and laid out in points: 100 mm is about 283.5 pt.
constexpr double kMmToPt = 72.0 / 25.4;
// paginate adds these heights up and PaintPage advances by the same ones. If the two used
// different values, lines would run past the bottom margin or leave a gap there.
constexpr double kTitleHeight = 18, kInfoHeight = 12, kHeaderGap = 4, kColumnTitlesHeight = 14, kBodyGap = 3;
constexpr double kDetailHeight = 11, kGroupHeaderHeight = 15, kGroupFooterHeight = 13, kTotalHeight = 17;
constexpr double kIndent = 10, kCellPadding = 2;

// The style hint lets Qt pick another sans-serif face when this family is not installed. Band
// heights are fixed, so a substitute changes where texts are elided but not where pages break.
QFont reportFont(double points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The comparison is case-sensitive, and a name not listed here, including an empty one, gives A4.
QPageSize::PageSizeId paperId(const QString &paper)
{
    if (paper == QLatin1String("A3"))
        return QPageSize::A3;
    if (paper == QLatin1String("Letter"))
        return QPageSize::Letter;
    if (paper == QLatin1String("Legal"))
        return QPageSize::Legal;
    return QPageSize::A4;
}

Qt::Alignment alignmentOf(TReportAlign align)
{
    switch (align) {
    case TReportAlign::Center: return Qt::AlignHCenter;
    case TReportAlign::Right: return Qt::AlignRight;
    case TReportAlign::Left: break;
    }
    return Qt::AlignLeft;
}

// Besides separators, quotes and line breaks, white space at either end forces quoting, so that a
// reader does not trim it. Inner quotes are doubled: 5" x becomes "5"" x".
QString csvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[;\"\r\n]|^\\s|\\s$"));
    if (!special.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tells whether a text fits a width without shaping it in most cases: the sum of its characters'
// advances (a table of the Latin range, filled as the characters come) is a close bound of its
// width, and only a text near or over the width, or with other characters, is measured whole
// (kerning can change the width a little either way).
class WidthCheck {
public:
    // -1 marks a character not measured yet, since a real advance may be 0. The metrics are held
    // by reference and must outlive this object.
    explicit WidthCheck(const QFontMetricsF &metrics) : metrics_(metrics) { advance_.fill(-1); }

    bool fits(const QString &text, double width)
    {
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Characters outside the table, surrogate halves among them, cannot be summed one by
            // one, so the whole text is measured at once.
            if (u >= advance_.size())
                return metrics_.horizontalAdvance(text) <= width;
            float &advance = advance_[u];
            if (advance < 0)
                advance = float(metrics_.horizontalAdvance(c));
            sum += advance;
        }
        // The 3% margin absorbs kerning. For a width of 100, a sum of 96 is accepted at once,
        // while 98 or 105 is decided by measuring the whole text.
        return sum <= width * 0.97 || metrics_.horizontalAdvance(text) <= width;
    }

private:
    const QFontMetricsF &metrics_;
    std::array<float, 0x250> advance_;
};

} // namespace

// The definition is copied, but the rows are only referenced. Break fields are resolved to indexes
// once here, which spares buildBands a lookup by name on each row.
TReportPages::TReportPages(const TReportDefinition &definition, const TDataSet &rows, const QDateTime &printedAt,
                           bool complete)
    : definition_(definition), rows_(rows), printedAt_(printedAt)
{
    for (const TReportGroup &group : definition_.groups) {
        std::vector<int> indexes;
        for (const QString &field : group.fields)
            indexes.push_back(rows_.FieldByName(field)->Index());
        groupFieldIndex_.push_back(std::move(indexes));
    }
    groupStart_.assign(groupFieldIndex_.size(), 0);
    // The first page exists before any band does, so PageCount is at least 1 even for a report
    // without rows.
    pageStarts_.push_back(0);
    pageY_ = bodyTop();
    // A guess to limit reallocation, not a limit: one detail per row, a quarter more for group
    // bands, and room for the end. 400 rows reserve 502.
    bands_.reserve(size_t(rows.RecordCount()) + size_t(rows.RecordCount() / 4) + 2);
    if (complete)
        Finish();
    else
        Extend();
}

void TReportPages::Extend()
{
    if (complete_)
        return;
    buildBands();
    paginate();
}

// The order matters: the remaining rows must become bands before the open groups can close on the
// last row, and the total comes after their footers. With no rows there are no groups to close,
// and the total is the only band, with a count of 0.
void TReportPages::Finish()
{
    if (complete_)
        return;
    buildBands();
    if (rowCount_ > 0)
        closeGroups(0, rowCount_ - 1);
    bands_.push_back({BandKind::Total, 0, rowCount_ - 1, rowCount_});
    complete_ = true;
    paginate();
}

QPageLayout TReportPages::PageLayout() const
{
    const TReportPageSetup &p = definition_.page;
    return QPageLayout(QPageSize(paperId(p.paper)), p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(p.marginLeft, p.marginTop, p.marginRight, p.marginBottom), QPageLayout::Millimeter);
}

// The height inside the margins. Layout positions start at the top of that area, not at the
// paper's edge.
double TReportPages::pageHeight() const
{
    return PageLayout().paintRect(QPageLayout::Point).height();
}

double TReportPages::pageWidth() const
{
    return PageLayout().paintRect(QPageLayout::Point).width();
}

// The sum of what PaintPage draws above the first band: 18 + 12 + 4 + 14 + 3 = 51 pt. A change to
// the page header there must be made here too.
double TReportPages::bodyTop() const
{
    return kTitleHeight + kInfoHeight + kHeaderGap + kColumnTitlesHeight + kBodyGap;
}

// Runs from the innermost level outwards, so inner footers print before outer ones. A level
// without footer text gets no band and takes no height. The count relies on groupStart_ still
// holding the closing group's first row: rows 4 to 9 give 9 - 4 + 1 = 6.
void TReportPages::closeGroups(int level, int lastRow)
{
    for (int l = int(groupFieldIndex_.size()) - 1; l >= level; --l)
        if (!definition_.groups[l].footer.isEmpty())
            bands_.push_back({BandKind::GroupFooter, quint8(l), lastRow, lastRow - groupStart_[size_t(l)] + 1});
}

// Starts at the first row not yet laid out. Comparing it with the row before also works across two
// calls, so a group that spans two batches of rows is not split.
void TReportPages::buildBands()
{
    const int levels = int(groupFieldIndex_.size());
    const int count = rows_.RecordCount();
    for (int row = rowCount_; row < count; ++row) {
        // The outermost level whose break fields changed; every level inside it breaks too.
        int broken = row == 0 ? 0 : levels;
        // The search ends at the first level that differs. If none does, broken stays equal to
        // levels, and neither the footers nor the headers below are added. Row 0 has no row before
        // it and opens every level.
        for (int l = 0; row > 0 && l < levels && broken == levels; ++l)
            for (int index : groupFieldIndex_[size_t(l)])
                if (rows_.valueAt(row, index) != rows_.valueAt(row - 1, index)) {
                    broken = l;
                    break;
                }
        // Footers must be added before groupStart_ is overwritten. With two levels and a change in
        // the outer one, the bands are footer 1, footer 0, header 0, header 1, then the detail.
        if (row > 0)
            closeGroups(broken, row - 1);
        for (int l = broken; l < levels; ++l) {
            groupStart_[size_t(l)] = row;
            bands_.push_back({BandKind::GroupHeader, quint8(l), row, 0});
        }
        bands_.push_back({BandKind::Detail, 0, row, 0});
    }
    rowCount_ = std::max(rowCount_, count);
}

double TReportPages::bandHeight(BandKind kind) const
{
    switch (kind) {
    case BandKind::GroupHeader: return kGroupHeaderHeight;
    case BandKind::Detail: return kDetailHeight;
    case BandKind::GroupFooter: return kGroupFooterHeight;
    case BandKind::Total: return kTotalHeight;
    }
    return kDetailHeight;
}

// How many group headers are repeated above a band that starts a page. With two levels, a detail
// needs both, a level 1 header only the outer one because it prints itself, a level 0 footer its
// own, and the total none. paginate reserves the space and linesOf writes the lines from this same
// number.
int TReportPages::repeatedLevels(const Band &band) const
{
    switch (band.kind) {
    case BandKind::GroupHeader: return band.level;
    case BandKind::Detail: return int(groupFieldIndex_.size());
    case BandKind::GroupFooter: return band.level + 1;
    case BandKind::Total: return 0;
    }
    return 0;
}

// Places the bands not yet placed and never moves earlier ones, so page starts already recorded
// stay valid. On a page 100 pt high without groups, the body starts at 51, four details reach 95,
// and the fifth would end at 106, so it opens the next page.
void TReportPages::paginate()
{
    const double bottom = pageHeight();
    const double top = bodyTop();
    for (; placedBands_ < bands_.size(); ++placedBands_) {
        const size_t i = placedBands_;
        const Band &band = bands_[i];
        // A group header stays with the band after it (not known yet while rows are still coming).
        double needed = bandHeight(band.kind);
        if (band.kind == BandKind::GroupHeader) {
            if (i + 1 >= bands_.size()) {
                if (!complete_)
                    break;
            } else {
                needed += bandHeight(bands_[i + 1].kind);
            }
        }
        // pageEmpty_ is true only until the first band of the report is placed. It keeps that band
        // on page one even when the page is too short for it; later pages receive a band as soon
        // as they are opened.
        if (!pageEmpty_ && pageY_ + needed > bottom) {
            pageStarts_.push_back(int(i));
            // The new page begins below its repeated headers. With two levels, a detail at the top
            // starts at 51 + 30 = 81 pt.
            pageY_ = top + repeatedLevels(band) * kGroupHeaderHeight;
        }
        // Only the band's own height is added. The band looked ahead to counts on its own turn.
        pageY_ += bandHeight(band.kind);
        pageEmpty_ = false;
    }
}

// A negative row or an unknown field gives an empty text, not an error. The total relies on this,
// as it is filled with row -1.
QString TReportPages::fieldText(const QString &field, int row) const
{
    if (row < 0)
        return {};
    const TField *f = rows_.FindField(field);
    return f ? rows_.valueAt(row, f->Index()).toString() : QString();
}

// Replaces each {name} with a field of the row, looked up in upper case. Lower-case {count} is
// reserved for the count argument, while {COUNT} is looked up as a field. With a count of 12,
// "Itens: {count}" becomes "Itens: 12". Inserted values are not scanned again, so braces in the
// data stay as they are.
QString TReportPages::fill(const QString &text, int row, int count) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        out += name == QLatin1String("count") ? QString::number(count) : fieldText(name.toUpper(), row);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString TReportPages::CellText(const TReportColumn &column, int row) const
{
    const QString value = fieldText(column.field, row);
    switch (column.display.kind) {
    case TReportDisplayRule::Kind::Plain: return value;
    // The mask depends on another field of the same row, so two rows of one column may be
    // formatted differently.
    case TReportDisplayRule::Kind::RegistrationNumber:
        return FormatMaskText(PictPess(fieldText(column.display.typeField, row)), value);
    case TReportDisplayRule::Kind::Map: return column.display.values.value(value);
    }
    return value;
}

// CsvRow walks groups and columns in this same order. Change both together, or titles and values
// no longer line up.
QStringList TReportPages::CsvHeader() const
{
    QStringList header;
    for (const TReportGroup &group : definition_.groups)
        for (const TReportColumn &column : group.columns)
            header << csvField(column.title);
    for (const TReportColumn &column : definition_.columns)
        header << csvField(column.title);
    return header;
}

QStringList TReportPages::CsvRow(int row) const
{
    QStringList cells;
    for (const TReportGroup &group : definition_.groups)
        for (const TReportColumn &column : group.columns)
            cells << csvField(CellText(column, row));
    for (const TReportColumn &column : definition_.columns)
        cells << csvField(CellText(column, row));
    return cells;
}

// Widths in points, as configured when they fit. If 625 pt must fit in 500, each is multiplied by
// 0.8, so a 100 pt column becomes 80. Narrower tables are not stretched.
std::vector<double> TReportPages::columnWidths() const
{
    std::vector<double> widths;
    double total = 0;
    for (const TReportColumn &column : definition_.columns) {
        widths.push_back(column.width * kMmToPt);
        total += widths.back();
    }
    // Columns wider than the page share it in their proportions.
    const double available = pageWidth();
    if (total > available)
        for (double &w : widths)
            w *= available / total;
    return widths;
}

// The single source of a page's content for both PaintPage and PageLines. Detail lines carry only
// their row, and the callers fetch the cell texts. A page outside the known range gives no lines.
std::vector<TReportPages::Line> TReportPages::linesOf(int page) const
{
    std::vector<Line> lines;
    if (page < 0 || page >= PageCount())
        return lines;
    lines.push_back({Line::Title, 0, -1, definition_.title,
                     complete_ ? QStringLiteral("Página %1 de %2").arg(page + 1).arg(PageCount())
                               : QStringLiteral("Página %1 de …").arg(page + 1)});
    lines.push_back({Line::Info, 0, -1,
                     QStringLiteral("Emitido em %1").arg(printedAt_.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
                     definition_.code});
    lines.push_back({Line::ColumnTitles, 0, -1, {}, {}});
    const int first = pageStarts_[size_t(page)];
    // A page ends where the next one starts; the last known page takes the remaining bands.
    const int end = page + 1 < PageCount() ? pageStarts_[size_t(page) + 1] : int(bands_.size());
    // Page one has nothing to continue. The repeated headers are filled from the first band's row,
    // which for a footer is the last row of the closing group, so they show that group's values
    // and not the next one's.
    if (first < end && first > 0) {
        const Band &band = bands_[size_t(first)];
        for (int l = 0; l < repeatedLevels(band); ++l)
            lines.push_back({Line::GroupHeader, l, band.row,
                             fill(definition_.groups[l].header, band.row, 0) + QStringLiteral(" (continuação)"), {}});
    }
    for (int i = first; i < end; ++i) {
        const Band &band = bands_[size_t(i)];
        switch (band.kind) {
        case BandKind::GroupHeader:
            lines.push_back({Line::GroupHeader, band.level, band.row,
                             fill(definition_.groups[band.level].header, band.row, 0), {}});
            break;
        case BandKind::Detail: lines.push_back({Line::Detail, 0, band.row, {}, {}}); break;
        case BandKind::GroupFooter:
            lines.push_back({Line::GroupFooter, band.level, band.row,
                             fill(definition_.groups[band.level].footer, band.row, band.count), {}});
            break;
        case BandKind::Total: lines.push_back({Line::Total, 0, -1, fill(definition_.totalText, -1, band.count), {}}); break;
        }
    }
    return lines;
}

QStringList TReportPages::PageLines(int page) const
{
    QStringList out;
    for (const Line &line : linesOf(page)) {
        switch (line.kind) {
        case Line::Title:
        case Line::Info: out << line.text + QStringLiteral("  ") + line.right; break;
        case Line::ColumnTitles: {
            QStringList titles;
            for (const TReportColumn &c : definition_.columns)
                titles << c.title;
            out << titles.join(QStringLiteral("  "));
            break;
        }
        case Line::Detail: {
            QStringList cells;
            for (const TReportColumn &c : definition_.columns)
                cells << CellText(c, line.row);
            out << cells.join(QStringLiteral("  "));
            break;
        }
        default: out << line.text; break;
        }
    }
    return out;
}

void TReportPages::PaintPage(QPainter &painter, int page) const
{
    QPaintDevice *device = painter.device();
    // Points become device units separately for each axis, as the two resolutions may differ. At
    // 600 dpi the factor is about 8.33, so an 11 pt detail is about 92 units high.
    const double k = device->logicalDpiY() / 72.0; // device pixels per point
    const double kx = device->logicalDpiX() / 72.0;
    // The device's origin is the paper's corner for images; printers and PDF writers start at
    // the paint rectangle already.
    QPointF origin(0, 0);
    if (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap ||
        device->devType() == QInternal::Widget) {
        const QRectF paint = PageLayout().paintRect(QPageLayout::Point);
        origin = QPointF(paint.left() * kx, paint.top() * k);
    }
    auto rect = [&](double x, double y, double w, double h) {
        return QRectF(origin.x() + x * kx, origin.y() + y * k, w * kx, h * k);
    };
    const double width = pageWidth();
    const std::vector<double> widths = columnWidths();
    const QFont titleFont = reportFont(12, true), infoFont = reportFont(8), bodyFont = reportFont(8),
                boldFont = reportFont(8, true), groupFont = reportFont(9, true), footerFont = reportFont(8, false, true),
                totalFont = reportFont(9, true);
    const QFontMetricsF bodyMetrics(bodyFont, device), boldMetrics(boldFont, device);
    const QFontMetricsF titleMetrics(titleFont, device), infoMetrics(infoFont, device), groupMetrics(groupFont, device),
        footerMetrics(footerFont, device), totalMetrics(totalFont, device);
    // Metrics and width checks by font; any other font is measured as the information line's.
    const QFont *const fonts[] = {&titleFont, &groupFont, &footerFont, &totalFont, &boldFont, &bodyFont};
    // Fonts are told apart by address, so callers must pass the local objects above and not
    // copies. The index also selects from metricsByFace and checkByFace, and all three lists must
    // keep the same order. infoFont is not in the list, so the search ends one past it, on the
    // last entry of the other two.
    auto faceOf = [&](const QFont &font) {
        return static_cast<size_t>(std::find(std::begin(fonts), std::end(fonts), &font) - std::begin(fonts));
    };
    const QFontMetricsF *const metricsByFace[] = {&titleMetrics, &groupMetrics, &footerMetrics, &totalMetrics,
                                                  &boldMetrics,  &bodyMetrics,  &infoMetrics};
    auto metricsOf = [&](const QFont &font) -> const QFontMetricsF & { return *metricsByFace[faceOf(font)]; };
    // Changing the painter's font costs a state change on paged devices; most lines keep it.
    const QFont *currentFont = nullptr;
    auto useFont = [&](const QFont &font) {
        if (currentFont != &font) {
            painter.setFont(font);
            currentFont = &font;
        }
    };
    // Cells are the bulk of a page: a text that cannot overflow its cell is neither measured nor
    // elided, and a left-aligned one is drawn at its baseline without a layout pass.
    WidthCheck bodyCheck(bodyMetrics), boldCheck(boldMetrics), titleCheck(titleMetrics), infoCheck(infoMetrics),
        groupCheck(groupMetrics), footerCheck(footerMetrics), totalCheck(totalMetrics);
    WidthCheck *const checkByFace[] = {&titleCheck, &groupCheck, &footerCheck, &totalCheck,
                                       &boldCheck,  &bodyCheck,  &infoCheck};
    auto checkOf = [&](const QFont &font) -> WidthCheck & { return *checkByFace[faceOf(font)]; };
    // textOf is called once per column while drawing. metrics must belong to font, or elision and
    // the baseline would be computed for another face.
    auto drawCells = [&](double y, double h, const std::function<QString(int)> &textOf, const QFont &font,
                         const QFontMetricsF &metrics) {
        useFont(font);
        WidthCheck &check = checkOf(font);
        double x = 0;
        for (int c = 0; c < int(widths.size()); ++c) {
            const QRectF cell = rect(x + kCellPadding, y, widths[size_t(c)] - 2 * kCellPadding, h);
            QString text = textOf(c);
            if (!check.fits(text, cell.width()))
                text = metrics.elidedText(text, Qt::ElideRight, cell.width());
            const TReportAlign align = definition_.columns[c].align;
            // Drawing at a point takes the baseline, so the text is centred by hand. In a cell 92
            // units high, with metrics of height 80 and ascent 64, the baseline lies 6 + 64 = 70
            // below the top.
            if (align == TReportAlign::Left)
                painter.drawText(QPointF(cell.left(), cell.top() + (cell.height() - metrics.height()) / 2 + metrics.ascent()),
                                 text);
            else
                painter.drawText(cell, int(alignmentOf(align) | Qt::AlignVCenter), text);
            x += widths[size_t(c)];
        }
    };
    auto drawText = [&](double x, double y, double w, double h, const QString &text, const QFont &font,
                        Qt::Alignment align = Qt::AlignLeft) {
        useFont(font);
        const QFontMetricsF &metrics = metricsOf(font);
        const QRectF r = rect(x, y, w, h);
        QString shown = text;
        if (!checkOf(font).fits(shown, r.width()))
            shown = metrics.elidedText(shown, Qt::ElideRight, r.width());
        if (align == Qt::AlignLeft)
            painter.drawText(QPointF(r.left(), r.top() + (r.height() - metrics.height()) / 2 + metrics.ascent()), shown);
        else
            painter.drawText(r, int(align | Qt::AlignVCenter), shown);
    };
    painter.save();
    // A pen of width 0 is cosmetic in Qt: rules stay one device pixel wide at any resolution.
    painter.setPen(QPen(Qt::black, 0));
    double y = 0;
    for (const Line &line : linesOf(page)) {
        switch (line.kind) {
        case Line::Title:
            drawText(0, y, width * 0.75, kTitleHeight, line.text, titleFont);
            drawText(width * 0.75, y, width * 0.25, kTitleHeight, line.right, infoFont, Qt::AlignRight);
            y += kTitleHeight;
            break;
        case Line::Info:
            drawText(0, y, width * 0.75, kInfoHeight, line.text, infoFont);
            drawText(width * 0.75, y, width * 0.25, kInfoHeight, line.right, infoFont, Qt::AlignRight);
            y += kInfoHeight + kHeaderGap;
            break;
        case Line::ColumnTitles:
            painter.drawLine(rect(0, y, width, 0).topLeft(), rect(0, y, width, 0).topRight());
            drawCells(y, kColumnTitlesHeight, [&](int c) { return definition_.columns[c].title; }, boldFont, boldMetrics);
            y += kColumnTitlesHeight;
            painter.drawLine(rect(0, y, width, 0).topLeft(), rect(0, y, width, 0).topRight());
            y += kBodyGap;
            break;
        case Line::GroupHeader:
            // The indent is taken off the width too, so the right edge stays at the margin for
            // every level.
            drawText(line.level * kIndent, y, width - line.level * kIndent, kGroupHeaderHeight, line.text, groupFont);
            y += kGroupHeaderHeight;
            break;
        case Line::Detail:
            drawCells(y, kDetailHeight, [&](int c) { return CellText(definition_.columns[c], line.row); }, bodyFont,
                      bodyMetrics);
            y += kDetailHeight;
            break;
        case Line::GroupFooter:
            drawText(line.level * kIndent, y, width - line.level * kIndent, kGroupFooterHeight, line.text, footerFont);
            y += kGroupFooterHeight;
            break;
        case Line::Total:
            // The rule sits 2 pt below the previous band. The text gets the height less those 2
            // pt, so the band still takes the full kTotalHeight that paginate counted.
            painter.drawLine(rect(0, y + 2, width, 0).topLeft(), rect(0, y + 2, width, 0).topRight());
            drawText(0, y + 2, width, kTotalHeight - 2, line.text, totalFont);
            y += kTotalHeight;
            break;
        }
    }
    painter.restore();
}
