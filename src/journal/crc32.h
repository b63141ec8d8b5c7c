#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace papyrant {

// CRC-32 as zlib and PNG compute it (reflected, polynomial 0xEDB88320). Pass the previous result
// to go on over more bytes.
quint32 crc32(QByteArrayView bytes, quint32 previous = 0);
// The CRC-32 of two runs of bytes one after the other, from the CRC-32 of each and the length of
// the second: for a file whose parts are read at once.
quint32 crc32Combine(quint32 first, quint32 second, qint64 secondLength);

namespace journal {

// A file's bytes as they were read: how many, and their CRC-32.
struct FileChecksum {
    qint64 size = 0;
    quint32 crc = 0;
};

// The bytes of the file at `path` as they are now, read a piece at a time; nothing when it
// cannot be read or `stop` (asked before each piece) says so.
std::optional<FileChecksum> checksumOfFile(const QString& path,
                                           const std::function<bool()>& stop = {});

} // namespace journal

} // namespace papyrant
