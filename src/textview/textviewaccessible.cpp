/*
 * Presents the text view to screen readers through Qt's accessibility interfaces. A factory hands
 * Qt an adapter for each text view it asks about, and the adapter keeps no copy of the text or
 * caret: it reads them from the view, its document and its caret navigation at each call. Offsets
 * from outside are clamped, or swapped for the caret, before they reach the buffer. Edits go
 * straight to the document, while caret and selection changes go through the view. The installing
 * function must run before Qt can find the factory.
 */
#include "textviewaccessible.h"

#include "textview.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <utility>

namespace papyrant {

namespace {

// Marks that end a word as Qt's text layout counts them.
bool isWordSeparator(QChar c) {
    // The underscore is not listed, so foo_bar counts as one word, while a-b is three: a, the
    // hyphen and b.
    switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    // EditableText is the role even for a read-only view; state() tells the two apart.
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The cast holds because createInterface makes this object only for a TextView.
    TextView* view() const { return static_cast<TextView*>(object()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The result travels as void*, so each cast must first pick the right base: with several
        // bases their subobjects lie at different addresses, and a plain this would be read as the
        // wrong interface.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectableText = true;
        state.multiLine = true;
        if (view()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        // Only the value is the document's text; the other kinds, such as the name, belong to the
        // widget.
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        if (!view()->isReadOnly())
            replaceText(0, characterCount(), text);
    }

    // Selection and caret.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // The view has one selection, so any index but 0, like no selection at all, gives the
        // empty range 0, 0.
        if (index == 0 && view()->hasSelection()) {
            *start = int(view()->selectionStart());
            *end = int(view()->selectionEnd());
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // With only one selection to hold, adding one replaces the present one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Setting the caret where it already is, without keeping the anchor, collapses the selection
    // and leaves the text alone.
    void removeSelection(int index) override {
        if (index == 0)
            view()->setCursorPosition(view()->cursorPosition());
    }
    // The start becomes the anchor and the end the caret, so a start greater than the end selects
    // backwards.
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            view()->setSelection(clamped(start), clamped(end));
    }
    int cursorPosition() const override { return int(view()->cursorPosition()); }
    void setCursorPosition(int position) override { view()->setCursorPosition(clamped(position)); }

    // Text, breaks as '\n'.
    QString text(int start, int end) const override {
        // Any pair of offsets gives a valid range: in a text of 10 units, 12 and 4 become 10 and
        // 4, then 4 and 10, which reads 6 units.
        start = clamped(start);
        end = clamped(end);
        if (end < start)
            std::swap(start, end);
        return view()->document()->buffer().text(start, end - start);
    }
    int characterCount() const override { return int(view()->document()->length()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const auto [a, b] = boundaries(validOffset(offset), type);
        *start = int(a);
        *end = int(b);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        offset = validOffset(offset);
        auto [a, b] = boundaries(offset, type);
        // The unit before is the one holding the position just ahead of this unit's start. In "one
        // two", offset 5 lies in the word [4, 7), so position 3 is looked up and gives "one". A
        // unit that starts the text has nothing ahead of it and is returned itself.
        std::tie(a, b) = boundaries(a > 0 ? a - 1 : offset, type);
        *start = int(a);
        *end = int(b);
        return text(*start, *end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        auto [a, b] = boundaries(validOffset(offset), type);
        std::tie(a, b) = boundaries(b, type);
        *start = int(a);
        *end = int(b);
        return text(*start, *end);
    }

    QRect characterRect(int offset) const override {
        // The view answers in viewport coordinates and accessibility wants screen ones, hence the
        // mapping below. A character that is not on screen gives an empty rectangle.
        const QRectF rect = view()->characterRect(offset);
        if (rect.isNull())
            return {};
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft().toPoint()),
                     rect.size().toSize());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local))
            return -1;
        // The hit test gives a caret position, which for a point in the right half of a character
        // can be the one after it. So both that position and the one before are tried, and only a
        // character whose rectangle holds the point counts; empty space beside the text gives -1.
        for (qsizetype position : {view()->positionAt(local), view()->positionAt(local) - 1}) {
            if (characterRect(int(position)).contains(point))
                return int(position);
        }
        return -1;
    }

    // Only the start is brought into view; the end of the range is ignored.
    void scrollToSubstring(int start, int) override { view()->ensureVisible(clamped(start)); }

    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // Edits, each an undo step of its own; the caret moves only as the text around it does.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        // The read-only flag belongs to the view and this edit goes to the document directly, so
        // it must be tested here. insertText, deleteText and setText all rely on this.
        if (view()->isReadOnly())
            return;
        start = clamped(start);
        end = clamped(end);
        if (end < start)
            std::swap(start, end);
        QString plain = text;
        // The pair must go first: if lone CRs were turned first, "a\r\nb" would end up with two
        // breaks instead of one.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        plain.replace(u'\r', u'\n');
        plain.replace(QChar::ParagraphSeparator, u'\n');
        // The view's own insertText would replace the user's selection; the document's replace
        // touches just the given range.
        view()->document()->replace(start, end - start, plain);
    }

private:
    // The upper bound is the length itself, not the last character, since the caret may stand
    // after the end.
    int clamped(int position) const { return std::clamp(position, 0, characterCount()); }
    // An offset outside the text means the caret, as with Qt's fields.
    int validOffset(int offset) const {
        return offset < 0 || offset > characterCount() ? cursorPosition() : offset;
    }

    // The unit around an offset as a half-open range of document positions. The offset must lie
    // within 0 and the text's length, which callers ensure through validOffset or by passing a
    // result of this method.
    std::pair<qsizetype, qsizetype> boundaries(qsizetype offset,
                                               QAccessible::TextBoundaryType type) const {
        TextView* v = view();
        const TextBuffer& buffer = v->document()->buffer();
        const qsizetype paragraph = buffer.paragraphAt(offset);
        const qsizetype base = buffer.paragraphStart(paragraph);
        const qsizetype length = buffer.paragraphLength(paragraph);
        switch (type) {
        case QAccessible::CharBoundary:
            // Stepping by cursor positions keeps a character of several units, such as a surrogate
            // pair, whole.
            return {offset, v->navigation().step(offset, true, QTextLayout::SkipCharacters)};
        case QAccessible::WordBoundary: {
            const qsizetype start = startOfWord(offset);
            return {start, endOfWord(start)};
        }
        case QAccessible::SentenceBoundary: {
            // Only this paragraph is copied, so the cost does not grow with the document. The
            // finder counts from the paragraph's start, so base is added back to its results.
            const QString text = buffer.text(base, length);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
            const qsizetype local = offset - base;
            finder.setPosition(local);
            qsizetype previous = local;
            // Going back also moves the finder, so the next boundary is sought from the sentence's
            // start. With "Hi. Go on." at base 20, offset 26 is local 6: back to 4, on to 10,
            // giving [24, 30). Where the finder returns -1, the paragraph's edge is used.
            if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                previous = finder.toPreviousBoundary();
            const qsizetype next = finder.toNextBoundary();
            return {previous >= 0 ? base + previous : base,
                    next >= 0 ? base + next : base + length};
        }
        case QAccessible::LineBoundary: {
            const qsizetype start = v->navigation().lineStart(offset);
            return {start, v->navigation().lineEnd(start)};
        }
        case QAccessible::ParagraphBoundary:
            return {base, base + length};
        case QAccessible::NoBoundary:
            break;
        }
        return {0, characterCount()};
    }

    // Word edges as Qt's text cursor finds them.
    qsizetype startOfWord(qsizetype position) const {
        const TextBuffer& buffer = view()->document()->buffer();
        const qsizetype paragraph = buffer.paragraphAt(position);
        const qsizetype local = position - buffer.paragraphStart(paragraph);
        const qsizetype length = buffer.paragraphLength(paragraph);
        // A paragraph's first position is already an edge; stepping back from it would leave the
        // paragraph.
        if (local == 0)
            return position;
        const QChar before = buffer.at(position - 1);
        if (local == length && (before.isSpace() || isWordSeparator(before)))
            return position;
        // One step forward first, so that a position already at a word's start comes back to
        // itself: in "one two", 4 goes to 5 and back to 4, where stepping back from 4 would reach
        // 0.
        if (local < length)
            ++position;
        return view()->navigation().step(position, false, QTextLayout::SkipWords);
    }

    // Expects a word's start, as startOfWord gives it. A run of separators is a word of its own:
    // in "foo, bar", 0 gives 3 and 3 gives 4. At a space the result is the position itself, an
    // empty word. The paragraph's end stops every scan.
    qsizetype endOfWord(qsizetype position) const {
        const TextBuffer& buffer = view()->document()->buffer();
        const qsizetype paragraph = buffer.paragraphAt(position);
        const qsizetype end = buffer.paragraphStart(paragraph) + buffer.paragraphLength(paragraph);
        if (position >= end)
            return position;
        if (isWordSeparator(buffer.at(position))) {
            ++position;
            while (position < end && isWordSeparator(buffer.at(position)))
                ++position;
        } else {
            while (position < end && !QChar(buffer.at(position)).isSpace() &&
                   !isWordSeparator(buffer.at(position)))
                ++position;
        }
        return position;
    }
};

// Qt offers objects of all kinds here; null leaves the others to other factories. The new
// interface passes to Qt, which owns and deletes it.
QAccessibleInterface* createInterface(const QString&, QObject* object) {
    if (auto* view = qobject_cast<TextView*>(object))
        return new TextViewAccessible(view);
    return nullptr;
}

} // namespace

void installTextViewAccessibility() {
    // A local static is initialised on the first call only, even with several threads, so later
    // views cost nothing.
    static const bool installed = [] {
        QAccessible::installFactory(createInterface);
        return true;
    }();
    (void)installed;
}

} // namespace papyrant
