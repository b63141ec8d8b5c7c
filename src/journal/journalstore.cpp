#include "journalstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace papyrant::journal {

namespace {

const QString Suffix = QStringLiteral(".journal");

std::unique_ptr<QLockFile> tryLock(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    // Stale only when its process is gone, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
#ifdef Q_OS_WIN
    // Windows soon gives a dead process's number to a new one, and when that is Papyrant again,
    // Qt takes the lock for a live one's. A live owner keeps its lock file open against writers:
    // one that opens for writing has none.
    if (lock->error() == QLockFile::LockFailedError) {
        bool ownerGone;
        {
            QFile file(path);
            ownerGone = file.open(QIODevice::ReadWrite);
        }
        if (ownerGone && lock->removeStaleLockFile() && lock->tryLock(0))
            return lock;
    }
#endif
    return nullptr;
}

} // namespace

QString defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/journal");
}

QString Store::lockPathFor(const QString& journal) {
    return journal + QStringLiteral(".lock");
}

Store::Store(QString folder) : m_folder(std::move(folder)) {}

Store::~Store() = default;

QString Store::chooseOwn() {
    std::lock_guard guard(m_ownMutex);
    if (m_own.isEmpty()) {
        // A name no other instance has: the start time and the process.
        m_own = QStringLiteral("%1/%2-%3")
                    .arg(m_folder)
                    .arg(QDateTime::currentMSecsSinceEpoch())
                    .arg(QCoreApplication::applicationPid()) +
                Suffix;
    }
    return m_own;
}

QString Store::ownJournal() const {
    std::lock_guard guard(m_ownMutex);
    return m_own;
}

bool Store::lockOwn() {
    const QString chosen = chooseOwn();
    {
        std::lock_guard guard(m_ownMutex);
        if (m_ownLock)
            return true;
    }
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString base = chosen.chopped(Suffix.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString journal =
            base + (attempt ? QStringLiteral("-%1").arg(attempt) : QString()) + Suffix;
        if (QFileInfo::exists(journal))
            continue;
        if (auto lock = tryLock(lockPathFor(journal))) {
            std::lock_guard guard(m_ownMutex);
            m_own = journal;
            m_ownLock = std::move(lock);
            return true;
        }
        if (QFileInfo(m_folder).isWritable() == false)
            return false;
    }
    return false;
}

std::vector<Store::Dead> Store::claimDead() {
    std::vector<Dead> dead;
    const QString own = ownJournal();
    const QDir dir(m_folder);
    const QFileInfoList files =
        dir.entryInfoList(QStringList{QStringLiteral("*") + Suffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        if (path == own)
            continue;
        if (!m_claimed.count(path)) {
            auto lock = tryLock(lockPathFor(path));
            if (!lock)
                continue; // its instance runs
            m_claimed.emplace(path, std::move(lock));
        }
        dead.push_back({path, file.lastModified()});
    }
    // A lock without its journal: an instance that ended before its first write, or one that
    // takes its lock just now. Only a lock that can be taken is dead, and it goes as it is let go.
    const QFileInfoList locks = dir.entryInfoList(
        QStringList{QStringLiteral("*") + Suffix + QStringLiteral(".lock")},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : locks) {
        const QString path = file.absoluteFilePath();
        const QString journal = path.chopped(5);
        if (journal == own || m_claimed.count(journal) || QFileInfo::exists(journal))
            continue;
        tryLock(path);
    }
    std::sort(dead.begin(), dead.end(),
              [](const Dead& a, const Dead& b) { return a.lastChange > b.lastChange; });
    return dead;
}

void Store::release(const QString& journal) {
    m_claimed.erase(journal);
}

void Store::removeJournal(const QString& journal) {
    QFile::remove(journal);
    QFile::remove(journal + QStringLiteral(".tmp")); // a rewrite the crash cut short
    m_claimed.erase(journal);
}

} // namespace papyrant::journal
