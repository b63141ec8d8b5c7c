#pragma once

#include "textbuffer.h"
#include "textlayoutcache.h"

#include <QFont>
#include <QRectF>
#include <QStringList>

namespace papyrant {

// The lines on screen: which laid-out line is at the top, how high the viewport is, and
// what follows from the two (where a line or a position is, which line is under a point, how
// far a page goes). Knows nothing of widgets; the view tells it its height and asks.
class ScreenLines {
public:
    explicit ScreenLines(TextLayoutCache& layouts) : m_layouts(layouts) {}

    LineRef top() const { return m_top; }
    // Takes the top as it is; the view keeps it within the text (see clampedTop).
    void setTop(LineRef top) { m_top = top; }
    qreal height() const { return m_height; }
    void setHeight(qreal height) { m_height = height; }

    // The first line sits below the document's margin; a scrolled view starts at its edge.
    qreal topMargin() const { return m_top == LineRef{} ? TextLayoutCache::margin : 0; }

    // The top of the line in the viewport; false when it is not on screen.
    bool lineY(const LineRef& ref, qreal* y);
    // The line under a viewport y (the last line below the text), and the y of its top.
    LineRef lineAtY(qreal y, qreal* lineTop = nullptr);
    // The lines that fit wholly; below the end of the text lines as high as the last one count.
    int visibleLineCount();
    // The text units from the top line's start to the end of the last line on screen.
    qsizetype shownUnits();

    // Visits the laid-out segments that hold the lines on screen, from the top one down, each
    // with the viewport y of its top (above the viewport when its first lines are scrolled
    // away); a segment is drawn whole.
    template <typename Visit> void forEachSegment(Visit visit) {
        const qsizetype paragraphs = m_layouts.buffer()->paragraphCount();
        qsizetype paragraph = m_top.paragraph;
        int segment = m_top.segment;
        qreal y = topMargin() - m_layouts.lineTop(m_top);
        while (paragraph < paragraphs && y < m_height) {
            visit(paragraph, segment, y);
            y += m_layouts.segmentHeight(paragraph, segment);
            if (++segment >= m_layouts.segmentCount(paragraph)) {
                ++paragraph;
                segment = 0;
            }
        }
    }

    // The top that shows the last line at the bottom: no top is further down.
    LineRef maximumTop();
    // The top clamped to the text and to maximumTop().
    LineRef clampedTop(LineRef top);
    // The top `lines` screen lines away (up when negative), as far as the text goes.
    LineRef topAfterLines(int lines);
    // The top that shows the line as the last one on screen.
    LineRef topShowingLast(LineRef line);

    // The position under a point of the viewport.
    qsizetype hitTest(QPointF point);
    // Whether the point is on the text of a line rather than beside it.
    bool onText(QPointF point);
    // The caret inside text an input method is composing at the caret.
    void setPreeditCursor(int offset) { m_preeditCursor = offset; }
    int preeditCursor() const { return m_preeditCursor; }
    // The caret's rectangle at the position, one unit wide. Off screen: empty, or with
    // `offScreen` the y of a line a viewport height above.
    QRectF caretRect(qsizetype position, bool offScreen = false);
    // The rectangle of the character at the position; empty when it is not on screen.
    QRectF characterRect(qsizetype position, const QFont& font);
    // The x of the caret at the position within its line.
    qreal caretX(qsizetype position);
    // Every line of the text at the current width, without break characters; an empty last
    // line is left out. With a limit only the paragraphs of the first `limit` lines are laid
    // out, each aside so that the layouts on screen stay cached.
    QStringList allLines(qsizetype limit = -1) const;

    // The offset in the laid-out segment that shows the position, past any composed text.
    int layoutOffset(const QTextLayout* layout, qsizetype local) const;

    // A page down or up for a caret whose line is at the viewport y: scrolls, and gives the
    // line the caret goes to.
    LineRef pageStep(bool down, qreal caretY);

private:
    // The first line not wholly shown (the last line when all of the rest fits).
    LineRef firstHiddenLine();
    // The first line whose top is at or below the viewport y (the last line when none is).
    LineRef firstLineFrom(qreal y);
    // The highest line above `from` such that the lines from there down, with `used` already
    // taken, fit into `room` (the first line's margin too when `countMargin`); `reachedStart`
    // tells whether the climb ran into the first line.
    LineRef climb(LineRef from, qreal used, qreal room, bool countMargin,
                  bool* reachedStart = nullptr);

    // Visits the screen lines from the top down, each with its top and height, until the
    // visitor returns false; true when it stopped at the end of the text.
    template <typename Visit> bool walk(Visit visit);

    TextLayoutCache& m_layouts;
    LineRef m_top;
    qreal m_height = 0;
    int m_preeditCursor = 0;
};

} // namespace papyrant
