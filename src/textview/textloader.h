#pragma once

#include "textbuffer.h"

#include "safewrite/safefile.h"
#include "text/textcodec.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Files into a TextBuffer and back. A file is read in chunks and decoded straight into the
// buffer's storage, so that no copy of the whole file is kept beside the text; the text is
// written back piece by piece.
namespace papyrant {

struct LoadedText {
    TextBuffer buffer;
    TextEncoding encoding = DefaultEncoding;
    AnsiCodePage codePage = AnsiCodePage::System; // for ANSI: the code page it was read in
    std::optional<LineBreak> lineBreak;           // the file's first break; none without one
};

// Called with the bytes read so far of the total; returns false to stop the load.
using LoadProgress = std::function<bool(qint64 done, qint64 total)>;
// Called with each piece of the file's bytes as it is read, `at` its offset in the file of
// `total` bytes: for work that needs the raw bytes, done while they pass by. A large file is read
// in two parts at once: part 0 from the first byte, and part 1, on a thread of its own, from
// where the first part ends (its first piece's `at`) to the end; part 1 begins after part 0's
// first piece, and the pieces of each part come in order. A read that starts over (not UTF-8
// after all) hands them again from offset 0, part 0 first.
using ReadBytes = std::function<void(int part, QByteArrayView bytes, qint64 at, qint64 total)>;

// Reads the file into a buffer on the calling thread, as Open reads it: the same text (every
// break one '\n'), encoding and code page, and the same errors: FileOpenError for what cannot
// be opened or read and for anything but a regular file, DecodingError, and CapacityError for a
// file larger than largestFileForUnits(capacity) bytes or a text of more than `capacity` units.
// Returns nothing when the progress function stopped it.
std::optional<LoadedText> loadTextFile(const QString& path, qsizetype capacity,
                                       const LoadProgress& progress = {},
                                       const ReadBytes& readBytes = {});

// For tests only: files of at least `bytes` bytes are read in two parts at once (0 restores the
// normal size), so that a small file shows what happens where the parts meet.
void setSplitSizeForTesting(qint64 bytes);

// Loads a file on a thread of its own, so that the window stays responsive meanwhile.
class TextLoader : public QObject {
    Q_OBJECT
public:
    explicit TextLoader(QObject* parent = nullptr);
    // Stops a load still running and waits for its thread.
    ~TextLoader() override;

    // Starts loading the file as loadTextFile does; a load still running is cancelled.
    // `readBytes` runs on the load's thread.
    void start(const QString& path, qsizetype capacity, ReadBytes readBytes = {});
    // Stops the load soon, within a chunk of the file; it then gives no result and no finished().
    void cancel();
    bool isLoading() const { return m_job != nullptr; }

    // After finished(): the text, or the load's error thrown as loadTextFile throws it. Once.
    LoadedText takeResult();

signals:
    // Bytes read of the file's size; at most about every 50 ms.
    void progress(qint64 done, qint64 total);
    // The load ended with a text or an error: takeResult() gives either.
    void finished();

private:
    struct Job;
    void stopJob();

    std::shared_ptr<Job> m_job;
    std::thread m_thread;
    std::shared_ptr<Job> m_done;
};

// Writes a text to a file safely (writeFileBytes) on a thread of its own, encoded as
// encodeBuffer encodes it, so that the window stays responsive meanwhile. The text is a buffer of
// its own (a snapshot shares the document's blocks), so the document may change meanwhile.
class TextSaver : public QObject {
    Q_OBJECT
public:
    explicit TextSaver(QObject* parent = nullptr);
    // Stops a save still running and waits for its thread: the target stays as it was.
    ~TextSaver() override;

    void start(const QString& path, TextBuffer text, TextEncoding encoding,
               AnsiCodePage codePage, LineBreak lineBreak);
    // Before start: called on the save's thread, `passing` with each piece of the file's bytes
    // as it goes out, and `allOut` once the last has gone, before the file replaces the target
    // (not after a stop).
    void watchBytes(std::function<void(QByteArrayView)> passing, std::function<void()> allOut);
    // Stops the save soon, within a piece of the text: the temporary file goes and the target
    // stays as it was, unless every byte was already written (then it ends as saved).
    // finished() comes all the same.
    void cancel();
    bool isSaving() const { return m_job != nullptr; }

    // For tests: called on the save's thread before each piece is written, so that a test can
    // hold a save half-way.
    static void setPieceHookForTesting(std::function<void()> hook);

    // After finished(), or to wait for the end: true when the file was written, false when the
    // save was stopped; the save's error is thrown as writeFileBytes throws it.
    bool takeResult();

signals:
    // Units of the text written of its length; at most about every 50 ms.
    void progress(qint64 done, qint64 total);
    void finished();

private:
    struct Job;
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
    std::function<void(QByteArrayView)> m_passing;
    std::function<void()> m_allOut;
};

// The buffer's text with every '\n' written as a break of the given kind, encoded as
// encodeText encodes it: the same bytes, without the whole text in one string.
QByteArray encodeBuffer(const TextBuffer& buffer, TextEncoding encoding,
                        AnsiCodePage codePage = AnsiCodePage::System,
                        LineBreak lineBreak = LineBreak::CrLf);

// The same bytes handed to the sink a few MB at a time, cut between characters; stops when
// the sink returns false.
// `encoded` hears the units done after each piece.
void encodeBuffer(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage,
                  const ByteSink& sink, LineBreak lineBreak = LineBreak::CrLf,
                  const std::function<void(qsizetype)>& encoded = {});

// The same, with the next piece encoded on a thread of its own while the sink takes the one
// before, so that encoding and writing overlap. The buffer is read by that thread alone
// meanwhile. An exception of the sink or of the encoding is passed on once the thread ended.
void encodeBufferAhead(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage,
                       const ByteSink& sink, LineBreak lineBreak = LineBreak::CrLf,
                       const std::function<void(qsizetype)>& encoded = {});

// needsSubstitutes for the buffer's text.
bool bufferNeedsSubstitutes(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage);

} // namespace papyrant
