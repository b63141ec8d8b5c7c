#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace papyrant {

class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const QString& path);
};

// A settings file in the INI form of the Windows profile functions. Every read and write goes
// to the file at once; a write changes only its own line (or adds one) and keeps every other
// byte of the file as it was. Section and key names match without regard to case.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // The value as the profile functions give it: blanks around it removed, at most 2047
    // characters; the empty text for a missing file, section or key.
    QString readString(const QString& section, const QString& key) const;
    int32_t readInteger(const QString& section, const QString& key, int32_t defaultValue) const;

    // Throws SettingsWriteError when the file cannot be written; the file is then unchanged.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int32_t value);

private:
    QString m_path;
};

} // namespace papyrant
