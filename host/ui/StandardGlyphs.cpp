/*
 * Draws the button pictures with QPainter instead of loading image files. Each glyph function
 * passes a small drawing routine to TwoStateGlyph(), which runs it on a transparent square,
 * derives the disabled picture from the result and returns both side by side. The routines share
 * helpers for the sheet, its text lines and the magnifier. Pen and brush persist on the painter
 * between steps, and later shapes cover earlier ones, so the order of statements decides the
 * picture.
 */
#include "host/ui/StandardGlyphs.h"

#include <QPainter>
#include <QPolygon>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kDarkGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);
const QColor kMaroon(128, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);

// Glyph coordinates below are written for this size and run from 0 to 15; changing it alone would
// not scale the drawings.
constexpr int kSize = 16;

QImage transparentImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A QImage created from a size and format holds uninitialised pixels, so it must be filled
    // before drawing.
    image.fill(Qt::transparent);
    return image;
}

// The disabled picture: the normal one's shape in dark gray with a white shadow.
QImage disabledFrom(const QImage &normal)
{
    QImage out = transparentImage(normal.width(), normal.height());
    // The shadow goes down first, one pixel right and down, and the gray shape then covers it
    // where they overlap. An isolated opaque pixel at (5,5) gives gray there and white at (6,6).
    // The loops stop one short so that the shifted pixel stays inside the image.
    for (int y = 0; y + 1 < normal.height(); ++y)
        for (int x = 0; x + 1 < normal.width(); ++x)
            if (qAlpha(normal.pixel(x, y)) != 0)
                out.setPixel(x + 1, y + 1, kWhite.rgba());
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            if (qAlpha(normal.pixel(x, y)) != 0)
                out.setPixel(x, y, kDarkGray.rgba());
    return out;
}

// With a one-pixel pen drawRect() covers one pixel more than the given width and height: left 1
// and right 10 fill columns 1 to 10, and the rows run from 1 to 14.
void sheet(QPainter &p, int left = 3, int right = 12)
{
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(left, 1, right - left, 13);
}

void lines(QPainter &p, int left, int right, QColor color = kNavy)
{
    p.setPen(color);
    // Gives four lines, at rows 4, 6, 8 and 10.
    for (int y = 4; y <= 11; y += 2)
        p.drawLine(left, y, right, y);
}

// Replaces the pen alone; the brush stays as it was. The wide pen remains in force until the next
// setPen(), so callers reset it before drawing thin outlines.
void thick(QPainter &p, QColor color, int width = 2)
{
    QPen pen(color);
    pen.setWidth(width);
    p.setPen(pen);
}

// x, y is the centre of the lens. For 6, 6, 4 the lens spans 2 to 10 and the handle runs from
// (9,9) to (13,13), so x + r + 3 should stay within the glyph. The wide maroon pen is left set
// afterwards.
void magnifier(QPainter &p, int x, int y, int r)
{
    p.setBrush(kTeal);
    p.setPen(kBlack);
    p.drawEllipse(QPoint(x, y), r, r);
    thick(p, kMaroon, 3);
    p.drawLine(x + r - 1, y + r - 1, x + r + 3, y + r + 3);
}

} // namespace

// For size 16 the result is 32 x 16, with the disabled picture starting at column 16. The inner
// block ends the first painter before its image is read.
QImage TwoStateGlyph(int size, const std::function<void(QPainter &)> &draw)
{
    QImage normal = transparentImage(size, size);
    {
        QPainter p(&normal);
        // Without smoothing, pixels are either painted or untouched. disabledFrom() treats any
        // non-zero alpha as part of the shape, so soft edges would thicken the disabled picture.
        p.setRenderHint(QPainter::Antialiasing, false);
        draw(p);
    }
    QImage both = transparentImage(size * 2, size);
    QPainter p(&both);
    p.drawImage(0, 0, normal);
    p.drawImage(size, 0, disabledFrom(normal));
    return both;
}

QImage GlyphIncluir()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 10);
        lines(p, 3, 8);
        // The plus comes last so that it lies over the sheet's lower right corner.
        thick(p, kGreen, 3);
        p.drawLine(12, 8, 12, 15);
        p.drawLine(9, 12, 15, 12);
    });
}

QImage GlyphAlterar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 10);
        lines(p, 3, 8);
        // lines() left a navy pen, so the outline is set back to black. The pencil's tip is the
        // point (6,13).
        p.setPen(kBlack);
        p.setBrush(kYellow);
        p.drawPolygon(QPolygon({QPoint(14, 3), QPoint(15, 4), QPoint(8, 12), QPoint(6, 13), QPoint(7, 11)}));
    });
}

QImage GlyphExcluir()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 10);
        lines(p, 3, 8);
        p.setPen(kBlack);
        p.setBrush(kRed);
        p.drawRect(8, 10, 7, 3);
    });
}

QImage GlyphProcurar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kNavy);
        p.drawRect(1, 6, 5, 8);
        p.drawRect(9, 6, 5, 8);
        p.drawRect(6, 7, 3, 3);
        p.setBrush(kTeal);
        p.drawRect(2, 2, 3, 4);
        p.drawRect(10, 2, 3, 4);
        p.setPen(kWhite);
        p.drawLine(2, 10, 2, 12);
        p.drawLine(10, 10, 10, 12);
    });
}

QImage GlyphVerificar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        thick(p, kGreen);
        // drawArc() takes sixteenths of a degree, counter-clockwise from three o'clock. The arcs
        // cover 30 to 180 and 210 to 360 degrees, leaving two 30-degree gaps beside which the
        // arrow heads sit.
        p.drawArc(2, 2, 11, 11, 30 * 16, 150 * 16);
        p.drawArc(2, 2, 11, 11, 210 * 16, 150 * 16);
        // Back to a one-pixel pen, as the wide one would swell the small arrow heads.
        p.setPen(kGreen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygon({QPoint(11, 1), QPoint(14, 5), QPoint(10, 6)}));
        p.drawPolygon(QPolygon({QPoint(4, 14), QPoint(1, 10), QPoint(5, 9)}));
    });
}

QImage GlyphConfirmar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        thick(p, kGreen, 3);
        // Both strokes meet at (6,12), the low point of the check mark.
        p.drawLine(2, 8, 6, 12);
        p.drawLine(6, 12, 14, 3);
    });
}

QImage GlyphCancelar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        thick(p, kRed, 3);
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
    });
}

QImage GlyphImprimir()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kWhite);
        p.drawRect(4, 1, 7, 5);
        // The body covers the lower edge of the upper paper, and the printed sheet is then drawn
        // over the body, so it seems to come out of it.
        p.setBrush(kSilver);
        p.drawRect(1, 6, 13, 6);
        p.setBrush(kWhite);
        p.drawRect(4, 10, 7, 4);
        p.setPen(kLime);
        p.drawPoint(12, 8);
    });
}

QImage GlyphAjuda()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kNavy);
        p.setBrush(kYellow);
        p.drawEllipse(1, 1, 13, 13);
        thick(p, kNavy, 2);
        // Starts at the bottom and runs 270 degrees counter-clockwise over the right side and top
        // to the left, forming the hook. Its lower end is near (8,9), where the stem begins.
        p.drawArc(5, 3, 6, 6, -90 * 16, 270 * 16);
        p.drawLine(8, 9, 8, 10);
        p.drawPoint(8, 12);
    });
}

QImage GlyphFechar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kDarkGray);
        p.drawRect(3, 1, 9, 14);
        p.setBrush(kOlive);
        // The slanted leaf shares the frame's left edge as its hinge and leaves a dark strip of
        // the opening visible on the right.
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(9, 3), QPoint(9, 15), QPoint(3, 15)}));
        p.setPen(kYellow);
        p.drawPoint(8, 9);
    });
}

QImage GlyphPesquisar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) { magnifier(p, 6, 6, 4); });
}

QImage GlyphSalvarOpcao()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kNavy);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(kWhite);
        p.drawRect(3, 1, 9, 6);
        p.setBrush(kSilver);
        p.drawRect(4, 9, 7, 5);
        p.setPen(kNavy);
        p.drawLine(9, 10, 9, 13);
    });
}

QImage GlyphCarregarOpcao()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        p.setPen(kBlack);
        p.setBrush(kOlive);
        p.drawRect(1, 4, 11, 9);
        p.setBrush(kYellow);
        // The front flap starts at row 7, so the olive back stays visible above it as the folder's
        // rear.
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
    });
}

QImage GlyphDesfazer()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        thick(p, kNavy);
        // The arc ends on the left, where the arrow head with its tip at (1,8) continues it.
        p.drawArc(3, 4, 10, 9, -90 * 16, 270 * 16);
        p.setPen(kNavy);
        p.setBrush(kNavy);
        p.drawPolygon(QPolygon({QPoint(1, 8), QPoint(6, 4), QPoint(6, 12)}));
    });
}

QImage GlyphImportExport()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 9);
        lines(p, 3, 7);
        p.setPen(kGreen);
        p.setBrush(kGreen);
        p.drawRect(7, 7, 4, 3);
        // The head's base lies on column 11, where the shaft ends, so the two join without a gap.
        p.drawPolygon(QPolygon({QPoint(11, 4), QPoint(15, 8), QPoint(11, 12)}));
    });
}

QImage GlyphVisualizar()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 11);
        lines(p, 3, 9);
        // A radius of 3 puts the handle's end at (15,15), the last pixel of the glyph.
        magnifier(p, 9, 9, 3);
    });
}

QImage GlyphEditarRelatorio()
{
    return TwoStateGlyph(kSize, [](QPainter &p) {
        sheet(p, 1, 11);
        lines(p, 3, 9, kDarkGray);
        p.setPen(kBlack);
        p.setBrush(kRed);
        p.drawPolygon(QPolygon({QPoint(14, 5), QPoint(15, 6), QPoint(9, 13), QPoint(7, 14), QPoint(8, 12)}));
    });
}
