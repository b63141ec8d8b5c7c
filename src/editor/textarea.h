#pragma once

#include "textview/textview.h"
#include <QPointer>
#include <QStringList>

namespace papyrant {

// The text area: wraps at its edge, scrolls vertically only, passes Tab on to the next
// control and hides its selection while it has no focus, except while a menu or a window that
// works on the text (the search dialog) has it. The rest of the program uses only
// this narrow interface, never the widget's own text accessors.
class TextArea : public TextView {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

    // The whole text exactly as stored, each line break as CR LF.
    QString text() const;
    // The length of text(), without building it.
    qsizetype textLength() const;
    // Replaces the whole text in one step; line breaks may be CR LF, LF or CR.
    void setText(const QString& text);
    void clearText();

    // Whether the text changed since it was last loaded or saved; undoing back to that text
    // clears it again.
    bool isModified() const;
    void setModified(bool modified);

    // The lines as the area shows them: every screen line of the wrapped text, without break
    // characters; an empty last screen line is left out. With a limit, only the first `limit`
    // lines are gathered (the rest is not laid out).
    QStringList displayedLines(qsizetype limit = -1) const;

    // The stored text counts each line break as one unit: its length, and a piece of it with
    // each break as '\n'.
    qsizetype storedLength() const;
    QString storedText(qsizetype from, qsizetype to) const;

    // The caret and selection in stored units: the selection runs from anchor to position.
    void select(qsizetype anchor, qsizetype position);
    qsizetype cursorPosition() const;
    bool hasSelection() const;

    // Inserts at the caret as typing does, replacing the selection.
    void insertPlainText(const QString& text);

    // Replaces the whole text in one step with a buffer read from a file, without a copy.
    void setBuffer(TextBuffer buffer);
    const TextBuffer& buffer() const { return document()->buffer(); }

    // While the focus is in this window, the selection stays shown as if the area had the focus:
    // what the window finds or replaces is seen at once.
    void showSelectionFor(QWidget* window);

signals:
    // After every change of the stored text: at `from`, `removed` units gave way to `added`.
    void contentsChange(qsizetype from, qsizetype removed, qsizetype added);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateSelectionVisibility();
    bool m_updatingPalette = false;
    bool m_focusInMenu = false;
    QPointer<QWidget> m_companion;
};

// A text with its breaks as CR LF, CR or LF, as the area keeps it: every break one '\n'.
TextBuffer textBufferOf(QStringView text);

} // namespace papyrant
