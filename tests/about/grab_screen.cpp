// Saves a part of the X screen as PNG: grab_screen OUT.png X Y WIDTH HEIGHT.
// Used by the real-window test of the Info dialog, which has no other way to take a picture.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 6) {
        std::fputs("usage: grab_screen OUT.png X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
