#pragma once

#include "journalformat.h"
#include "text/filestamp.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace papyrant::journal {

// Writes one journal file on a thread of its own, so that an edit never waits for the disk.
// What is queued goes out together a moment later (typing at one place becomes one record) and
// is flushed to the disk before the next batch. After a failure nothing more is appended until
// the next start: a journal with a gap would give back wrong text.
class Writer {
public:
    // Makes a journal this instance's before the writer's first file is written, on its thread
    // (the folder made, the lock taken): gives the journal's path, or an empty one and the reason.
    using Claim = std::function<QString(QString& why)>;
    // Without a claim, the journal is `path` as it is.
    explicit Writer(QString path, Claim claim = {});
    // Writes what is queued and leaves the file.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    QString path() const;
    // The claim failed: nothing is written for the rest of the run.
    bool claimFailed() const { return m_claimFailed; }

    // A new journal whose base is `text` (a snapshot), written to a temporary file that then
    // replaces the journal: the old one stays valid until the new one is complete. `retire`, when
    // given, is removed once it is. A base without text holds the file's checksum only while the
    // file still has `stamp`; otherwise, or when the file cannot be read, the base gets the text
    // after all. The checksum is the base's own when it has one (taken while the file was read,
    // fileSize not negative), or else computed here, on the writer's thread. `edit` is the
    // change that `text` already holds and the file does not: written after a base without text.
    struct Start {
        Base base;
        TextBuffer text;
        std::optional<FileStamp> stamp;
        std::optional<Edit> edit; // inserted units are taken from `text`: edit.removed and
                                  // the length in editAdded
        qsizetype editAdded = 0; // for many replacements, edit.scattered is the edit that
                                 // undoes them, its pieces in `text`
        QString retire;
    };
    void start(Start start);
    // Continues `journal`, which another instance left: its first `keep` bytes (up to its last
    // intact record) become this writer's journal by a rename, with `sinceBase` bytes of them
    // after its base. Nothing of it is written again; when it cannot be taken over, it stays
    // where it is.
    void takeOver(QString journal, qint64 keep, qint64 sinceBase);
    void append(qsizetype from, qsizetype removed, QString inserted);
    // A large insertion: its units are taken from the snapshot on the writer's thread.
    void append(qsizetype from, qsizetype removed, TextBuffer snapshot, qsizetype added);
    // Many replacements made at once, given by the edit that undoes them; their inserted units
    // are taken from the snapshot on the writer's thread.
    void append(std::shared_ptr<const ScatteredEdit> undoing, TextBuffer snapshot);
    // Removes the journal, at once; what was queued is dropped.
    void remove();
    // How many jobs were queued so far: taken with a snapshot of the text, it tells whether
    // anything was queued after it.
    quint64 queuedCount() const;
    // The text as of `queuedCount`'s `since` was written to a file as `saved`: appended and on the
    // disk before this returns, unless something was queued after `since` (then nothing is
    // written, as the journal holds changes that the file does not). Any thread.
    void markSaved(const Saved& saved, quint64 since);
    // Waits until everything queued is on the disk (or has failed).
    void flush();

    // Called on the writer's thread with the system's reason when a write fails.
    void setErrorHandler(std::function<void(const QString&)> handler);
    // How long queued edits wait for more to join them (tests make it short).
    void setDelay(std::chrono::milliseconds delay);

    // Bytes appended to the journal since its base, as far as written.
    qint64 bytesSinceBase() const;

    // For tests: called on the writer's thread before each write of records, so that a test
    // can hold a large edit half-way.
    static void setWriteHookForTesting(std::function<void()> hook);

private:
    struct Job;
    void queueEdit(Job job);
    void run();
    void process(std::deque<Job>& batch);

    QString m_path; // set by the writer's thread under the mutex; read there without it
    Claim m_claim;
    std::atomic<bool> m_claimFailed{false};
    std::function<void(const QString&)> m_onError;
    std::chrono::milliseconds m_delay{300};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    quint64 m_queued = 0;
    quint64 m_written = 0;
    int m_startsQueued = 0;
    bool m_flushWanted = false;
    bool m_large = false; // a large edit, a removal or a save is queued: no waiting for more
    bool m_stop = false;
    // A removal was asked for while the batch being written was queued before it: the rest of
    // that batch goes unwritten, as the journal goes anyway.
    std::atomic<bool> m_removing{false};

    struct File;
    std::unique_ptr<File> m_file; // the writer thread's alone
    qint64 m_bytesSinceBase = 0;
    std::thread m_thread;
};

} // namespace papyrant::journal
