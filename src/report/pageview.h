#pragma once

#include "pagemodel.h"
#include "pagerenderer.h"

#include <QAbstractScrollArea>

class QMenu;
class QAction;

namespace papyrant::report {

// One pane of the preview: shows a page of the store at its own zoom.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Percent, PageWidth, WholePage, SeveralPages };

    explicit PageView(const PageStore& store, QWidget* parent = nullptr);

    int page() const { return m_page; }
    void setPage(int index);

    ZoomMode zoomMode() const { return m_mode; }
    void setZoomPercent(int percent);
    void setZoomMode(ZoomMode mode);
    // The zoom in force, in percent (100 = one design unit per pixel).
    int effectivePercent() const;
    double scale() const;

    // The find window's hit: a line of a page, drawn highlighted and scrolled into view.
    void setMark(int page, int line);

    // The page's rectangle on the viewport, at the current zoom and scroll position.
    QRect pageRect(int index) const;

    QMenu* pageMenu() const { return m_menu; }
    QAction* copyBitmapAction() const { return m_copyBitmap; }
    QAction* copyVectorAction() const { return m_copyVector; }
    void copyBitmap(int page) const;
    void copyVector(int page) const;

    static constexpr int MinPercent = 10;

signals:
    void pageChanged(int index);
    void zoomChanged();
    void activated(); // clicked or focused: the tool bar now acts on this pane

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int columns() const;
    QList<int> shownPages() const;
    QSize contentSize() const;
    void updateScrollBars();
    int pageAt(const QPoint& viewportPos) const;

    const PageStore& m_store;
    PageRenderer m_renderer;
    int m_page = 0;
    ZoomMode m_mode = ZoomMode::Percent;
    int m_percent = 100;
    int m_markPage = -1;
    int m_markLine = -1;
    int m_menuPage = 0;
    QMenu* m_menu = nullptr;
    QAction* m_copyBitmap = nullptr;
    QAction* m_copyVector = nullptr;
};

} // namespace papyrant::report
