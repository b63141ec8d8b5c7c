/*
 * Draws the program's small icons from vector shapes and offers them as QIcons. glyph() renders
 * the drawing at four sizes as a fallback for the icon theme; drawGlyph() clears and scales an
 * image so that paint() can use one set of coordinates for every size. paint() picks the shapes by
 * index and leaves the recurring ones to helpers. They all share one painter, and a helper leaves
 * its pen and brush set on it, so a shape that follows must set what it needs.
 */
#include "glyphs.h"

#include "commandtable.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace papyrant {

namespace {

const QColor Ink(0x33, 0x3b, 0x47);
const QColor Paper(0xfd, 0xfd, 0xf8);
const QColor Accent(0x2f, 0x6f, 0xbf);
const QColor Warm(0xe0, 0x8a, 0x1e);
const QColor Danger(0xc8, 0x3a, 0x32);

// A page with a folded corner, in the 16-unit grid.
void page(QPainter& p, qreal x = 3.5, qreal y = 1.5, qreal w = 9, qreal h = 13) {
    // The cut corner takes 3 units: with the defaults the top edge ends at x = 9.5, and the slope
    // meets the right edge, 12.5, at y = 4.5. Half-unit coordinates keep lines sharp at 16 pixels:
    // a 1-unit line centred on 3.5 covers exactly 3 to 4.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 3, y);
    path.lineTo(x + w, y + 3);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.setBrush(Paper);
    p.setPen(QPen(Ink, 1));
    p.drawPath(path);
    // Only the two inner edges of the fold are drawn, since the slope is already part of the
    // outline.
    p.drawPolyline(QPolygonF({{x + w - 3, y}, {x + w - 3, y + 3}, {x + w, y + 3}}));
}

// The lines lie 2 units apart, going down from y: y = 9 with a count of 3 gives 9, 11 and 13.
void textLines(QPainter& p, qreal x, qreal y, int count, qreal w = 5) {
    p.setPen(QPen(Ink.lighter(160), 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + 2 * i), QPointF(x + w, y + 2 * i));
}

// Sizes follow the edge length s except for the fixed 2-unit margins beside the upper field, so s
// must be above 4. At s = 13 that field is 9 wide and 5.2 high; the lower one starts 8.06 down and
// ends at 12.5, half a unit above the edge.
void disk(QPainter& p, qreal x, qreal y, qreal s) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(x, y, s, s), 1, 1);
    p.setBrush(Paper);
    p.drawRect(QRectF(x + 2, y, s - 4, s * 0.4));
    p.setBrush(Ink);
    p.drawRect(QRectF(x + s * 0.3, y + s * 0.62, s * 0.4, s * 0.38 - 0.5));
}

void star(QPainter& p, QPointF c, qreal r) {
    QPainterPath path;
    // Eight corners, 45 degrees apart, alternate between the full radius and 0.45 of it, which
    // gives four tips. The angle runs clockwise from the top, because y grows downwards: i = 0
    // lands at (c.x, c.y - r).
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * 3.14159265 / 4;
        const qreal rr = (i % 2) ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::sin(a), c.y() - rr * std::cos(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(Warm.darker(130), 0.6));
    p.setBrush(Warm);
    p.drawPath(path);
}

void scissors(QPainter& p) {
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 2), QPointF(10.5, 10));
    p.drawLine(QPointF(11, 2), QPointF(5.5, 10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Danger, 1.4));
    p.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
}

// Within a case the drawing order is the stacking order, as later shapes cover earlier ones. An
// index without a case draws nothing and leaves the image transparent.
void paint(QPainter& p, int index) {
    switch (index) {
    case GlyphNew:
        page(p);
        star(p, {11.5, 11.5}, 3.5);
        break;
    case GlyphOpen: {
        p.setPen(QPen(Ink, 1));
        p.setBrush(Warm.lighter(120));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4, 7.5);
        front.lineTo(15, 7.5);
        front.lineTo(13.5, 13.5);
        front.closeSubpath();
        p.setBrush(Warm);
        p.drawPath(front);
        p.drawLine(QPointF(1.5, 4.5), QPointF(3, 2.5));
        p.drawLine(QPointF(3, 2.5), QPointF(6.5, 2.5));
        p.drawLine(QPointF(6.5, 2.5), QPointF(7.5, 4.5));
        break;
    }
    case GlyphSave:
        disk(p, 1.5, 1.5, 13);
        break;
    case GlyphSaveAs:
        disk(p, 1.5, 1.5, 10);
        p.setPen(QPen(Danger, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 14), QPointF(14.5, 8));
        p.setPen(QPen(Ink, 1));
        p.drawPoint(QPointF(8, 14.5));
        break;
    case GlyphExit:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper.darker(108));
        p.drawRect(QRectF(1.5, 1.5, 8, 13));
        p.setPen(QPen(Danger, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(6, 8), QPointF(14, 8));
        p.drawPolyline(QPolygonF({{11, 5}, {14, 8}, {11, 11}}));
        break;
    case GlyphAbout:
        p.setPen(QPen(Accent.darker(130), 1));
        p.setBrush(Accent);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // Without an outline the dot and the bar keep their exact width of 2 units.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 3.5, 2, 2));
        p.drawRect(QRectF(7, 6.5, 2, 6));
        break;
    case GlyphCut:
        scissors(p);
        break;
    case GlyphCopy:
        page(p, 1.5, 1.5, 8, 10);
        // Drawn second, so that its paper fill hides the part of the first page beneath it.
        page(p, 6.5, 4.5, 8, 10);
        textLines(p, 8.5, 9, 3, 4);
        break;
    case GlyphPaste:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Warm.darker(115));
        p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
        p.setBrush(Paper.darker(110));
        p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
        page(p, 6.5, 5.5, 8, 9);
        textLines(p, 8.5, 9.5, 3, 4);
        break;
    case GlyphPrint:
        page(p, 4.5, 1.5, 7, 6);
        p.setPen(QPen(Ink, 1));
        p.setBrush(Ink.lighter(220));
        // The body starts at 6.5 and so covers the last unit of the sheet, which ends at 7.5.
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QPen(QColor(0x3c, 0xa0, 0x4a), 1));
        p.drawPoint(QPointF(12.5, 8.5));
        break;
    default:
        break;
    }
}

// Looked up by glyph index, so the order must match the Glyph constants; a name missing at the end
// would leave a null pointer.
const char* const ThemeNames[GlyphCount] = {
    "document-new", "document-open", "document-save", "document-save-as", "application-exit",
    "help-about",   "edit-cut",      "edit-copy",     "edit-paste",       "document-print",
};

} // namespace

QImage drawGlyph(int index, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    paint(p, index);
    return image;
}

QIcon glyph(int index) {
    QIcon own;
    for (int size : {16, 24, 32, 48})
        own.addPixmap(QPixmap::fromImage(drawGlyph(index, size)));
    // The table has no name for such an index, so only the drawn icon is returned.
    if (index < 0 || index >= GlyphCount)
        return own;
    return QIcon::fromTheme(QString::fromLatin1(ThemeNames[index]), own);
}

} // namespace papyrant
