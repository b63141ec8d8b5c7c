#include "styleboxcompletion.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace papyrant {

StyleBoxCompletion::StyleBoxCompletion(QComboBox* box) : QObject(box), m_box(box) {
    QLineEdit* edit = box->lineEdit();
    // Qt's own completer only completes the text; the selection is ours to set.
    box->setCompleter(nullptr);
    // Keys reach the edit field through the box, or straight when it has the focus itself.
    box->installEventFilter(this);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &StyleBoxCompletion::textEdited);
}

bool StyleBoxCompletion::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        m_typing = !text.isEmpty() && text.front().isPrint() &&
                   !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    }
    return false;
}

void StyleBoxCompletion::textEdited(const QString& text) {
    const bool typing = m_typing;
    m_typing = false;
    QLineEdit* edit = m_box->lineEdit();
    int match = -1;
    if (typing && !text.isEmpty() && edit->cursorPosition() == text.size()) {
        for (int i = 0; i < m_box->count(); ++i) {
            if (m_box->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                match = i;
                break;
            }
        }
    }
    if (match >= 0) {
        // Raises the change event with the entry's whole text in the edit field.
        if (m_box->currentIndex() != match)
            m_box->setCurrentIndex(match);
        else
            edit->setText(m_box->itemText(match));
        edit->setSelection(int(m_box->itemText(match).size()),
                           -int(m_box->itemText(match).size() - text.size()));
        return;
    }
    if (m_box->currentIndex() == -1)
        return;
    // Clearing the selection would also clear the text the user just typed.
    const int cursor = edit->cursorPosition();
    m_box->setCurrentIndex(-1);
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

} // namespace papyrant
