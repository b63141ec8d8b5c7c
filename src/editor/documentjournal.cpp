#include "documentjournal.h"

#include "journal/journalstore.h"
#include "journal/journalwriter.h"
#include "texts.h"
#include "textview/textdocument.h"

#include <QDir>
#include <QFileInfo>

#include <QMetaObject>

namespace papyrant {

namespace {

// An insertion longer than this is taken from a snapshot on the writer's thread, so that a
// large paste costs the window no copy.
constexpr qsizetype CopyOnTheWindowsThread = 4096;
// A journal is written afresh from the whole text once it is larger than twice the text, and at
// least this large, or larger than the largest base.
constexpr qint64 SmallestRebase = 256 * 1024;

} // namespace

DocumentJournal::DocumentJournal(TextDocument* document, std::function<Description()> describe,
                                 QObject* parent)
    : QObject(parent), m_document(document), m_describe(std::move(describe)) {
    connect(document, &TextDocument::contentsChange, this, &DocumentJournal::contentsChanged);
    connect(document, &TextDocument::modificationChanged, this,
            &DocumentJournal::modificationChanged);
}

DocumentJournal::~DocumentJournal() = default;

void DocumentJournal::open(const QString& folder) {
    m_store = std::make_unique<journal::Store>(folder);
}

// Costs the window no disk access: the folder and the lock are made on the writer's thread,
// before its first file.
bool DocumentJournal::haveWriter() {
    if (m_writer)
        return !m_writer->claimFailed();
    if (!m_store)
        return false;
    journal::Store* store = m_store.get();
    m_writer = std::make_unique<journal::Writer>(store->chooseOwn(), [store](QString& why) {
        if (store->lockOwn())
            return store->ownJournal();
        why = texts::JournalFolderUnusable.arg(QDir::toNativeSeparators(store->folder()));
        return QString();
    });
    m_writer->setDelay(std::chrono::milliseconds(m_delay));
    m_writer->setErrorHandler([this](const QString& reason) {
        QMetaObject::invokeMethod(this, [this, reason] { report(reason); }, Qt::QueuedConnection);
    });
    return true;
}

QString DocumentJournal::path() const {
    return m_store ? m_store->ownJournal() : QString();
}

void DocumentJournal::setDelay(int milliseconds) {
    m_delay = milliseconds;
    if (m_writer)
        m_writer->setDelay(std::chrono::milliseconds(milliseconds));
}

void DocumentJournal::report(const QString& reason) {
    if (m_reported)
        return;
    m_reported = true;
    emit failed(reason);
}

bool DocumentJournal::takeOver(const QString& journal, qint64 keep, qint64 sinceBase) {
    if (!haveWriter())
        return false;
    m_writer->takeOver(journal, keep, sinceBase);
    m_active = true;
    m_sinceBase = sinceBase;
    return true;
}

void DocumentJournal::discard() {
    if (!m_writer || m_writer->claimFailed())
        return;
    m_writer->remove();
    m_active = false;
    m_sinceBase = 0;
}

std::function<void(const journal::FileChecksum&)> DocumentJournal::saveMark(const QString& path) {
    if (!m_active || !m_writer || m_writer->claimFailed())
        return {};
    journal::Writer* writer = m_writer.get();
    const quint64 since = writer->queuedCount();
    return [writer, since, path = QFileInfo(path).absoluteFilePath()](
               const journal::FileChecksum& bytes) {
        writer->markSaved(journal::Saved{path, bytes}, since);
    };
}

void DocumentJournal::flush() {
    if (m_writer)
        m_writer->flush();
}

void DocumentJournal::modificationChanged(bool modified) {
    if (!modified)
        discard();
    else if (!m_active && haveWriter())
        startBase(std::nullopt, 0, true); // modified without a change of the text: restored
}

void DocumentJournal::contentsChanged(qsizetype from, qsizetype removed, qsizetype added) {
    if (!m_document->isModified()) {
        // Loaded, emptied or undone to the saved text. (A redo away from it is announced as
        // modified only after its edits, and starts a base then.)
        if (m_active)
            discard();
        return;
    }
    const ScatteredEdit* scattered = m_document->scatteredChange();
    if (!m_active) {
        if (haveWriter())
            startBase(journal::Edit{from, removed, {}}, added, false, scattered);
        return;
    }
    if (m_writer->claimFailed())
        return;
    const TextBuffer& buffer = m_document->buffer();
    if (scattered) {
        // Only the places and counts are copied here: the units come from the snapshot.
        m_writer->append(std::make_shared<const ScatteredEdit>(*scattered), buffer.snapshot());
        m_sinceBase += journal::RecordOverhead + 4 * scattered->pieceCount();
    } else if (added > CopyOnTheWindowsThread) {
        m_writer->append(from, removed, buffer.snapshot(), added);
        m_sinceBase += journal::RecordOverhead + 17 + 2 * added;
    } else {
        m_writer->append(from, removed, buffer.text(from, added));
        m_sinceBase += journal::RecordOverhead + 17 + 2 * added;
    }
    // Replacements that put in much of their own weigh more than guessed: the writer knows.
    m_sinceBase = std::max(m_sinceBase, m_writer->bytesSinceBase());
    const qint64 textBytes = 2 * qint64(buffer.length());
    if (m_sinceBase > std::max(2 * textBytes, SmallestRebase) || m_sinceBase > LargestBaseText)
        startBase(std::nullopt, 0, true);
}

// The base: the text as it is now, which already holds `edit`; for a large file, its checksum
// and `edit` after it.
void DocumentJournal::startBase(std::optional<journal::Edit> edit, qsizetype added,
                                bool withText, const ScatteredEdit* scattered) {
    const Description described = m_describe();
    journal::Writer::Start start;
    start.base.path = described.path;
    start.base.encoding = described.encoding;
    start.base.codePage = described.codePage;
    start.base.lineBreak = described.lineBreak;
    start.base.hasText = withText || described.path.isEmpty() || !described.stamp ||
                         described.stamp->size <= LargestBaseText;
    start.text = m_document->buffer().snapshot();
    if (!start.base.hasText) {
        start.stamp = described.stamp;
        if (described.checksum) {
            start.base.fileSize = described.checksum->size;
            start.base.fileChecksum = described.checksum->crc;
        }
        start.edit = edit;
        start.editAdded = added;
        if (start.edit && scattered)
            start.edit->scattered = std::make_shared<ScatteredEdit>(*scattered);
    }
    m_writer->start(std::move(start));
    m_active = true;
    m_sinceBase = 0;
}

} // namespace papyrant
