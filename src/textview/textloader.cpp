#include "textloader.h"

#include "text/textfile.h"
#include "text/textfileerror.h"
#include "text/textstream.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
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

// From this size on a file is read in two parts at once: decoding is most of a large open, and
// the second core would otherwise only map pages.
constexpr qint64 DefaultSplitSize = qint64(32) << 20;
qint64 splitSize = DefaultSplitSize;

// How far past the middle the line feed that ends the first part may lie; a file without one
// there (a single huge line) is read in one part.
constexpr qsizetype SplitSearchBytes = 64 * 1024;

TextPieces piecesOf(const TextBuffer& buffer, qsizetype from = 0, qsizetype to = -1) {
    return [&buffer, from, to](const std::function<bool(QStringView)>& visit) {
        buffer.forEachPiece(from, (to < 0 ? buffer.length() : to) - from, visit);
    };
}

// One part of a file, read a chunk at a time and decoded into a buffer of its own.
class PartLoad {
public:
    enum class Step { More, End, Restart };

    PartLoad(const FileReader& reader, int index, qint64 from, qint64 total, qsizetype capacity,
             const ReadBytes& readBytes, StreamDecoder decoder)
        : m_reader(reader), m_readBytes(readBytes), m_index(index), m_from(from), m_at(from),
          m_total(total), m_capacity(capacity), m_decoder(std::move(decoder)),
          // Not a vector, which would clear its 4 MB first: a tenth of a fast open.
          m_chunkBytes(qsizetype(qBound<qint64>(4096, total - from + 1, ChunkBytes))),
          m_chunk(new char[size_t(m_chunkBytes)]) {}

    // Reads and decodes the next chunk; at the part's end, what the decoder held back. Restart:
    // the file is not UTF-8 after all (the decoder now reads the system's code page).
    Step next() {
        if (m_at < m_to) {
            const qsizetype n = m_reader.readAt(m_at, m_chunk.get(),
                                                qsizetype(qMin<qint64>(m_chunkBytes, m_to - m_at)));
            if (n > 0) {
                const QByteArrayView bytes(m_chunk.get(), n);
                if (m_readBytes)
                    m_readBytes(m_index, bytes, m_at, m_total);
                m_at += n;
                m_done.store(m_at - m_from, std::memory_order_relaxed);
                return decode(bytes, [&](char16_t* out) { return m_decoder.feed(bytes, out); })
                           ? Step::More
                           : Step::Restart;
            }
        }
        return decode({}, [&](char16_t* out) { return m_decoder.finish(out); }) ? Step::End
                                                                                : Step::Restart;
    }

    // The part ends before `to`, which lies at or after what was read.
    void endBefore(qint64 to) { m_to = to; }
    qint64 read() const { return m_at; }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    StreamDecoder& decoder() { return m_decoder; }
    // Nothing once the text grew longer than the capacity.
    qsizetype length() const { return m_builder ? m_builder->length() : -1; }
    TextBuffer take() { return m_builder->take(); }

private:
    // Decodes into the buffer; false when the decode starts again from the file's first byte.
    template <typename Step> bool decode(QByteArrayView bytes, const Step& step) {
        const qsizetype room = m_decoder.room(bytes);
        char16_t* out;
        if (!m_builder) {
            // Once the text is longer than the capacity it is not kept, but the rest is still
            // decoded: a decoding error further on is reported as a whole read reports it.
            if (qsizetype(m_scratch.size()) < room)
                m_scratch.resize(size_t(room));
            out = m_scratch.data();
        } else {
            if (!m_reserved) {
                const qsizetype units = StreamDecoder::unitsForFile(m_total - m_from, bytes);
                m_builder->reserve(qMin(units, m_capacity + ChunkBytes + 2));
                m_reserved = true;
            }
            out = m_builder->space(room);
        }
        const qsizetype units = step(out);
        if (units == StreamDecoder::Restart)
            return false;
        if (m_builder) {
            m_builder->commit(units);
            if (m_builder->length() > m_capacity)
                m_builder.reset();
        }
        return true;
    }

    const FileReader& m_reader;
    const ReadBytes& m_readBytes;
    const int m_index;
    const qint64 m_from;
    qint64 m_at;
    qint64 m_to = std::numeric_limits<qint64>::max();
    const qint64 m_total;
    const qsizetype m_capacity;
    StreamDecoder m_decoder;
    const qsizetype m_chunkBytes;
    const std::unique_ptr<char[]> m_chunk;
    std::unique_ptr<TextBufferBuilder> m_builder = std::make_unique<TextBufferBuilder>();
    bool m_reserved = false;
    std::vector<char16_t> m_scratch;
    std::atomic<qint64> m_done{0};
};

// The second part of a file, loaded on a thread of its own while the caller loads the first.
class AlongsideLoad {
public:
    // Nothing when no thread can be had: the caller then reads the whole file itself.
    static std::unique_ptr<AlongsideLoad> start(const FileReader& reader, qint64 from, qint64 total,
                                                qsizetype capacity, const ReadBytes& readBytes,
                                                StreamDecoder decoder) {
        auto load = std::unique_ptr<AlongsideLoad>(
            new AlongsideLoad(reader, from, total, capacity, readBytes, std::move(decoder)));
        try {
            load->m_thread = std::thread([part = load.get()] { part->run(); });
        } catch (const std::system_error&) {
            return nullptr;
        }
        return load;
    }

    // However the caller's own part ends, this one stops first.
    ~AlongsideLoad() {
        m_stop = true;
        m_thread.join();
    }

    qint64 done() const { return m_part.done(); }

    // Waits for the part's end, asking `keepOn` now and then; false when it said to stop.
    bool wait(const LoadProgress& keepOn, qint64 firstDone, qint64 total) {
        std::unique_lock lock(m_mutex);
        while (!m_ended) {
            if (m_changed.wait_for(lock, std::chrono::milliseconds(ProgressMs),
                                   [this] { return m_ended; }))
                break;
            lock.unlock();
            const bool going = !keepOn || keepOn(firstDone + done(), total);
            lock.lock();
            if (!going)
                return false;
        }
        return true;
    }

    // After wait(): what the part came to.
    bool restarted() const { return m_restarted; }
    const std::exception_ptr& error() const { return m_error; }
    PartLoad& part() { return m_part; }

private:
    AlongsideLoad(const FileReader& reader, qint64 from, qint64 total, qsizetype capacity,
                  const ReadBytes& readBytes, StreamDecoder decoder)
        : m_part(reader, 1, from, total, capacity, readBytes, std::move(decoder)) {}

    void run() {
        try {
            PartLoad::Step step = PartLoad::Step::More;
            while (!m_stop && (step = m_part.next()) == PartLoad::Step::More) {
            }
            m_restarted = !m_stop && step == PartLoad::Step::Restart;
        } catch (...) {
            m_error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }

    PartLoad m_part;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    bool m_restarted = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Where the first part of a file ends: just after the first line feed from the middle on (and
// after what the first part has read). Nothing for a file too small to be split.
std::optional<qint64> splitPoint(const FileReader& reader, qint64 total, qint64 read) {
    if (total < splitSize)
        return std::nullopt;
    const qint64 from = qMax(total / 2, read);
    const std::unique_ptr<char[]> window(new char[size_t(SplitSearchBytes)]);
    const qsizetype n = reader.readAt(from, window.get(), SplitSearchBytes);
    const auto* lineFeed = static_cast<const char*>(std::memchr(window.get(), '\n', size_t(n)));
    if (!lineFeed)
        return std::nullopt;
    const qint64 end = from + (lineFeed - window.get()) + 1;
    if (end >= total)
        return std::nullopt;
    return end;
}

} // namespace

void setSplitSizeForTesting(qint64 bytes) {
    splitSize = bytes > 0 ? bytes : DefaultSplitSize;
}

std::optional<LoadedText> loadTextFile(const QString& path, qsizetype capacity,
                                       const LoadProgress& progress, const ReadBytes& readBytes) {
    const FileReader reader(path, largestFileForUnits(capacity));
    const qint64 total = reader.size();
    StreamDecoder decoder;
    for (;;) {
        PartLoad first(reader, 0, 0, total, capacity, readBytes, std::move(decoder));
        std::unique_ptr<AlongsideLoad> second;
        bool splitTried = false;
        PartLoad::Step step;
        while ((step = first.next()) == PartLoad::Step::More) {
            // Once the first chunk has told how the file is read. A text that could be longer
            // than the capacity stays in one part, which gives it up as soon as it is.
            if (!splitTried && total <= capacity) {
                splitTried = true;
                std::optional<StreamDecoder> next = first.decoder().afterLineFeed();
                const std::optional<qint64> split =
                    next ? splitPoint(reader, total, first.read()) : std::nullopt;
                if (split) {
                    second = AlongsideLoad::start(reader, *split, total, capacity, readBytes,
                                                  std::move(*next));
                    if (second)
                        first.endBefore(*split);
                }
            }
            if (progress && !progress(first.done() + (second ? second->done() : 0), total))
                return std::nullopt;
        }
        // Not UTF-8 after all: the whole file again, in the system's code page, which the
        // decoder that found out now reads.
        if (step == PartLoad::Step::Restart) {
            decoder = std::move(first.decoder());
            continue;
        }
        if (second && !second->wait(progress, first.done(), total))
            return std::nullopt;
        if (second && second->restarted()) {
            decoder = std::move(second->part().decoder());
            continue;
        }
        if (second && second->error())
            std::rethrow_exception(second->error());
        const qsizetype secondLength = second ? second->part().length() : 0;
        if (first.length() < 0 || secondLength < 0 || first.length() + secondLength > capacity)
            throw CapacityError();
        TextBuffer text = first.take();
        if (second)
            text.insert(text.length(), second->part().take());
        return LoadedText{std::move(text), first.decoder().encoding(), first.decoder().codePage(),
                          first.decoder().lineBreak()};
    }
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
