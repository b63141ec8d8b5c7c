/*
 * Reads regular files at given offsets or as a whole, hands content to writeFileSafely for
 * writing, and turns failures into exceptions with German messages. The FileReader constructor
 * does the checks and opens the file, and its Data keeps the handle, the limit and the size found
 * then, which readAt and size use. There is one Data for Unix and one for Windows, with the same
 * order: check the path, open, check again what was opened. readFileBytes is a loop over readAt
 * that trusts the end of the file rather than the size, and writeFileBytes maps the outcome of the
 * safe write to an exception.
 */
#include "textfile.h"

#include "largebuffer.h"
#include "safewrite/safefile.h"
#include "textfileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include "platform/win/readfile.h"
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

// The error number comes in as an argument, so errno is read before the strings are built, which
// could change it.
[[noreturn]] void failOpen(const QString& path, int err) {
    throw FileOpenError(absoluteNativePath(path), systemErrorText(err));
}

// Only a regular file is read: a pipe or a device may block the open or the read, or never end.
void checkReadable(const QString& path, const struct stat& st, qint64 sizeLimit) {
    // Needs its own test: opening a folder with O_RDONLY succeeds on Unix, and the failure would
    // come only with the first read.
    if (S_ISDIR(st.st_mode))
        failOpen(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw FileOpenError(absoluteNativePath(path), notRegularFileText());
    // A file of exactly the limit passes: with a limit of 100, a size of 100 is read and 101 is
    // refused. A limit of 0 lets only an empty file through.
    if (sizeLimit >= 0 && st.st_size > sizeLimit)
        throw CapacityError();
}

#endif

} // namespace

#ifdef Q_OS_UNIX

struct FileReader::Data {
    QString path;
    qint64 sizeLimit = -1;
    qint64 size = 0;
    int fd = -1;
    // Also runs when the FileReader constructor throws after the open, because the member d is
    // complete by then; so a failed second check leaks no descriptor.
    ~Data() {
        if (fd >= 0)
            ::close(fd);
    }
};

FileReader::FileReader(const QString& path, qint64 sizeLimit) : d(std::make_unique<Data>()) {
    d->path = path;
    d->sizeLimit = sizeLimit;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        failOpen(path, errno);
    checkReadable(path, st, sizeLimit);

    // Without blocking, in case the path was swapped for a pipe meanwhile; the check is repeated
    // on what was opened.
    do
        d->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (d->fd < 0 && errno == EINTR);
    if (d->fd < 0)
        failOpen(path, errno);
    // Fills st anew from the descriptor, so that the check and the size below belong to the opened
    // file and not to whatever the path named before.
    if (::fstat(d->fd, &st) != 0)
        failOpen(path, errno);
    checkReadable(path, st, sizeLimit);
    d->size = st.st_size;
}

qsizetype FileReader::readAt(qint64 at, char* into, qsizetype max) const {
    for (;;) {
        // pread takes the offset with the call and leaves the descriptor's own position alone, so
        // concurrent reads don't disturb each other. A signal before any byte was read gives
        // EINTR, and the read is tried again.
        const ssize_t n = ::pread(d->fd, into, size_t(max), off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failOpen(d->path, errno);
        }
        // A file that grows meanwhile is read up to the limit.
        if (d->sizeLimit >= 0 && at + n > d->sizeLimit)
            throw CapacityError();
        return qsizetype(n);
    }
}

#elif defined(Q_OS_WIN)

struct FileReader::Data {
    QString path;
    win::ReadOnlyFile file;
    qint64 sizeLimit = -1;
    qint64 size = 0;
    [[noreturn]] void fail(unsigned long error) {
        throw FileOpenError(absoluteNativePath(path), windowsErrorText(error));
    }
};

FileReader::FileReader(const QString& path, qint64 sizeLimit) : d(std::make_unique<Data>()) {
    d->path = path;
    d->sizeLimit = sizeLimit;
    const QFileInfo info(path);
    if (info.isDir())
        throw FileOpenError(absoluteNativePath(path), systemErrorText(EISDIR));
    // A device or a pipe is not even opened: that alone may block or have effects.
    if (info.exists() && !info.isFile())
        throw FileOpenError(absoluteNativePath(path), notRegularFileText());
    // Read sharing only: a file that another program is writing is refused, not read half done.
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    if (const unsigned long error = d->file.open(native.toStdU16String()))
        d->fail(error);
    if (!d->file.isDiskFile())
        throw FileOpenError(absoluteNativePath(path), notRegularFileText());
    d->size = d->file.size();
    // A negative size means that the query failed; it must be caught before the limit test, which
    // it would pass.
    if (d->size < 0)
        d->fail(d->file.error());
    if (sizeLimit >= 0 && d->size > sizeLimit)
        throw CapacityError();
}

qsizetype FileReader::readAt(qint64 at, char* into, qsizetype max) const {
    unsigned long error = 0;
    const std::int64_t n = d->file.readAt(at, into, std::size_t(max), error);
    if (n < 0)
        d->fail(error);
    // The bytes are already in the buffer when this throws. With a limit of 100, a read at 90 that
    // returns 30 bytes ends at 120 and is refused.
    if (d->sizeLimit >= 0 && at + n > d->sizeLimit)
        throw CapacityError();
    return qsizetype(n);
}

#else
#error "FileReader reads files on Unix and on Windows only"
#endif

// Defined here and not in the header, because unique_ptr can delete Data only where that type is
// complete.
FileReader::~FileReader() = default;

qint64 FileReader::size() const {
    return d->size;
}

// The form of arg with two strings replaces both places in one pass, so a path that itself
// contains "%2" is shown as it is.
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
    FileReader reader(path, sizeLimit);
    // The size is a hint only: a file that grows or shrinks meanwhile is read to its end, or
    // up to the limit.
    QByteArray bytes(qsizetype(reader.size()), Qt::Uninitialized);
    adviseLargeBuffer(bytes.data(), bytes.size());
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Most likely the end: found without growing, which would copy all bytes read.
            char probe[4096];
            const qsizetype n = reader.readAt(filled, probe, qsizetype(sizeof probe));
            if (n == 0)
                break;
            // Grows by half, but by at least 65536 bytes, so the probe's 4096 at most always fit:
            // 100000 bytes read give a buffer of 165536, and 200000 give 300000. This also reads a
            // file that reports size 0 but has content.
            bytes.resize(filled + qMax<qsizetype>(filled / 2, 65536));
            std::memcpy(bytes.data() + filled, probe, size_t(n));
            filled += n;
            continue;
        }
        // The space left is at least one byte here, since a full buffer took the branch above; so
        // 0 can only mean the end of the file. A short read just goes round again.
        const qsizetype n = reader.readAt(filled, bytes.data() + filled, bytes.size() - filled);
        if (n == 0)
            break;
        filled += n;
    }
    // Cuts off the part never filled, which is uninitialised memory when the file shrank or the
    // buffer grew too far.
    bytes.truncate(filled);
    return bytes;
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    writeFileBytes(path, [&bytes](const ByteSink& sink) { sink(bytes); });
}

void writeFileBytes(const QString& path, const BytePieces& bytes) {
    // Failure comes back as a value and becomes an exception here. The system's message goes only
    // into FileCreateError; StreamWriteError has a fixed text.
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
