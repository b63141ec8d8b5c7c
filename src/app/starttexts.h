#pragma once

#include <QString>

// The German texts of the command line, in one place.
namespace papyrant::startTexts {

inline const QString Usage = QStringLiteral("Aufruf: papyrant [--help] [--version] [DATEI]");
// %1: the program's version.
inline const QString Help = QStringLiteral(
    "Aufruf: papyrant [--help] [--version] [DATEI]\n"
    "Papyrant, ein einfacher Texteditor.\n"
    "\n"
    "Argument:\n"
    "  DATEI          die Textdatei, die nach dem Start geöffnet wird; ein relativer Pfad\n"
    "                 gilt ab dem aktuellen Ordner, in dem auch Papyrant.ini liegt\n"
    "\n"
    "Optionen:\n"
    "  -h, --help     zeigt diese Hilfe und beendet das Programm\n"
    "  -v, --version  zeigt die Version und beendet das Programm\n");
// %1: the program's version.
inline const QString Version = QStringLiteral("Papyrant, Version %1\n");
// %1: the option as given.
inline const QString UnknownOption = QStringLiteral("papyrant: unbekannte Option „%1“");
// %1: the option as given, without its value.
inline const QString OptionWithValue =
    QStringLiteral("papyrant: die Option „%1“ nimmt keinen Wert an");
inline const QString NoDisplay =
    QStringLiteral("papyrant: keine Anzeige gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist "
                   "gesetzt); bitte in einer Desktop-Sitzung starten.");
inline const QString TooManyFiles = QStringLiteral("papyrant: nur eine Datei kann geöffnet werden");

} // namespace papyrant::startTexts
