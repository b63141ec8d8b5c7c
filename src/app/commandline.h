#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace papyrant {

// The program's arguments: `papyrant [DATEI]`, --help and --version. Read before the display is
// needed, so that help and version work without one.
struct CommandLine {
    QString file; // the file to open after the start; empty: none
    // Started by another instance for a further journal that a crash left: offer it, and end
    // when nothing is restored. Not in the usage text: no one types it.
    bool recoverOnly = false;
    static const QString RecoverOption; // without its dashes

    // The arguments as the program received them, its own name first.
    static QStringList arguments(int argc, char** argv);

    // Reads the arguments. Returns the exit code where the program ends at once: 0 after help
    // or version (on standard output), 2 after a usage error (on standard error).
    std::optional<int> parse(const QStringList& arguments, const QString& version);
};

} // namespace papyrant
