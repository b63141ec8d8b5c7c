#include "textview.h"

#include "textviewaccessible.h"

#include "text/textcodec.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <private/qguiapplication_p.h>

#include <algorithm>
#include <climits>

namespace papyrant {

namespace {

constexpr int autoScrollInterval = 50;

bool isBreakCharacter(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Typed text as Qt's own fields take it: printable characters, format characters and tabs,
// never a control shortcut (AltGr, which is Ctrl+Alt, still types).
bool isTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    if (event->modifiers() == Qt::ControlModifier ||
        event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t')
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Tab moves the focus on; Ctrl+Tab types a tab, as in the multi-line fields of dialogs.
bool isTabKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier;
}

} // namespace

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
            lines = visibleLineCount();
            break;
        case QAbstractSlider::SliderPageStepSub:
            lines = -visibleLineCount();
            break;
        default:
            return;
        }
        LineRef top = m_top;
        for (; lines > 0 && m_layouts.nextLine(top); --lines) {
        }
        for (; lines < 0 && m_layouts.previousLine(top); ++lines) {
        }
        top = std::min(top, maximumTop());
        verticalScrollBar()->setSliderPosition(int(m_layouts.lineStart(top)));
    });
    setDocument(nullptr);
}

TextView::~TextView() {
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
}

void TextView::setDocument(TextDocument* document) {
    if (document && document == m_document)
        return;
    if (m_document) {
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
    m_length = m_document->length();
    m_paragraphs = m_document->buffer().paragraphCount();
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    m_anchor = m_position = 0;
    m_x = -1;
    m_top = {};
    cursorChanged(oldAnchor, oldPosition);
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

void TextView::setCursorPosition(qsizetype position, bool keepAnchor) {
    commitPreedit();
    moveCursor(std::clamp<qsizetype>(position, 0, m_length), keepAnchor);
}

void TextView::setSelection(qsizetype anchor, qsizetype position) {
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_length);
    m_position = std::clamp<qsizetype>(position, 0, m_length);
    m_x = -1;
    cursorChanged(oldAnchor, oldPosition);
    ensureCursorVisible();
    viewport()->update();
}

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

qreal TextView::topMargin() const {
    return m_top == LineRef{} ? TextLayoutCache::margin : 0;
}

bool TextView::lineY(const LineRef& ref, qreal* y) {
    if (ref < m_top)
        return false;
    const qreal height = viewport()->height();
    qreal top = topMargin();
    LineRef line = m_top;
    while (top < height) {
        if (line == ref) {
            *y = top;
            return true;
        }
        top += m_layouts.lineHeight(line);
        if (!m_layouts.nextLine(line))
            break;
    }
    return false;
}

LineRef TextView::lineAtY(qreal y, qreal* lineTop) {
    LineRef line = m_top;
    qreal top = topMargin();
    for (;;) {
        const qreal height = m_layouts.lineHeight(line);
        LineRef next = line;
        if (y < top + height || !m_layouts.nextLine(next))
            break;
        top += height;
        line = next;
    }
    if (lineTop)
        *lineTop = top;
    return line;
}

qsizetype TextView::hitTest(QPointF point) {
    const LineRef ref = lineAtY(point.y());
    const QTextLine line = m_layouts.textLine(ref);
    return m_layouts.segmentPosition(ref.paragraph, ref.segment) + line.xToCursor(point.x());
}

int TextView::layoutOffset(const QTextLayout* layout, qsizetype local) const {
    const int preedit = layout->preeditAreaPosition();
    if (preedit < 0 || layout->preeditAreaText().isEmpty() || local < preedit)
        return int(local);
    return int(local) +
           (local == preedit ? m_preeditCursor : int(layout->preeditAreaText().size()));
}

qreal TextView::cursorX(qsizetype position) {
    const LineRef ref = m_layouts.lineAt(position);
    const qsizetype local = position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const QTextLayout* layout = m_layouts.layout(ref.paragraph, ref.segment);
    return m_layouts.textLine(ref).cursorToX(layoutOffset(layout, local));
}

QRect TextView::cursorRect() {
    const LineRef ref = m_layouts.lineAt(m_position);
    qreal y = 0;
    if (!lineY(ref, &y))
        return {};
    const QTextLayout* layout = m_layouts.layout(ref.paragraph, ref.segment);
    const qsizetype local = m_position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const int offset = layoutOffset(layout, local);
    const QTextLine line = layout->lineForTextPosition(offset).isValid()
                               ? layout->lineForTextPosition(offset)
                               : m_layouts.textLine(ref);
    return QRectF(line.cursorToX(offset), y + line.y() - m_layouts.textLine(ref).y(), 1,
                  line.height())
        .toAlignedRect();
}

QRectF TextView::characterRect(qsizetype position) {
    if (position < 0 || position >= m_length)
        return {};
    const LineRef ref = m_layouts.lineAt(position);
    qreal y = 0;
    if (!lineY(ref, &y))
        return {};
    const QTextLine line = m_layouts.textLine(ref);
    const qsizetype local = position - m_layouts.segmentPosition(ref.paragraph, ref.segment);
    const qreal x = line.cursorToX(int(local));
    const QFontMetricsF metrics(font());
    const QChar c = m_document->buffer().at(position);
    const qreal width = c == u'\n' ? 0 : metrics.horizontalAdvance(c);
    return QRectF(x, y, width, line.height());
}

int TextView::visibleLineCount() {
    const qreal height = viewport()->height();
    qreal y = topMargin();
    LineRef line = m_top;
    int count = 0;
    for (;;) {
        const qreal lineHeight = m_layouts.lineHeight(line);
        if (y + lineHeight > height)
            break;
        y += lineHeight;
        ++count;
        if (!m_layouts.nextLine(line)) {
            // Below the end, count lines as high as the last one.
            if (lineHeight > 0)
                count += int((height - y) / lineHeight);
            break;
        }
    }
    return std::max(count, 1);
}

// The top line that shows the last line at the bottom.
LineRef TextView::maximumTop() {
    const qreal visible = viewport()->height() - TextLayoutCache::margin - 1;
    LineRef top = m_layouts.lastLine();
    qreal height = m_layouts.lineHeight(top);
    for (;;) {
        LineRef previous = top;
        if (!m_layouts.previousLine(previous))
            break;
        height += m_layouts.lineHeight(previous);
        if (height > visible)
            break;
        top = previous;
    }
    return top;
}

void TextView::setTop(LineRef top) {
    top = std::min(m_layouts.clamped(top), maximumTop());
    if (top != m_top) {
        m_top = top;
        viewport()->update();
    }
    updateScrollBar();
}

void TextView::scrollLines(int lines) {
    LineRef top = m_top;
    for (; lines > 0 && m_layouts.nextLine(top); --lines) {
    }
    for (; lines < 0 && m_layouts.previousLine(top); ++lines) {
    }
    setTop(top);
}

void TextView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    m_updatingScrollBar = true;
    const qsizetype top = m_layouts.lineStart(m_top);
    const qsizetype maximum = m_layouts.lineStart(maximumTop());
    qreal y = topMargin();
    LineRef line = m_top;
    qsizetype shown = m_layouts.lineEnd(line) - top;
    while (y < viewport()->height()) {
        y += m_layouts.lineHeight(line);
        shown = m_layouts.lineEnd(line) - top;
        if (!m_layouts.nextLine(line))
            break;
    }
    bar->setRange(0, int(std::min<qsizetype>(maximum, INT_MAX)));
    bar->setPageStep(int(std::clamp<qsizetype>(shown, 1, INT_MAX)));
    bar->setSingleStep(1);
    if (!bar->isSliderDown())
        bar->setValue(int(std::min<qsizetype>(top, INT_MAX)));
    m_updatingScrollBar = false;
}

void TextView::scrollContentsBy(int, int) {
    if (m_updatingScrollBar)
        return;
    const LineRef top =
        std::min(m_layouts.lineAt(std::min<qsizetype>(verticalScrollBar()->value(), m_length)),
                 maximumTop());
    if (top != m_top) {
        m_top = top;
        viewport()->update();
    }
}

void TextView::ensureCursorVisible() {
    ensureVisible(m_position);
}

void TextView::ensureVisible(qsizetype position) {
    const LineRef caret = m_layouts.lineAt(std::clamp<qsizetype>(position, 0, m_length));
    if (caret < m_top) {
        setTop(caret);
        return;
    }
    const qreal height = viewport()->height();
    qreal y = 0;
    qreal lineHeight = m_layouts.lineHeight(caret);
    // A line that ends on the bottom edge counts as below it, as in Qt's field.
    if (lineY(caret, &y) && y + lineHeight < height)
        return;
    // Below: the caret's line becomes the last one on screen.
    LineRef top = caret;
    for (;;) {
        LineRef previous = top;
        if (!m_layouts.previousLine(previous))
            break;
        const qreal h =
            m_layouts.lineHeight(previous) + (previous == LineRef{} ? TextLayoutCache::margin : 0);
        if (lineHeight + h > height)
            break;
        lineHeight += h;
        top = previous;
    }
    setTop(top);
}

void TextView::updateLayoutWidth() {
    m_layouts.setWidth(viewport()->width());
    m_top = m_layouts.clamped(m_top);
    setTop(m_top);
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
        m_top = m_layouts.clamped(m_top);
        setTop(m_top);
        viewport()->update();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        QTextOption option = m_layouts.textOption();
        option.setTextDirection(layoutDirection());
        option.setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
        m_layouts.setTextOption(option);
        m_top = m_layouts.clamped(m_top);
        setTop(m_top);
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
    const qsizetype caretPosition =
        m_dropPosition >= 0 ? m_dropPosition
        : m_caretShown && hasFocus() && !m_readOnly && !(preedit && m_preeditHidesCaret)
            ? m_position
            : -1;
    const bool caret = caretPosition >= 0;
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype paragraphs = buffer.paragraphCount();
    const qsizetype from = selectionStart(), to = selectionEnd();

    m_top = m_layouts.clamped(m_top);
    qsizetype paragraph = m_top.paragraph;
    int segment = m_top.segment;
    qreal y = topMargin() - m_layouts.lineTop(m_top);
    const qreal bottom = viewport()->height();
    while (paragraph < paragraphs && y < bottom) {
        QTextLayout* layout = m_layouts.layout(paragraph, segment);
        const qreal height = m_layouts.segmentHeight(paragraph, segment);
        const int segments = m_layouts.segmentCount(paragraph);
        if (y + height >= area.top() && y <= area.bottom()) {
            const qsizetype start = m_layouts.segmentPosition(paragraph, segment);
            const qsizetype length = layout->text().size();
            const bool last = segment + 1 == segments;
            QList<QTextLayout::FormatRange> ranges;
            if (to > from) {
                // A selected break shows as a little selected space after the line.
                const qsizetype end = length + (last && paragraph + 1 < paragraphs ? 1 : 0);
                const qsizetype a = std::max<qsizetype>(from - start, 0);
                const qsizetype b = std::min<qsizetype>(to - start, end);
                if (b > a)
                    ranges.append({int(a), int(b - a), selected});
            }
            layout->draw(&painter, QPointF(0, y), ranges, area);
            const qsizetype local = caretPosition - start;
            if (caret && local >= 0 && (local < length || (local == length && last)))
                layout->drawCursor(&painter, QPointF(0, y), layoutOffset(layout, local), 1);
        }
        y += height;
        if (++segment >= segments) {
            ++paragraph;
            segment = 0;
        }
    }
}

void TextView::restartBlinking() {
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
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
        const QRect rect = viewport()->rect();
        if (m_mousePoint.y() < rect.top())
            scrollLines(-1);
        else if (m_mousePoint.y() > rect.bottom())
            scrollLines(1);
        else
            m_autoScroll.stop();
        extendMouseSelection(m_mousePoint);
    } else if (event->timerId() == m_tripleClick.timerId()) {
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

void TextView::cursorChanged(qsizetype oldAnchor, qsizetype oldPosition, bool announceCaret) {
    if (announceCaret && m_position != oldPosition)
        emit cursorPositionChanged();
    if (m_position == oldPosition && m_anchor == oldAnchor)
        return;
    updateMicroFocus();
    if (QAccessible::isActive()) {
        if (m_position != oldPosition) {
            QAccessibleTextCursorEvent event(this, int(m_position));
            QAccessible::updateAccessibility(&event);
        }
        if (m_anchor != oldAnchor || hasSelection()) {
            QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
            event.setCursorPosition(int(m_position));
            QAccessible::updateAccessibility(&event);
        }
    }
    const bool had = oldAnchor != oldPosition;
    if (hasSelection() != had)
        emit copyAvailable(hasSelection());
    if (hasSelection() != had || hasSelection())
        emit selectionChanged();
}

void TextView::moveCursor(qsizetype position, bool keepAnchor, bool keepX) {
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    m_position = position;
    if (!keepAnchor)
        m_anchor = position;
    if (!keepX)
        m_x = -1;
    cursorChanged(oldAnchor, oldPosition);
    ensureCursorVisible();
    restartBlinking();
}

bool TextView::rightToLeft(qsizetype paragraph) {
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

qsizetype TextView::characterStep(qsizetype position, bool forward, QTextLayout::CursorMode mode) {
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype paragraph = buffer.paragraphAt(position);
    const qsizetype paragraphStart = buffer.paragraphStart(paragraph);
    const qsizetype offset = position - paragraphStart;
    // Over a break in one step.
    if (forward && offset == buffer.paragraphLength(paragraph))
        return std::min(position + 1, m_length);
    if (!forward && offset == 0)
        return std::max<qsizetype>(position - 1, 0);
    int segment = m_layouts.segmentAt(paragraph, offset);
    if (!forward && offset == m_layouts.segmentStart(paragraph, segment))
        --segment;
    const qsizetype start = paragraphStart + m_layouts.segmentStart(paragraph, segment);
    const QTextLayout* layout = m_layouts.layout(paragraph, segment);
    const int local = int(position - start);
    return start + (forward ? layout->nextCursorPosition(local, mode)
                            : layout->previousCursorPosition(local, mode));
}

qsizetype TextView::moved(qsizetype position, Move move) {
    const TextBuffer& buffer = m_document->buffer();
    switch (move) {
    case Move::PreviousCharacter:
        return characterStep(position, false, QTextLayout::SkipCharacters);
    case Move::NextCharacter:
        return characterStep(position, true, QTextLayout::SkipCharacters);
    case Move::Left:
    case Move::Right: {
        const bool forward = (move == Move::Right) != rightToLeft(buffer.paragraphAt(position));
        return characterStep(position, forward, QTextLayout::SkipCharacters);
    }
    case Move::PreviousWord:
        return characterStep(position, false, QTextLayout::SkipWords);
    case Move::NextWord:
        return characterStep(position, true, QTextLayout::SkipWords);
    case Move::WordLeft:
    case Move::WordRight: {
        const bool forward = (move == Move::WordRight) != rightToLeft(buffer.paragraphAt(position));
        return characterStep(position, forward, QTextLayout::SkipWords);
    }
    case Move::Up:
    case Move::Down: {
        LineRef ref = m_layouts.lineAt(position);
        if (m_x < 0)
            m_x = cursorX(position);
        if (!(move == Move::Up ? m_layouts.previousLine(ref) : m_layouts.nextLine(ref)))
            return position;
        return m_layouts.segmentPosition(ref.paragraph, ref.segment) +
               m_layouts.textLine(ref).xToCursor(m_x);
    }
    case Move::StartOfLine:
        return m_layouts.lineStart(m_layouts.lineAt(position));
    case Move::EndOfLine: {
        const LineRef ref = m_layouts.lineAt(position);
        const QTextLine line = m_layouts.textLine(ref);
        const qsizetype paragraphEnd =
            buffer.paragraphStart(ref.paragraph) + buffer.paragraphLength(ref.paragraph);
        if (line.textLength() == 0)
            return paragraphEnd;
        qsizetype end = m_layouts.lineEnd(ref);
        // A wrapped line ends before the space it was wrapped at.
        if (end < paragraphEnd && end > 0 && QChar(buffer.at(end - 1)).isSpace())
            --end;
        return end;
    }
    case Move::Start:
        return 0;
    case Move::End:
        return m_length;
    case Move::PageUp:
    case Move::PageDown:
        break;
    }
    return position;
}

void TextView::pageStep(bool down, bool keepAnchor) {
    ensureCursorVisible();
    const LineRef caret = m_layouts.lineAt(m_position);
    qreal caretY = 0;
    if (!lineY(caret, &caretY))
        caretY = 0;
    if (m_x < 0)
        m_x = cursorX(m_position);
    const qreal height = viewport()->height();
    // The page scrolls and the caret keeps its place on screen; where the text ends first, the
    // caret goes to its first or last line.
    LineRef target;
    if (down) {
        const LineRef last = m_layouts.lastLine();
        qreal lastY = 0;
        if (lineY(last, &lastY) && lastY + m_layouts.lineHeight(last) <= height) {
            target = last;
        } else {
            // The first line not wholly shown comes to the top.
            LineRef top = m_top;
            qreal y = topMargin();
            for (;;) {
                const qreal lineHeight = m_layouts.lineHeight(top);
                if (y + lineHeight > height)
                    break;
                y += lineHeight;
                if (!m_layouts.nextLine(top))
                    break;
            }
            setTop(top);
            target = m_top;
            y = topMargin();
            while (y < caretY) {
                y += m_layouts.lineHeight(target);
                if (!m_layouts.nextLine(target))
                    break;
            }
        }
    } else {
        // The first line at or below one page up comes to the top.
        LineRef top = m_top;
        qreal climbed = 0;
        bool reachedStart = false;
        for (;;) {
            LineRef previous = top;
            if (!m_layouts.previousLine(previous)) {
                reachedStart = true;
                break;
            }
            climbed += m_layouts.lineHeight(previous);
            if (climbed > height)
                break;
            top = previous;
        }
        const bool moved = top != m_top;
        setTop(top);
        target = reachedStart && !moved ? LineRef{} : lineAtY(caretY);
    }
    if (target == caret)
        return;
    const qsizetype position = m_layouts.segmentPosition(target.paragraph, target.segment) +
                               m_layouts.textLine(target).xToCursor(m_x);
    moveCursor(position, keepAnchor, true);
}

bool TextView::moveKey(QKeyEvent* event) {
    struct Binding {
        QKeySequence::StandardKey key;
        Move move;
        bool keepAnchor;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    };
    for (const Binding& binding : bindings) {
        if (!event->matches(binding.key))
            continue;
        if (binding.move == Move::PageUp || binding.move == Move::PageDown) {
            pageStep(binding.move == Move::PageDown, binding.keepAnchor);
            return true;
        }
        Move move = binding.move;
        const bool vertical = move == Move::Up || move == Move::Down;
        // Selecting past the first or last line takes the rest of the text.
        if (vertical && binding.keepAnchor) {
            LineRef line = m_layouts.lineAt(m_position);
            if (move == Move::Up ? !m_layouts.previousLine(line) : !m_layouts.nextLine(line))
                move = move == Move::Up ? Move::Start : Move::End;
        }
        qsizetype position = moved(m_position, move);
        // A step by character without Shift ends a selection at its edge in that direction.
        if (!binding.keepAnchor && hasSelection() && (move == Move::Left || move == Move::Right)) {
            const bool forward =
                (move == Move::Right) != rightToLeft(m_document->buffer().paragraphAt(m_position));
            position = forward ? selectionEnd() : selectionStart();
        }
        moveCursor(position, binding.keepAnchor,
                   vertical && move != Move::Start && move != Move::End);
        return true;
    }
    return false;
}

void TextView::selectAll() {
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    m_anchor = 0;
    m_position = m_length;
    m_x = -1;
    // As in Qt's fields, selecting everything moves no caret that anyone is told of.
    cursorChanged(oldAnchor, oldPosition, false);
    viewport()->update();
}

// --- Mouse ---

void TextView::selectWordAt(qsizetype position, qsizetype* start, qsizetype* end) {
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype paragraph = buffer.paragraphAt(position);
    const qsizetype offset = position - buffer.paragraphStart(paragraph);
    const int segment = m_layouts.segmentAt(paragraph, offset);
    const qsizetype base = m_layouts.segmentPosition(paragraph, segment);
    const QString text = m_layouts.layout(paragraph, segment)->text();
    const qsizetype local = position - base;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(local);
    qsizetype a = local;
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
    finder.setPosition(local);
    qsizetype b = local;
    if (!(finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) {
        while (b < text.size()) {
            b = finder.toNextBoundary();
            if (b < 0) {
                b = text.size();
                break;
            }
            if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)
                break;
        }
    }
    *start = base + std::max<qsizetype>(a, 0);
    *end = base + std::max(b, a);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    commitPreedit();
    m_mightStartDrag = false;
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QApplication::clipboard();
        if (!m_readOnly && clipboard->supportsSelection()) {
            moveCursor(hitTest(point), false);
            replaceSelection(lineBreaksAsNewlines(clipboard->text(QClipboard::Selection)),
                             TextDocument::EditKind::Other);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_mousePoint = point;
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        // The whole line with its break.
        m_tripleClick.stop();
        const TextBuffer& buffer = m_document->buffer();
        const qsizetype paragraph = buffer.paragraphAt(hitTest(point));
        m_unitStart = buffer.paragraphStart(paragraph);
        m_unitEnd = std::min(m_unitStart + buffer.paragraphLength(paragraph) + 1, m_length);
        m_byLines = true;
        setSelection(m_unitStart, m_unitEnd);
        return;
    }
    m_unitStart = m_unitEnd = -1;
    const qsizetype position = hitTest(point);
    // A press on the selection may start dragging it; a release without a move places the caret.
    if (hasSelection() && !(event->modifiers() & Qt::ShiftModifier) &&
        position >= selectionStart() && position <= selectionEnd() && onText(point)) {
        m_dragging = false;
        m_mightStartDrag = true;
        return;
    }
    moveCursor(position, event->modifiers() & Qt::ShiftModifier);
}

bool TextView::onText(QPointF point) {
    const LineRef ref = lineAtY(point.y());
    qreal y = 0;
    if (!lineY(ref, &y) || point.y() < y || point.y() >= y + m_layouts.lineHeight(ref))
        return false;
    const QTextLine line = m_layouts.textLine(ref);
    return point.x() >= line.x() && point.x() <= line.x() + line.naturalTextWidth();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    selectWordAt(hitTest(point), &m_unitStart, &m_unitEnd);
    m_byLines = false;
    m_dragging = true;
    setSelection(m_unitStart, m_unitEnd);
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    m_tripleClickPoint = point;
}

void TextView::extendMouseSelection(QPointF point) {
    const QRectF rect = viewport()->rect();
    point.setY(std::clamp(point.y(), rect.top(), rect.bottom()));
    const qsizetype position = hitTest(point);
    if (m_unitStart < 0) {
        if (position != m_position) {
            const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
            m_position = position;
            m_x = -1;
            cursorChanged(oldAnchor, oldPosition);
            viewport()->update();
        }
        return;
    }
    qsizetype start = position, end = position;
    if (m_byLines) {
        const TextBuffer& buffer = m_document->buffer();
        const qsizetype paragraph = buffer.paragraphAt(position);
        start = buffer.paragraphStart(paragraph);
        end = std::min(start + buffer.paragraphLength(paragraph) + 1, m_length);
    } else {
        selectWordAt(position, &start, &end);
    }
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    if (start < m_unitStart) {
        m_anchor = m_unitEnd;
        m_position = start;
    } else {
        m_anchor = m_unitStart;
        m_position = std::max(end, m_unitEnd);
    }
    cursorChanged(oldAnchor, oldPosition);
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
    if (m_mightStartDrag) {
        m_mightStartDrag = false;
        moveCursor(hitTest(event->position()), false);
        return;
    }
    m_dragging = false;
    m_autoScroll.stop();
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    restartBlinking();
}

// --- Editing ---

void TextView::replaceSelection(QStringView text, TextDocument::EditKind kind) {
    if (m_readOnly)
        return;
    const qsizetype from = selectionStart(), count = selectionEnd() - from;
    if (count == 0 && text.isEmpty())
        return;
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    m_editing = true;
    m_document->replace(from, count, text, kind);
    m_editing = false;
    m_anchor = m_position = from + text.size();
    m_x = -1;
    cursorChanged(oldAnchor, oldPosition);
    ensureCursorVisible();
    restartBlinking();
}

// A run of deleting keys at one place is undone as one step, as in Qt's fields.
void TextView::removeTo(qsizetype position) {
    if (!hasSelection())
        m_anchor = position;
    replaceSelection({}, TextDocument::EditKind::Deleting);
}

bool TextView::editKey(QKeyEvent* event) {
    const TextBuffer& buffer = m_document->buffer();
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // One code point back: a base character keeps its marks until they are gone.
        qsizetype target = std::max<qsizetype>(m_position - 1, 0);
        if (target > 0 && QChar(buffer.at(target)).isLowSurrogate() &&
            QChar(buffer.at(target - 1)).isHighSurrogate())
            --target;
        removeTo(target);
    } else if (event == QKeySequence::InsertParagraphSeparator ||
               event == QKeySequence::InsertLineSeparator) {
        // Shift+Enter breaks the line as Enter does: a line separator would look like a break
        // on screen yet be another character in the file.
        replaceSelection(u"\n", TextDocument::EditKind::Typing);
    } else if (isTabKey(event)) {
        replaceSelection(u"\t", TextDocument::EditKind::Typing);
    } else if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo ||
               (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        redo();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Delete) {
        removeTo(characterStep(m_position, true, QTextLayout::SkipCharacters));
    } else if (event == QKeySequence::Backspace) {
        removeTo(std::max<qsizetype>(m_position - 1, 0));
    } else if (event == QKeySequence::DeleteEndOfWord) {
        removeTo(characterStep(m_position, true, QTextLayout::SkipWords));
    } else if (event == QKeySequence::DeleteStartOfWord) {
        removeTo(characterStep(m_position, false, QTextLayout::SkipWords));
    } else if (event == QKeySequence::DeleteEndOfLine) {
        const qsizetype paragraph = buffer.paragraphAt(m_position);
        removeTo(buffer.paragraphStart(paragraph) + buffer.paragraphLength(paragraph));
    } else if (isTypedText(event)) {
        replaceSelection(event->text(), TextDocument::EditKind::Typing);
    } else {
        return false;
    }
    return true;
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (m_readOnly ? !readOnlyKey(event) : !moveKey(event) && !editKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
}

// Without a caret to move, keys scroll the text as Qt's read-only field does.
bool TextView::readOnlyKey(QKeyEvent* event) {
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
        return false;
    }
    return true;
}

bool TextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the view handles itself are not taken by the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        static const QKeySequence::StandardKey own[] = {
            QKeySequence::Copy,
            QKeySequence::Paste,
            QKeySequence::Cut,
            QKeySequence::Redo,
            QKeySequence::Undo,
            QKeySequence::MoveToNextWord,
            QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToStartOfDocument,
            QKeySequence::MoveToEndOfDocument,
            QKeySequence::SelectNextWord,
            QKeySequence::SelectPreviousWord,
            QKeySequence::SelectStartOfLine,
            QKeySequence::SelectEndOfLine,
            QKeySequence::SelectStartOfDocument,
            QKeySequence::SelectEndOfDocument,
            QKeySequence::SelectAll,
            QKeySequence::Delete,
            QKeySequence::DeleteEndOfWord,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfLine,
            QKeySequence::MoveToNextPage,
            QKeySequence::MoveToPreviousPage,
            QKeySequence::SelectNextPage,
            QKeySequence::SelectPreviousPage,
        };
        bool take = false;
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier ||
            modifiers == Qt::KeypadModifier) {
            take = key->key() < Qt::Key_Escape;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                take = true;
                break;
            default:
                break;
            }
        }
        for (QKeySequence::StandardKey standard : own)
            take = take || key->matches(standard);
        take = take || (!m_readOnly && isTabKey(key));
        if (take) {
            key->accept();
            return true;
        }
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
    const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
    if (!m_editing && from == 0 && removed == oldLength && added == m_length) {
        // A new text: shown from its start.
        m_layouts.clear();
        m_top = {};
        m_anchor = m_position = 0;
        m_x = -1;
    } else {
        const qsizetype first = buffer.paragraphAt(from);
        qsizetype addedBreaks = 0;
        buffer.forEachPiece(from, added, [&addedBreaks](QStringView piece) {
            addedBreaks += piece.count(u'\n');
            return true;
        });
        const qsizetype removedBreaks = addedBreaks - (m_paragraphs - oldParagraphs);
        m_layouts.paragraphsChanged(first, first + removedBreaks, first + addedBreaks);
        if (m_top.paragraph > first + removedBreaks)
            m_top.paragraph += m_paragraphs - oldParagraphs;
        else if (m_top.paragraph > first)
            m_top = {first, 0, 0};
        const auto adjusted = [&](qsizetype position) {
            if (position < from)
                return position;
            if (position >= from + removed)
                return position - removed + added;
            return from;
        };
        m_anchor = adjusted(m_anchor);
        m_position = adjusted(m_position);
    }
    m_top = m_layouts.clamped(m_top);
    if (QAccessible::isActive()) {
        // The removed text is gone; its length is told with spaces.
        const QString addedText = buffer.text(from, added);
        const QString removedText(removed, u' ');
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
    if (!m_editing) {
        cursorChanged(oldAnchor, oldPosition);
    }
    setTop(m_top);
    viewport()->update();
}

void TextView::undo() {
    if (m_readOnly || !m_document->canUndo())
        return;
    m_editing = true;
    const qsizetype caret = m_document->undo();
    m_editing = false;
    moveCursor(std::clamp<qsizetype>(caret, 0, m_length), false);
}

void TextView::redo() {
    if (m_readOnly || !m_document->canRedo())
        return;
    m_editing = true;
    const qsizetype caret = m_document->redo();
    m_editing = false;
    moveCursor(std::clamp<qsizetype>(caret, 0, m_length), false);
}

void TextView::copy() {
    if (hasSelection())
        QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut() {
    if (m_readOnly || !hasSelection())
        return;
    copy();
    replaceSelection({}, TextDocument::EditKind::Other);
}

void TextView::paste() {
    if (m_readOnly)
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data && canInsertFromMimeData(data))
        insertFromMimeData(data);
}

// --- Input methods ---

void TextView::inputMethodEvent(QInputMethodEvent* event) {
    const QString& preedit = event->preeditString();
    const bool gettingInput = !event->commitString().isEmpty() ||
                              preedit != m_layouts.preeditText() || event->replacementLength() > 0;
    if (m_readOnly || (!gettingInput && event->attributes().isEmpty())) {
        event->ignore();
        return;
    }
    // The selection or text around the caret replaced by the composed text is one undo step, from
    // the start of composing to its commit; a plain commit is typed.
    if (!m_preeditGroup &&
        (hasSelection() || event->replacementLength() > 0 || event->replacementStart() != 0)) {
        m_document->beginEditGroup();
        m_preeditGroup = true;
    }
    const bool replacing = m_preeditGroup;
    if (gettingInput && hasSelection())
        replaceSelection({}, TextDocument::EditKind::Other);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        const qsizetype from =
            std::clamp<qsizetype>(m_position + event->replacementStart(), 0, m_length);
        const qsizetype to =
            std::clamp<qsizetype>(from + event->replacementLength(), from, m_length);
        const qsizetype oldAnchor = m_anchor, oldPosition = m_position;
        m_anchor = from;
        m_position = to;
        cursorChanged(oldAnchor, oldPosition, false);
        replaceSelection(lineBreaksAsNewlines(event->commitString()),
                         replacing ? TextDocument::EditKind::Other
                                   : TextDocument::EditKind::Typing);
    }
    const TextBuffer& buffer = m_document->buffer();
    QList<QTextLayout::FormatRange> formats;
    m_preeditCursor = 0;
    m_preeditHidesCaret = false;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            const qsizetype base = buffer.paragraphStart(buffer.paragraphAt(m_position));
            setSelection(base + attribute.start, base + attribute.start + attribute.length);
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_preeditHidesCaret = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                formats.append({attribute.start, attribute.length, format});
        }
    }
    if (formats.isEmpty() && !preedit.isEmpty()) {
        // An input method that says nothing of its looks gets the usual underline.
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({0, int(preedit.size()), underline});
    }
    if (gettingInput || preedit != m_layouts.preeditText())
        m_layouts.setPreedit(m_position, preedit, formats);
    if (m_preeditGroup && preedit.isEmpty())
        endPreeditGroup();
    ensureCursorVisible();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

void TextView::commitPreedit() {
    if (m_layouts.preeditText().isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    if (m_layouts.preeditText().isEmpty())
        return;
    m_layouts.setPreedit(-1, {});
    m_preeditCursor = 0;
    m_preeditHidesCaret = false;
    endPreeditGroup();
    viewport()->update();
}

void TextView::endPreeditGroup() {
    if (!m_preeditGroup)
        return;
    m_preeditGroup = false;
    m_document->endEditGroup();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    auto* self = const_cast<TextView*>(this);
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype paragraph = buffer.paragraphAt(m_position);
    const qsizetype base = buffer.paragraphStart(paragraph);
    // Caret rectangles in viewport coordinates, as Qt's field gives them.
    const auto rectAt = [self](qsizetype position) {
        const LineRef ref = self->m_layouts.lineAt(position);
        qreal y = 0;
        if (!self->lineY(ref, &y))
            y = -self->viewport()->height();
        const QTextLayout* layout = self->m_layouts.layout(ref.paragraph, ref.segment);
        const qsizetype local =
            position - self->m_layouts.segmentPosition(ref.paragraph, ref.segment);
        const int offset = self->layoutOffset(layout, local);
        QTextLine line = layout->lineForTextPosition(offset);
        if (!line.isValid())
            line = self->m_layouts.textLine(ref);
        y += line.y() - self->m_layouts.textLine(ref).y();
        return QRectF(line.cursorToX(offset), y, 1, line.height());
    };
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
    case Qt::ImInputItemClipRectangle:
        return QAbstractScrollArea::inputMethodQuery(query);
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImCursorRectangle:
        return rectAt(m_position);
    case Qt::ImAnchorRectangle:
        return rectAt(m_anchor);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
    case Qt::ImAbsolutePosition: {
        const QPointF point = argument.toPointF();
        qsizetype position = m_position;
        if (!point.isNull())
            position = self->hitTest(point);
        return query == Qt::ImAbsolutePosition
                   ? position
                   : position - buffer.paragraphStart(buffer.paragraphAt(position));
    }
    case Qt::ImSurroundingText:
        return buffer.paragraphText(paragraph);
    case Qt::ImCurrentSelection:
        return selectedText().replace(u'\n', QChar::ParagraphSeparator);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImAnchorPosition:
        return m_anchor - base;
    case Qt::ImTextAfterCursor: {
        const qsizetype limit = argument.isValid() ? argument.toInt() : 1024;
        qsizetype end = base + buffer.paragraphLength(paragraph);
        // Whole paragraphs until the limit is reached.
        for (qsizetype next = paragraph + 1; end - m_position < limit && next < m_paragraphs;
             ++next)
            end = buffer.paragraphStart(next) + buffer.paragraphLength(next);
        return buffer.text(m_position, end - m_position);
    }
    case Qt::ImTextBeforeCursor: {
        const qsizetype limit = argument.isValid() ? argument.toInt() : 1024;
        qsizetype start = base;
        for (qsizetype previous = paragraph - 1; m_position - start < limit && previous >= 0;
             --previous)
            start = buffer.paragraphStart(previous);
        return buffer.text(start, m_position - start);
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Context menu ---

namespace {

// The shortcut after an entry's text, unless the window binds that key itself.
QString shortcutText(QKeySequence::StandardKey key) {
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
        !QGuiApplication::styleHints()->showShortcutsInContextMenus() ||
        QGuiApplicationPrivate::instance()->shortcutMap.hasShortcutForKeySequence(key))
        return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

QAction* addEntry(QMenu* menu, const char* source, QKeySequence::StandardKey key,
                  const QString& name, bool enabled) {
    QString text = QCoreApplication::translate("QWidgetTextControl", source);
    if (key != QKeySequence::UnknownKey)
        text += shortcutText(key);
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    action->setObjectName(name);
    if (QIcon::hasThemeIcon(name))
        action->setIcon(QIcon::fromTheme(name));
    return action;
}

} // namespace

QMenu* TextView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    QAction* action = nullptr;
    if (!m_readOnly) {
        action = addEntry(menu, "&Undo", QKeySequence::Undo, QStringLiteral("edit-undo"),
                          m_document->canUndo());
        connect(action, &QAction::triggered, this, &TextView::undo);
        action = addEntry(menu, "&Redo", QKeySequence::Redo, QStringLiteral("edit-redo"),
                          m_document->canRedo());
        connect(action, &QAction::triggered, this, &TextView::redo);
        menu->addSeparator();
        action =
            addEntry(menu, "Cu&t", QKeySequence::Cut, QStringLiteral("edit-cut"), hasSelection());
        connect(action, &QAction::triggered, this, &TextView::cut);
    }
    action =
        addEntry(menu, "&Copy", QKeySequence::Copy, QStringLiteral("edit-copy"), hasSelection());
    connect(action, &QAction::triggered, this, &TextView::copy);
    if (!m_readOnly) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        action = addEntry(menu, "&Paste", QKeySequence::Paste, QStringLiteral("edit-paste"),
                          clipboard && canInsertFromMimeData(clipboard));
        connect(action, &QAction::triggered, this, &TextView::paste);
        action = addEntry(menu, "Delete", QKeySequence::UnknownKey, QStringLiteral("edit-delete"),
                          hasSelection());
        connect(action, &QAction::triggered, this, &TextView::deleteSelected);
    }
    menu->addSeparator();
    action = addEntry(menu, "Select All", QKeySequence::SelectAll, QStringLiteral("select-all"),
                      m_length > 0);
    connect(action, &QAction::triggered, this, &TextView::selectAll);
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextView::deleteSelected() {
    if (hasSelection())
        replaceSelection({}, TextDocument::EditKind::Other);
}

// --- Drag and drop ---

QMimeData* TextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // Unit for unit; the platform's clipboard turns the '\n' breaks into its own.
    data->setText(selectedText());
    return data;
}

bool TextView::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && !source->text().isEmpty();
}

void TextView::insertFromMimeData(const QMimeData* source) {
    if (m_readOnly || !source || !source->hasText())
        return;
    replaceSelection(lineBreaksAsNewlines(source->text()), TextDocument::EditKind::Other);
}

Qt::DropAction TextView::runDrag(QDrag* drag, Qt::DropActions actions,
                                 Qt::DropAction defaultAction) {
    return drag->exec(actions, defaultAction);
}

void TextView::startDrag() {
    m_mightStartDrag = false;
    m_dragging = false;
    m_autoScroll.stop();
    QPointer<QDrag> drag = new QDrag(this);
    QMimeData* data = createMimeDataFromSelection();
    drag->setMimeData(data);
    m_outgoingDrag = data;
    const Qt::DropActions actions =
        m_readOnly ? Qt::CopyAction : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    const Qt::DropAction action =
        runDrag(drag, actions, m_readOnly ? Qt::CopyAction : Qt::MoveAction);
    m_outgoingDrag = nullptr;
    // Moved elsewhere: the text leaves here. A move inside the view was done by the drop.
    if (action == Qt::MoveAction && drag && drag->target() != viewport() && drag->target() != this)
        deleteSelected();
    if (drag)
        drag->deleteLater();
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    m_dropPosition = -1;
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype position = hitTest(event->position());
    if (position != m_dropPosition) {
        m_dropPosition = position;
        viewport()->update();
    }
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropPosition = -1;
    viewport()->update();
    event->accept();
}

void TextView::dropEvent(QDropEvent* event) {
    m_dropPosition = -1;
    viewport()->update();
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    commitPreedit();
    qsizetype position = hitTest(event->position());
    const bool own = event->source() == this || event->source() == viewport() ||
                     (m_outgoingDrag && event->mimeData() == m_outgoingDrag);
    m_document->beginEditGroup();
    if (own && event->dropAction() == Qt::MoveAction && hasSelection()) {
        const qsizetype from = selectionStart(), to = selectionEnd();
        if (position > to)
            position -= to - from;
        else if (position > from)
            position = from;
        replaceSelection({}, TextDocument::EditKind::Other);
    }
    moveCursor(position, false);
    insertFromMimeData(event->mimeData());
    m_document->endEditGroup();
    ensureCursorVisible();
    event->acceptProposedAction();
}

// --- Screen lines ---

QStringList TextView::displayedLines(qsizetype limit) const {
    QStringList lines;
    const TextBuffer& buffer = m_document->buffer();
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
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (limit >= 0 && lines.size() > limit)
        lines.resize(limit);
    return lines;
}

} // namespace papyrant
