// Writes the program icon in the desktop's sizes, for installation.
#include "core/programicon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: papyrant_make_icons FOLDER SIZE...\n", stderr);
        return 2;
    }
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0)
            return 2;
        const QString path =
            QStringLiteral("%1/papyrant-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!papyrant::drawProgramIcon(size).save(path))
            return 1;
    }
    return 0;
}
