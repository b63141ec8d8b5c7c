// The widget: it keeps the caret and the document, paints, and hands keys, mouse and scrolling
// to its parts (screen lines, caret navigation, key table); input methods, the context menu and
// the clipboard with drag and drop have files of their own.
#include "textview.h"

#include "keytable.h"
#include "textviewaccessible.h"

#include "text/textcodec.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace papyrant {

namespace {

// Milliseconds between two auto-scroll ticks while the mouse selects outside the view. Each tick
// scrolls one screen line, so this gives about 20 lines a second.
constexpr int autoScrollInterval = 50;

} // namespace

// Font and width go to the layouts before setDocument lays anything out by them. The closing
// setDocument(nullptr) gives the view an empty document of its own, which is why other methods use
// m_document without a null check.
TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setAcceptDrops(true);
    installTextViewAccessibility();
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_layouts.setFont(font());
    m_layouts.setWidth(viewport()->width());
    // Steps and pages of the scroll bar go by screen lines; only a dragged slider goes by value.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        int lines = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            lines = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            lines = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            lines = screen().visibleLineCount();
            break;
        case QAbstractSlider::SliderPageStepSub:
            lines = -screen().visibleLineCount();
            break;
        // Other actions, such as a dragged slider or a jump to either end, keep the position Qt
        // has already worked out.
        default:
            return;
        }
        // Qt emits actionTriggered after it has moved the slider position but before that position
        // becomes the value, so setting it here replaces Qt's own step. The new value then reaches
        // scrollContentsBy, which turns it back into a line.
        const LineRef top = std::min(screen().topAfterLines(lines), screen().maximumTop());
        verticalScrollBar()->setSliderPosition(int(m_layouts.lineStart(top)));
    });
    setDocument(nullptr);
}

// A document the view owns is its child object and is deleted by the base class destructor, when
// the members of this class are already gone. Without the disconnect its destroyed signal would
// call setDocument on them.
TextView::~TextView() {
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
}

// A document passed in stays the caller's; null makes the view create and own an empty one.
// Passing the current document again does nothing, but null replaces the document each time. If
// the shown document is destroyed elsewhere, the destroyed connection comes back here with null,
// so the view is not left without one.
void TextView::setDocument(TextDocument* document) {
    if (document && document == m_document)
        return;
    if (m_document) {
        // Must come before the delete: the destroyed signal would otherwise enter setDocument
        // again in the middle of this call.
        disconnect(m_document, nullptr, this, nullptr);
        if (m_ownsDocument)
            delete m_document;
    }
    m_ownsDocument = !document;
    m_document = document ? document : new TextDocument(this);
    connect(m_document, &TextDocument::contentsChange, this, &TextView::contentsChange);
    connect(m_document, &TextDocument::undoAvailable, this, &TextView::undoAvailable);
    connect(m_document, &TextDocument::redoAvailable, this, &TextView::redoAvailable);
    connect(m_document, &TextDocument::modificationChanged, this, &TextView::modificationChanged);
    connect(m_document, &QObject::destroyed, this, [this] { setDocument(nullptr); });
    m_layouts.setBuffer(&m_document->buffer());
    // These two sizes describe the text as the view last saw it. When contentsChange runs, the
    // buffer already holds the new text, so they are its only record of the old length and
    // paragraph count.
    m_length = m_document->length();
    m_paragraphs = m_document->buffer().paragraphCount();
    m_lines.setTop({});
    setCaret({});
    updateScrollBar();
    viewport()->update();
    emit textChanged();
}

void TextView::setText(QStringView text) {
    m_document->setText(text);
}

QString TextView::text() const {
    return m_document->buffer().text();
}

QString TextView::selectedText() const {
    return m_document->buffer().text(selectionStart(), selectionEnd() - selectionStart());
}

// The clamp comes after commitPreedit, so it goes by the length the text has by then. With
// keepAnchor the selection stretches to the new position, otherwise it collapses there.
void TextView::setCursorPosition(qsizetype position, bool keepAnchor) {
    commitPreedit();
    moveCursor(std::clamp<qsizetype>(position, 0, m_length), keepAnchor);
}

// The anchor may lie after the position: the selection covers the same text, but the caret stands
// at its start. Values out of range are brought to the nearest end of the text.
void TextView::setSelection(qsizetype anchor, qsizetype position) {
    setCaret(
        {std::clamp<qsizetype>(anchor, 0, m_length), std::clamp<qsizetype>(position, 0, m_length)});
    ensureCursorVisible();
    viewport()->update();
}

// The breaks are converted first because replaceSelection places the caret by the length of the
// text it is given. In read-only mode nothing is inserted.
void TextView::insertText(QStringView text) {
    replaceSelection(lineBreaksAsNewlines(text), TextDocument::EditKind::Other);
}

void TextView::setReadOnly(bool readOnly) {
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    QEvent event(QEvent::ReadOnlyChange);
    QCoreApplication::sendEvent(this, &event);
    viewport()->update();
}

// --- Layout and scrolling ---

ScreenLines& TextView::screen() const {
    // The height is brought up to date on each access, so no resize handler has to pass it on.
    // Code that reads m_lines directly sees the height of the latest screen() call, so call
    // screen() first where the height matters.
    m_lines.setHeight(viewport()->height());
    return m_lines;
}

QRect TextView::cursorRect() {
    return screen().caretRect(m_caret.position).toAlignedRect();
}

QRectF TextView::characterRect(qsizetype position) {
    return screen().characterRect(position, font());
}

// Scrolling by lines, by caret and after layout changes ends here. The repaint depends on the top
// having moved, so callers that changed the layout must ask for one themselves. The scroll bar is
// refreshed either way, since its range can change while the top stays.
void TextView::setTop(LineRef top) {
    top = screen().clampedTop(top);
    if (top != m_lines.top()) {
        m_lines.setTop(top);
        viewport()->update();
    }
    updateScrollBar();
}

void TextView::scrollLines(int lines) {
    setTop(screen().topAfterLines(lines));
}

// The bar counts in units of the text, not in lines or pixels: its value is where the top line
// starts, its maximum where the lowest allowed top line starts, and its page the amount of text
// shown. Changing range or value makes Qt call scrollContentsBy at once, and m_updatingScrollBar
// keeps that from moving the view.
void TextView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    m_updatingScrollBar = true;
    const qsizetype top = m_layouts.lineStart(m_lines.top());
    const qsizetype maximum = m_layouts.lineStart(screen().maximumTop());
    const qsizetype shown = screen().shownUnits();
    bar->setRange(0, int(std::min<qsizetype>(maximum, INT_MAX)));
    bar->setPageStep(int(std::clamp<qsizetype>(shown, 1, INT_MAX)));
    bar->setSingleStep(1);
    // While the user holds the slider it stays under the mouse. Setting it to the start of the top
    // line would pull it away on each update.
    if (!bar->isSliderDown())
        bar->setValue(int(std::min<qsizetype>(top, INT_MAX)));
    m_updatingScrollBar = false;
}

// The deltas are ignored because they are differences of text positions, not pixels. A value in
// the middle of a line selects the line holding it, and the result is held to the lowest allowed
// top.
void TextView::scrollContentsBy(int, int) {
    if (m_updatingScrollBar)
        return;
    const LineRef top =
        std::min(m_layouts.lineAt(std::min<qsizetype>(verticalScrollBar()->value(), m_length)),
                 screen().maximumTop());
    if (top != m_lines.top()) {
        m_lines.setTop(top);
        viewport()->update();
    }
}

void TextView::ensureCursorVisible() {
    ensureVisible(m_caret.position);
}

void TextView::ensureVisible(qsizetype position) {
    const LineRef line = m_layouts.lineAt(std::clamp<qsizetype>(position, 0, m_length));
    if (line < m_lines.top()) {
        setTop(line);
        return;
    }
    // For a line at y 180 with height 20 in a view 200 high, the test is 200 < 200, which fails,
    // so the view scrolls until that line is the last one.
    qreal y = 0;
    // A line that ends on the bottom edge counts as below it, as in Qt's field.
    if (screen().lineY(line, &y) && y + m_layouts.lineHeight(line) < m_lines.height())
        return;
    // Below: the line becomes the last one on screen.
    setTop(screen().topShowingLast(line));
}

// Scrolls only if the range, with up to `context` lines above it and one line below it, does not
// already fit in the view. If it must scroll, the first context line goes to the top, so a range
// taller than the view shows its beginning.
void TextView::showInContext(qsizetype start, qsizetype end, int context) {
    ScreenLines& lines = screen();
    start = std::clamp<qsizetype>(start, 0, m_length);
    end = std::clamp<qsizetype>(end, start, m_length);
    const LineRef first = m_layouts.lineAt(start);
    // The last unit of the range decides, so a range ending right at the start of a line does not
    // count that line. For an empty range the maximum keeps this from falling before its start.
    LineRef last = m_layouts.lineAt(std::max(start, end - 1));
    // A view of few lines keeps most of them for the range itself.
    context = std::clamp(context, 0, (lines.visibleLineCount() - 1) / 3);
    LineRef wanted = first;
    // The work is done in the condition: previousLine moves `wanted` up a line and ends the loop
    // at the start of the text. With 10 visible lines the context is at most (10 - 1) / 3 = 3.
    for (int i = 0; i < context && m_layouts.previousLine(wanted); ++i) {
    }
    LineRef below = last;
    if (!m_layouts.nextLine(below))
        below = last;
    qreal y = 0;
    const bool roomAbove = !(wanted < lines.top());
    const bool roomBelow =
        lines.lineY(below, &y) && y + m_layouts.lineHeight(below) <= lines.height();
    if (!roomAbove || !roomBelow)
        setTop(wanted);
}

// A new width breaks paragraphs into other lines, so the old top is passed through setTop again to
// be clamped and to refresh the scroll bar. The explicit repaint is needed because the top may
// come out unchanged.
void TextView::updateLayoutWidth() {
    m_layouts.setWidth(viewport()->width());
    setTop(m_lines.top());
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateLayoutWidth();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layouts.setFont(font());
        setTop(m_lines.top());
        viewport()->update();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // The options are copied, changed and set again, so the other text options survive. For a
        // right-to-left layout visualAlignment turns AlignLeft into AlignRight.
        QTextOption option = m_layouts.textOption();
        option.setTextDirection(layoutDirection());
        option.setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
        m_layouts.setTextOption(option);
        setTop(m_lines.top());
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange ||
               event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

void TextView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    // Fine-grained wheels and touchpads send small deltas, so the remainder is kept for the next
    // event. Three deltas of 50 give no step, no step, then 150 / 120 = 1 step with 30 left over.
    // Division truncates toward zero, so the same holds for negative deltas; a positive delta
    // scrolls up, hence the minus sign below.
    m_wheelDelta += event->angleDelta().y();
    const int steps = m_wheelDelta / 120;
    m_wheelDelta -= steps * 120;
    if (steps != 0)
        scrollLines(-steps * QApplication::wheelScrollLines());
    event->accept();
}

// --- Painting ---

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.setPen(palette().color(QPalette::Text));
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    // While a drag is over the view its caret shows where the text would go.
    const bool preedit = !m_layouts.preeditText().isEmpty();
    // A drop position wins over focus, blinking and read-only state. Without one the caret needs
    // the visible blink phase, focus, an editable view and an input method that does not hide it;
    // -1 means no caret is drawn.
    const qsizetype caretPosition =
        m_dropPosition >= 0 ? m_dropPosition
        : m_caretShown && hasFocus() && !m_readOnly && !(preedit && m_preeditHidesCaret)
            ? m_caret.position
            : -1;
    const bool caret = caretPosition >= 0;
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype paragraphs = buffer.paragraphCount();
    const qsizetype from = selectionStart(), to = selectionEnd();

    m_lines.setTop(m_layouts.clamped(m_lines.top()));
    screen().forEachSegment([&](qsizetype paragraph, int segment, qreal y) {
        QTextLayout* layout = m_layouts.layout(paragraph, segment);
        if (y + m_layouts.segmentHeight(paragraph, segment) < area.top() || y > area.bottom())
            return;
        // Selection and caret are positions in the whole text, while a QTextLayout counts from its
        // own start. Everything handed to the layout below is therefore taken relative to this.
        const qsizetype start = m_layouts.segmentPosition(paragraph, segment);
        const qsizetype length = layout->text().size();
        const bool last = segment + 1 == m_layouts.segmentCount(paragraph);
        QList<QTextLayout::FormatRange> ranges;
        if (to > from) {
            // A selected break shows as a little selected space after the line.
            const qsizetype end = length + (last && paragraph + 1 < paragraphs ? 1 : 0);
            // With "abc" starting at 10 and a selection from 11 to 14, a is 1 and b is min(4, 3 +
            // 1) = 4: "b", "c" and the break are highlighted. On the last paragraph, or in a
            // segment that is not its paragraph's last, there is no break to show.
            const qsizetype a = std::max<qsizetype>(from - start, 0);
            const qsizetype b = std::min<qsizetype>(to - start, end);
            if (b > a)
                ranges.append({int(a), int(b - a), selected});
        }
        layout->draw(&painter, QPointF(0, y), ranges, area);
        // A position at the end of one segment is also the start of the next, so only a
        // paragraph's last segment draws the caret at its end. Otherwise it would appear twice.
        const qsizetype local = caretPosition - start;
        if (caret && local >= 0 && (local < length || (local == length && last)))
            layout->drawCursor(&painter, QPointF(0, y), m_lines.layoutOffset(layout, local), 1);
    });
}

void TextView::restartBlinking() {
    // Called after caret moves and edits so that the caret is visible at once, whatever phase the
    // blinking was in.
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    // cursorFlashTime covers one on and one off phase, so each lasts half of it. Below 2 the half
    // would be 0 and the timer would fire without pause; the caret then stays on steadily.
    if (flash >= 2 && hasFocus() && !m_readOnly)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    viewport()->update();
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == m_autoScroll.timerId()) {
        // A mouse resting outside the view sends no move events, so the selection is extended from
        // the last known point after each scroll. Once that point is level with the view again,
        // the timer stops.
        const QRect rect = viewport()->rect();
        if (m_mousePoint.y() < rect.top())
            scrollLines(-1);
        else if (m_mousePoint.y() > rect.bottom())
            scrollLines(1);
        else
            m_autoScroll.stop();
        extendMouseSelection(m_mousePoint);
    } else if (event->timerId() == m_tripleClick.timerId()) {
        // The time for a third click has run out; the next press counts as an ordinary one.
        m_tripleClick.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

// --- Caret and selection ---

void TextView::setCaret(const Caret& caret, Tell tell) {
    // m_caret is where the caret is, m_told what listeners last heard. Tell::Later updates only
    // the first, so several changes can pass before a later call reports their sum in one go.
    m_caret = caret;
    if (tell == Tell::Later)
        return;
    // m_told is updated before any signal goes out. A slot that moves the caret again is then
    // compared with the state just announced and not with the one before it.
    const Caret told = std::exchange(m_told, m_caret);
    if (tell == Tell::Everything && m_caret.position != told.position)
        emit cursorPositionChanged();
    if (m_caret.position == told.position && m_caret.anchor == told.anchor)
        return;
    updateMicroFocus();
    if (QAccessible::isActive()) {
        if (m_caret.position != told.position) {
            QAccessibleTextCursorEvent event(this, int(m_caret.position));
            QAccessible::updateAccessibility(&event);
        }
        if (m_caret.anchor != told.anchor || hasSelection()) {
            QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
            event.setCursorPosition(int(m_caret.position));
            QAccessible::updateAccessibility(&event);
        }
    }
    // copyAvailable is emitted only when a selection appears or vanishes. selectionChanged is also
    // emitted when an existing selection changes its ends.
    const bool had = told.anchor != told.position;
    if (hasSelection() != had)
        emit copyAvailable(hasSelection());
    if (hasSelection() != had || hasSelection())
        emit selectionChanged();
}

void TextView::moveCursor(qsizetype position, bool keepAnchor, bool keepX) {
    // x is the horizontal place that vertical moves try to keep across short lines. Other moves
    // reset it to -1, so the next vertical move starts from where the caret then stands.
    setCaret({keepAnchor ? m_caret.anchor : position, position, keepX ? m_caret.x : -1});
    ensureCursorVisible();
    restartBlinking();
}

void TextView::moveCaret(CaretMove move, bool keepAnchor) {
    if (move == CaretMove::PageUp || move == CaretMove::PageDown) {
        ensureCursorVisible();
        const LineRef top = m_lines.top();
        qreal x = m_caret.x;
        // A page move may scroll m_lines itself, without setTop, so the repaint and the scroll bar
        // have to follow here. A negative result means the caret has nowhere to go.
        const qsizetype position = m_navigation.moved(m_caret.position, move, &x);
        if (m_lines.top() != top)
            viewport()->update();
        updateScrollBar();
        // Stored before moveCursor, which takes the x it keeps from m_caret. The place is
        // remembered even when the page move fails.
        setCaret({m_caret.anchor, m_caret.position, x});
        if (position >= 0)
            moveCursor(position, keepAnchor, true);
        return;
    }
    const bool vertical = move == CaretMove::Up || move == CaretMove::Down;
    // Selecting past the first or last line takes the rest of the text.
    if (vertical && keepAnchor && m_navigation.atEdge(m_caret.position, move == CaretMove::Up))
        move = move == CaretMove::Up ? CaretMove::Start : CaretMove::End;
    qreal x = m_caret.x;
    qsizetype position = m_navigation.moved(m_caret.position, move, &x);
    setCaret({m_caret.anchor, m_caret.position, x});
    // A step by character without Shift ends a selection at its edge in that direction.
    if (!keepAnchor && hasSelection() && (move == CaretMove::Left || move == CaretMove::Right)) {
        // The arrow keys go by what is seen, so in a right-to-left paragraph Left is the forward
        // direction. With text selected from 5 to 8, Right in left-to-right text puts the caret at
        // 8, not 9: the step computed above is dropped.
        const bool forward =
            (move == CaretMove::Right) !=
            m_navigation.rightToLeft(m_document->buffer().paragraphAt(m_caret.position));
        position = forward ? selectionEnd() : selectionStart();
    }
    // `vertical` was set before the move may have become Start or End, hence the extra tests: such
    // a jump must not keep the old x.
    moveCursor(position, keepAnchor,
               vertical && move != CaretMove::Start && move != CaretMove::End);
}

// The caret ends at the end of the text, but the view does not scroll there.
void TextView::selectAll() {
    // As in Qt's fields, selecting everything moves no caret that anyone is told of.
    setCaret({0, m_length}, Tell::AllButTheMove);
    viewport()->update();
}

// --- Mouse ---

void TextView::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    commitPreedit();
    // A drag armed by an earlier press must not survive into this one.
    m_mightStartDrag = false;
    if (event->button() == Qt::MiddleButton) {
        if (!m_readOnly && QApplication::clipboard()->supportsSelection()) {
            moveCursor(screen().hitTest(point), false);
            pasteFrom(QClipboard::Selection);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_mousePoint = point;
    // mouseDoubleClickEvent starts this timer, so a press soon after it and close to the same
    // point is a triple click. The unit set here is the part that stays selected while the mouse
    // is dragged on.
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        // The whole line with its break.
        m_tripleClick.stop();
        m_navigation.lineAt(screen().hitTest(point), &m_unitStart, &m_unitEnd);
        m_byLines = true;
        setSelection(m_unitStart, m_unitEnd);
        return;
    }
    // -1 tells extendMouseSelection to select by characters and not by whole words or lines.
    m_unitStart = m_unitEnd = -1;
    const qsizetype position = screen().hitTest(point);
    // A press on the selection may start dragging it; a release without a move places the caret.
    if (hasSelection() && !(event->modifiers() & Qt::ShiftModifier) &&
        position >= selectionStart() && position <= selectionEnd() && screen().onText(point)) {
        // With m_dragging off, moving the mouse leaves the selection alone. mouseMoveEvent
        // measures the distance from m_mousePoint, set above, to tell a drag from a click.
        m_dragging = false;
        m_mightStartDrag = true;
        return;
    }
    moveCursor(position, event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double-click event in place of the second press, so other buttons must be passed
    // on or every second quick click of theirs would be lost.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    m_navigation.wordAt(screen().hitTest(point), &m_unitStart, &m_unitEnd);
    m_byLines = false;
    m_dragging = true;
    setSelection(m_unitStart, m_unitEnd);
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    m_tripleClickPoint = point;
}

void TextView::extendMouseSelection(QPointF point) {
    const QRectF rect = viewport()->rect();
    // A point above or below the view is treated as lying on its edge, so the selection grows line
    // by line with the auto-scroll and does not jump ahead.
    point.setY(std::clamp(point.y(), rect.top(), rect.bottom()));
    const qsizetype position = screen().hitTest(point);
    if (m_unitStart < 0) {
        if (position != m_caret.position) {
            setCaret({m_caret.anchor, position});
            viewport()->update();
        }
        return;
    }
    qsizetype start = position, end = position;
    if (m_byLines)
        m_navigation.lineAt(position, &start, &end);
    else
        m_navigation.wordAt(position, &start, &end);
    // The unit first clicked stays selected in either direction. With a word at 10 to 15, dragging
    // to a word at 3 to 7 puts the anchor at 15 and the caret at 3; dragging to one at 20 to 25
    // puts the anchor at 10 and the caret at 25.
    if (start < m_unitStart)
        setCaret({m_unitEnd, start, m_caret.x});
    else
        setCaret({m_unitStart, std::max(end, m_unitEnd), m_caret.x});
    viewport()->update();
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (m_mightStartDrag && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_mousePoint).manhattanLength() >
            QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = event->position();
    extendMouseSelection(m_mousePoint);
    const QRect rect = viewport()->rect();
    if (m_mousePoint.y() < rect.top() || m_mousePoint.y() > rect.bottom())
        m_autoScroll.start(autoScrollInterval, this);
    else
        m_autoScroll.stop();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The press on the selection did not turn into a drag, so it was a plain click: the caret move
    // that mousePressEvent put off happens now.
    if (m_mightStartDrag) {
        m_mightStartDrag = false;
        moveCursor(screen().hitTest(event->position()), false);
        return;
    }
    m_dragging = false;
    m_autoScroll.stop();
    offerSelection();
    restartBlinking();
}

// What the user selected, by mouse or by keys, is the X selection, as in other X programs; the
// text is given out only when one of them asks.
void TextView::offerSelection() {
    QClipboard* clipboard = QApplication::clipboard();
    // An empty selection leaves the X selection as it is. On platforms without one nothing
    // happens.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

// --- Editing ---

void TextView::replaceSelection(TextBuffer&& text) {
    if (m_readOnly)
        return;
    const qsizetype from = selectionStart(), count = selectionEnd() - from;
    // Read before the move below, after which the buffer's contents are no longer to be relied on.
    const qsizetype added = text.length();
    if (count == 0 && added == 0)
        return;
    // While m_editing is set, contentsChange leaves a composition alone, does not take the change
    // for a new text and does not announce the caret. The caret is announced once, by the setCaret
    // after the change, at its final place.
    m_editing = true;
    m_document->replace(from, count, std::move(text));
    m_editing = false;
    setCaret({from + added, from + added});
    ensureCursorVisible();
    restartBlinking();
}

void TextView::replaceSelection(QStringView text, TextDocument::EditKind kind) {
    if (m_readOnly)
        return;
    const qsizetype from = selectionStart(), count = selectionEnd() - from;
    if (count == 0 && text.isEmpty())
        return;
    m_editing = true;
    m_document->replace(from, count, text, kind);
    m_editing = false;
    setCaret({from + text.size(), from + text.size()});
    ensureCursorVisible();
    restartBlinking();
}

// A run of deleting keys at one place is undone as one step, as in Qt's fields.
void TextView::removeTo(qsizetype position) {
    // An existing selection is removed in place of the range up to `position`. Without one the
    // range is selected first, in either direction, and with Tell::Later nobody hears of that
    // passing selection. A position equal to the caret's, such as Backspace at the start of the
    // text, removes nothing.
    if (!hasSelection())
        setCaret({position, m_caret.position, m_caret.x}, Tell::Later);
    replaceSelection({}, TextDocument::EditKind::Deleting);
}

bool TextView::editKey(QKeyEvent* event, const KeyBinding* binding) {
    const TextBuffer& buffer = m_document->buffer();
    // Tested before the binding, so plain or Shift+Backspace is handled here even if the key table
    // has an entry for it.
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // One code point back: a base character keeps its marks until they are gone.
        qsizetype target = std::max<qsizetype>(m_caret.position - 1, 0);
        // For "a" followed by an emoji stored as two units, the caret at 3 gives target 2, a low
        // surrogate with its high half at 1, so both go. The test for target > 0 keeps both reads
        // inside the text, also when it is empty.
        if (target > 0 && QChar(buffer.at(target)).isLowSurrogate() &&
            QChar(buffer.at(target - 1)).isHighSurrogate())
            --target;
        removeTo(target);
    } else if (binding) {
        runKey(*binding);
    } else if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        redo();
    } else if (typesTab(event)) {
        replaceSelection(u"\t", TextDocument::EditKind::Typing);
    } else if (isTypedText(event)) {
        replaceSelection(event->text(), TextDocument::EditKind::Typing);
    } else {
        return false;
    }
    return true;
}

void TextView::runKey(const KeyBinding& binding) {
    const qsizetype position = m_caret.position;
    switch (binding.command) {
    case KeyCommand::SelectAll:
        selectAll();
        offerSelection();
        break;
    case KeyCommand::Copy:
        copy();
        break;
    case KeyCommand::Move:
        moveCaret(binding.move, binding.keepAnchor);
        // Only moves that extend the selection offer it; a plain move has just dropped it.
        if (binding.keepAnchor)
            offerSelection();
        break;
    case KeyCommand::Break:
        replaceSelection(u"\n", TextDocument::EditKind::Typing);
        break;
    case KeyCommand::Undo:
        undo();
        break;
    case KeyCommand::Redo:
        redo();
        break;
    case KeyCommand::Cut:
        cut();
        break;
    case KeyCommand::Paste:
        paste();
        break;
    case KeyCommand::DeleteNext:
        // SkipCharacters steps over a whole visible character with its combining marks, unlike
        // Backspace, which takes one code point.
        removeTo(m_navigation.step(position, true, QTextLayout::SkipCharacters));
        break;
    case KeyCommand::DeletePrevious:
        removeTo(std::max<qsizetype>(position - 1, 0));
        break;
    case KeyCommand::DeleteNextWord:
        removeTo(m_navigation.step(position, true, QTextLayout::SkipWords));
        break;
    case KeyCommand::DeletePreviousWord:
        removeTo(m_navigation.step(position, false, QTextLayout::SkipWords));
        break;
    case KeyCommand::DeleteToEndOfLine: {
        const TextBuffer& buffer = m_document->buffer();
        // Goes by the paragraph, so in wrapped text the deletion runs past the end of the screen
        // line.
        const qsizetype paragraph = buffer.paragraphAt(position);
        removeTo(buffer.paragraphStart(paragraph) + buffer.paragraphLength(paragraph));
        break;
    }
    }
}

void TextView::keyPressEvent(QKeyEvent* event) {
    const KeyBinding* binding = keyBinding(event);
    bool handled = true;
    // Select All and Copy change no text and work in both modes. Other bindings reach only
    // editKey, so the editing commands cannot run while the view is read-only.
    if (binding &&
        (binding->command == KeyCommand::SelectAll || binding->command == KeyCommand::Copy))
        runKey(*binding);
    else
        handled = m_readOnly ? readOnlyKey(event) : editKey(event, binding);
    if (!handled) {
        event->ignore();
        return;
    }
    event->accept();
}

// Without a caret to move, keys scroll the text as Qt's read-only field does.
bool TextView::readOnlyKey(QKeyEvent* event) {
    // The scroll bar's own actions are used, so steps and pages pass through the handler set up in
    // the constructor and move by screen lines.
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Space) {
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier
                               ? QAbstractSlider::SliderPageStepSub
                               : QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else if (event == QKeySequence::MoveToPreviousPage) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event == QKeySequence::MoveToNextPage) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        // Left and Right do not come here: they count as handled though they do nothing. Other
        // keys are left for the parent widget.
        return false;
    }
    return true;
}

bool TextView::event(QEvent* event) {
    // Keys the view handles itself are not taken by the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        takesBeforeShortcuts(static_cast<QKeyEvent*>(event), m_readOnly)) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // arrives in keyPressEvent.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TextView::contentsChange(qsizetype from, qsizetype removed, qsizetype added) {
    // A change from elsewhere ends what an input method was composing.
    if (!m_editing && !m_layouts.preeditText().isEmpty()) {
        m_layouts.setPreedit(-1, {});
        endPreeditGroup();
    }
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype oldLength = m_length, oldParagraphs = m_paragraphs;
    m_length = buffer.length();
    m_paragraphs = buffer.paragraphCount();
    Caret caret = m_caret;
    LineRef top = m_lines.top();
    if (!m_editing && from == 0 && removed == oldLength && added == m_length) {
        // A new text: shown from its start.
        m_layouts.clear();
        top = {};
        caret = {};
    } else {
        const qsizetype first = buffer.paragraphAt(from);
        // Counted by the blocks, not by a scan: an undo may put back the whole text.
        const qsizetype addedBreaks = buffer.paragraphAt(from + added) - first;
        // The removed text is gone, so its breaks follow from the counts. If 3 breaks came in and
        // the paragraphs went from 10 to 12, then 3 - 2 = 1 break was removed, and a top paragraph
        // beyond the change moves down by 2.
        const qsizetype removedBreaks = addedBreaks - (m_paragraphs - oldParagraphs);
        m_layouts.paragraphsChanged(first, first + removedBreaks, first + addedBreaks);
        // The lines in view stay in view: a change that keeps the number of breaks (replacing
        // every match, its undo) keeps the top line where it was.
        if (top.paragraph > first + removedBreaks)
            top.paragraph += m_paragraphs - oldParagraphs;
        else if (top.paragraph > first && removedBreaks != addedBreaks)
            top = {first, 0, 0};
        const ScatteredEdit* scattered = m_document->scatteredChange();
        // Keeps a position with its text. For 4 units at 10 replaced by 6, position 8 stays, 20
        // becomes 22, and 12, inside the removed text, goes to 10. A scattered edit maps positions
        // itself, since one range would cover untouched text between its places.
        const auto adjusted = [&](qsizetype position) {
            if (scattered)
                return scattered->positionAfterChange(position);
            if (position < from)
                return position;
            if (position >= from + removed)
                return position - removed + added;
            return from;
        };
        caret.anchor = adjusted(caret.anchor);
        caret.position = adjusted(caret.position);
        m_followedScattered = scattered != nullptr;
    }
    m_lines.setTop(m_layouts.clamped(top));
    // The caret must fit the new text before any listener runs, but it is announced only after
    // textChanged.
    setCaret(caret, Tell::Later);
    if (QAccessible::isActive()) {
        // The removed text is gone; its length is told with spaces. A change of megabytes is
        // told by its start only: a screen reader reads on from the text itself, and a copy of
        // a whole large text would stall the window.
        constexpr qsizetype Told = qsizetype(1) << 20;
        const QString addedText = buffer.text(from, std::min(added, Told));
        const QString removedText(std::min(removed, Told), u' ');
        if (removed == 0) {
            QAccessibleTextInsertEvent event(this, int(from), addedText);
            QAccessible::updateAccessibility(&event);
        } else if (added == 0) {
            QAccessibleTextRemoveEvent event(this, int(from), removedText);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, int(from), removedText, addedText);
            QAccessible::updateAccessibility(&event);
        }
    }
    emit textChanged();
    // An edit of the view's own tells of the caret when it is done.
    if (!m_editing)
        setCaret(m_caret);
    // The length has changed even if the top has not, so this clamps the top again and brings the
    // scroll bar's range up to date.
    setTop(m_lines.top());
    viewport()->update();
}

void TextView::undo() {
    if (m_readOnly || !m_document->canUndo())
        return;
    m_editing = true;
    // Cleared first because contentsChange sets it during the undo; a value left from an earlier
    // change would decide wrongly below. When it is set, setCaret only announces the caret
    // contentsChange has already moved, without scrolling to it.
    m_followedScattered = false;
    const qsizetype caret = m_document->undo();
    m_editing = false;
    // After many replacements at once the caret stays by its text, and the view with it.
    if (m_followedScattered)
        setCaret(m_caret);
    else
        moveCursor(std::clamp<qsizetype>(caret, 0, m_length), false);
}

void TextView::redo() {
    if (m_readOnly || !m_document->canRedo())
        return;
    // Works as in undo: the flag keeps contentsChange from announcing the caret before its final
    // place is known.
    m_editing = true;
    m_followedScattered = false;
    const qsizetype caret = m_document->redo();
    m_editing = false;
    // After many replacements at once the caret stays by its text, and the view with it.
    if (m_followedScattered)
        setCaret(m_caret);
    else
        moveCursor(std::clamp<qsizetype>(caret, 0, m_length), false);
}

QStringList TextView::displayedLines(qsizetype limit) const {
    return m_lines.allLines(limit);
}

} // namespace papyrant
