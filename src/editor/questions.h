#pragma once

#include <QString>

class QWidget;

namespace papyrant {

class TextLines;

// The questions the main window asks before it could lose the user's text or characters. Each
// box is captioned with the program's name; its first button is the default unless told
// otherwise, and its last one also answers Escape and the box's close button.

enum class UnsavedAnswer { Save, Discard, Cancel };
// "Änderungen an „<name>“ speichern?"
UnsavedAnswer askAboutUnsavedChanges(QWidget* parent, const QString& documentName);

enum class AnsiAnswer { SaveAsUtf8, SaveAsAnsi, Cancel };
// The text holds characters that the ANSI code page lacks.
AnsiAnswer askAboutAnsiLoss(QWidget* parent, const QString& documentName);

// Another program changed the document's file: true to read it again. With modified text the
// default is not to reload, so that a hasty Enter loses nothing.
bool askToReload(QWidget* parent, const QString& documentName, bool modified);

// Save would overwrite changes that another program made to the file: true to save all the
// same. Abbrechen is the default.
bool askToOverwriteChanges(QWidget* parent, const QString& documentName);

// A save runs behind the window: true to stop it. "Weiter speichern" is the default and answers
// Escape; the box closes by itself, going on, when `lines` says the save has ended.
bool askToStopSave(QWidget* parent, TextLines* lines);

} // namespace papyrant
