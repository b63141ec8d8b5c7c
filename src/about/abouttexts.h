#pragma once

#include <QString>

// The Info dialog's own German texts, in one place.
namespace papyrant::abouttexts {

inline const QString Caption = QStringLiteral("Info");
inline const QString ProductName = QStringLiteral("Papyrant");
inline const QString Ok = QStringLiteral("OK");

// Each prefix is 16 characters, so that in the fixed-pitch font the values begin in one column.
inline const QString ComputerNamePrefix = QStringLiteral("Computername   :");
inline const QString CompanyPrefix = QStringLiteral("Hersteller     :");
inline const QString UserPrefix = QStringLiteral("Username       :");
inline const QString ProcessorPrefix = QStringLiteral("Prozessor      :");
inline const QString SystemPrefix = QStringLiteral("Betriebssystem :");

} // namespace papyrant::abouttexts
