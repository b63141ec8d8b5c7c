/*
 * Turns key events into view commands through one table of Qt's standard keys, so the platform's
 * own key bindings apply. keyBinding() finds the command for a pressed key, while
 * takesBeforeShortcuts() reads the same table to tell which keys the view claims ahead of the
 * window's shortcuts. isTypedText() and typesTab() settle what counts as text, and neither looks
 * at the table.
 */
#include "keytable.h"

#include <QKeyEvent>

namespace papyrant {

namespace {

using K = QKeySequence;
using C = KeyCommand;
using M = CaretMove;

constexpr bool own = true;
constexpr bool select = true;

// The fields are key, command, move, keepAnchor and beforeShortcuts. An empty {} for the move
// gives the enum's first value, Left, which has no meaning unless the command is Move. Rows are
// tried from the top, so where two standard keys share a combination on a platform the earlier row
// wins.
const KeyBinding bindings[] = {
    {K::SelectAll, C::SelectAll, {}, false, own},
    {K::Copy, C::Copy, {}, false, own},
    {K::MoveToNextChar, C::Move, M::Right},
    {K::MoveToPreviousChar, C::Move, M::Left},
    {K::SelectNextChar, C::Move, M::Right, select},
    {K::SelectPreviousChar, C::Move, M::Left, select},
    {K::MoveToNextWord, C::Move, M::WordRight, false, own},
    {K::MoveToPreviousWord, C::Move, M::WordLeft, false, own},
    {K::SelectNextWord, C::Move, M::WordRight, select, own},
    {K::SelectPreviousWord, C::Move, M::WordLeft, select, own},
    {K::MoveToNextLine, C::Move, M::Down},
    {K::MoveToPreviousLine, C::Move, M::Up},
    {K::SelectNextLine, C::Move, M::Down, select},
    {K::SelectPreviousLine, C::Move, M::Up, select},
    {K::MoveToStartOfLine, C::Move, M::StartOfLine},
    {K::MoveToEndOfLine, C::Move, M::EndOfLine},
    {K::SelectStartOfLine, C::Move, M::StartOfLine, select, own},
    {K::SelectEndOfLine, C::Move, M::EndOfLine, select, own},
    {K::MoveToStartOfDocument, C::Move, M::Start, false, own},
    {K::MoveToEndOfDocument, C::Move, M::End, false, own},
    {K::SelectStartOfDocument, C::Move, M::Start, select, own},
    {K::SelectEndOfDocument, C::Move, M::End, select, own},
    {K::MoveToNextPage, C::Move, M::PageDown, false, own},
    {K::MoveToPreviousPage, C::Move, M::PageUp, false, own},
    {K::SelectNextPage, C::Move, M::PageDown, select, own},
    {K::SelectPreviousPage, C::Move, M::PageUp, select, own},
    // Shift+Enter breaks the line as Enter does: a line separator would look like a break on
    // screen yet be another character in the file.
    {K::InsertParagraphSeparator, C::Break},
    {K::InsertLineSeparator, C::Break},
    {K::Undo, C::Undo, {}, false, own},
    {K::Redo, C::Redo, {}, false, own},
    {K::Cut, C::Cut, {}, false, own},
    {K::Paste, C::Paste, {}, false, own},
    {K::Delete, C::DeleteNext, {}, false, own},
    {K::Backspace, C::DeletePrevious},
    {K::DeleteEndOfWord, C::DeleteNextWord, {}, false, own},
    {K::DeleteStartOfWord, C::DeletePreviousWord, {}, false, own},
    {K::DeleteEndOfLine, C::DeleteToEndOfLine, {}, false, own},
};

} // namespace

// The result points into the static table, so it stays valid and isn't the caller's to free.
const KeyBinding* keyBinding(const QKeyEvent* event) {
    for (const KeyBinding& binding : bindings)
        if (event->matches(binding.key))
            return &binding;
    return nullptr;
}

bool takesBeforeShortcuts(const QKeyEvent* event, bool readOnly) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier ||
        modifiers == Qt::KeypadModifier) {
        // Key codes below Key_Escape are those of characters, so a plain letter goes to the view
        // even if a window shortcut uses it. Named keys start at Key_Escape and need the list
        // below.
        if (event->key() < Qt::Key_Escape)
            return true;
        switch (event->key()) {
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
            return true;
        default:
            break;
        }
    }
    for (const KeyBinding& binding : bindings)
        if (binding.beforeShortcuts && event->matches(binding.key))
            return true;
    return !readOnly && typesTab(event);
}

bool isTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Tested before the modifiers, so a format character such as a zero-width joiner passes even
    // when typed with Ctrl.
    if (c.category() == QChar::Other_Format)
        return true;
    if (event->modifiers() == Qt::ControlModifier ||
        event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t')
        return true;
    // A character outside the basic plane comes as two surrogates, neither printable alone, so the
    // pair is tested.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

bool typesTab(const QKeyEvent* event) {
    return event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier;
}

} // namespace papyrant
