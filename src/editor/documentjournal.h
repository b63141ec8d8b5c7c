#pragma once

#include "journal/journalformat.h"
#include "text/filestamp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace papyrant {

class ScatteredEdit;
class TextDocument;
namespace journal {
class Store;
class Writer;
} // namespace journal

// Keeps the recovery journal of one document: from its first change after it was loaded or
// saved, the base and then every change go to a journal file, written on a thread of its own.
// The journal goes when the document is unmodified again (saved, reloaded, undone to its saved
// text, New) and when the user chose to let the text go; any other end leaves it for the next
// start.
class DocumentJournal : public QObject {
    Q_OBJECT
public:
    // What the base records about the document, asked at its first change.
    struct Description {
        QString path; // empty: untitled
        int encoding = 0, codePage = 0, lineBreak = 0;
        std::optional<FileStamp> stamp; // the file as read or last written
        // Of the bytes of a large file as they were read; unknown after a save.
        std::optional<journal::FileChecksum> checksum;
    };
    static constexpr qint64 LargestBaseText = journal::LargestBaseText;

    DocumentJournal(TextDocument* document, std::function<Description()> describe,
                    QObject* parent = nullptr);
    // Writes what is queued: an end without the user's choice keeps the journal.
    ~DocumentJournal() override;

    // Keeps the journals in `folder`. Nothing is written there before the first change; a folder
    // that cannot be used is reported by failed() then.
    void open(const QString& folder);
    journal::Store* store() const { return m_store.get(); }
    // This instance's journal file; it exists only while the document is modified.
    QString path() const;

    // From now on this instance's journal is `journal`, which an instance that ended without a
    // close left: its first `keep` bytes, `sinceBase` of them after its base, as the base and
    // edits of the document's text as it is now. False when there is no journal to keep.
    bool takeOver(const QString& journal, qint64 keep, qint64 sinceBase);
    // The user chose to let the text go: the journal is removed.
    void discard();
    // Taken with the snapshot of the text that a save writes to `path`: called on the save's
    // thread with the bytes of the file once they are all written, before they replace the
    // file, it notes in the journal (on the disk before it returns) that the changes so far are
    // in that file, so that a crash before the journal's removal leaves nothing to offer.
    // Nothing to call while no journal is kept.
    std::function<void(const journal::FileChecksum&)> saveMark(const QString& path);
    // Everything queued goes to the disk before this returns (the session ends).
    void flush();
    // How long changes wait on the writer's thread for more to join them.
    void setDelay(int milliseconds);

signals:
    // A journal cannot be written; once per run, with the system's reason.
    void failed(const QString& reason);

private:
    void contentsChanged(qsizetype from, qsizetype removed, qsizetype added);
    void modificationChanged(bool modified);
    void startBase(std::optional<journal::Edit> edit, qsizetype added, bool withText,
                   const ScatteredEdit* scattered = nullptr);
    void report(const QString& reason);
    bool haveWriter();

    TextDocument* m_document;
    std::function<Description()> m_describe;
    std::unique_ptr<journal::Store> m_store;
    std::unique_ptr<journal::Writer> m_writer;
    bool m_active = false;    // a base was queued since the document was last unmodified
    qint64 m_sinceBase = 0;   // bytes queued after the base, about
    bool m_reported = false;
    int m_delay = 300;
};

} // namespace papyrant
