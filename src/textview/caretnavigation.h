#pragma once

#include "screenlines.h"

#include <QTextLayout>

namespace papyrant {

enum class CaretMove {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    StartOfLine,
    EndOfLine,
    Start,
    End,
    PageUp,
    PageDown,
};

// Where the caret goes by characters, words, lines, pages and to the ends of the text, over
// the laid-out lines as Qt's text fields move it. Moves nothing itself: it answers positions.
class CaretNavigation {
public:
    CaretNavigation(TextLayoutCache& layouts, ScreenLines& lines)
        : m_layouts(layouts), m_lines(lines) {}

    // Where the move takes a caret at the position. Vertical moves keep the x in `x` (taken from
    // the caret when it is negative). A page move scrolls the screen lines and gives -1 when
    // the caret keeps its line.
    qsizetype moved(qsizetype position, CaretMove move, qreal* x);
    // The next or previous caret stop by characters or words, over a break in one step.
    qsizetype step(qsizetype position, bool forward, QTextLayout::CursorMode mode);
    // Whether Left moves forward in the paragraph.
    bool rightToLeft(qsizetype paragraph);
    // The start of the screen line that holds the position, and where End goes on that line.
    qsizetype lineStart(qsizetype position) { return moved(position, CaretMove::StartOfLine); }
    qsizetype lineEnd(qsizetype position) { return moved(position, CaretMove::EndOfLine); }
    // Whether a vertical move has no line to go to.
    bool atEdge(qsizetype position, bool up);
    // The word around the position, as a double click selects it.
    void wordAt(qsizetype position, qsizetype* start, qsizetype* end);
    // The whole line around the position with its break, as a triple click selects it.
    void lineAt(qsizetype position, qsizetype* start, qsizetype* end);

private:
    qsizetype moved(qsizetype position, CaretMove move) {
        qreal x = -1;
        return moved(position, move, &x);
    }
    qsizetype positionAtX(const LineRef& line, qreal x);
    const TextBuffer& buffer() const { return *m_layouts.buffer(); }

    TextLayoutCache& m_layouts;
    ScreenLines& m_lines;
};

} // namespace papyrant
