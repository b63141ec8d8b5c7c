/*
 * Keeps one journal file up to date from a thread of its own, so that callers only queue work and
 * go on. The public calls put a Job into m_jobs under m_mutex and raise m_queued; run() takes the
 * whole queue as one batch, hands it to process() without the lock, then sets m_written to the
 * count it took and wakes those waiting in flush() or markSaved(). process() joins small edits,
 * gathers their records in memory and appends them to the file. Edits are written only while a
 * journal is open: start() or takeOver() has to come first, and again after a failure.
 */
#include "journalwriter.h"

#include "crc32.h"
#include "safewrite/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace papyrant::journal {

// One queued request; `kind` says which fields count. An AppendJob comes in four forms, told apart
// in process() in this order: `saved` set, `scattered` with the snapshot, a snapshot with `added`,
// or plain `inserted` text. A RemoveJob with `start.retire` set deletes only that file and leaves
// this writer's journal alone.
struct Writer::Job {
    enum Kind { StartJob, AppendJob, RemoveJob, TakeOverJob } kind = AppendJob;
    Start start;
    qsizetype from = 0, removed = 0, added = 0;
    QString takeOver;
    qint64 keep = 0, sinceBase = 0;
    QString inserted;
    std::optional<TextBuffer> snapshot;
    std::shared_ptr<const ScatteredEdit> scattered;
    std::optional<Saved> saved;
};

// Used by the writer thread alone, hence without the mutex. `broken` is set by a failure and
// cleared by a removal, a start or a take-over; `claimed` stays set once the claim succeeded.
struct Writer::File {
    QFile file;
    bool broken = false;
    bool claimed = false;
};

namespace {

// Called on the writer thread without a lock, so it has to be set while no write is under way.
std::function<void()> g_writeHook;

// The file's data on the disk (its size included, not its times).
bool syncData(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#elif defined(Q_OS_MACOS)
    return ::fsync(file.handle()) == 0;
#else
    return ::fdatasync(file.handle()) == 0;
#endif
}

// A rename is durable only once the folder is.
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    // Done as far as it goes: the rename has already taken place, so a folder that cannot be
    // opened or synced is not reported as a failure.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Off Windows the name is encoded as QFile encodes it, so that std::filesystem and QFile mean the
// same file.
std::filesystem::path fileSystemPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString reason(const QFile& file) {
    return file.errorString();
}

// The file's checksum when it still is the file that was read; nothing otherwise.
std::optional<quint32> checksumOf(const QString& path, const FileStamp& stamp, qint64& size) {
    // The stamp is compared before and after reading: a file changed halfway through would give a
    // checksum that belongs to neither state. `size` means something only when a checksum is
    // returned.
    if (FileStamp::of(path) != stamp)
        return std::nullopt;
    const std::optional<FileChecksum> sum = checksumOfFile(path);
    if (!sum)
        return std::nullopt;
    size = sum->size;
    if (FileStamp::of(path) != stamp)
        return std::nullopt;
    return sum->crc;
}

} // namespace

Writer::Writer(QString path, Claim claim)
    : m_path(std::move(path)), m_claim(std::move(claim)), m_file(std::make_unique<File>()) {
    // Started in the body, once every member is built, because run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

QString Writer::path() const {
    std::lock_guard lock(m_mutex);
    return m_path;
}

// Jobs still queued are written before the thread ends, so this can block for as long as that
// takes. m_stop is set under the mutex, or the writer could miss it between checking its condition
// and going to sleep.
Writer::~Writer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// The handler runs on the writer thread, without the lock. It must not call flush() or
// markSaved(): they wait for m_written, which only that same thread moves on.
void Writer::setErrorHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(m_mutex);
    m_onError = std::move(handler);
}

void Writer::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

qint64 Writer::bytesSinceBase() const {
    std::lock_guard lock(m_mutex);
    // A new base on its way makes the old count meaningless.
    return m_startsQueued > 0 ? 0 : m_bytesSinceBase;
}

void Writer::start(Start start) {
    Job job;
    job.kind = Job::StartJob;
    job.start = std::move(start);
    std::lock_guard lock(m_mutex);
    ++m_startsQueued;
    // Many replacements gain nothing from waiting for keys to join them.
    if (job.start.edit && job.start.edit->scattered)
        m_large = true;
    m_jobs.push_back(std::move(job));
    ++m_queued;
    m_wake.notify_all();
}

void Writer::takeOver(QString journal, qint64 keep, qint64 sinceBase) {
    Job job;
    job.kind = Job::TakeOverJob;
    job.takeOver = std::move(journal);
    job.keep = keep;
    job.sinceBase = sinceBase;
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    ++m_queued;
    m_wake.notify_all();
}

void Writer::append(qsizetype from, qsizetype removed, QString inserted) {
    Job job;
    job.from = from;
    job.removed = removed;
    job.inserted = std::move(inserted);
    queueEdit(std::move(job));
}

void Writer::append(qsizetype from, qsizetype removed, TextBuffer snapshot, qsizetype added) {
    Job job;
    job.from = from;
    job.removed = removed;
    job.added = added;
    job.snapshot = std::move(snapshot);
    queueEdit(std::move(job));
}

void Writer::append(std::shared_ptr<const ScatteredEdit> undoing, TextBuffer snapshot) {
    Job job;
    job.scattered = std::move(undoing);
    job.snapshot = std::move(snapshot);
    queueEdit(std::move(job));
}

// Only the first edit of a batch wakes the writer: while it lets edits gather, or writes, the
// ones after it would only make it run for nothing, a thread switch per key.
void Writer::queueEdit(Job job) {
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        wake = m_jobs.empty();
        // A large edit gains nothing from waiting for keys to join it: it goes at once.
        if (job.snapshot) {
            // An empty queue means the writer may be asleep. A large edit must also cut short a
            // delay already running, unless an earlier one has asked for that.
            wake = wake || !m_large;
            m_large = true;
        }
        m_jobs.push_back(std::move(job));
        ++m_queued;
    }
    if (wake)
        m_wake.notify_all();
}

void Writer::setWriteHookForTesting(std::function<void()> hook) {
    g_writeHook = std::move(hook);
}

void Writer::remove() {
    Job job;
    job.kind = Job::RemoveJob;
    std::lock_guard lock(m_mutex);
    // Nothing queued before matters any more; a start may still name a file to retire.
    std::deque<Job> kept;
    // Each dropped start gives back its place in m_startsQueued, or bytesSinceBase() would go on
    // answering 0. m_queued is not lowered: it only ever grows, and flush() compares against it.
    for (Job& queued : m_jobs) {
        if (queued.kind == Job::StartJob)
            --m_startsQueued;
        if (queued.kind == Job::StartJob && !queued.start.retire.isEmpty()) {
            Job retire;
            retire.kind = Job::RemoveJob;
            retire.start.retire = queued.start.retire;
            kept.push_back(std::move(retire));
        }
    }
    m_jobs = std::move(kept);
    m_jobs.push_back(std::move(job));
    ++m_queued;
    // Read by process() without the lock: a batch being written now gives up at its next check,
    // since its file is about to be deleted.
    m_removing = true;
    // A journal left behind a save would be offered at the next start after a crash.
    m_large = true;
    m_wake.notify_all();
}

quint64 Writer::queuedCount() const {
    std::lock_guard lock(m_mutex);
    return m_queued;
}

// A saved record speaks for the text as the records before it leave it, so nothing is recorded
// when a job was queued after the count `since`. With `since` and m_queued both 7, the record
// becomes job 8 and the call returns once m_written reaches 8.
void Writer::markSaved(const Saved& saved, quint64 since) {
    std::unique_lock lock(m_mutex);
    if (m_queued != since)
        return;
    Job job;
    job.saved = saved;
    m_jobs.push_back(std::move(job));
    const quint64 wanted = ++m_queued;
    m_large = true; // the save waits for it
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_written >= wanted; });
}

// Waits for what was queued up to this call, not for later jobs. It also returns when writing them
// failed; only the error handler tells of that.
void Writer::flush() {
    std::unique_lock lock(m_mutex);
    const quint64 wanted = m_queued;
    if (m_written >= wanted)
        return;
    m_flushWanted = true;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_written >= wanted; });
}

void Writer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        // Stopping waits for an empty queue, so the last edits still go out.
        if (m_jobs.empty() && m_stop)
            break;
        // Let the next keys join these, unless someone waits.
        if (!m_stop && !m_flushWanted && !m_large)
            m_wake.wait_for(lock, m_delay, [&] { return m_stop || m_flushWanted || m_large; });
        std::deque<Job> batch = std::move(m_jobs);
        // A moved-from deque has no promised content, so it is emptied explicitly.
        m_jobs.clear();
        m_removing = false; // a removal asked for is in this batch
        for (const Job& job : batch)
            if (job.kind == Job::StartJob)
                --m_startsQueued;
        // Taken together with the batch under one lock, so it covers exactly the jobs in it and
        // the ones before. Jobs queued during process() raise m_queued past it and wait for the
        // next round.
        const quint64 target = m_queued;
        m_flushWanted = false;
        m_large = false;
        lock.unlock();
        try {
            process(batch);
        } catch (...) {
            // Out of memory, most likely: this journal stops, the program goes on.
            m_file->file.close();
            m_file->broken = true;
            std::function<void(const QString&)> report;
            {
                std::lock_guard guard(m_mutex);
                report = m_onError;
            }
            if (report)
                report(QStringLiteral("Zu wenig Arbeitsspeicher."));
        }
        batch.clear(); // snapshots are released here, not under the lock
        lock.lock();
        m_written = target;
        m_done.notify_all();
    }
}

void Writer::process(std::deque<Job>& batch) {
    File& f = *m_file;
    QByteArray pending;
    std::optional<Edit> open; // the edit that the next ones may still join
    qint64 appended = 0;

    // Gives the journal up: the records not yet written are dropped, and later edits are skipped,
    // because a record after a gap would apply to the wrong text. The handler is copied under the
    // lock and called outside it.
    auto fail = [&](const QString& why) {
        f.broken = true;
        f.file.close();
        pending.clear();
        open.reset();
        std::function<void(const QString&)> report;
        {
            std::lock_guard lock(m_mutex);
            report = m_onError;
        }
        if (report)
            report(why);
    };
    auto closeOpen = [&] {
        if (open) {
            appendEdit(pending, open->from, open->removed, open->inserted);
            open.reset();
        }
    };
    const auto dropped = [this] { return m_removing.load(std::memory_order_relaxed); };
    // Hands over everything gathered, the open edit included. True also when there was nothing to
    // write; false means the bytes are gone. It does not sync: the callers do that once for
    // several writes.
    auto writePending = [&]() -> bool {
        closeOpen();
        if (pending.isEmpty())
            return true;
        if (g_writeHook)
            g_writeHook();
        if (!f.file.isOpen() || f.broken) {
            pending.clear();
            return false;
        }
        // flush() moves Qt's own buffer to the system; syncData() reaches only what has arrived
        // there.
        if (f.file.write(pending) != pending.size() || !f.file.flush()) {
            fail(reason(f.file));
            return false;
        }
        appended += pending.size();
        pending.clear();
        return true;
    };

    // Before the first file: the folder and the lock, so that another instance sees this one as
    // live before any journal of it exists.
    const auto claim = [&]() -> bool {
        if (f.claimed)
            return true;
        if (m_claimFailed)
            return false;
        // The claim may settle on another name than the one given to the constructor. m_path is
        // changed here alone and on this thread, so process() may read it without the lock, while
        // path() needs it.
        if (m_claim) {
            QString why;
            const QString path = m_claim(why);
            if (path.isEmpty()) {
                // Remembered, so that the claim is tried and its failure reported just once.
                m_claimFailed = true;
                fail(why);
                return false;
            }
            std::lock_guard lock(m_mutex);
            m_path = path;
        }
        f.claimed = true;
        return true;
    };

    bool wrote = false;
    for (Job& job : batch) {
        if (dropped()) {
            // The journal goes; so does what a start not made was to replace.
            if (job.kind == Job::StartJob && !job.start.retire.isEmpty())
                QFile::remove(job.start.retire);
            continue;
        }
        // A removal before any file needs no claim: nothing of this writer's is there yet.
        if (job.kind != Job::RemoveJob && !claim())
            break;
        switch (job.kind) {
        case Job::RemoveJob:
            pending.clear();
            open.reset();
            // Left over from a start that remove() took out of the queue: only the file it was to
            // replace goes here. The journal itself falls to the plain removal queued behind it.
            if (!job.start.retire.isEmpty()) {
                QFile::remove(job.start.retire);
                break;
            }
            // With the file closed, edits that follow are skipped until a start or a take-over
            // opens one again.
            f.file.close();
            f.broken = false;
            QFile::remove(m_path);
            appended = 0;
            {
                std::lock_guard lock(m_mutex);
                m_bytesSinceBase = 0;
            }
            wrote = false;
            break;
        case Job::StartJob: {
            // What is queued for the old journal goes there first: it stays valid until the
            // rename.
            if (writePending())
                wrote = true;
            if (wrote && f.file.isOpen())
                syncData(f.file);
            wrote = false;
            Start& s = job.start;
            bool withEdit = false;
            if (!s.base.hasText) {
                qint64 size = 0;
                std::optional<quint32> crc;
                // A size of 0 or more says the base already brings its checksum, so comparing the
                // stamp is enough. Otherwise the file is read through.
                if (s.stamp && s.base.fileSize >= 0) {
                    if (FileStamp::of(s.base.path) == *s.stamp) {
                        crc = s.base.fileChecksum;
                        size = s.base.fileSize;
                    }
                } else if (s.stamp) {
                    crc = checksumOf(s.base.path, *s.stamp, size);
                }
                if (crc) {
                    s.base.fileChecksum = *crc;
                    s.base.fileSize = size;
                    withEdit = s.edit.has_value();
                } else {
                    // The file is no longer the one that was read, or has no stamp, so the base
                    // must carry the text itself. `withEdit` stays false, because `s.text` already
                    // contains the edit and a record of it would apply it twice.
                    s.base.hasText = true;
                    s.base.fileSize = -1;
                    s.base.fileChecksum = 0;
                }
            }
            QByteArray edit;
            // The inserted units are read from the text after the edit, at its place. The record
            // goes into the same temporary file, so that base and first edit appear together with
            // the rename.
            if (withEdit && !s.edit->scattered)
                appendEdit(edit, s.edit->from, s.edit->removed,
                           s.text.text(s.edit->from, s.editAdded));
            const QString temporary = m_path + QStringLiteral(".tmp");
            // An open handle would go on pointing at the file that the rename replaces.
            f.file.close();
            f.broken = false;
            QFile out(temporary);
            if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) ||
                !out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                          QFile::ReadOwner | QFile::WriteOwner)) {
                fail(reason(out));
                break;
            }
            // Also refuses once a removal is asked for, which ends the writing of a large base
            // early. An empty `edit` passes: 0 of 0 bytes written.
            const auto sink = [&](QByteArrayView bytes) {
                return !dropped() && out.write(bytes.data(), bytes.size()) == bytes.size();
            };
            // All of it is flushed and synced before the rename; the other way round, a crash
            // could leave the journal's name on a file whose data never reached the disk.
            if (!writeBase(s.base, s.base.hasText ? &s.text : nullptr, sink) || !sink(edit) ||
                (withEdit && s.edit->scattered &&
                 !writeScatteredMade(*s.edit->scattered, s.text, sink)) ||
                !out.flush() || !syncData(out)) {
                const QString why = reason(out);
                out.close();
                QFile::remove(temporary);
                // Stopped by a removal is no error. The file to retire is deleted here, as this
                // start will not come round again.
                if (!dropped())
                    fail(why);
                else if (!s.retire.isEmpty())
                    QFile::remove(s.retire);
                break;
            }
            out.close();
            std::error_code error;
            // Unlike QFile::rename(), this replaces an existing file, which the old journal
            // usually is.
            std::filesystem::rename(fileSystemPath(temporary), fileSystemPath(m_path), error);
            if (error) {
                QFile::remove(temporary);
                fail(systemErrorText(error.value()));
                break;
            }
            syncFolder(QFileInfo(m_path).absolutePath());
            // Only now that the new journal stands may the old one go. Where both have the same
            // name, the rename has replaced it already.
            if (!s.retire.isEmpty() && s.retire != m_path)
                QFile::remove(s.retire);
            f.file.setFileName(m_path);
            if (!f.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                fail(reason(f.file));
                break;
            }
            {
                std::lock_guard lock(m_mutex);
                m_bytesSinceBase = 0;
            }
            appended = 0;
            s.text = TextBuffer();
            s.edit.reset();
            break;
        }
        case Job::TakeOverJob: {
            if (writePending())
                wrote = true;
            if (wrote && f.file.isOpen())
                syncData(f.file);
            wrote = false;
            f.file.close();
            f.broken = false;
            // A torn tail goes before the rename: cut or not, the journal stays valid.
            QFile left(job.takeOver);
            // ExistingOnly makes a missing journal a failure instead of creating an empty one. The
            // file is cut to `keep` bytes because records appended behind a damaged one would
            // never be read.
            if (!left.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
                (left.size() != job.keep && (!left.resize(job.keep) || !syncData(left)))) {
                fail(reason(left));
                break;
            }
            left.close();
            std::error_code error;
            std::filesystem::rename(fileSystemPath(job.takeOver), fileSystemPath(m_path), error);
            if (error) {
                fail(systemErrorText(error.value()));
                break;
            }
            syncFolder(QFileInfo(m_path).absolutePath());
            f.file.setFileName(m_path);
            if (!f.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                fail(reason(f.file));
                break;
            }
            {
                std::lock_guard lock(m_mutex);
                // The edits already in the journal count too, as this file was not begun with a
                // new base.
                m_bytesSinceBase = job.sinceBase;
            }
            appended = 0;
            break;
        }
        case Job::AppendJob:
            if (f.broken || !f.file.isOpen())
                break;
            if (job.saved) {
                // The edit still open belongs before the saved record, which covers the text with
                // it.
                closeOpen();
                appendSaved(pending, *job.saved);
                break;
            }
            if (job.scattered) {
                closeOpen();
                // Out as it comes: the records of a large edit are never all held at once.
                const bool went = writeScatteredMade(
                    *job.scattered, *job.snapshot, [&](QByteArrayView bytes) {
                        pending.append(bytes);
                        return !dropped() && (pending.size() <= MaxPayload || writePending());
                    });
                if (!went && !f.broken && !dropped())
                    fail(QStringLiteral("Die Ersetzungen passen nicht zum Text."));
                break;
            }
            if (job.snapshot) {
                closeOpen();
                const qsizetype from = job.from;
                qsizetype at = from, removed = job.removed;
                bool any = false;
                // Only the first piece takes units out; the later ones insert right behind it.
                // From 100 with 5 removed and pieces of 3 and 4 units, the edits are (100, 5, 3
                // units) and (103, 0, 4 units).
                job.snapshot->forEachPiece(from, job.added, [&](QStringView piece) {
                    appendEdit(pending, at, removed, piece);
                    at += piece.size();
                    removed = 0;
                    any = true;
                    // A large text goes out as it comes, not all at once.
                    return !dropped() && (pending.size() <= MaxPayload || writePending());
                });
                // A pure deletion has no pieces but still needs its record.
                if (!any)
                    appendEdit(pending, from, removed, {});
                break;
            }
            // With an open edit at 10 holding "abc", an insertion of "d" at 13 fits, since 10 + 3
            // = 13, and makes it "abcd".
            if (open && job.removed == 0 &&
                job.from == open->from + open->inserted.size()) {
                open->inserted += job.inserted; // typing on
                break;
            }
            // With "abcd" open at 10, taking out 1 unit at 13 ends at 14, the end of the
            // insertion, and leaves "abc". A deletion reaching further back than the inserted text
            // becomes an edit of its own.
            if (open && job.inserted.isEmpty() && job.removed > 0 &&
                job.removed <= open->inserted.size() &&
                job.from + job.removed == open->from + open->inserted.size()) {
                open->inserted.chop(job.removed); // Backspace over what was just typed
                break;
            }
            closeOpen();
            open = Edit{job.from, job.removed, std::move(job.inserted)};
            break;
        }
    }
    if (dropped()) {
        // Nothing of it needs to reach the disk: the file goes next.
        pending.clear();
        open.reset();
        wrote = false;
    }
    // `appended` may also be above 0 from writes made inside the loop, and this sync covers those
    // too.
    if (writePending() && appended > 0)
        wrote = true;
    if (wrote && f.file.isOpen() && !f.broken && !syncData(f.file))
        fail(reason(f.file));
    std::lock_guard lock(m_mutex);
    // A start or take-over in this batch has set `appended` back to 0, so only bytes after it are
    // added. With 300 bytes, then a start, then 40 bytes, the count ends at 40.
    m_bytesSinceBase += appended;
}

} // namespace papyrant::journal
