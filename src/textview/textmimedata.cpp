#include "textmimedata.h"

#include "text/largebuffer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace papyrant {

namespace {

const QString PlainText = QStringLiteral("text/plain");

// Below about a megabyte the text is made in a few milliseconds, on the spot.
constexpr qsizetype DefaultThreadedFrom = qsizetype(1) << 20;
qsizetype g_threadedFrom = DefaultThreadedFrom;
TextMimeData::PieceHook g_pieceHook;

bool hasLoneSurrogate(QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    bool any = false;
    for (qsizetype i = 0; i < n; ++i)
        any |= (s[i] & 0xf800) == 0xd800;
    if (!any)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
            ++i;
        else if (QChar::isSurrogate(s[i]))
            return true;
    }
    return false;
}

// The text as a string, or as the UTF-8 bytes QString::toUtf8 gives for it (a lone surrogate
// as '?'): a piece never ends inside a surrogate pair, so piece by piece gives the same bytes.
// Stopped half-way, it gives an empty text.
QVariant make(const TextBuffer& text, bool bytes, const std::atomic<bool>* stopped,
              const TextMimeData::PieceHook& hook = {}) {
    const qsizetype length = text.length();
    bool complete = true;
    const auto go = [&] {
        if (hook && stopped)
            hook(*stopped);
        if (stopped && stopped->load(std::memory_order_relaxed))
            complete = false;
        return complete;
    };
    // A second thread maps the fresh pages while the text is written.
    PageMapper pages;
    if (!bytes) {
        QString out;
        out.reserve(length);
        adviseLargeBuffer(out.data(), out.capacity() * qsizetype(sizeof(QChar)), false);
        pages.setBuffer(out.data(), size_t(out.capacity()) * sizeof(QChar), 0);
        pages.startAlongside();
        text.forEachPiece(0, length, [&](QStringView piece) {
            if (!go())
                return false;
            pages.mapBelow(size_t(out.size() + piece.size()) * sizeof(QChar));
            out.append(piece);
            return true;
        });
        pages.stopAlongside();
        return complete ? out : QString();
    }
    // Encoded straight into one array, mostly a byte a unit; a text that needs more grows in
    // place (a large block is a mapping of its own, which the kernel moves without copying).
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray out;
    out.resize(length + length / 8 + 16);
    adviseLargeBuffer(out.data(), out.size(), false);
    pages.setBuffer(out.data(), size_t(out.size()), 0);
    pages.startAlongside();
    qsizetype used = 0;
    text.forEachPiece(0, length, [&](QStringView piece) {
        if (!go())
            return false;
        const qsizetype needed = used + encoder.requiredSpace(piece.size());
        if (out.size() < needed) {
            pages.stopAlongside();
            out.resize(std::max(needed, out.size() + out.size() / 4));
            adviseLargeBuffer(out.data(), out.size(), false);
            pages.setBuffer(out.data(), size_t(out.size()), size_t(used));
        }
        pages.mapBelow(size_t(needed));
        if (hasLoneSurrogate(piece)) {
            // Qt's encoder writes U+FFFD for it, QString::toUtf8 a '?'.
            const QByteArray encoded = piece.toUtf8();
            memcpy(out.data() + used, encoded.constData(), size_t(encoded.size()));
            used += encoded.size();
        } else {
            used = encoder.appendToBuffer(out.data() + used, piece) - out.data();
        }
        return true;
    });
    pages.stopAlongside();
    out.truncate(used);
    return complete ? out : QByteArray();
}

} // namespace

// One request's text, made on a thread and handed to every request that waits for it.
struct TextMimeData::Making {
    TextBuffer text; // a snapshot, read by the thread alone
    bool bytes = false;
    std::atomic<bool> stopped{false};
    int waiters = 0; // the window's thread only

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QVariant result;
    std::vector<QEventLoop*> loops; // of the requests waiting, told when it is done
};

TextMimeData::TextMimeData(TextBuffer text) : m_text(std::move(text)) {}

TextMimeData::~TextMimeData() {
    *m_alive = false;
    if (m_making)
        m_making->stopped = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TextMimeData::setPieceHookForTesting(PieceHook hook) {
    g_pieceHook = std::move(hook);
}

void TextMimeData::setThreadedFromForTesting(qsizetype units) {
    g_threadedFrom = units > 0 ? units : DefaultThreadedFrom;
}

QStringList TextMimeData::formats() const {
    return {PlainText};
}

bool TextMimeData::hasFormat(const QString& mimeType) const {
    return mimeType == PlainText;
}

// Made afresh for each request and not kept: memory grows only while a paste takes it. The
// bytes are made as bytes, so that the string is never whole in memory beside them.
QVariant TextMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != PlainText)
        return {};
    const bool bytes = type.id() == QMetaType::QByteArray;
    const QCoreApplication* app = QCoreApplication::instance();
    // While the application ends (a clipboard manager taking the text over) no event loop runs.
    if (m_text.length() < g_threadedFrom || !app || QCoreApplication::closingDown() ||
        QThread::currentThread() != app->thread())
        return make(m_text, bytes, nullptr);

    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<Making> making = m_making;
    if (making && making->bytes != bytes) {
        // Another kind is being made for a request further down: one thread at a time.
        waitFor(making);
        if (!*alive)
            return bytes ? QVariant(QByteArray()) : QVariant(QString());
        making = m_making;
    }
    if (!making || making->bytes != bytes) {
        if (m_thread.joinable())
            m_thread.join(); // done already: its result went to the requests that waited
        making = std::make_shared<Making>();
        making->text = m_text.snapshot();
        making->bytes = bytes;
        try {
            m_thread = std::thread([making, hook = g_pieceHook] {
                QVariant result = make(making->text, making->bytes, &making->stopped, hook);
                making->text = TextBuffer(); // the snapshot's blocks go here
                const std::lock_guard lock(making->mutex);
                making->result = std::move(result);
                making->done = true;
                for (QEventLoop* loop : making->loops)
                    QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
                making->finished.notify_all();
            });
        } catch (const std::system_error&) {
            return make(m_text, bytes, nullptr); // no thread to be had: here, as it used to be
        }
        m_making = making;
    }
    waitFor(making);
    QVariant result;
    {
        const std::lock_guard lock(making->mutex);
        result = making->result;
    }
    // The last request to leave lets the text go (the platform holds its own reference while it
    // hands the text over).
    if (*alive && making->waiters == 0 && m_making == making) {
        m_making.reset();
        const std::lock_guard lock(making->mutex);
        making->result = QVariant();
    }
    return result;
}

// The window's event loop goes on meanwhile, without input (as during a load); if the loop is
// ended early (the application quits), the rest is waited for here.
void TextMimeData::waitFor(const std::shared_ptr<Making>& making) const {
    QEventLoop loop;
    {
        const std::lock_guard lock(making->mutex);
        if (making->done)
            return;
        making->loops.push_back(&loop);
    }
    ++making->waiters;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --making->waiters;
    std::unique_lock lock(making->mutex);
    making->loops.erase(std::find(making->loops.begin(), making->loops.end(), &loop));
    making->finished.wait(lock, [&] { return making->done; });
}

} // namespace papyrant
