// Writes the program icon in the desktop's sizes, for installation, or as one Windows icon file
// for the resource script.
#include "core/programicon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename T> void put(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon file whose images are PNG streams, which Windows reads since Vista; one image a size.
QByteArray iconFile(const QList<int>& sizes) {
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!papyrant::drawProgramIcon(size).save(&buffer, "PNG"))
            return {};
        images.append(png);
    }
    QByteArray out;
    put<quint16>(out, 0); // reserved
    put<quint16>(out, 1); // icon, not cursor
    put<quint16>(out, quint16(sizes.size()));
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int side = sizes[i] >= 256 ? 0 : sizes[i]; // 0 stands for 256
        out.append(char(side));
        out.append(char(side));
        out.append(char(0)); // no palette
        out.append(char(0));
        put<quint16>(out, 1);  // planes
        put<quint16>(out, 32); // bits per pixel
        put<quint32>(out, quint32(images[i].size()));
        put<quint32>(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

// An icon file holds sizes up to 256 pixels.
QList<int> sizesFrom(int first, int argc, char** argv, int largest) {
    QList<int> sizes;
    for (int i = first; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > largest)
            return {};
        sizes.append(size);
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool ico = argc >= 2 && QByteArrayView(argv[1]) == "--ico";
    const int first = ico ? 2 : 1;
    const QList<int> sizes = sizesFrom(first + 1, argc, argv, ico ? 256 : 4096);
    if (argc < first + 2 || sizes.isEmpty()) {
        std::fputs("usage: papyrant_make_icons FOLDER SIZE...\n"
                   "       papyrant_make_icons --ico FILE.ico SIZE...\n",
                   stderr);
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[first]);
    if (ico) {
        const QByteArray bytes = iconFile(sizes);
        QFile file(target);
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                       file.write(bytes) == bytes.size() && file.flush()
                   ? 0
                   : 1;
    }
    QDir().mkpath(target);
    for (int size : sizes) {
        const QString path = QStringLiteral("%1/papyrant-%2.png").arg(target).arg(size);
        if (!papyrant::drawProgramIcon(size).save(path))
            return 1;
    }
    return 0;
}
