#include "recovery.h"

#include "documentjournal.h"
#include "mainwindow.h"
#include "questions.h"
#include "texts.h"

#include "journal/crc32.h"
#include "journal/journalformat.h"
#include "journal/journalstore.h"
#include "text/textcodec.h"
#include "text/textfileerror.h"

#include <QFile>
#include <QFileInfo>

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

// The text of a base that kept only the file's checksum, read from the file while it is
// unchanged.
std::optional<TextBuffer> textOfFile(const journal::Base& base) {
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

} // namespace

RecoveryOutcome offerRecovery(TFRM_main* window) {
    DocumentJournal* documentJournal = window->journal();
    journal::Store* store = documentJournal ? documentJournal->store() : nullptr;
    RecoveryOutcome outcome;
    if (!store)
        return outcome;
    bool& restored = outcome.restored;
    bool toldUnreadable = false;
    for (const journal::Store::Dead& dead : store->claimDead()) {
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
        } else if (std::optional<TextBuffer> fromFile = textOfFile(base)) {
            text = std::move(*fromFile);
        } else {
            tellRecoveryFailed(window, texts::RecoveryFileChanged.arg(name), dead.path);
            store->release(dead.path);
            continue;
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
