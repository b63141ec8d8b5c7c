#pragma once

#include <QByteArray>
#include <QString>

namespace papyrant {

// All bytes of an existing file, read in one piece. Throws FileOpenError with the absolute
// path and the system's message when the file cannot be opened or read.
QByteArray readFileBytes(const QString& path);

// Replaces the file's content safely (writeFileSafely). Throws FileCreateError when the file
// cannot be created (nothing written) and StreamWriteError when writing fails part-way (the
// previous file intact).
void writeFileBytes(const QString& path, const QByteArray& bytes);

// The path made absolute, in the system's own separators, as the messages show it.
QString absoluteNativePath(const QString& path);

} // namespace papyrant
