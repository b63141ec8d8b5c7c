#pragma once

#include "safewrite/safefile.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace papyrant {

// An existing regular file (or a link to one) open for reading in pieces, with the checks of
// readFileBytes: a folder, a pipe, a socket or a device is never read from, and a file of more
// than sizeLimit bytes (negative: no limit) is refused before reading and while reading.
class FileReader {
public:
    // Throws FileOpenError with the absolute path and the reason, or CapacityError.
    explicit FileReader(const QString& path, qint64 sizeLimit = -1);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The size when it was opened: a hint only, as the file may grow or shrink meanwhile.
    qint64 size() const;
    // Up to `max` bytes from offset `at`; 0 at the end. Throws FileOpenError when reading fails,
    // and CapacityError for bytes beyond the limit. Two threads may read at once.
    qsizetype readAt(qint64 at, char* into, qsizetype max) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// All bytes of an existing regular file (or of a link to one), read in one piece. Throws
// FileOpenError with the absolute path and the reason when the file cannot be opened or read,
// and for a folder, a pipe, a socket or a device, which are never read from. Throws
// CapacityError, before reading, for a file of more than sizeLimit bytes (negative: no limit).
QByteArray readFileBytes(const QString& path, qint64 sizeLimit = -1);

// Replaces the file's content safely (writeFileSafely). Throws FileCreateError when the file
// cannot be created (nothing written) and StreamWriteError when writing fails part-way (the
// previous file intact).
void writeFileBytes(const QString& path, const QByteArray& bytes);
// The same for bytes given in pieces.
void writeFileBytes(const QString& path, const BytePieces& bytes);

// The path made absolute, in the system's own separators, as the messages show it.
QString absoluteNativePath(const QString& path);

} // namespace papyrant
