/*
 * Maps the main window's bounds and colour to the entries of one INI section, each through its own
 * IniFile call. A missing or malformed number falls back to that field's default and leaves the
 * others alone.
 */
#include "windowsettings.h"

#include "inifile.h"

namespace papyrant {

namespace {
// The blanks before the colon are part of the key, since IniFile trims only the outer ends:
// "Left:" would not match. Changing a key orphans the values already stored under it.
const QString LeftKey = QStringLiteral("Left  :");
const QString TopKey = QStringLiteral("Top   :");
const QString HeightKey = QStringLiteral("Height:");
const QString WidthKey = QStringLiteral("Width :");
const QString ColorKey = QStringLiteral("Color :");
const QString ClosingKey = QStringLiteral("-");
} // namespace

WindowSettings WindowSettings::read(const IniFile& file, const QString& section) {
    const WindowSettings defaults;
    WindowSettings s;
    s.left = file.readInteger(section, LeftKey, defaults.left);
    s.top = file.readInteger(section, TopKey, defaults.top);
    s.height = file.readInteger(section, HeightKey, defaults.height);
    s.width = file.readInteger(section, WidthKey, defaults.width);
    s.color = file.readInteger(section, ColorKey, defaults.color);
    return s;
}

void WindowSettings::write(IniFile& file, const QString& section) const {
    file.writeInteger(section, LeftKey, left);
    file.writeInteger(section, TopKey, top);
    file.writeInteger(section, HeightKey, height);
    file.writeInteger(section, WidthKey, width);
    file.writeInteger(section, ColorKey, color);
    file.writeString(section, ClosingKey, ClosingKey);
}

} // namespace papyrant
