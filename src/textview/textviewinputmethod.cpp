// What the view does for input methods: text composed at the caret before it is committed, and
// the answers about the text around the caret that input methods ask for.
#include "textview.h"

#include "text/textcodec.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace papyrant {

// Takes composed and committed text from the input method into the document, and answers its
// questions about the text around the caret. An event first removes the selection, then inserts
// the committed text, then hands the preedit to m_layouts; the preedit itself is not written into
// the document here. m_preeditGroup records an open edit group that can span several events, until
// one leaves the preedit empty or commitPreedit ends the composing. Selection attributes and most
// answers count from the start of the caret's paragraph, not of the document.
void TextView::inputMethodEvent(QInputMethodEvent* event) {
    const QString& preedit = event->preeditString();
    // An event that repeats the current preedit and only carries attributes is not input, so it
    // leaves the selected text in place.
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
        // Opened before the selection is removed, so that the removal belongs to the same undo
        // step. An event with attributes alone opens it too when there is a selection; with an
        // empty preedit it is closed again below.
        m_document->beginEditGroup();
        m_preeditGroup = true;
    }
    // Stays true for the later events of the same composing, so its final commit counts as Other
    // even if that event replaces nothing itself.
    const bool replacing = m_preeditGroup;
    if (gettingInput && hasSelection())
        replaceSelection({}, TextDocument::EditKind::Other);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replacement start is relative to the caret. With the caret at 10, a start of -3, a
        // length of 5 and m_length 12, the range is 7 to 12.
        const qsizetype from =
            std::clamp<qsizetype>(m_caret.position + event->replacementStart(), 0, m_length);
        // `from` is at most m_length here, which keeps the bounds in the order std::clamp
        // requires.
        const qsizetype to =
            std::clamp<qsizetype>(from + event->replacementLength(), from, m_length);
        setCaret({from, to, m_caret.x}, Tell::AllButTheMove);
        replaceSelection(lineBreaksAsNewlines(event->commitString()),
                         replacing ? TextDocument::EditKind::Other
                                   : TextDocument::EditKind::Typing);
    }
    const TextBuffer& buffer = m_document->buffer();
    QList<QTextLayout::FormatRange> formats;
    // Cursor place and visibility hold for one event only: without a Cursor attribute they fall
    // back to these values.
    m_lines.setPreeditCursor(0);
    m_preeditHidesCaret = false;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            // Looked up after the edits above, as a commit may have moved the caret to another
            // paragraph. In a paragraph starting at 100, start 4 and length 3 select 104 to 107.
            const qsizetype base = buffer.paragraphStart(buffer.paragraphAt(m_caret.position));
            setSelection(base + attribute.start, base + attribute.start + attribute.length);
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            m_lines.setPreeditCursor(attribute.start);
            m_preeditHidesCaret = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            // Invalid formats are dropped, so an event with nothing better still gets the
            // underline below.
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
        m_layouts.setPreedit(m_caret.position, preedit, formats);
    // An empty preedit ends the composing, whether it was committed or given up. This comes after
    // the insertion so that one undo takes back both.
    if (m_preeditGroup && preedit.isEmpty())
        endPreeditGroup();
    ensureCursorVisible();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

// Asks the input method to commit, which may come back through inputMethodEvent and empty the
// preedit. If text is still being composed afterwards, it is dropped without being inserted, and
// the edit group is closed so that later edits do not join it.
void TextView::commitPreedit() {
    if (m_layouts.preeditText().isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    if (m_layouts.preeditText().isEmpty())
        return;
    m_layouts.setPreedit(-1, {});
    m_lines.setPreeditCursor(0);
    m_preeditHidesCaret = false;
    endPreeditGroup();
    viewport()->update();
}

void TextView::endPreeditGroup() {
    if (!m_preeditGroup)
        return;
    // Cleared first, so that a call arriving while the group ends returns at once and does not end
    // it twice.
    m_preeditGroup = false;
    m_document->endEditGroup();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An invalid argument selects the defaults below: the caret's own position and a limit of 1024
    // units.
    return inputMethodQuery(query, QVariant());
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    const TextBuffer& buffer = m_document->buffer();
    const qsizetype position = m_caret.position;
    const qsizetype paragraph = buffer.paragraphAt(position);
    const qsizetype base = buffer.paragraphStart(paragraph);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
    case Qt::ImInputItemClipRectangle:
        return QAbstractScrollArea::inputMethodQuery(query);
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImCursorRectangle:
        return screen().caretRect(position, true);
    case Qt::ImAnchorRectangle:
        return screen().caretRect(m_caret.anchor, true);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
    case Qt::ImAbsolutePosition: {
        const QPointF point = argument.toPointF();
        // With a point, the answer is for the text under it, so the paragraph is looked up again
        // from `at`. A hit at 107 in a paragraph starting at 100 gives 7, or 107 as the absolute
        // position.
        const qsizetype at = point.isNull() ? position : screen().hitTest(point);
        return query == Qt::ImAbsolutePosition ? at
                                               : at - buffer.paragraphStart(buffer.paragraphAt(at));
    }
    case Qt::ImSurroundingText:
        return buffer.paragraphText(paragraph);
    case Qt::ImCurrentSelection:
        return selectedText().replace(u'\n', QChar::ParagraphSeparator);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImAnchorPosition:
        return m_caret.anchor - base;
    case Qt::ImTextAfterCursor: {
        // The limit decides when to stop adding paragraphs and does not cut the text. With 10
        // units left after the caret and a limit of 50, a next paragraph of 30 is not enough, so
        // the one after it is added whole, however long.
        const qsizetype limit = argument.isValid() ? argument.toInt() : 1024;
        qsizetype end = base + buffer.paragraphLength(paragraph);
        // Whole paragraphs until the limit is reached.
        for (qsizetype next = paragraph + 1; end - position < limit && next < m_paragraphs; ++next)
            end = buffer.paragraphStart(next) + buffer.paragraphLength(next);
        return buffer.text(position, end - position);
    }
    case Qt::ImTextBeforeCursor: {
        const qsizetype limit = argument.isValid() ? argument.toInt() : 1024;
        // Begins at a paragraph start in each case, so the answer can likewise be longer than the
        // limit.
        qsizetype start = base;
        for (qsizetype previous = paragraph - 1; position - start < limit && previous >= 0;
             --previous)
            start = buffer.paragraphStart(previous);
        return buffer.text(start, position - start);
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace papyrant
