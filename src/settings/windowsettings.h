#pragma once

#include <QString>

#include <cstdint>

namespace papyrant {

class IniFile;

// The main window's stored bounds and colour style, one section per user.
struct WindowSettings {
    int32_t left = 5;
    int32_t top = 5;
    int32_t height = 580;
    int32_t width = 870;
    int32_t color = 0;

    static WindowSettings read(const IniFile& file, const QString& section);
    // Writes the entries in their fixed order, the closing "-" entry last; a failed write
    // throws and leaves the later entries unwritten.
    void write(IniFile& file, const QString& section) const;
};

inline const QString SettingsFileName = QStringLiteral("Papyrant.ini");

} // namespace papyrant
