/*
 * Shows the pages of a PageStore in a scroll area, either the current page alone or all pages in a
 * grid, at a fixed percentage or at a scale fitted to the viewport. The layout is not cached:
 * scale(), columns() and shownPages() work it out anew from the mode, the store and the viewport
 * size, and painting, hit testing and scrolling to a mark all go through pageRect(). A setter that
 * changes the page or the zoom therefore refreshes the scroll bar ranges, asks for a repaint and
 * emits its signal.
 */
#include "pageview.h"

#include "reporttexts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace papyrant::report {

namespace {
constexpr int Gap = 12; // grey border around and between pages, in pixels
constexpr int MaxColumns = 4;
} // namespace

PageView::PageView(const PageStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), m_store(store), m_renderer(store) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    m_menu = new QMenu(this);
    m_copyBitmap = m_menu->addAction(texts::CopyBitmap, this, [this] { copyBitmap(m_menuPage); });
    m_copyVector = m_menu->addAction(texts::CopyVector, this, [this] { copyVector(m_menuPage); });
}

void PageView::setPage(int index) {
    // A request past either end lands on the nearest page, and an empty store gives index 0. If
    // the result is the page already set, pageChanged is not emitted, so a caller cannot wait for
    // it.
    index = qBound(0, index, qMax(0, m_store.pageCount() - 1));
    if (index == m_page)
        return;
    m_page = index;
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    emit pageChanged(m_page);
}

void PageView::setZoomPercent(int percent) {
    m_mode = ZoomMode::Percent;
    // Only the lower end is limited: 5 becomes 10, while 800 stays 800.
    m_percent = qMax(percent, MinPercent);
    updateScrollBars();
    viewport()->update();
    emit zoomChanged();
}

void PageView::setZoomMode(ZoomMode mode) {
    m_mode = mode;
    updateScrollBars();
    viewport()->update();
    emit zoomChanged();
}

double PageView::scale() const {
    if (m_mode == ZoomMode::Percent)
        return m_percent / 100.0;
    const QSize page(A4WidthUnits, A4HeightUnits);
    const QSize area = viewport()->size();
    // The gaps are fixed pixels, one more than there are columns, so they come off before the
    // division: four columns lose 5 * 12 = 60 pixels.
    const double byWidth =
        double(area.width() - (columns() + 1) * Gap) / (columns() * page.width());
    const double byHeight = double(area.height() - 2 * Gap) / page.height();
    double s = byWidth;
    if (m_mode == ZoomMode::WholePage || m_mode == ZoomMode::SeveralPages)
        s = qMin(byWidth, byHeight);
    // A viewport 20 pixels wide would give 20 - 24 = -4 and a negative scale; the floor holds it
    // at 0.1.
    return qMax(s, MinPercent / 100.0);
}

int PageView::effectivePercent() const {
    return int(std::lround(scale() * 100));
}

int PageView::columns() const {
    if (m_mode != ZoomMode::SeveralPages)
        return 1;
    // An empty store still gives one column, which keeps the divisions by columns() valid; seven
    // pages give four.
    return qBound(1, m_store.pageCount(), MaxColumns);
}

QList<int> PageView::shownPages() const {
    QList<int> pages;
    if (m_store.pageCount() == 0)
        return pages;
    if (m_mode != ZoomMode::SeveralPages)
        return {m_page};
    for (int i = 0; i < m_store.pageCount(); ++i)
        pages.append(i);
    return pages;
}

QSize PageView::contentSize() const {
    const double s = scale();
    // Rounded up exactly as in pageRect(); if the two differed, the scroll range would not match
    // the pages drawn.
    const int w = int(std::ceil(A4WidthUnits * s));
    const int h = int(std::ceil(A4HeightUnits * s));
    const int cols = columns();
    // An empty store is measured as one page. Rows round up: five pages in four columns give (5 +
    // 3) / 4 = 2.
    const int count = qMax(1, int(shownPages().size()));
    const int rows = (count + cols - 1) / cols;
    return QSize(cols * w + (cols + 1) * Gap, rows * h + (rows + 1) * Gap);
}

void PageView::updateScrollBars() {
    const QSize content = contentSize();
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, content.width() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, qMax(0, content.height() - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
}

QRect PageView::pageRect(int index) const {
    const QList<int> pages = shownPages();
    // The slot is the place among the shown pages, not the page number: a page shown alone has
    // slot 0. In a grid of four columns, slot 5 is column 1, row 1. A page not shown gets a null
    // rectangle.
    const int slot = int(pages.indexOf(index));
    if (slot < 0)
        return {};
    const double s = scale();
    const int w = int(std::ceil(A4WidthUnits * s));
    const int h = int(std::ceil(A4HeightUnits * s));
    const QSize content = contentSize();
    // Centred where the viewport is wider or higher than the pages.
    const int offsetX =
        qMax(0, (viewport()->width() - content.width()) / 2) - horizontalScrollBar()->value();
    const int offsetY =
        qMax(0, (viewport()->height() - content.height()) / 2) - verticalScrollBar()->value();
    const int col = slot % columns();
    const int row = slot / columns();
    return QRect(offsetX + Gap + col * (w + Gap), offsetY + Gap + row * (h + Gap), w, h);
}

int PageView::pageAt(const QPoint& pos) const {
    for (int index : shownPages()) {
        if (pageRect(index).contains(pos))
            return index;
    }
    return -1;
}

void PageView::setMark(int page, int line) {
    m_markPage = page;
    m_markLine = line;
    // The page must be turned before pageRect() is asked below, since it knows only shown pages.
    // The grid shows them all already.
    if (page >= 0 && m_mode != ZoomMode::SeveralPages)
        setPage(page);
    if (page >= 0 && line >= 0 && page < m_store.pageCount() &&
        line < m_store.page(page).lines.size()) {
        // Scroll so that the marked line is in view.
        const PageLine& marked = m_store.page(page).lines.at(line);
        const QRect rect = pageRect(page);
        const int y = rect.top() + int(marked.top * scale());
        // A line outside the view, or within 40 pixels of its lower edge, moves to a third of the
        // height: at y = 900 in a view of 600, the bar advances by 900 - 200 = 700.
        if (y < 0 || y > viewport()->height() - 40)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + y -
                                          viewport()->height() / 3);
    }
    viewport()->update();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double s = scale();
    for (int index : shownPages()) {
        const QRect rect = pageRect(index);
        painter.fillRect(rect.translated(3, 3), palette().color(QPalette::Shadow));
        // The clip and the scaling hold for the page content only; after restore() the border is
        // drawn in plain viewport pixels.
        painter.save();
        painter.setClipRect(rect);
        painter.translate(rect.topLeft());
        painter.scale(s, s);
        m_renderer.paint(painter, index, index == m_markPage ? m_markLine : -1);
        painter.restore();
        painter.setPen(Qt::black);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // A fitted scale follows the viewport size, so the percentage shown elsewhere may be out of
    // date; a fixed one is not affected.
    if (m_mode != ZoomMode::Percent)
        emit zoomChanged();
}

void PageView::mousePressEvent(QMouseEvent* event) {
    emit activated();
    QAbstractScrollArea::mousePressEvent(event);
}

void PageView::focusInEvent(QFocusEvent* event) {
    emit activated();
    QAbstractScrollArea::focusInEvent(event);
}

void PageView::contextMenuEvent(QContextMenuEvent* event) {
    const int index = pageAt(event->pos());
    if (index < 0)
        return;
    emit activated();
    // Set before the menu opens, because its copy actions read it when triggered. They act on the
    // page under the pointer, which in the grid need not be the current one.
    m_menuPage = index;
    m_menu->exec(event->globalPos());
}

void PageView::copyBitmap(int page) const {
    if (page < 0 || page >= m_store.pageCount())
        return;
    QApplication::clipboard()->setImage(m_renderer.image(page));
}

// The vector picture is the page as a one-page PDF ("application/pdf"), drawn by the same
// renderer as the print; a bitmap goes along for programs that cannot take a PDF.
void PageView::copyVector(int page) const {
    if (page < 0 || page >= m_store.pageCount())
        return;
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/pdf"), m_renderer.pdf(page, page));
    data->setImageData(m_renderer.image(page));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace papyrant::report
