/*
 * Holds the German wording of menus, questions, progress displays and dialogs as QString
 * constants. Being inline, each constant is one object shared by every source file that includes
 * it, and QStringLiteral lays its characters out at compile time. Some texts are templates: %1 and
 * %2 are for QString::arg, %p is for a progress bar's format, and & marks the letter Qt uses as a
 * shortcut. A changed wording must keep its placeholders, or the values have nowhere to go.
 */
#pragma once

#include <QString>

// The main window's own German texts, in one place.
namespace papyrant::texts {

// Several messages below spell the program's name out themselves, so a new name has to be put into
// them as well.
inline const QString Caption = QStringLiteral("Papyrant");
inline const QString Untitled = QStringLiteral("unbenannt.txt");
inline const QString VersionText = QStringLiteral("2020.08");

// The letter after & opens the menu together with Alt: D, B and H, which have to stay different
// from one another.
inline const QString MenuFile = QStringLiteral("&Datei");
inline const QString MenuEdit = QStringLiteral("&Bearbeiten");
inline const QString MenuHelp = QStringLiteral("&Hilfe");

inline const QString StyleBoxText = QStringLiteral("CBX_Styles");
inline const QString StyleBoxTip = QStringLiteral("Farbstyle auswählen");

inline const QString OpenTitle = QStringLiteral("Textdatei öffnen");
// Pairs of a label and a pattern, all parted by |. Qt's own file dialogs take entries like "Label
// (*.txt)" parted by ;; instead, so the list needs converting before it goes to one.
inline const QString OpenFilter =
    QStringLiteral("Textdateien|*.txt|INI Dateien|*.ini|alle Dateien|*.*");
inline const QString SaveFilter = QStringLiteral("Textdateien|*.txt");
inline const QString DefaultSuffix = QStringLiteral("txt");

// %p is the share read so far in percent.
inline const QString LoadProgress = QStringLiteral("Datei wird geladen … %p % (Esc bricht ab)");
inline const QString SaveProgress = QStringLiteral("Datei wird gespeichert … %p %");
// The promise rests on TextLines::cancelSave(), which leaves the file as it was.
inline const QString StopSaveQuestion =
    QStringLiteral("Speichern abbrechen? Die Datei bleibt, wie sie war.");
inline const QString AnswerStopSave = QStringLiteral("&Abbrechen");
inline const QString AnswerGoOnSaving = QStringLiteral("&Weiter speichern");

inline const QString UnsavedQuestion = QStringLiteral("Änderungen an „%1“ speichern?");
inline const QString AnsiLossQuestion =
    QStringLiteral("„%1“ enthält Zeichen, die in ANSI nicht gespeichert werden können.");
inline const QString AnswerSave = QStringLiteral("&Speichern");
inline const QString AnswerDiscard = QStringLiteral("&Nicht speichern");
inline const QString AnswerSaveAsUtf8 = QStringLiteral("Als &UTF-8 speichern");
inline const QString AnswerSaveAsAnsi = QStringLiteral("Als &ANSI speichern");
// Has no marked letter: A is taken by AnswerSaveAsAnsi.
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

// The recovery journal.
// %1 is the document's name, %2 the date and time of its last change.
inline const QString RecoveryQuestion =
    QStringLiteral("Papyrant wurde nicht ordnungsgemäß beendet. Ungespeicherte Änderungen an "
                   "„%1“ (%2) wiederherstellen?");
// A QDateTime pattern in which case matters: MM is the month, mm the minutes, HH the hour from 00
// to 23. The result fits %2 of the question above; passing both values in one arg call keeps a %2
// inside a file name from being replaced.
inline const QString RecoveryTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");
inline const QString AnswerRestore = QStringLiteral("&Wiederherstellen");
inline const QString AnswerDiscardRecovery = QStringLiteral("&Verwerfen");
inline const QString AnswerLater = QStringLiteral("&Später");
// %1 is the system's reason, with its full stop.
inline const QString JournalNotWritable = QStringLiteral(
    "Wiederherstellungsdaten können nicht geschrieben werden. %1 Papyrant arbeitet ohne sie weiter.");
// A whole sentence with its full stop, so that it can stand as the reason in %1 of the message
// above.
inline const QString JournalFolderUnusable =
    QStringLiteral("Der Ordner %1 kann nicht angelegt oder beschrieben werden.");
inline const QString RecoveryFileChanged =
    QStringLiteral("„%1“ wurde seit dem letzten Speichern von einem anderen Programm geändert; die "
                   "Änderungen können nicht wiederhergestellt werden.");
// Follows the message above and the one below: %1 is the journal file.
inline const QString RecoveryKeptAt = QStringLiteral("Die Wiederherstellungsdaten bleiben in %1.");
inline const QString JournalUnreadable =
    QStringLiteral("Wiederherstellungsdaten können nicht gelesen werden.");

// Find and replace.
inline const QString FindCaption = QStringLiteral("Suchen");
inline const QString ReplaceCaption = QStringLiteral("Ersetzen");
// The letters marked from here to ReplaceAllButton all differ (N, D, G, W, R, V, O, U, S, Z, E,
// A); a further control in the same dialog needs a free one.
inline const QString FindWhat = QStringLiteral("Suchen &nach:");
inline const QString ReplaceWith = QStringLiteral("Ersetzen &durch:");
inline const QString MatchCase = QStringLiteral("&Groß-/Kleinschreibung beachten");
inline const QString WholeWord = QStringLiteral("Nur ganzes &Wort");
inline const QString RegularExpressions = QStringLiteral("&Reguläre Ausdrücke");
inline const QString WrapAround = QStringLiteral("Am Ende &von vorn beginnen");
inline const QString Direction = QStringLiteral("Richtung");
inline const QString Up = QStringLiteral("Nach &oben");
inline const QString Down = QStringLiteral("Nach &unten");
inline const QString FindNextButton = QStringLiteral("Weiter&suchen");
inline const QString CountButton = QStringLiteral("Alle &zählen");
inline const QString ReplaceButton = QStringLiteral("&Ersetzen");
inline const QString ReplaceAllButton = QStringLiteral("&Alle ersetzen");
inline const QString CloseButton = QStringLiteral("Schließen");
inline const QString NotFound = QStringLiteral("„%1“ wurde nicht gefunden.");
inline const QString Matches = QStringLiteral("%1 Treffer");
// Stelle changes in the plural, so one replacement has a text of its own; Treffer above does not
// and serves any count.
inline const QString Replaced = QStringLiteral("%1 Stellen ersetzt.");
inline const QString ReplacedOne = QStringLiteral("1 Stelle ersetzt.");
inline const QString InvalidExpression = QStringLiteral("Ungültiger Ausdruck: %1");
// %1 is the share searched so far in percent.
inline const QString SearchProgress = QStringLiteral("Suche läuft … %1 % (Esc bricht ab)");
inline const QString SearchCancelled = QStringLiteral("Suche abgebrochen.");

// Go to line.
inline const QString GoToLineCaption = QStringLiteral("Gehe zu Zeile");
inline const QString GoToLinePrompt = QStringLiteral("Zeile (1 bis %1):");
inline const QString GoToLineOutOfRange = QStringLiteral("Diese Zeile gibt es nicht.");

} // namespace papyrant::texts
