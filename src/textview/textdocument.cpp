#include "textdocument.h"

namespace papyrant {

struct TextDocument::Step {
    struct Edit {
        qsizetype from;
        QString removed;
        QString added;
    };
    std::vector<Edit> edits;
    bool typing = false;
};

TextDocument::TextDocument(QObject* parent) : QObject(parent) {}
TextDocument::~TextDocument() = default;

void TextDocument::setBuffer(TextBuffer buffer) {
    const qsizetype removed = m_buffer.length();
    m_buffer = std::move(buffer);
    clearUndoHistory();
    setModified(false);
    emit contentsChange(0, removed, m_buffer.length());
}

void TextDocument::setText(QStringView text) {
    setBuffer(TextBuffer::fromText(text));
}

void TextDocument::replace(qsizetype from, qsizetype count, QStringView text, EditKind kind) {
    if (count == 0 && text.isEmpty())
        return;
    const bool wasModified = isModified();
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    Step::Edit edit{from, m_buffer.text(from, count), text.toString()};
    m_buffer.remove(from, count);
    m_buffer.insert(from, text);

    m_steps.resize(size_t(m_done));
    if (m_clean > m_done)
        m_clean = -1;
    const bool typing = kind == EditKind::Typing && m_groupDepth == 0;
    // Typing goes on in the last step while it continues where that step ended and no word
    // ends; a space starts a new word.
    bool merged = false;
    if (m_groupOpen) {
        m_steps.back().edits.push_back(edit);
        merged = true;
    } else if (typing && m_done > 0 && m_done != m_clean && m_steps.back().typing) {
        const Step::Edit& last = m_steps.back().edits.back();
        if (edit.removed.isEmpty() && last.from + last.added.size() == from &&
            !edit.added.contains(u' ') && !edit.added.contains(u'\n') &&
            !last.added.endsWith(u' ') && !last.added.endsWith(u'\n')) {
            m_steps.back().edits.back().added += edit.added;
            merged = true;
        }
    }
    if (!merged) {
        Step step;
        step.typing = typing;
        step.edits.push_back(std::move(edit));
        m_steps.push_back(std::move(step));
        ++m_done;
        if (m_groupDepth > 0)
            m_groupOpen = true;
    }
    emit contentsChange(from, count, text.size());
    if (isModified() != wasModified)
        emit modificationChanged(isModified());
    if (canUndo() != couldUndo)
        emit undoAvailable(canUndo());
    if (canRedo() != couldRedo)
        emit redoAvailable(canRedo());
}

void TextDocument::beginEditGroup() {
    ++m_groupDepth;
}

void TextDocument::endEditGroup() {
    if (m_groupDepth > 0 && --m_groupDepth == 0)
        m_groupOpen = false;
}

bool TextDocument::canUndo() const {
    return m_done > 0;
}

bool TextDocument::canRedo() const {
    return m_done < qsizetype(m_steps.size());
}

qsizetype TextDocument::undo() {
    if (!canUndo())
        return -1;
    const bool wasModified = isModified();
    const bool couldRedo = canRedo();
    const Step& step = m_steps[size_t(--m_done)];
    qsizetype caret = -1;
    for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
        m_buffer.remove(it->from, it->added.size());
        m_buffer.insert(it->from, it->removed);
        caret = it->from + it->removed.size();
        emit contentsChange(it->from, it->added.size(), it->removed.size());
    }
    if (isModified() != wasModified)
        emit modificationChanged(isModified());
    if (!canUndo())
        emit undoAvailable(false);
    if (canRedo() != couldRedo)
        emit redoAvailable(true);
    return caret;
}

qsizetype TextDocument::redo() {
    if (!canRedo())
        return -1;
    const bool wasModified = isModified();
    const bool couldUndo = canUndo();
    const Step& step = m_steps[size_t(m_done++)];
    qsizetype caret = -1;
    for (const Step::Edit& edit : step.edits) {
        m_buffer.remove(edit.from, edit.removed.size());
        m_buffer.insert(edit.from, edit.added);
        caret = edit.from + edit.added.size();
        emit contentsChange(edit.from, edit.removed.size(), edit.added.size());
    }
    if (isModified() != wasModified)
        emit modificationChanged(isModified());
    if (canUndo() != couldUndo)
        emit undoAvailable(true);
    if (!canRedo())
        emit redoAvailable(false);
    return caret;
}

void TextDocument::clearUndoHistory() {
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    const bool wasModified = isModified();
    m_steps.clear();
    m_done = 0;
    m_clean = wasModified ? -1 : 0;
    m_groupOpen = false;
    if (couldUndo)
        emit undoAvailable(false);
    if (couldRedo)
        emit redoAvailable(false);
}

bool TextDocument::isModified() const {
    return m_done != m_clean;
}

void TextDocument::setModified(bool modified) {
    const bool was = isModified();
    m_clean = modified ? -1 : m_done;
    if (was != modified)
        emit modificationChanged(modified);
}

} // namespace papyrant
