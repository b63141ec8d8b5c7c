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

} // namespace papyrant::texts
