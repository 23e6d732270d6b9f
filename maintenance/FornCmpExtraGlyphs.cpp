/*
 * Draws three toolbar glyphs with QPainter calls in pixel coordinates. Each function passes
 * TwoStateGlyph a size and a lambda that paints a single picture; the finished image is twice as
 * wide as that size, so 18 gives 36 x 18. The two sheet glyphs call drawSheet before anything
 * else, so that the bolt or the arrow lands on top of the sheet.
 */
#include "maintenance/FornCmpExtraGlyphs.h"

#include "host/ui/StandardGlyphs.h"

#include <QPainter>
#include <QPolygon>

namespace {

// Colours of the classic 16-colour palette only.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kGreen(0, 128, 0);
const QColor kSilver(192, 192, 192);

// right is the x of the sheet's right border, since a stroked rectangle covers one pixel more than
// its width. With 11 the width passed is 9 and the border runs from x 2 to 11; the lines go from x
// 4 to 9 at y 4, 6, 8 and 10.
void drawSheet(QPainter &p, int right)
{
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(2, 1, right - 2, 13);
    p.setPen(kNavy);
    for (int y = 4; y <= 11; y += 2)
        p.drawLine(4, y, right - 2, y);
}

} // namespace

QImage GlyphFiltro()
{
    return TwoStateGlyph(18, [](QPainter &p) {
        const QPolygon funnel({QPoint(1, 2), QPoint(16, 2), QPoint(10, 9), QPoint(10, 15), QPoint(7, 16),
                               QPoint(7, 9)});
        p.setPen(kBlack);
        p.setBrush(kTeal);
        p.drawPolygon(funnel);
        p.setPen(kSilver);
        p.drawLine(3, 3, 14, 3);
    });
}

QImage GlyphAutomatico()
{
    return TwoStateGlyph(16, [](QPainter &p) {
        drawSheet(p, 11);
        const QPolygon bolt({QPoint(12, 3), QPoint(8, 9), QPoint(11, 9), QPoint(9, 15), QPoint(15, 7),
                             QPoint(12, 7), QPoint(14, 3)});
        p.setPen(kOlive);
        p.setBrush(kYellow);
        p.drawPolygon(bolt);
    });
}

QImage GlyphExportar()
{
    return TwoStateGlyph(16, [](QPainter &p) {
        drawSheet(p, 10);
        const QPolygon arrow({QPoint(7, 7), QPoint(11, 7), QPoint(11, 4), QPoint(15, 8), QPoint(11, 12),
                              QPoint(11, 9), QPoint(7, 9)});
        p.setPen(kBlack);
        p.setBrush(kGreen);
        p.drawPolygon(arrow);
    });
}
