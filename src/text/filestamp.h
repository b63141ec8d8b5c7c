#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace papyrant {

// What tells whether a file was changed by someone else since we read or wrote it: which file
// the name leads to (a file replaced by rename is another one), its size and its modification
// time to the nanosecond where the system keeps it.
struct FileStamp {
    quint64 device = 0;
    quint64 file = 0; // the inode, or the file index on Windows; 0 where unknown
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.file == b.file && a.size == b.size &&
               a.modified == b.modified;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }

    // The stamp of the file that the path leads to, links followed; none where there is no
    // file (deleted, or never there) or it cannot be asked.
    static std::optional<FileStamp> of(const QString& path);
};

} // namespace papyrant
