#pragma once

#include <QByteArray>
#include <QString>

namespace papyrant {

// All bytes of an existing regular file (or of a link to one), read in one piece. Throws
// FileOpenError with the absolute path and the reason when the file cannot be opened or read,
// and for a folder, a pipe, a socket or a device, which are never read from. Throws
// CapacityError, before reading, for a file of more than sizeLimit bytes (negative: no limit).
QByteArray readFileBytes(const QString& path, qint64 sizeLimit = -1);

// Replaces the file's content safely (writeFileSafely). Throws FileCreateError when the file
// cannot be created (nothing written) and StreamWriteError when writing fails part-way (the
// previous file intact).
void writeFileBytes(const QString& path, const QByteArray& bytes);

// The path made absolute, in the system's own separators, as the messages show it.
QString absoluteNativePath(const QString& path);

} // namespace papyrant
