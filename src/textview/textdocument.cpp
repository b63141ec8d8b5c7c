#include "textdocument.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

namespace papyrant {

// One undo step. Each edit keeps the text it took out while it is done, and the text it put in
// while it is undone, as blocks cut out of the buffer: only that text, and no copy of it.
struct TextDocument::Step {
    struct Edit {
        qsizetype from;
        qsizetype length; // of the edit's text in the buffer now
        TextBuffer other; // the text that undo or redo puts back
        // Or, for many replacements at once, the edit that undoes or redoes them.
        std::unique_ptr<ScatteredEdit> scattered;
    };
    std::vector<Edit> edits;
    EditKind kind = EditKind::Other;
};

namespace {

// Undo and redo alike: the text in the buffer and the text kept change places. Gives the units
// removed and the units put in.
std::pair<qsizetype, qsizetype> swapText(TextBuffer& buffer, qsizetype from, qsizetype& length,
                                         TextBuffer& other) {
    TextBuffer out = buffer.cut(from, length);
    const qsizetype removed = length, added = other.length();
    buffer.insert(from, std::move(other));
    other = std::move(out);
    length = added;
    return {removed, added};
}

// Names the edit of many replacements while its change is announced.
class ScatteredChange {
public:
    ScatteredChange(const ScatteredEdit*& current, const ScatteredEdit* edit) : m_current(current) {
        m_current = edit;
    }
    ~ScatteredChange() { m_current = nullptr; }
    ScatteredChange(const ScatteredChange&) = delete;
    ScatteredChange& operator=(const ScatteredChange&) = delete;

private:
    const ScatteredEdit*& m_current;
};

} // namespace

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
                                   const TextBuffer& removed, EditKind kind) const {
    if (!m_runOpen || m_groupDepth > 0 || m_done == 0 || m_done == m_clean)
        return false;
    const Step& step = m_steps[size_t(m_done - 1)];
    if (step.kind != kind)
        return false;
    const Step::Edit& last = step.edits.back();
    switch (kind) {
    case EditKind::Typing:
        return count == 0 && last.from + last.length == from && !text.contains(u'\n');
    case EditKind::Deleting:
        // Backspace ends where the run starts, Delete starts there.
        return text.isEmpty() && (from + count == last.from || from == last.from) &&
               removed.paragraphCount() == 1;
    case EditKind::Other:
        break;
    }
    return false;
}

TextDocument::State TextDocument::state() const {
    return {isModified(), canUndo(), canRedo()};
}

void TextDocument::announce(qsizetype from, qsizetype removed, qsizetype added,
                            const State& before) {
    emit contentsChange(from, removed, added);
    announceState(before);
}

void TextDocument::announceState(const State& before) {
    if (isModified() != before.modified)
        emit modificationChanged(isModified());
    if (canUndo() != before.couldUndo)
        emit undoAvailable(canUndo());
    if (canRedo() != before.couldRedo)
        emit redoAvailable(canRedo());
}

void TextDocument::addStep(qsizetype from, qsizetype count, qsizetype added, TextBuffer removed,
                           EditKind kind, bool runs, const State& before,
                           std::unique_ptr<ScatteredEdit> scattered) {
    Step::Edit edit{from, added, std::move(removed), std::move(scattered)};
    if (m_groupOpen && m_groupDepth > 0 && m_done != m_clean) {
        m_steps.back().edits.push_back(std::move(edit));
    } else {
        Step step;
        step.kind = m_groupDepth > 0 ? EditKind::Other : kind;
        step.edits.push_back(std::move(edit));
        m_steps.push_back(std::move(step));
        ++m_done;
        m_groupOpen = m_groupDepth > 0;
        m_runOpen = runs;
    }
    announce(from, count, added, before);
}

void TextDocument::replace(qsizetype from, qsizetype count, QStringView text, EditKind kind) {
    if (count == 0 && text.isEmpty())
        return;
    const State before = state();
    TextBuffer removed = m_buffer.cut(from, count);
    m_buffer.insert(from, text);
    const bool extends = extendsLastStep(from, count, text, removed, kind);

    m_steps.resize(size_t(m_done));
    if (m_clean > m_done)
        m_clean = -1;
    if (!extends) {
        // A run goes on only from typing without a break or deleting without one.
        const bool runs =
            m_groupDepth == 0 &&
            ((kind == EditKind::Typing && !text.contains(u'\n')) ||
             (kind == EditKind::Deleting && text.isEmpty() && removed.paragraphCount() == 1));
        addStep(from, count, text.size(), std::move(removed), kind, runs, before);
        return;
    }
    Step::Edit& last = m_steps.back().edits.back();
    if (kind == EditKind::Typing) {
        last.length += text.size();
    } else if (from == last.from) {
        last.other.insert(last.other.length(), std::move(removed));
    } else {
        last.other.insert(0, std::move(removed));
        last.from = from;
    }
    announce(from, count, text.size(), before);
}

void TextDocument::replace(qsizetype from, qsizetype count, TextBuffer&& text) {
    const qsizetype added = text.length();
    if (count == 0 && added == 0)
        return;
    const State before = state();
    TextBuffer removed = m_buffer.cut(from, count);
    m_buffer.insert(from, std::move(text));
    m_steps.resize(size_t(m_done));
    if (m_clean > m_done)
        m_clean = -1;
    addStep(from, count, added, std::move(removed), EditKind::Other, false, before);
}

void TextDocument::replace(ScatteredEdit&& edit) {
    if (edit.isEmpty())
        return;
    const State before = state();
    const qsizetype from = edit.from(), count = edit.removedLength(),
                    added = edit.insertedLength();
    auto undo = std::make_unique<ScatteredEdit>(std::move(edit));
    m_buffer.apply(*undo);
    m_steps.resize(size_t(m_done));
    if (m_clean > m_done)
        m_clean = -1;
    const ScatteredChange telling(m_scatteredChange, undo.get());
    addStep(from, count, added, TextBuffer(), EditKind::Other, false, before, std::move(undo));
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
    return replay(true);
}

qsizetype TextDocument::redo() {
    return replay(false);
}

// Each edit of the step swaps places with the text it replaced: the last edit first when undoing,
// the first first when redoing.
qsizetype TextDocument::replay(bool undoing) {
    if (undoing ? !canUndo() : !canRedo())
        return -1;
    const State before = state();
    // Edits after an undo or redo start a step of their own, also inside an edit group.
    m_groupOpen = m_runOpen = false;
    Step& step = m_steps[size_t(undoing ? --m_done : m_done++)];
    qsizetype caret = -1;
    const auto swap = [this, &caret](Step::Edit& edit) {
        qsizetype removed, added;
        if (edit.scattered) {
            removed = edit.scattered->removedLength();
            added = edit.scattered->insertedLength();
            m_buffer.apply(*edit.scattered);
        } else {
            std::tie(removed, added) = swapText(m_buffer, edit.from, edit.length, edit.other);
        }
        caret = edit.from + added;
        const ScatteredChange telling(m_scatteredChange, edit.scattered.get());
        emit contentsChange(edit.from, removed, added);
    };
    if (undoing)
        std::for_each(step.edits.rbegin(), step.edits.rend(), swap);
    else
        std::for_each(step.edits.begin(), step.edits.end(), swap);
    announceState(before);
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
