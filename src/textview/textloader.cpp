#include "textloader.h"

#include "text/textfile.h"
#include "text/textfileerror.h"
#include "text/textstream.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace papyrant {

namespace {

// A few MB: far fewer calls than lines, and little beside the text.
constexpr qsizetype ChunkBytes = qsizetype(4) << 20;

constexpr qint64 ProgressMs = 50;

// Text units encoded at a time by the piecewise encodeBuffer.
constexpr qsizetype EncodeUnits = qsizetype(1) << 20;

TextPieces piecesOf(const TextBuffer& buffer, qsizetype from = 0, qsizetype to = -1) {
    return [&buffer, from, to](const std::function<bool(QStringView)>& visit) {
        buffer.forEachPiece(from, (to < 0 ? buffer.length() : to) - from, visit);
    };
}

} // namespace

std::optional<LoadedText> loadTextFile(const QString& path, qsizetype capacity,
                                       const LoadProgress& progress,
                                       const ReadBytes& readBytes) {
    FileReader reader(path, largestFileForUnits(capacity));
    const qint64 total = reader.size();
    // Not a vector, which would clear its 4 MB first: a tenth of a fast open.
    const qsizetype chunkBytes = qsizetype(qBound<qint64>(4096, total + 1, ChunkBytes));
    const std::unique_ptr<char[]> chunk(new char[size_t(chunkBytes)]);

    StreamDecoder decoder;
    auto builder = std::make_unique<TextBufferBuilder>();
    bool reserved = false;
    // Once the text is longer than the capacity it is not kept, but the rest is still decoded:
    // a decoding error further on is reported as a whole read reports it.
    bool tooLong = false;
    std::vector<char16_t> scratch;

    // Decodes into the buffer; false when the decode starts again from the file's first byte.
    const auto decode = [&](QByteArrayView bytes, const auto& step) {
        const qsizetype room = decoder.room(bytes);
        char16_t* out;
        if (tooLong) {
            if (qsizetype(scratch.size()) < room)
                scratch.resize(size_t(room));
            out = scratch.data();
        } else {
            if (!reserved) {
                const qsizetype units = StreamDecoder::unitsForFile(total, bytes);
                builder->reserve(qMin(units, capacity + ChunkBytes + 2));
                reserved = true;
            }
            out = builder->space(room);
        }
        const qsizetype units = step(out);
        if (units == StreamDecoder::Restart)
            return false;
        if (!tooLong) {
            builder->commit(units);
            if (builder->length() > capacity) {
                tooLong = true;
                builder.reset();
            }
        }
        return true;
    };

    for (;;) {
        bool whole = true;
        qint64 done = 0;
        for (;;) {
            const qsizetype n = reader.read(chunk.get(), chunkBytes);
            if (n == 0)
                break;
            done += n;
            const QByteArrayView bytes(chunk.get(), n);
            if (readBytes)
                readBytes(bytes, done - n, total);
            whole = decode(bytes, [&](char16_t* out) { return decoder.feed(bytes, out); });
            if (!whole)
                break;
            if (progress && !progress(done, total))
                return std::nullopt;
        }
        if (whole)
            whole = decode({}, [&](char16_t* out) { return decoder.finish(out); });
        if (whole)
            break;
        // Not UTF-8 after all: the whole file again, in the system's code page.
        reader.rewind();
        builder = std::make_unique<TextBufferBuilder>();
        reserved = false;
        tooLong = false;
    }
    if (tooLong)
        throw CapacityError();
    return LoadedText{builder->take(), decoder.encoding(), decoder.codePage(), decoder.lineBreak()};
}

// What the thread and the window share of one load.
struct TextLoader::Job {
    QString path;
    qsizetype capacity = 0;
    ReadBytes readBytes;
    std::atomic<bool> cancelled{false};
    // Set by the thread before it posts finished, read by the window after.
    std::optional<LoadedText> result;
    std::exception_ptr error;
};

TextLoader::TextLoader(QObject* parent) : QObject(parent) {}

TextLoader::~TextLoader() {
    cancel();
    stopJob();
}

void TextLoader::start(const QString& path, qsizetype capacity, ReadBytes readBytes) {
    cancel();
    stopJob();
    m_done.reset();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->capacity = capacity;
    job->readBytes = std::move(readBytes);
    m_job = job;
    m_thread = std::thread([this, job] {
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        const auto report = [&](qint64 done, qint64 total) {
            if (job->cancelled)
                return false;
            if (sinceProgress.elapsed() >= ProgressMs) {
                sinceProgress.restart();
                QMetaObject::invokeMethod(
                    this,
                    [this, job, done, total] {
                        if (m_job == job)
                            emit progress(done, total);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        };
        try {
            job->result = loadTextFile(job->path, job->capacity, report, job->readBytes);
        } catch (...) {
            job->error = std::current_exception();
        }
        if (job->cancelled)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                if (m_job != job)
                    return; // cancelled meanwhile
                stopJob();
                m_done = job;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void TextLoader::cancel() {
    if (!m_job)
        return;
    // The thread sees the flag after its current chunk; it is joined by the next start or at
    // the end, so that the window does not wait for it now.
    m_job->cancelled = true;
    m_job.reset();
}

void TextLoader::stopJob() {
    m_job.reset();
    if (m_thread.joinable())
        m_thread.join();
}

LoadedText TextLoader::takeResult() {
    const std::shared_ptr<Job> job = std::exchange(m_done, nullptr);
    Q_ASSERT(job);
    if (!job)
        return {};
    if (job->error)
        std::rethrow_exception(job->error);
    return std::move(*job->result);
}

// What the thread and the window share of one save.
struct TextSaver::Job {
    QString path;
    TextBuffer text;
    TextEncoding encoding = DefaultEncoding;
    AnsiCodePage codePage = AnsiCodePage::System;
    LineBreak lineBreak = LineBreak::CrLf;
    std::atomic<bool> cancelled{false};
    // Set by the thread before it posts finished, read by the window after the join.
    bool saved = false;
    std::exception_ptr error;
};

namespace {

// Thrown through the safe write, which then removes its temporary file.
struct SaveStopped {};

std::function<void()> g_pieceHook;

} // namespace

TextSaver::TextSaver(QObject* parent) : QObject(parent) {}

void TextSaver::setPieceHookForTesting(std::function<void()> hook) {
    g_pieceHook = std::move(hook);
}

TextSaver::~TextSaver() {
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void TextSaver::start(const QString& path, TextBuffer text, TextEncoding encoding,
                      AnsiCodePage codePage, LineBreak lineBreak) {
    Q_ASSERT(!m_job && !m_thread.joinable());
    auto job = std::make_shared<Job>();
    job->path = path;
    job->text = std::move(text);
    job->encoding = encoding;
    job->codePage = codePage;
    job->lineBreak = lineBreak;
    m_job = job;
    const auto run = [this, job, hook = g_pieceHook, passing = std::move(m_passing),
                      allOut = std::move(m_allOut)] {
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        const qsizetype total = job->text.length();
        const auto encoded = [&](qsizetype done) {
            if (sinceProgress.elapsed() < ProgressMs)
                return;
            sinceProgress.restart();
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
        };
        try {
            writeFileBytes(job->path, [&](const ByteSink& sink) {
                encodeBufferAhead(
                    job->text, job->encoding, job->codePage,
                    [&](QByteArrayView piece) {
                        if (hook)
                            hook();
                        if (job->cancelled)
                            throw SaveStopped();
                        if (passing)
                            passing(piece);
                        return sink(piece);
                    },
                    job->lineBreak, encoded);
                // The last moment at which the target can still stay as it was.
                if (job->cancelled)
                    throw SaveStopped();
                if (allOut)
                    allOut();
            });
            job->saved = true;
        } catch (const SaveStopped&) {
            job->saved = false;
        } catch (...) {
            job->error = std::current_exception();
        }
        // The text's blocks go here, not on the window's thread.
        job->text = TextBuffer();
        QMetaObject::invokeMethod(this, &TextSaver::finished, Qt::QueuedConnection);
    };
    try {
        m_thread = std::thread(run);
    } catch (const std::system_error&) {
        // No thread to be had (no memory for its stack): the save runs here, as it used to.
        run();
    }
}

void TextSaver::watchBytes(std::function<void(QByteArrayView)> passing,
                           std::function<void()> allOut) {
    m_passing = std::move(passing);
    m_allOut = std::move(allOut);
}

void TextSaver::cancel() {
    if (m_job)
        m_job->cancelled = true;
}

bool TextSaver::takeResult() {
    const std::shared_ptr<Job> job = std::exchange(m_job, nullptr);
    if (m_thread.joinable())
        m_thread.join();
    if (!job)
        return false;
    if (job->error)
        std::rethrow_exception(job->error);
    return job->saved;
}

namespace {

// Where the piece that starts at `from` ends. A surrogate pair stays in one piece, so that it
// is encoded as one character.
qsizetype encodePieceEnd(const TextBuffer& buffer, qsizetype from) {
    const qsizetype length = buffer.length();
    qsizetype to = qMin(length, from + EncodeUnits);
    if (to < length && QChar::isHighSurrogate(buffer.at(to - 1)) &&
        QChar::isLowSurrogate(buffer.at(to)))
        ++to;
    return to;
}

} // namespace

QByteArray encodeBuffer(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage,
                        LineBreak lineBreak) {
    QByteArray bytes;
    encodeBuffer(
        buffer, encoding, codePage,
        [&bytes](QByteArrayView piece) {
            bytes += piece;
            return true;
        },
        lineBreak);
    return bytes;
}

void encodeBuffer(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage,
                  const ByteSink& sink, LineBreak lineBreak,
                  const std::function<void(qsizetype)>& encoded) {
    const qsizetype length = buffer.length();
    qsizetype from = 0;
    QByteArray bytes; // one buffer for every piece
    do {
        const qsizetype to = encodePieceEnd(buffer, from);
        encodePieces(bytes, piecesOf(buffer, from, to), encoding, codePage, from == 0, lineBreak);
        if (!sink(bytes))
            return;
        from = to;
        if (encoded)
            encoded(from);
    } while (from < length);
}

// Two buffers take turns: the thread fills one while the caller hands the other to the sink.
void encodeBufferAhead(const TextBuffer& buffer, TextEncoding encoding, AnsiCodePage codePage,
                       const ByteSink& sink, LineBreak lineBreak,
                       const std::function<void(qsizetype)>& encoded) {
    struct Slot {
        QByteArray bytes;
        qsizetype done = 0; // units encoded up to the slot's end
        bool full = false;
    };
    Slot turns[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;   // the thread has filled its last slot, or stopped
    bool stopped = false; // the caller wants no more
    std::exception_ptr error;

    const auto encode = [&] {
        int next = 0;
        try {
            const qsizetype length = buffer.length();
            qsizetype from = 0;
            do {
                const qsizetype to = encodePieceEnd(buffer, from);
                Slot& slot = turns[next];
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return !slot.full || stopped; });
                    if (stopped)
                        break;
                }
                encodePieces(slot.bytes, piecesOf(buffer, from, to), encoding, codePage, from == 0,
                             lineBreak);
                from = to;
                {
                    const std::lock_guard lock(mutex);
                    slot.done = from;
                    slot.full = true;
                }
                changed.notify_all();
                next = 1 - next;
            } while (from < length);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
    };

    std::thread thread;
    try {
        thread = std::thread(encode);
    } catch (const std::system_error&) {
        encodeBuffer(buffer, encoding, codePage, sink, lineBreak, encoded);
        return;
    }
    // However the writing ends (a full disk, a stop thrown by the sink), the thread ends first.
    const auto join = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        thread.join();
    });
    for (int next = 0;; next = 1 - next) {
        Slot& slot = turns[next];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot.full || ended; });
            if (!slot.full)
                break;
        }
        if (!sink(slot.bytes))
            return;
        {
            const std::lock_guard lock(mutex);
            slot.full = false;
        }
        changed.notify_all();
        if (encoded)
            encoded(slot.done);
    }
    if (error)
        std::rethrow_exception(error);
}

bool bufferNeedsSubstitutes(const TextBuffer& buffer, TextEncoding encoding,
                            AnsiCodePage codePage) {
    return piecesNeedSubstitutes(piecesOf(buffer), encoding, codePage);
}

} // namespace papyrant
