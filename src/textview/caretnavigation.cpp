/*
 * Answers where a caret goes, as buffer positions, from the text buffer, the cached layouts and
 * the screen lines. The entry point moved() sends sideways moves to step() and vertical ones
 * through positionAtX(), with the x kept by the caller so that a run of moves holds its column. No
 * caret state is stored here, but a page move changes the top of the shared screen lines, so the
 * caret's y must be read before it.
 */
#include "caretnavigation.h"

#include "textbuffer.h"

#include <QTextBoundaryFinder>

namespace papyrant {

bool CaretNavigation::rightToLeft(qsizetype paragraph) {
    // A direction set for the whole view rules every paragraph, as in Qt's field.
    const Qt::LayoutDirection direction = m_layouts.textOption().textDirection();
    if (direction != Qt::LayoutDirectionAuto)
        return direction == Qt::RightToLeft;
    // The first strong character decides, as for a paragraph of a text document.
    const int segments = m_layouts.segmentCount(paragraph);
    for (int segment = 0; segment < segments; ++segment) {
        const QString text = m_layouts.layout(paragraph, segment)->text();
        for (QChar c : text) {
            switch (c.direction()) {
            case QChar::DirL:
                return false;
            case QChar::DirR:
            case QChar::DirAL:
                return true;
            default:
                break;
            }
        }
        if (segment >= 2) // a paragraph that long without a letter reads left to right
            break;
    }
    return false;
}

qsizetype CaretNavigation::step(qsizetype position, bool forward, QTextLayout::CursorMode mode) {
    const TextBuffer& text = buffer();
    const qsizetype paragraph = text.paragraphAt(position);
    const qsizetype paragraphStart = text.paragraphStart(paragraph);
    // The break counts as one unit: in a paragraph at 10 of length 5, position 15 has offset 5 and
    // the forward step gives 16, the start of the next paragraph.
    const qsizetype offset = position - paragraphStart;
    // Over a break in one step.
    if (forward && offset == text.paragraphLength(paragraph))
        return std::min(position + 1, text.length());
    if (!forward && offset == 0)
        return std::max<qsizetype>(position - 1, 0);
    int segment = m_layouts.segmentAt(paragraph, offset);
    // The characters before a segment's start lie in the segment before it. With a paragraph at
    // 100 and segment 1 starting at offset 50, a step back from 150 uses segment 0 with local 50.
    // Offset 0 has returned above, so there is a segment to go back to.
    if (!forward && offset == m_layouts.segmentStart(paragraph, segment))
        --segment;
    const qsizetype start = paragraphStart + m_layouts.segmentStart(paragraph, segment);
    const QTextLayout* layout = m_layouts.layout(paragraph, segment);
    const int local = int(position - start);
    return start + (forward ? layout->nextCursorPosition(local, mode)
                            : layout->previousCursorPosition(local, mode));
}

qsizetype CaretNavigation::positionAtX(const LineRef& line, qreal x) {
    // xToCursor() counts from the start of the segment's layout, so the segment's position is
    // added to get a buffer position.
    return m_layouts.segmentPosition(line.paragraph, line.segment) +
           m_layouts.textLine(line).xToCursor(x);
}

bool CaretNavigation::atEdge(qsizetype position, bool up) {
    LineRef line = m_layouts.lineAt(position);
    return up ? !m_layouts.previousLine(line) : !m_layouts.nextLine(line);
}

qsizetype CaretNavigation::moved(qsizetype position, CaretMove move, qreal* x) {
    const TextBuffer& text = buffer();
    switch (move) {
    case CaretMove::Left:
    case CaretMove::Right:
    case CaretMove::WordLeft:
    case CaretMove::WordRight: {
        // In a right-to-left paragraph the direction flips: Left gives false != true, so it steps
        // forward.
        const bool forward = (move == CaretMove::Right || move == CaretMove::WordRight) !=
                             rightToLeft(text.paragraphAt(position));
        const bool words = move == CaretMove::WordLeft || move == CaretMove::WordRight;
        return step(position, forward,
                    words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    case CaretMove::Up:
    case CaretMove::Down: {
        LineRef ref = m_layouts.lineAt(position);
        // A negative x means no column is held yet. It is taken once and left in place, so passing
        // a shorter line doesn't lose it.
        if (*x < 0)
            *x = m_lines.caretX(position);
        if (!(move == CaretMove::Up ? m_layouts.previousLine(ref) : m_layouts.nextLine(ref)))
            return position;
        return positionAtX(ref, *x);
    }
    case CaretMove::StartOfLine:
        return m_layouts.lineStart(m_layouts.lineAt(position));
    case CaretMove::EndOfLine: {
        const LineRef ref = m_layouts.lineAt(position);
        const QTextLine line = m_layouts.textLine(ref);
        const qsizetype paragraphEnd =
            text.paragraphStart(ref.paragraph) + text.paragraphLength(ref.paragraph);
        if (line.textLength() == 0)
            return paragraphEnd;
        // For "ab cd" wrapped after the space, lineEnd is 3 and the result is 2.
        qsizetype end = m_layouts.lineEnd(ref);
        // A wrapped line ends before the space it was wrapped at.
        if (end < paragraphEnd && end > 0 && QChar(text.at(end - 1)).isSpace())
            --end;
        return end;
    }
    case CaretMove::Start:
        return 0;
    case CaretMove::End:
        return text.length();
    case CaretMove::PageUp:
    case CaretMove::PageDown: {
        const LineRef caret = m_layouts.lineAt(position);
        // Read before pageStep() changes the top line; a caret out of view counts as at the top.
        qreal caretY = 0;
        if (!m_lines.lineY(caret, &caretY))
            caretY = 0;
        if (*x < 0)
            *x = m_lines.caretX(position);
        const LineRef target = m_lines.pageStep(move == CaretMove::PageDown, caretY);
        return target == caret ? -1 : positionAtX(target, *x);
    }
    }
    return position;
}

void CaretNavigation::wordAt(qsizetype position, qsizetype* start, qsizetype* end) {
    const TextBuffer& text = buffer();
    const qsizetype paragraph = text.paragraphAt(position);
    const qsizetype offset = position - text.paragraphStart(paragraph);
    const int segment = m_layouts.segmentAt(paragraph, offset);
    const qsizetype base = m_layouts.segmentPosition(paragraph, segment);
    const QString words = m_layouts.layout(paragraph, segment)->text();
    const qsizetype local = position - base;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, words);
    finder.setPosition(local);
    qsizetype a = local;
    // In "foo bar", position 5 isn't a word start, so the search goes back to 4, and the second
    // search goes on to 7.
    if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        while (a > 0) {
            a = finder.toPreviousBoundary();
            if (a < 0) {
                a = 0;
                break;
            }
            if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                break;
        }
    }
    // The search back moved the finder, so it starts again from the position.
    finder.setPosition(local);
    qsizetype b = local;
    if (!(finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) {
        while (b < words.size()) {
            b = finder.toNextBoundary();
            if (b < 0) {
                b = words.size();
                break;
            }
            if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)
                break;
        }
    }
    *start = base + std::max<qsizetype>(a, 0);
    *end = base + std::max(b, a);
}

// The added 1 takes in the break, which the last paragraph lacks, hence the cap: in "ab\ncd"
// position 1 gives 0 to 3 and position 4 gives 3 to 5.
void CaretNavigation::lineAt(qsizetype position, qsizetype* start, qsizetype* end) {
    const TextBuffer& text = buffer();
    const qsizetype paragraph = text.paragraphAt(position);
    *start = text.paragraphStart(paragraph);
    *end = std::min(*start + text.paragraphLength(paragraph) + 1, text.length());
}

} // namespace papyrant
