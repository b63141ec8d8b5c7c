#pragma once

#include "caretnavigation.h"

#include <QKeySequence>

class QKeyEvent;

namespace papyrant {

enum class KeyCommand {
    SelectAll,
    Copy,
    Move,
    Break,
    Undo,
    Redo,
    Cut,
    Paste,
    DeleteNext,
    DeletePrevious,
    DeleteNextWord,
    DeletePreviousWord,
    DeleteToEndOfLine,
};

// What a standard key does in the view.
struct KeyBinding {
    QKeySequence::StandardKey key;
    KeyCommand command;
    CaretMove move = CaretMove::Start; // for KeyCommand::Move
    bool keepAnchor = false;           // a move that selects
    bool beforeShortcuts = false;      // taken from the window's shortcuts, as Qt's fields do
};

// The first binding the key matches, in the order they are tried; nullptr when none does.
const KeyBinding* keyBinding(const QKeyEvent* event);

// Whether the view takes the key before the window's shortcuts see it.
bool takesBeforeShortcuts(const QKeyEvent* event, bool readOnly);

// Typed text as Qt's own fields take it: printable characters, format characters and tabs,
// never a control shortcut (AltGr, which is Ctrl+Alt, still types).
bool isTypedText(const QKeyEvent* event);

// Tab moves the focus on; Ctrl+Tab types a tab, as in the multi-line fields of dialogs.
bool typesTab(const QKeyEvent* event);

} // namespace papyrant
