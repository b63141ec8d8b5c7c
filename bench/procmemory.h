#pragma once

// The process's own memory figures, as the kernel keeps them in /proc/self (Linux).

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace benchmemory {

// A field of /proc/self/status given in kB, such as "VmRSS:" or "VmHWM:", in bytes; 0 where
// there is none.
inline qint64 statusBytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// From here on VmHWM is the peak since now.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace benchmemory
