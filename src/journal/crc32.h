#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace papyrant {

// CRC-32 as zlib and PNG compute it (reflected, polynomial 0xEDB88320). Pass the previous result
// to go on over more bytes.
quint32 crc32(QByteArrayView bytes, quint32 previous = 0);

} // namespace papyrant
