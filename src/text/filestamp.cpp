/*
 * Stamps a file for later comparison, from one stat call on Unix and from Qt's file information
 * elsewhere.
 */
#include "filestamp.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

namespace papyrant {

std::optional<FileStamp> FileStamp::of(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.file = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
#ifdef Q_OS_DARWIN
    stamp.modified = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return stamp;
#else
    // Without the file's index: a file replaced by rename shows in its times.
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    FileStamp stamp;
    stamp.size = info.size();
    // Qt gives milliseconds, so 5 ms becomes 5000000; two changes within the same millisecond get
    // equal times here.
    stamp.modified = info.lastModified().toMSecsSinceEpoch() * 1000000;
    // The creation time takes the inode's place, and device stays 0, so it adds nothing to a
    // comparison.
    stamp.file = quint64(info.birthTime().toMSecsSinceEpoch());
    return stamp;
#endif
}

} // namespace papyrant
