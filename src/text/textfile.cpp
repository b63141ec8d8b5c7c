#include "textfile.h"

#include "largebuffer.h"
#include "safefile.h"
#include "textfileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace papyrant {

namespace {

const QString OpenMessage = QStringLiteral("Datei %1 kann nicht geöffnet werden. %2");
const QString CreateMessage = QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2");
const QString WriteMessage = QStringLiteral("Stream-Schreibfehler");
const QString DecodingMessage =
    QStringLiteral("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden");
const QString CapacityMessage = QStringLiteral("Text überschreitet Memo-Kapazität");

#ifdef Q_OS_UNIX

[[noreturn]] void failOpen(const QString& path, int err) {
    throw FileOpenError(absoluteNativePath(path), systemErrorText(err));
}

// Only a regular file is read: a pipe or a device may block the open or the read, or never end.
void checkReadable(const QString& path, const struct stat& st, qint64 sizeLimit) {
    if (S_ISDIR(st.st_mode))
        failOpen(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw FileOpenError(absoluteNativePath(path), notRegularFileText());
    if (sizeLimit >= 0 && st.st_size > sizeLimit)
        throw CapacityError();
}

QByteArray readUnix(const QString& path, qint64 sizeLimit) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        failOpen(path, errno);
    checkReadable(path, st, sizeLimit);

    // Without blocking, in case the path was swapped for a pipe meanwhile; the check is repeated
    // on what was opened.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failOpen(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        failOpen(path, errno);
    checkReadable(path, st, sizeLimit);

    // The size is a hint only: a file that grows or shrinks meanwhile is read to its end, or
    // up to the limit.
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    adviseLargeBuffer(bytes.data(), bytes.size());
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (sizeLimit >= 0 && filled > sizeLimit)
                throw CapacityError();
            bytes.resize(filled + qMax<qsizetype>(filled / 2, 65536));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failOpen(path, errno);
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (sizeLimit >= 0 && filled > sizeLimit)
        throw CapacityError();
    bytes.truncate(filled);
    return bytes;
}

#endif

} // namespace

FileOpenError::FileOpenError(const QString& absolutePath, const QString& systemMessage)
    : TextFileError(OpenMessage.arg(absolutePath, systemMessage)) {}

FileCreateError::FileCreateError(const QString& absolutePath, const QString& systemMessage)
    : TextFileError(CreateMessage.arg(absolutePath, systemMessage)) {}

StreamWriteError::StreamWriteError() : TextFileError(WriteMessage) {}

DecodingError::DecodingError() : TextFileError(DecodingMessage) {}

CapacityError::CapacityError() : TextFileError(CapacityMessage) {}

QString absoluteNativePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QByteArray readFileBytes(const QString& path, qint64 sizeLimit) {
#ifdef Q_OS_UNIX
    return readUnix(path, sizeLimit);
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && !info.isFile())
        throw FileOpenError(absoluteNativePath(path), notRegularFileText());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        throw FileOpenError(absoluteNativePath(path), file.errorString());
    if (sizeLimit >= 0 && file.size() > sizeLimit)
        throw CapacityError();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(absoluteNativePath(path), file.errorString());
    return bytes;
#endif
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    const SafeWriteResult result = writeFileSafely(path, bytes);
    switch (result.outcome) {
    case SafeWriteResult::Ok:
        return;
    case SafeWriteResult::CannotCreate:
        throw FileCreateError(absoluteNativePath(path), result.systemMessage);
    case SafeWriteResult::WriteFailed:
        throw StreamWriteError();
    }
}

} // namespace papyrant
