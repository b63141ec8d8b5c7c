#pragma once

// Whole-file reads and writes for the tests' fixtures.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace testfiles {

// The file's bytes, or "<missing>" where there is no file to read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX

// What the program must refuse to read or replace, made at a path: its file name names the
// kind. "fifo…", "socket…", "folder…", "link-to-fifo…" (a link to a FIFO "fifo" beside it) and
// "link-to-file…" (a link to "echt.txt" beside it, holding "echt\n"); any other name makes
// nothing. A socket stays bound while the object lives.
class SpecialFile {
public:
    SpecialFile() = default;
    SpecialFile(const SpecialFile&) = delete;
    SpecialFile& operator=(const SpecialFile&) = delete;
    ~SpecialFile() {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    // Use as QVERIFY(special.make(path)).
    bool make(const QString& path) {
        const QString kind = QFileInfo(path).fileName();
        const QDir folder = QFileInfo(path).dir();
        const QByteArray local = QFile::encodeName(path);
        if (kind.startsWith(QLatin1String("fifo")))
            return ::mkfifo(local.constData(), 0666) == 0;
        if (kind.startsWith(QLatin1String("folder")))
            return folder.mkdir(kind);
        if (kind.startsWith(QLatin1String("link-to-fifo")))
            return ::mkfifo(QFile::encodeName(folder.filePath("fifo")).constData(), 0666) == 0 &&
                   QFile::link(QStringLiteral("fifo"), path);
        if (kind.startsWith(QLatin1String("link-to-file"))) {
            QFile target(folder.filePath(QStringLiteral("echt.txt")));
            return target.open(QIODevice::WriteOnly) && target.write("echt\n") == 5 &&
                   QFile::link(QStringLiteral("echt.txt"), path);
        }
        if (kind.startsWith(QLatin1String("socket"))) {
            m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (m_socket < 0 || size_t(local.size()) >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
            return ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   ::listen(m_socket, 1) == 0;
        }
        return true;
    }

private:
    int m_socket = -1;
};

#endif

} // namespace testfiles
