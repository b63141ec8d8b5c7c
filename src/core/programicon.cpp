/*
 * Paints the program icon in code: one drawing laid out on a square of 64 units is scaled to the
 * wanted size, and programIcon gathers a separately drawn picture for each size it lists.
 */
#include "programicon.h"

#include <QPainter>

namespace papyrant {

QImage drawProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates and pen widths are in 64ths of the icon: at size 16 the factor is
    // 0.25, so the 2-unit edge is half a pixel wide.
    p.scale(size / 64.0, size / 64.0);

    // A sheet of papyrus, rolled at both ends, with a quill line of text.
    const QColor sheet(0xf3, 0xe2, 0xb3);
    const QColor roll(0xc9, 0x9a, 0x4b);
    const QColor edge(0x6b, 0x4a, 0x1c);
    p.setPen(QPen(edge, 2));
    p.setBrush(sheet);
    p.drawRoundedRect(QRectF(12, 8, 40, 48), 3, 3);
    p.setBrush(roll);
    p.drawRoundedRect(QRectF(6, 4, 52, 9), 4.5, 4.5);
    p.drawRoundedRect(QRectF(6, 51, 52, 9), 4.5, 4.5);
    p.setPen(QPen(edge.lighter(130), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        // Gives 21, 28.5, 36 and 43.5; the last line stops at 34, short of the blue stroke that
        // starts at 38.
        const qreal y = 21 + i * 7.5;
        p.drawLine(QPointF(19, y), QPointF(i == 3 ? 34 : 45, y));
    }
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xbf), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(38, 45), QPointF(50, 33));
    return image;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(drawProgramIcon(size)));
    return icon;
}

} // namespace papyrant
