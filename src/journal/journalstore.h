#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QLockFile;

namespace papyrant::journal {

// The folder of the user's journals: in the program's own data folder of this user (never the
// start folder, which several users may share), readable by its owner alone.
QString defaultFolder();

// The journals in one folder. Each running instance holds a lock beside its own journal; a
// journal whose lock nobody holds belongs to an instance that ended without removing it.
class Store {
public:
    explicit Store(QString folder);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const QString& folder() const { return m_folder; }

    // Names this instance's journal without touching the disk; lockOwn() keeps the name unless
    // another instance's journal or lock has it.
    QString chooseOwn();
    // Makes the folder (owner only) and takes this instance's lock, once, before its journal is
    // first written; false when either fails. Until then a start writes nothing. May run on
    // another thread than the rest.
    bool lockOwn();
    // This instance's journal once chosen or locked (the file need not exist yet).
    QString ownJournal() const;

    struct Dead {
        QString path;
        QDateTime lastChange;
    };
    // The journals of instances that no longer run, newest first. Their locks are taken, so
    // that no other start offers them too, until release() or the end of this store. The locks
    // of instances that ended before they wrote a journal go.
    std::vector<Dead> claimDead();
    // Lets go of a claimed journal's lock (the journal stays where it is unless removed).
    void release(const QString& journal);
    // Removes a claimed journal and its lock.
    void removeJournal(const QString& journal);

    static QString lockPathFor(const QString& journal);

private:
    QString m_folder;
    mutable std::mutex m_ownMutex; // m_own and m_ownLock
    QString m_own;
    std::unique_ptr<QLockFile> m_ownLock;
    std::map<QString, std::unique_ptr<QLockFile>> m_claimed;
};

} // namespace papyrant::journal
