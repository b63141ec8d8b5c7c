#include "recovery.h"

#include "documentjournal.h"
#include "loadguard.h"
#include "mainwindow.h"
#include "questions.h"
#include "textlines.h"
#include "texts.h"

#include "journal/crc32.h"
#include "journal/journalformat.h"
#include "journal/journalstore.h"
#include "text/textcodec.h"
#include "text/textfileerror.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <exception>
#include <thread>

namespace papyrant {

namespace {

std::function<void()> g_readHook;

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Work for another thread while the window's event loop runs here; what it throws is thrown
// here.
template <typename Result, typename Work>
Result offTheWindowsThread(Work work) {
    Result result{};
    std::exception_ptr thrown;
    QEventLoop loop;
    std::thread thread([&] {
        try {
            result = work();
        } catch (...) {
            thrown = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    if (thrown)
        std::rethrow_exception(thrown);
    return result;
}

// A dead instance's journal as read and checked before anything is asked about it.
struct ReadJournal {
    // Saved: its changes are all in the file they were saved to, and nothing came after them.
    enum State { Unreadable, Read, Stopped, Saved } state = Unreadable;
    journal::Contents contents;
    qsizetype edits = 0;   // intact edit records
    qsizetype applied = 0; // of them applied to the base's text (a base with text only)
};

// Whether the file holds exactly the bytes that the journal says were saved to it.
std::optional<bool> holdsSaved(const journal::Saved& saved, const std::atomic<bool>& stop) {
    if (QFileInfo(saved.path).size() != saved.bytes.size)
        return false;
    const std::optional<journal::FileChecksum> sum =
        journal::checksumOfFile(saved.path, [&stop] { return bool(stop); });
    if (!sum)
        return stop ? std::nullopt : std::optional(false);
    return sum->size == saved.bytes.size && sum->crc == saved.bytes.crc;
}

// On a worker thread: the journal's bytes, its records checked, and for a base with text the
// edits applied to it, so that the question comes only for a journal that gives a text.
ReadJournal readJournal(const QString& path, const std::atomic<bool>& stop,
                        const std::function<void(qint64 done, qint64 total)>& progress) {
    if (g_readHook)
        g_readHook();
    ReadJournal result;
    std::optional<journal::Contents> contents;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const qint64 size = file.size();
        QByteArray bytes(size, Qt::Uninitialized);
        qint64 got = 0;
        constexpr qint64 Piece = 4 * 1024 * 1024;
        while (got < size) {
            if (stop) {
                result.state = ReadJournal::Stopped;
                return result;
            }
            const qint64 n = file.read(bytes.data() + got, std::min(Piece, size - got));
            if (n < 0)
                return result;
            if (n == 0)
                break;
            got += n;
            progress(got, 2 * size);
        }
        bytes.truncate(got);
        contents = journal::read(bytes, [&](qsizetype at) {
            progress(size + at, 2 * size);
            return !stop;
        });
        if (stop) {
            result.state = ReadJournal::Stopped;
            return result;
        }
    }
    if (!contents)
        return result;
    if (contents->saved) {
        const std::optional<bool> holds = holdsSaved(*contents->saved, stop);
        if (!holds) {
            result.state = ReadJournal::Stopped;
            return result;
        }
        if (*holds) {
            result.state = ReadJournal::Saved;
            return result;
        }
    }
    result.state = ReadJournal::Read;
    result.contents = std::move(*contents);
    result.edits = qsizetype(result.contents.edits.size());
    if (result.contents.base.hasText) {
        result.applied = journal::replay(result.contents.text, result.contents.edits);
        result.contents.edits = {};
    }
    return result;
}

// Reads the journal behind the window as Open reads a file: the window paints meanwhile, its
// input waits, a long read shows its progress, and Escape or a close stops it.
ReadJournal readJournalBehind(TFRM_main* window, const QString& path) {
    std::atomic<bool> stop{false};
    LoadGuard guard(window, window->Lines);
    guard.setStop([&stop] { stop = true; });
    const auto progress = [&guard](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            &guard, [&guard, done, total] { guard.setProgress(done, total); },
            Qt::QueuedConnection);
    };
    return offTheWindowsThread<ReadJournal>(
        [&] { return readJournal(path, stop, progress); });
}

// The bytes decoded as the base says, for the rare file whose own marks would be read otherwise.
std::optional<TextBuffer> decodeAsBase(const journal::Base& base) {
    const std::optional<QByteArray> bytes = readFile(base.path);
    if (!bytes || bytes->size() != base.fileSize || crc32(*bytes) != base.fileChecksum)
        return std::nullopt;
    const DetectedEncoding mark = detectEncoding(*bytes);
    try {
        const QString text = decodeText(QByteArrayView(*bytes).sliced(mark.markLength),
                                        TextEncoding(base.encoding), AnsiCodePage(base.codePage));
        return TextBuffer::fromText(lineBreaksAsNewlines(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

enum class FileRead { Read, Changed, Stopped };

// The text of a base that kept only the file's checksum, read from the file while it is
// unchanged: on the loader's thread, with its progress, as Open reads a file (Escape stops it).
FileRead textOfFile(TFRM_main* window, const journal::Base& base, TextBuffer& text) {
    std::optional<LoadedText> loaded;
    std::optional<journal::FileChecksum> checksum;
    try {
        const LoadGuard guard(window, window->Lines);
        loaded = window->Lines->readFile(base.path, -1, &checksum);
        if (!loaded)
            return FileRead::Stopped;
    } catch (const TextFileError&) {
        return FileRead::Changed; // gone, unreadable or too large now: not the file it was
    }
    if (!checksum || checksum->size != base.fileSize || checksum->crc != base.fileChecksum)
        return FileRead::Changed;
    const bool sameEncoding =
        int(loaded->encoding) == base.encoding &&
        (loaded->encoding != TextEncoding::Ansi || int(loaded->codePage) == base.codePage);
    if (sameEncoding) {
        text = std::move(loaded->buffer);
        return FileRead::Read;
    }
    // Written in an encoding that its bytes do not show (saved as ANSI, valid UTF-8 all the
    // same): decoded as the base says.
    loaded.reset();
    const LoadGuard guard(window, window->Lines);
    std::optional<TextBuffer> decoded = offTheWindowsThread<std::optional<TextBuffer>>(
        [&base] { return decodeAsBase(base); });
    if (!decoded)
        return FileRead::Changed;
    text = std::move(*decoded);
    return FileRead::Read;
}

} // namespace

void setJournalReadHookForTesting(std::function<void()> hook) {
    g_readHook = std::move(hook);
}

RecoveryOutcome offerRecovery(TFRM_main* window) {
    DocumentJournal* documentJournal = window->journal();
    journal::Store* store = documentJournal ? documentJournal->store() : nullptr;
    RecoveryOutcome outcome;
    if (!store)
        return outcome;
    bool& restored = outcome.restored;
    bool toldUnreadable = false;
    bool stopped = false;
    for (const journal::Store::Dead& dead : store->claimDead()) {
        if (stopped) {
            store->release(dead.path);
            continue;
        }
        if (restored) {
            store->release(dead.path);
            ++outcome.waiting;
            continue;
        }
        ReadJournal read = readJournalBehind(window, dead.path);
        if (read.state == ReadJournal::Stopped) {
            // Kept as by Später, and so are the ones after it; the window may be closing.
            store->release(dead.path);
            stopped = true;
            continue;
        }
        if (read.state == ReadJournal::Saved) {
            // A crash between the save and the journal's removal: nothing is lost, nothing asked.
            store->removeJournal(dead.path);
            continue;
        }
        if (read.state == ReadJournal::Unreadable) {
            // Kept: perhaps a later version reads it.
            if (!toldUnreadable)
                tellRecoveryFailed(window, texts::JournalUnreadable, dead.path);
            toldUnreadable = true;
            store->release(dead.path);
            continue;
        }
        journal::Contents& contents = read.contents;
        const journal::Base& base = contents.base;
        const QString name =
            base.path.isEmpty() ? texts::Untitled : QFileInfo(base.path).fileName();
        switch (askToRecover(window, name, dead.lastChange)) {
        case RecoveryAnswer::Later:
            store->release(dead.path);
            continue;
        case RecoveryAnswer::Discard:
            store->removeJournal(dead.path);
            continue;
        case RecoveryAnswer::Restore:
            break;
        }
        TextBuffer text;
        if (base.hasText) {
            text = std::move(contents.text);
        } else {
            const FileRead fileRead = textOfFile(window, base, text);
            if (fileRead == FileRead::Stopped) {
                store->release(dead.path);
                stopped = true;
                continue;
            }
            if (fileRead == FileRead::Changed) {
                tellRecoveryFailed(window, texts::RecoveryFileChanged.arg(name), dead.path);
                store->release(dead.path);
                continue;
            }
            const LoadGuard guard(window, window->Lines);
            read.applied = offTheWindowsThread<qsizetype>(
                [&] { return journal::replay(text, contents.edits); });
            contents.edits = {};
        }
        // Numbers that name no value (a journal of another version) fall back to the defaults.
        const auto encoding =
            base.encoding <= int(TextEncoding::Utf16BE) ? TextEncoding(base.encoding)
                                                        : DefaultEncoding;
        const auto codePage =
            base.codePage <= int(AnsiCodePage::Utf8) ? AnsiCodePage(base.codePage)
                                                     : defaultAnsiCodePage();
        const auto lineBreak =
            base.lineBreak <= int(LineBreak::Cr) ? LineBreak(base.lineBreak) : platformLineBreak();
        // Every intact edit applied: the journal, its torn tail cut off, goes on as this
        // instance's own, so that nothing is written again (its base may be a large file's
        // checksum, which the file was just found to match). Otherwise the base starts afresh
        // from the text as it stands.
        const bool whole = read.applied == read.edits;
        window->restoreDocument(std::move(text), base.path, encoding, codePage, lineBreak, [&] {
            if (whole)
                documentJournal->takeOver(dead.path, contents.intactBytes,
                                          contents.intactBytes - contents.baseBytes);
        });
        {
            // A rename, or a new base of the whole text: the window paints meanwhile.
            const LoadGuard guard(window, window->Lines);
            offTheWindowsThread<bool>([documentJournal] {
                documentJournal->flush();
                return true;
            });
        }
        // The old journal goes only once this instance's own holds the text.
        if (QFileInfo::exists(documentJournal->path()))
            store->removeJournal(dead.path);
        else
            store->release(dead.path);
        restored = true;
    }
    return outcome;
}

} // namespace papyrant
