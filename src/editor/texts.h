#pragma once

#include <QString>

// The main window's own German texts, in one place.
namespace papyrant::texts {

inline const QString Caption = QStringLiteral("Papyrant");
inline const QString Untitled = QStringLiteral("unbenannt.txt");
inline const QString VersionText = QStringLiteral("2020.08");

inline const QString MenuFile = QStringLiteral("&Datei");
inline const QString MenuEdit = QStringLiteral("&Bearbeiten");
inline const QString MenuHelp = QStringLiteral("&Hilfe");

inline const QString StyleBoxText = QStringLiteral("CBX_Styles");
inline const QString StyleBoxTip = QStringLiteral("Farbstyle auswählen");

inline const QString OpenTitle = QStringLiteral("Textdatei öffnen");
inline const QString OpenFilter =
    QStringLiteral("Textdateien|*.txt|INI Dateien|*.ini|alle Dateien|*.*");
inline const QString SaveFilter = QStringLiteral("Textdateien|*.txt");
inline const QString DefaultSuffix = QStringLiteral("txt");

// %p is the share read so far in percent.
inline const QString LoadProgress = QStringLiteral("Datei wird geladen … %p % (Esc bricht ab)");

inline const QString UnsavedQuestion = QStringLiteral("Änderungen an „%1“ speichern?");
inline const QString AnsiLossQuestion =
    QStringLiteral("„%1“ enthält Zeichen, die in ANSI nicht gespeichert werden können.");
inline const QString AnswerSave = QStringLiteral("&Speichern");
inline const QString AnswerDiscard = QStringLiteral("&Nicht speichern");
inline const QString AnswerSaveAsUtf8 = QStringLiteral("Als &UTF-8 speichern");
inline const QString AnswerSaveAsAnsi = QStringLiteral("Als &ANSI speichern");
inline const QString AnswerCancel = QStringLiteral("Abbrechen");

// Another program changed the document's file.
inline const QString ChangedOnDiskReload =
    QStringLiteral("„%1“ wurde außerhalb von Papyrant geändert. Neu laden?");
inline const QString ChangedOnDiskReloadModified = QStringLiteral(
    "„%1“ wurde außerhalb von Papyrant geändert. Neu laden und die eigenen Änderungen verwerfen?");
inline const QString ChangedOnDiskOverwrite =
    QStringLiteral("„%1“ wurde außerhalb von Papyrant geändert. Trotzdem speichern und die "
                   "fremden Änderungen überschreiben?");
inline const QString AnswerReload = QStringLiteral("&Neu laden");
inline const QString AnswerKeep = QStringLiteral("&Nicht neu laden");

} // namespace papyrant::texts
