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

bool Store::lockOwn() {
    if (m_ownLock)
        return true;
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name no other instance has: the start time and the process.
    const QString base = QStringLiteral("%1/%2-%3")
                             .arg(m_folder)
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString journal =
            base + (attempt ? QStringLiteral("-%1").arg(attempt) : QString()) + Suffix;
        if (QFileInfo::exists(journal))
            continue;
        if (auto lock = tryLock(lockPathFor(journal))) {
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
    const QDir dir(m_folder);
    const QFileInfoList files =
        dir.entryInfoList(QStringList{QStringLiteral("*") + Suffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        if (path == m_own)
            continue;
        if (!m_claimed.count(path)) {
            auto lock = tryLock(lockPathFor(path));
            if (!lock)
                continue; // its instance runs
            m_claimed.emplace(path, std::move(lock));
        }
        dead.push_back({path, file.lastModified()});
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
