#include "textdocument.h"

namespace papyrant {

// One undo step: only the text each edit removed and added, never the whole text.
struct TextDocument::Step {
    struct Edit {
        qsizetype from;
        QString removed;
        QString added;
    };
    std::vector<Edit> edits;
    EditKind kind = EditKind::Other;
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

// Whether the edit joins the run of typing or deleting that the last step holds.
bool TextDocument::extendsLastStep(qsizetype from, qsizetype count, QStringView text,
                                   EditKind kind) const {
    if (!m_runOpen || m_groupDepth > 0 || m_done == 0 || m_done == m_clean)
        return false;
    const Step& step = m_steps[size_t(m_done - 1)];
    if (step.kind != kind)
        return false;
    const Step::Edit& last = step.edits.back();
    switch (kind) {
    case EditKind::Typing:
        return count == 0 && last.from + last.added.size() == from && !text.contains(u'\n');
    case EditKind::Deleting:
        // Backspace ends where the run starts, Delete starts there.
        return text.isEmpty() && (from + count == last.from || from == last.from) &&
               !m_buffer.text(from, count).contains(u'\n');
    case EditKind::Other:
        break;
    }
    return false;
}

void TextDocument::replace(qsizetype from, qsizetype count, QStringView text, EditKind kind) {
    if (count == 0 && text.isEmpty())
        return;
    const bool wasModified = isModified();
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    const bool extends = extendsLastStep(from, count, text, kind);
    Step::Edit edit{from, m_buffer.text(from, count), text.toString()};
    m_buffer.remove(from, count);
    m_buffer.insert(from, text);

    m_steps.resize(size_t(m_done));
    if (m_clean > m_done)
        m_clean = -1;
    if (extends) {
        Step::Edit& last = m_steps.back().edits.back();
        if (kind == EditKind::Typing) {
            last.added += edit.added;
        } else if (from == last.from) {
            last.removed += edit.removed;
        } else {
            last.removed.prepend(edit.removed);
            last.from = from;
        }
    } else if (m_groupOpen && m_groupDepth > 0 && m_done != m_clean) {
        m_steps.back().edits.push_back(std::move(edit));
    } else {
        Step step;
        step.kind = m_groupDepth > 0 ? EditKind::Other : kind;
        // A run goes on only from typing without a break or deleting of one character.
        m_runOpen = (step.kind == EditKind::Typing && !edit.added.contains(u'\n')) ||
                    (step.kind == EditKind::Deleting && edit.added.isEmpty() &&
                     !edit.removed.contains(u'\n'));
        step.edits.push_back(std::move(edit));
        m_steps.push_back(std::move(step));
        ++m_done;
        m_groupOpen = m_groupDepth > 0;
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
    m_runOpen = false;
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
    // Edits after an undo start a step of their own, also inside an edit group.
    m_groupOpen = m_runOpen = false;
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
    m_groupOpen = m_runOpen = false;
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
    m_groupOpen = m_runOpen = false;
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
    // Setting it either way ends a run: undo must be able to stop at the saved state.
    m_clean = modified ? -1 : m_done;
    m_runOpen = false;
    if (was != modified)
        emit modificationChanged(modified);
}

} // namespace papyrant
