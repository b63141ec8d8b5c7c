/*
 * Draws stored pages on any painter and builds pictures, print jobs and PDF documents from that.
 * paint() does the drawing in design units; image() calls it at one pixel per unit, and
 * printPages() scales it to the device. print() and pdf() only set up their device and range
 * before they call printPages(). The renderer holds a reference to the store, so the store must
 * outlive it.
 */
#include "pagerenderer.h"

#include "textblocklayout.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace papyrant::report {

namespace {

QPageLayout a4Portrait() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

void PageRenderer::paint(QPainter& painter, int pageIndex, int markedLine) const {
    const Page& page = m_store.page(pageIndex);
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), page.size), Qt::white);
    const QFont font = textBlockFont(page.font.family, page.font.pixelSize);
    painter.setFont(font);
    // Measured as the layout measured, so tabs and runs land where the lines were broken.
    const TextMeasure measure(font);
    const int height = page.font.ascent + page.font.descent;
    for (int i = 0; i < page.lines.size(); ++i) {
        const PageLine& line = page.lines.at(i);
        const QString text = m_store.drawnText(pageIndex, i);
        if (i == markedLine) {
            // At least one unit wide, so that a mark on an empty line still shows.
            const int width = qMax(1, measure.width(text));
            painter.fillRect(QRect(line.x, line.top, width, height), QColor(255, 220, 0));
        }
        painter.setPen(Qt::black);
        // Text is drawn from its baseline, which lies the font's ascent below the line's top.
        measure.draw(painter, QPointF(line.x, line.top + page.font.ascent), text);
    }
    painter.restore();
}

QImage PageRenderer::image(int pageIndex) const {
    const QSize size = m_store.page(pageIndex).size;
    QImage image(size, QImage::Format_RGB32);
    // 3780 dots per metre is 96 per inch (3780 × 0.0254 ≈ 96), so the picture keeps the page's
    // real size where the resolution is respected.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, pageIndex);
    return image;
}

// The range is cut to the pages there are. Copies come out collated: pages 1 and 2 twice are sent
// as 1, 2, 1, 2.
bool PageRenderer::printPages(QPagedPaintDevice& device, int first, int last, int copies) const {
    first = qMax(first, 0);
    last = qMin(last, m_store.pageCount() - 1);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // 96 design units are one inch on every device.
    const qreal scale = qreal(device.logicalDpiX()) / DesignUnitsPerInch;
    const qreal scaleY = qreal(device.logicalDpiY()) / DesignUnitsPerInch;
    bool firstSheet = true;
    for (int copy = 0; copy < qMax(copies, 1); ++copy) {
        for (int i = first; i <= last; ++i) {
            // Beginning to paint already opens the first sheet, so a new one is asked for only
            // before the later sheets, also between copies.
            if (!firstSheet && !device.newPage())
                return false;
            firstSheet = false;
            // Saved and restored around each page, or the scale would multiply from page to page.
            painter.save();
            painter.scale(scale, scaleY);
            paint(painter, i);
            painter.restore();
        }
    }
    return painter.end();
}

bool PageRenderer::print(QPrinter& printer) const {
    printer.setFullPage(true);
    printer.setPageLayout(a4Portrait());
    int first = 0;
    int last = m_store.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The dialog counts from 1 and the store from 0: pages 2 to 3 of 5 become first = 1 and
        // last = 2. A fromPage() of 0 means no range was set.
        first = printer.fromPage() - 1;
        last = qMin(last, printer.toPage() - 1);
    }
    if (first > last)
        return true; // nothing in the chosen range
    // Where the printer cannot make copies itself, each copy is sent again.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    return printPages(printer, first, last, copies);
}

QByteArray PageRenderer::pdf(int first, int last) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(a4Portrait());
        // At 600 dots per inch a design unit is 6.25 dots, which leaves room for fine glyph
        // placement.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Papyrant"));
        writer.setTitle(m_store.fields().value(QStringLiteral("JobTitle")));
        if (!printPages(writer, first, last))
            return {};
    }
    return bytes;
}

} // namespace papyrant::report
