#pragma once

#include <QString>

class QWidget;

namespace papyrant {

// The questions the main window asks before it could lose the user's text or characters. Each
// box is captioned with the program's name; its first button is the default and its last one
// also answers Escape and the box's close button.

enum class UnsavedAnswer { Save, Discard, Cancel };
// "Änderungen an „<name>“ speichern?"
UnsavedAnswer askAboutUnsavedChanges(QWidget* parent, const QString& documentName);

enum class AnsiAnswer { SaveAsUtf8, SaveAsAnsi, Cancel };
// The text holds characters that the ANSI code page lacks.
AnsiAnswer askAboutAnsiLoss(QWidget* parent, const QString& documentName);

} // namespace papyrant
