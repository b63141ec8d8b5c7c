#include "safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include "platform/win/readfile.h"
#include "platform/win/writefile.h"
#endif

namespace papyrant {

QString systemErrorText(int errorCode) {
    // The reasons a file most often fails for, in German whatever the locale, so that the
    // German message around them does not end in English; the system's own text for the rest.
    switch (errorCode) {
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist kein Speicherplatz mehr frei");
    case EROFS:
        return QStringLiteral("Das Dateisystem ist schreibgeschützt");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht gefunden");
    case EISDIR:
        return QStringLiteral("Ist ein Ordner");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang");
    case ELOOP:
        return QStringLiteral("Zu viele Ebenen symbolischer Verknüpfungen");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    default:
        break;
    }
    QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

#ifdef Q_OS_WIN
QString windowsErrorText(unsigned long error) {
    switch (win::fileFailure(error)) {
    case win::FileFailure::NotFound:
        return systemErrorText(ENOENT);
    case win::FileFailure::AccessDenied:
        return systemErrorText(EACCES);
    case win::FileFailure::InUse:
        return QStringLiteral("Der Prozess kann nicht auf die Datei zugreifen, da sie von einem "
                              "anderen Prozess verwendet wird");
    case win::FileFailure::NameTooLong:
        return systemErrorText(ENAMETOOLONG);
    case win::FileFailure::TooManyLinks:
        return systemErrorText(ELOOP);
    case win::FileFailure::DiskError:
        return systemErrorText(EIO);
    case win::FileFailure::DiskFull:
        return systemErrorText(ENOSPC);
    case win::FileFailure::Other:
        break;
    }
    const QString text = QString::fromStdU16String(win::errorText(error));
    return text.isEmpty() ? QStringLiteral("Fehler %1").arg(error) : text;
}
#endif

QString notRegularFileText() {
    return QStringLiteral("Keine reguläre Datei");
}

namespace {

SafeWriteResult failure(SafeWriteResult::Outcome outcome, int errorCode) {
    return {outcome, systemErrorText(errorCode)};
}

#ifdef Q_OS_UNIX

// Follows symbolic links, dangling ones included, so that the link stays a link and its
// target gets the new content.
QByteArray resolveLinks(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        if (n <= 0)
            return path;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const int slash = path.lastIndexOf('/');
            target.prepend(slash >= 0 ? path.left(slash + 1) : QByteArray());
        }
        path = target;
    }
    return path;
}

bool writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// From this size the replaced file is closed on a thread of its own.
constexpr qint64 LetGoBehind = qint64(64) << 20;

bool writeAll(int fd, const BytePieces& pieces) {
    bool ok = true;
    pieces([&](QByteArrayView bytes) { return ok = writeAll(fd, bytes); });
    return ok;
}

// Only for a file whose folder we may not write in: there is no way around overwriting it.
SafeWriteResult writeInPlace(const QByteArray& target, const BytePieces& pieces) {
    // Every byte first: once the file is cut short, running out of memory would lose it.
    QByteArray bytes;
    pieces([&bytes](QByteArrayView piece) {
        bytes += piece;
        return true;
    });
    const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return failure(SafeWriteResult::CannotCreate, errno);
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed)
        return failure(SafeWriteResult::WriteFailed, ok ? errno : err);
    return {};
}

bool copyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, QByteArrayView(buffer, n)))
            return false;
    }
}

// The target's content written again from an open file, in place.
bool restoreFrom(int backup, const QByteArray& target) {
    if (::lseek(backup, 0, SEEK_SET) != 0)
        return false;
    const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = copyAll(backup, fd) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// A file with more than one name (hard links): a rename would give only this name the new
// text. It is written in place, with a copy of the old content beside it from which it is put
// back when the write fails; the copy goes once the new content is on disk. A copy that cannot
// be made leaves the file untouched. Where even putting it back fails, the copy stays, so that
// the old bytes are never lost.
SafeWriteResult writeLinkedInPlace(const QByteArray& target, const QByteArray& dir,
                                   const BytePieces& pieces) {
    QByteArray backupName = dir + "/.papyrant-XXXXXX";
    const int backup = ::mkstemp(backupName.data());
    if (backup < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            return writeInPlace(target, pieces); // a folder we may not write in
        return failure(SafeWriteResult::CannotCreate, err);
    }
    const auto dropBackup = [&] {
        ::close(backup);
        ::unlink(backupName.constData());
    };
    {
        const int source = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        if (source < 0) {
            const int err = errno;
            dropBackup();
            return failure(SafeWriteResult::CannotCreate, err);
        }
        const bool copied = copyAll(source, backup) && ::fsync(backup) == 0;
        const int err = errno;
        ::close(source);
        if (!copied) {
            dropBackup();
            return failure(SafeWriteResult::WriteFailed, err);
        }
    }
    const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        dropBackup();
        return failure(SafeWriteResult::CannotCreate, err);
    }
    // Puts the old content back; the copy stays only where that fails.
    const auto putBack = [&] {
        ::close(fd);
        if (restoreFrom(backup, target))
            dropBackup();
        else
            ::close(backup);
    };
    bool written;
    try {
        written = writeAll(fd, pieces) && ::fsync(fd) == 0;
    } catch (...) {
        putBack();
        throw;
    }
    const int err = errno;
    if (!written) {
        putBack();
        return failure(SafeWriteResult::WriteFailed, err);
    }
    if (::close(fd) != 0) {
        const int closeErr = errno;
        if (restoreFrom(backup, target))
            dropBackup();
        else
            ::close(backup);
        return failure(SafeWriteResult::WriteFailed, closeErr);
    }
    dropBackup();
    return {};
}

// A file-size limit must fail the write (EFBIG), not kill the program with its unsaved text.
void ignoreFileSizeSignal() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

// The new text's file before it replaces the target; a copy of the old text kept beside a
// file written in place has a name of its own (".papyrant-"), since that one must never go.
constexpr char NewTextPrefix[] = ".papyrant-new-";
// A new text's file untouched for this long, and locked by nobody, is a dead save's.
constexpr time_t DeadAfterSeconds = 60;

// A save killed half-way leaves its new text's file behind, as large as the text. While a save
// runs it holds a lock on that file; the only moment it does not is right after making it, when
// the file is new, so one that nobody holds and nobody wrote to for a while is a dead save's.
void removeDeadNewTextFiles(const QByteArray& dir) {
    DIR* folder = ::opendir(dir.constData());
    if (!folder)
        return;
    const time_t now = ::time(nullptr);
    const size_t nameLength = sizeof NewTextPrefix - 1 + 6;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strlen(entry->d_name) != nameLength ||
            std::strncmp(entry->d_name, NewTextPrefix, sizeof NewTextPrefix - 1) != 0)
            continue;
        const int fd = ::openat(::dirfd(folder), entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now - st.st_mtime > DeadAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

SafeWriteResult writeUnix(const QString& path, const BytePieces& bytes) {
    ignoreFileSizeSignal();
    const QByteArray target = resolveLinks(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash > 0 ? target.left(slash) : QByteArray("/");
    const QByteArray name = target.mid(slash + 1);

    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return failure(SafeWriteResult::CannotCreate, EISDIR);
        // Renaming over a pipe or a device would replace it with a file.
        if (!S_ISREG(old.st_mode))
            return {SafeWriteResult::CannotCreate, notRegularFileText()};
        if (::access(target.constData(), W_OK) != 0)
            return failure(SafeWriteResult::CannotCreate, errno);
        // A file that nobody may write is read-only, for root as well.
        if ((old.st_mode & 0222) == 0)
            return failure(SafeWriteResult::CannotCreate, EACCES);
    }
    if (exists && old.st_nlink > 1)
        return writeLinkedInPlace(target, dir, bytes);

    removeDeadNewTextFiles(dir);
    // Short and fixed, so that a target name at the system's length limit still gets one.
    QByteArray temp = dir + '/' + NewTextPrefix + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM))
            return writeInPlace(target, bytes);
        return failure(SafeWriteResult::CannotCreate, err);
    }
    // Held on a descriptor of its own until the file has its final name, so that the close
    // before the rename does not let go of it.
    const int lock = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    const auto unlock = qScopeGuard([lock] {
        if (lock >= 0)
            ::close(lock);
    });
    auto abandon = [&](SafeWriteResult::Outcome outcome, int err) {
        ::close(fd);
        ::unlink(temp.constData());
        return failure(outcome, err);
    };

    bool written;
    try {
        written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    } catch (...) {
        abandon(SafeWriteResult::WriteFailed, 0);
        throw;
    }
    if (!written)
        return abandon(SafeWriteResult::WriteFailed, errno);

    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        // Keeping the group alone is still worth it where the owner cannot be kept.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), old.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return failure(SafeWriteResult::WriteFailed, err);
    }
    // The replaced file is let go of behind the save: when its last name goes, the kernel
    // frees its cached pages there and then (a quarter of a second a gigabyte), which the save
    // need not wait for.
    const int replaced = exists && old.st_size >= LetGoBehind
                             ? ::open(target.constData(), O_RDONLY | O_CLOEXEC)
                             : -1;
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        if (replaced >= 0)
            ::close(replaced);
        return failure(SafeWriteResult::WriteFailed, err);
    }
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (replaced >= 0) {
        try {
            std::thread([replaced] { ::close(replaced); }).detach();
        } catch (const std::system_error&) {
            ::close(replaced);
        }
    }
    return {};
}

#else

SafeWriteResult windowsFailure(SafeWriteResult::Outcome outcome, unsigned long error) {
    return {outcome, windowsErrorText(error)};
}

SafeWriteResult writeWindows(const QString& path, const BytePieces& bytes) {
    const QFileInfo info(path);
    if (info.isDir())
        return failure(SafeWriteResult::CannotCreate, EISDIR);
    if (info.exists() && !info.isFile())
        return {SafeWriteResult::CannotCreate, notRegularFileText()};
    if (info.exists() && !info.isWritable())
        return failure(SafeWriteResult::CannotCreate, EACCES);
    win::ReplacingFile file;
    const QString target = QDir::toNativeSeparators(info.absoluteFilePath());
    if (const unsigned long error = file.open(target.toStdU16String()))
        return windowsFailure(SafeWriteResult::CannotCreate, error);
    unsigned long error = 0;
    bytes([&](QByteArrayView piece) {
        error = file.write(piece.data(), std::size_t(piece.size()));
        return error == 0;
    });
    if (error != 0)
        return windowsFailure(SafeWriteResult::WriteFailed, error);
    if (const unsigned long commitError = file.commit())
        return windowsFailure(SafeWriteResult::WriteFailed, commitError);
    return {};
}

#endif

} // namespace

SafeWriteResult writeFileSafely(const QString& path, const QByteArray& bytes) {
    return writeFileSafely(path, [&bytes](const ByteSink& sink) { sink(bytes); });
}

SafeWriteResult writeFileSafely(const QString& path, const BytePieces& bytes) {
#ifdef Q_OS_UNIX
    return writeUnix(path, bytes);
#else
    return writeWindows(path, bytes);
#endif
}

} // namespace papyrant
