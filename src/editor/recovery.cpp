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

#include <thread>

namespace papyrant {

namespace {

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Work for another thread while the window's event loop runs here.
template <typename Result, typename Work>
Result offTheWindowsThread(Work work) {
    Result result{};
    QEventLoop loop;
    std::thread thread([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    return result;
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
        const std::optional<QByteArray> bytes = readFile(dead.path);
        std::optional<journal::Contents> contents;
        if (bytes)
            contents = journal::read(*bytes);
        if (!contents) {
            // Kept: perhaps a later version reads it.
            if (!toldUnreadable)
                tellRecoveryFailed(window, texts::JournalUnreadable, dead.path);
            toldUnreadable = true;
            store->release(dead.path);
            continue;
        }
        const journal::Base& base = contents->base;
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
            text = std::move(contents->text);
        } else {
            const FileRead read = textOfFile(window, base, text);
            if (read == FileRead::Stopped) {
                // Kept as by Später; the window may be closing.
                store->release(dead.path);
                stopped = true;
                continue;
            }
            if (read == FileRead::Changed) {
                tellRecoveryFailed(window, texts::RecoveryFileChanged.arg(name), dead.path);
                store->release(dead.path);
                continue;
            }
        }
        journal::replay(text, contents->edits);
        // Numbers that name no value (a journal of another version) fall back to the defaults.
        const auto encoding =
            base.encoding <= int(TextEncoding::Utf16BE) ? TextEncoding(base.encoding)
                                                        : DefaultEncoding;
        const auto codePage =
            base.codePage <= int(AnsiCodePage::Utf8) ? AnsiCodePage(base.codePage)
                                                     : defaultAnsiCodePage();
        const auto lineBreak =
            base.lineBreak <= int(LineBreak::Cr) ? LineBreak(base.lineBreak) : platformLineBreak();
        window->restoreDocument(std::move(text), base.path, encoding, codePage, lineBreak);
        // The old journal goes only once this instance's own holds the text.
        documentJournal->flush();
        store->removeJournal(dead.path);
        restored = true;
    }
    return outcome;
}

} // namespace papyrant
