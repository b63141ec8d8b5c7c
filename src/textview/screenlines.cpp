/*
 * Maps between places on screen and laid-out lines, starting from the top line m_top. The y
 * queries go through walk(), which goes down from that line adding up heights, so lines above it
 * have no y. climb() goes the other way and finds which line must be on top for a given one to fit
 * below. pageStep() assigns m_top, so any y read before it no longer holds after it.
 */
#include "screenlines.h"

#include "textbuffer.h"

#include <QFontMetricsF>
#include <QStringList>

namespace papyrant {

namespace {

bool isBreakCharacter(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

// The visitor returns true to go on. The walk gives true only when the text ran out and false when
// the visitor stopped it. It doesn't stop at the bottom of the view, so a visitor that needn't see
// the rest must stop it.
template <typename Visit> bool ScreenLines::walk(Visit visit) {
    LineRef line = m_top;
    qreal y = topMargin();
    for (;;) {
        const qreal height = m_layouts.lineHeight(line);
        if (!visit(line, y, height))
            return false;
        if (!m_layouts.nextLine(line))
            return true;
        y += height;
    }
}

bool ScreenLines::lineY(const LineRef& ref, qreal* y) {
    if (ref < m_top)
        return false;
    bool found = false;
    walk([&](const LineRef& line, qreal top, qreal) {
        if (top >= m_height)
            return false;
        if (line == ref) {
            *y = top;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

LineRef ScreenLines::lineAtY(qreal y, qreal* lineTop) {
    LineRef found;
    qreal foundTop = 0;
    walk([&](const LineRef& line, qreal top, qreal height) {
        found = line;
        foundTop = top;
        return y >= top + height;
    });
    if (lineTop)
        *lineTop = foundTop;
    return found;
}

// With a height of 100 and a text of two lines of 20 from y 0, count is 2 and the 60 left add 3,
// giving 5.
int ScreenLines::visibleLineCount() {
    int count = 0;
    qreal bottom = topMargin(), last = 0;
    const bool ended = walk([&](const LineRef&, qreal top, qreal height) {
        if (top + height > m_height)
            return false;
        bottom = top + height;
        last = height;
        ++count;
        return true;
    });
    // Below the end, count lines as high as the last one.
    if (ended && last > 0)
        count += int((m_height - bottom) / last);
    return std::max(count, 1);
}

qsizetype ScreenLines::shownUnits() {
    const qsizetype start = m_layouts.lineStart(m_top);
    // The top line counts even if the walk stops at once.
    qsizetype shown = m_layouts.lineEnd(m_top) - start;
    walk([&](const LineRef& line, qreal top, qreal) {
        if (top >= m_height)
            return false;
        shown = m_layouts.lineEnd(line) - start;
        return true;
    });
    return shown;
}

LineRef ScreenLines::firstHiddenLine() {
    LineRef found;
    walk([&](const LineRef& line, qreal top, qreal height) {
        found = line;
        return top + height <= m_height;
    });
    return found;
}

LineRef ScreenLines::firstLineFrom(qreal y) {
    LineRef found;
    walk([&](const LineRef& line, qreal top, qreal) {
        found = line;
        return top < y;
    });
    return found;
}

// Returns the highest line from which `from` still fits, where `used` is the room already taken.
// With used 20, room 70 and lines of 20, it climbs two lines to 60, as a third would need 80.
// `from` comes back even when it alone is too high, and reachedStart is set when there is no line
// left above.
LineRef ScreenLines::climb(LineRef from, qreal used, qreal room, bool countMargin,
                           bool* reachedStart) {
    LineRef top = from;
    for (;;) {
        LineRef previous = top;
        if (!m_layouts.previousLine(previous)) {
            if (reachedStart)
                *reachedStart = true;
            break;
        }
        used += m_layouts.lineHeight(previous) +
                (countMargin && previous == LineRef{} ? TextLayoutCache::margin : 0);
        if (used > room)
            break;
        top = previous;
    }
    return top;
}

LineRef ScreenLines::maximumTop() {
    const LineRef last = m_layouts.lastLine();
    return climb(last, m_layouts.lineHeight(last), m_height - TextLayoutCache::margin - 1, false);
}

LineRef ScreenLines::clampedTop(LineRef top) {
    // Takes the earlier of the two, so the view doesn't scroll past the last page.
    return std::min(m_layouts.clamped(top), maximumTop());
}

LineRef ScreenLines::topAfterLines(int lines) {
    LineRef top = m_top;
    for (; lines > 0 && m_layouts.nextLine(top); --lines) {
    }
    for (; lines < 0 && m_layouts.previousLine(top); ++lines) {
    }
    return top;
}

LineRef ScreenLines::topShowingLast(LineRef line) {
    return climb(line, m_layouts.lineHeight(line), m_height, true);
}

// The page scrolls and the caret keeps its place on screen; where the text ends first, the caret
// goes to its first or last line.
LineRef ScreenLines::pageStep(bool down, qreal caretY) {
    if (down) {
        const LineRef last = m_layouts.lastLine();
        qreal lastY = 0;
        if (lineY(last, &lastY) && lastY + m_layouts.lineHeight(last) <= m_height)
            return last;
        // The first line not wholly shown comes to the top.
        m_top = clampedTop(firstHiddenLine());
        return firstLineFrom(caretY);
    }
    // The first line at or below one page up comes to the top.
    bool reachedStart = false;
    // The room used starts at 0 because the current top line leaves the view: with a height of 100
    // and lines of 20, the top goes up five lines.
    const LineRef top = climb(m_top, 0, m_height, false, &reachedStart);
    const bool moved = top != m_top;
    m_top = clampedTop(top);
    // With the view already at the start, the caret goes to the first line; otherwise lineAtY()
    // looks up the old y under the new m_top.
    return reachedStart && !moved ? LineRef{} : lineAtY(caretY);
}

qsizetype ScreenLines::hitTest(QPointF point) {
    const LineRef ref = lineAtY(point.y());
    const QTextLine line = m_layouts.textLine(ref);
    return m_layouts.segmentPosition(ref.paragraph, ref.segment) + line.xToCursor(point.x());
}

bool ScreenLines::onText(QPointF point) {
    const LineRef ref = lineAtY(point.y());
    qreal y = 0;
    // lineAtY() gives a line for any y, so a point above or below the text has to be ruled out
    // here.
    if (!lineY(ref, &y) || point.y() < y || point.y() >= y + m_layouts.lineHeight(ref))
        return false;
    const QTextLine line = m_layouts.textLine(ref);
    return point.x() >= line.x() && point.x() <= line.x() + line.naturalTextWidth();
}

int ScreenLines::layoutOffset(const QTextLayout* layout, qsizetype local) const {
    const int preedit = layout->preeditAreaPosition();
    // Composed text is in the layout but not in the buffer. With preedit at 3, 4 units long and
    // its cursor at 2, local 2 stays 2, 3 becomes 5 and 5 becomes 9.
    if (preedit < 0 || layout->preeditAreaText().isEmpty() || local < preedit)
        return int(local);
    return int(local) +
           (local == preedit ? m_preeditCursor : int(layout->preeditAreaText().size()));
}

qreal ScreenLines::caretX(qsizetype position) {
    const LineRef ref = m_layouts.lineAt(position);
    const qsizetype local = position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const QTextLayout* layout = m_layouts.layout(ref.paragraph, ref.segment);
    return m_layouts.textLine(ref).cursorToX(layoutOffset(layout, local));
}

QRectF ScreenLines::caretRect(qsizetype position, bool offScreen) {
    const LineRef ref = m_layouts.lineAt(position);
    qreal y = 0;
    if (!lineY(ref, &y)) {
        if (!offScreen)
            return {};
        // Puts the rectangle above the view, as the line's real y isn't known.
        y = -m_height;
    }
    const QTextLayout* layout = m_layouts.layout(ref.paragraph, ref.segment);
    const qsizetype local = position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const int offset = layoutOffset(layout, local);
    // Composed text may wrap, so the caret can be on another line than ref; the difference between
    // the two lines' y below moves the rectangle there.
    QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid())
        line = m_layouts.textLine(ref);
    return QRectF(line.cursorToX(offset), y + line.y() - m_layouts.textLine(ref).y(), 1,
                  line.height());
}

QRectF ScreenLines::characterRect(qsizetype position, const QFont& font) {
    const TextBuffer& buffer = *m_layouts.buffer();
    if (position < 0 || position >= buffer.length())
        return {};
    const LineRef ref = m_layouts.lineAt(position);
    qreal y = 0;
    if (!lineY(ref, &y))
        return {};
    const QTextLine line = m_layouts.textLine(ref);
    const qsizetype local = position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const qreal x = line.cursorToX(int(local));
    const QChar c = buffer.at(position);
    const qreal width = c == u'\n' ? 0 : QFontMetricsF(font).horizontalAdvance(c);
    return QRectF(x, y, width, line.height());
}

QStringList ScreenLines::allLines(qsizetype limit) const {
    QStringList lines;
    const TextBuffer& buffer = *m_layouts.buffer();
    const qsizetype paragraphs = buffer.paragraphCount();
    // Laid out aside, so that the layouts on screen stay cached.
    QTextLayout layout;
    for (qsizetype paragraph = 0; paragraph < paragraphs; ++paragraph) {
        if (limit >= 0 && lines.size() >= limit) {
            lines.resize(limit);
            return lines;
        }
        const int segments = m_layouts.segmentCount(paragraph);
        for (int segment = 0; segment < segments; ++segment) {
            const qsizetype start = m_layouts.segmentPosition(paragraph, segment);
            const QString text = buffer.text(start, m_layouts.segmentEnd(paragraph, segment) -
                                                        m_layouts.segmentStart(paragraph, segment));
            m_layouts.layoutText(layout, text);
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                QString piece = text.mid(line.textStart(), line.textLength());
                // Line and paragraph separators can end a line within a paragraph and are counted
                // in its length, so they are cut off.
                if (!piece.isEmpty() && isBreakCharacter(piece.back()))
                    piece.chop(1);
                lines.append(piece);
            }
            // A long paragraph stops early, one segment past the limit at most.
            if (limit >= 0 && lines.size() > limit) {
                lines.resize(limit);
                return lines;
            }
        }
    }
    // A text ending in a break leaves an empty last line, which is dropped: "a\n" gives just "a".
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (limit >= 0 && lines.size() > limit)
        lines.resize(limit);
    return lines;
}

} // namespace papyrant
