#pragma once

#include <QObject>

class QComboBox;

namespace papyrant {

// Auto-completion of an editable combo box in the manner of the classic Windows combo box: a
// typed character that makes the text the beginning of an entry selects that entry (the first
// in the box's order), shows its whole text with the completed part selected, and so raises the
// box's change of selection at once. Any other edit (deleting, pasting, text that no entry begins
// with) leaves no entry selected and keeps the typed text.
class StyleBoxCompletion : public QObject {
    Q_OBJECT
public:
    explicit StyleBoxCompletion(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited(const QString& text);

    QComboBox* m_box;
    bool m_typing = false; // a printable character is being typed
};

} // namespace papyrant
