// Writes the program icon in the desktop's sizes, for installation.
#include "app/programicon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: papyrant_make_icons FOLDER\n", stderr);
        return 2;
    }
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 24, 32, 48, 64, 96, 128, 192, 256}) {
        const QString path =
            QStringLiteral("%1/papyrant-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!papyrant::drawProgramIcon(size).save(path))
            return 1;
    }
    return 0;
}
