#pragma once

#include "textbuffer.h"

#include <QObject>

#include <memory>

namespace papyrant {

// A text buffer with undo and redo and a modified state, announcing every change.
class TextDocument : public QObject {
    Q_OBJECT
public:
    // How edits join undo steps, as in Qt's own text fields: a run of typing at one place is one
    // step, and so is a run of Backspace and Delete presses at one place (Deleting: one character
    // each, no selection). A break typed or deleted is a step of its own and ends the run, and
    // so do other edits, undo, redo and the saved state. Typing over a selection starts a step
    // that the typing after it joins.
    enum class EditKind { Typing, Deleting, Other };

    explicit TextDocument(QObject* parent = nullptr);
    ~TextDocument() override;

    const TextBuffer& buffer() const { return m_buffer; }
    qsizetype length() const { return m_buffer.length(); }

    // Replaces the whole text; the undo history is cleared and the document is unmodified.
    void setBuffer(TextBuffer buffer);
    void setText(QStringView text); // breaks as '\n' only

    // The one edit: `count` units at `from` give way to `text` (breaks as '\n' only). An undo
    // step unless it changes nothing.
    void replace(qsizetype from, qsizetype count, QStringView text,
                 EditKind kind = EditKind::Other);
    // The same with a whole buffer as the new text, which moves in without a copy: one undo step
    // for a change of any size (replacing every match at once).
    void replace(qsizetype from, qsizetype count, TextBuffer&& text);
    // Many replacements at once as one undo step; the step keeps the units taken out and where
    // they were, not the text around them.
    void replace(ScatteredEdit&& edit);
    // Edits between these two are undone as one step (nesting allowed).
    void beginEditGroup();
    void endEditGroup();

    bool canUndo() const;
    bool canRedo() const;
    // Undo or redo one step; the position after the restored text, for the caret, or -1 when
    // there was nothing to do.
    qsizetype undo();
    qsizetype redo();
    void clearUndoHistory();

    bool isModified() const;
    void setModified(bool modified);

    // While contentsChange tells of many replacements at once (the edit, its undo or redo): the
    // edit that undoes them, to follow a position through them. Null during any other change.
    const ScatteredEdit* scatteredChange() const { return m_scatteredChange; }

signals:
    // After every change of the text: at `from`, `removed` units gave way to `added` units.
    // setBuffer and setText report the whole old text removed and the whole new one added.
    void contentsChange(qsizetype from, qsizetype removed, qsizetype added);
    void modificationChanged(bool modified);
    void undoAvailable(bool available);
    void redoAvailable(bool available);

private:
    struct Step;
    struct State {
        bool modified, couldUndo, couldRedo;
    };
    State state() const;
    // Records the edit as an undo step of its own or the open group's, and announces it.
    void addStep(qsizetype from, qsizetype count, qsizetype added, TextBuffer removed,
                 EditKind kind, bool runs, const State& before,
                 std::unique_ptr<ScatteredEdit> scattered = nullptr);
    void announce(qsizetype from, qsizetype removed, qsizetype added, const State& before);
    // The state signals for what changed since `before`.
    void announceState(const State& before);
    qsizetype replay(bool undoing);
    bool extendsLastStep(qsizetype from, qsizetype count, QStringView text,
                         const TextBuffer& removed, EditKind kind) const;

    TextBuffer m_buffer;
    std::vector<Step> m_steps; // undone steps are kept after m_done until the next edit
    qsizetype m_done = 0;
    qsizetype m_clean = 0; // m_done when unmodified; -1 when that state is gone
    int m_groupDepth = 0;
    bool m_groupOpen = false; // the last step is the open edit group's
    bool m_runOpen = false;   // the last step is a run of typing or deleting that may go on
    const ScatteredEdit* m_scatteredChange = nullptr;
};

} // namespace papyrant
