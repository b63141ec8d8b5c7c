/*
 * Holds the German wording of the report windows as shared constants, so that code names a text
 * instead of spelling it out. Being inline, each constant is one object however many sources
 * include it. Texts with %1 or %2 are patterns to be filled with arg() before they are shown, and
 * a single & marks the following letter as the keyboard shortcut.
 */
#pragma once

#include <QString>

// The report module's own German texts: preview, print, save, find and progress windows.
namespace papyrant::report::texts {

// Title of the form that carries the report; that form ignores setVisible, so the title is not
// seen on screen.
inline const QString FormCaption = QStringLiteral("Drucken");

// Progress window
inline const QString ProgressCaption = QStringLiteral("Druck wird vorbereitet");
inline const QString ProgressPreparing = QStringLiteral("Seite wird aufbereitet …");
// Pressing it gives up the whole preparation, not just the current block.
inline const QString ProgressCancel = QStringLiteral("Abbrechen");
// Follows the report's object name and a colon; the error's class and message come on the next
// line.
inline const QString PrepareError = QStringLiteral("Fehler beim Aufbereiten der Seite");

// Preview window
inline const QString PreviewCaption = QStringLiteral("Seitenvorschau");
inline const QString FirstPage = QStringLiteral("Erste Seite");
inline const QString PreviousPage = QStringLiteral("Vorige Seite");
inline const QString NextPage = QStringLiteral("Nächste Seite");
inline const QString LastPage = QStringLiteral("Letzte Seite");
inline const QString PageBoxTip = QStringLiteral("Seitennummer eingeben und Eingabetaste drücken");
// arg() fills the lowest number first, so the page goes in before the total: 3 and then 12 give
// "Seite 3 von 12".
inline const QString PageOf = QStringLiteral("Seite %1 von %2");
inline const QString ZoomOut = QStringLiteral("Verkleinern");
// A true minus sign, not a hyphen, to match the width of the plus.
inline const QString ZoomOutShort = QStringLiteral("−");
inline const QString ZoomIn = QStringLiteral("Vergrößern");
inline const QString ZoomInShort = QStringLiteral("+");
inline const QString ZoomBoxTip = QStringLiteral("Zoomstufe");
inline const QString ZoomPageWidth = QStringLiteral("Seitenbreite");
inline const QString ZoomWholePage = QStringLiteral("Ganze Seite");
inline const QString ZoomSeveralPages = QStringLiteral("Mehrere Seiten");
// The shortcut letters from here to Close are T, D, S, E, U and I. They must stay different, which
// is why Senden, Suchen and Schließen do not use their first letter.
inline const QString Split = QStringLiteral("&Teilen");
inline const QString SplitTip = QStringLiteral("Zwei Ansichten übereinander");
inline const QString Print = QStringLiteral("&Drucken …");
inline const QString Save = QStringLiteral("&Speichern …");
inline const QString Send = QStringLiteral("S&enden");
inline const QString Find = QStringLiteral("S&uchen …");
inline const QString Close = QStringLiteral("Schl&ießen");
// %1 takes a number of printed lines, after wrapping, not of lines in the source text.
inline const QString TextCut =
    QStringLiteral("Der Text ist länger als eine Seite: nur die ersten %1 Zeilen werden gedruckt.");

// Page context menu
inline const QString CopyBitmap = QStringLiteral("Seite als Bild kopieren");
inline const QString CopyVector = QStringLiteral("Seite als Vektorgrafik kopieren");

// Save
inline const QString SaveTitle = QStringLiteral("Seiten speichern");
// In a Qt file filter the brackets hold the pattern that selects files, so changing them changes
// which files are listed.
inline const QString PageFileFilter = QStringLiteral("Papyrant-Seiten (*.rpf)");
inline const QString PdfFilter = QStringLiteral("PDF-Dokument (*.pdf)");
inline const QString NoFileName = QStringLiteral("Kein Dateiname angegeben");
inline const QString CannotWrite = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden");
inline const QString PrintFailed = QStringLiteral("Der Drucker „%1“ kann nicht verwendet werden");
// The name of a printed PDF when the document has none.
inline const QString UntitledPdf = QStringLiteral("unbenannt.pdf");

// Find window
inline const QString FindCaption = QStringLiteral("Suchen");
// The letters in this window are N, G, V, R and W, again without a repeat. On a label the shortcut
// works only when the label has a buddy field.
inline const QString FindWhat = QStringLiteral("Suchen &nach:");
inline const QString MatchCase = QStringLiteral("&Groß-/Kleinschreibung beachten");
inline const QString Direction = QStringLiteral("Richtung");
inline const QString Forward = QStringLiteral("&Vorwärts");
inline const QString Backward = QStringLiteral("&Rückwärts");
inline const QString FindNext = QStringLiteral("&Weitersuchen");
inline const QString NotFound = QStringLiteral("„%1“ nicht gefunden.");

} // namespace papyrant::report::texts
