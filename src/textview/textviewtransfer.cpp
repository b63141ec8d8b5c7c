// What leaves and enters the view as data: the clipboard, the selection clipboard's paste and
// drag and drop of text.
#include "textview.h"

#include "pastedecoder.h"
#include "textmimedata.h"
#ifdef PAPYRANT_X11_PASTE
#include "xselectionfetch.h"
#endif

#include "text/textcodec.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#ifdef PAPYRANT_X11_PASTE
#include <qguiapplication_platform.h>
#endif
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace papyrant {

namespace {

// Units from which an insertion goes into blocks of its own, filled on a thread.
constexpr qsizetype LargeInsertion = qsizetype(1) << 20;
// Units converted between two looks at the hook.
constexpr qsizetype PastePiece = qsizetype(1) << 20;
// How long a paste runs before the busy cursor shows.
constexpr int BusyCursorDelay = 500;

std::function<void()> g_pastePieceHook;

// The other program's text with every break as one unit, straight into the engine's storage.
// Pieces never end on a CR, so that a CR LF split between two still gives one break.
TextBuffer convertPasted(const QString& text, const std::function<void()>& hook) {
    TextBufferBuilder builder;
    builder.reserve(text.size());
    const QStringView all(text);
    for (qsizetype from = 0; from < all.size();) {
        if (hook)
            hook();
        qsizetype to = std::min(all.size(), from + PastePiece);
        while (to < all.size() && all[to - 1] == u'\r')
            ++to;
        const QStringView piece = all.sliced(from, to - from);
        builder.commit(lineBreaksAsNewlines(piece, builder.space(piece.size())));
        from = to;
    }
    return builder.take();
}

// While a paste waits for its text: a request to close the window is held back and made again
// once the text is in, so that the view outlives the wait.
class CloseHold : public QObject {
public:
    explicit CloseHold(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~CloseHold() override {
        qApp->removeEventFilter(this);
        if (m_held && m_window)
            QTimer::singleShot(0, m_window, &QWidget::close);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !m_window ||
            (watched != m_window && watched != m_window->windowHandle()))
            return false;
        event->ignore();
        m_held = true;
        return true;
    }

private:
    QPointer<QWidget> m_window;
    bool m_held = false;
};

// Runs `work` on a thread of its own while the event loop goes on without input (which waits,
// as during a load): the window keeps painting, and the fresh storage's pages are cleared by the
// kernel there. The busy cursor shows if it takes longer than a moment. Without a loop to run or
// a thread to be had, the work runs here.
void runWhileTheLoopRuns(QWidget* view, const std::function<void()>& work) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    {
        const CloseHold hold(view->window());
        bool busy = false;
        QTimer cursor;
        cursor.setSingleShot(true);
        QObject::connect(&cursor, &QTimer::timeout, [&busy] {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busy = true;
        });
        cursor.start(BusyCursorDelay);
        // Quit is queued, so a loop started after the thread ended still ends at once; one that
        // the application ends early waits here for the rest.
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        if (busy)
            QApplication::restoreOverrideCursor();
    }
    if (failure)
        std::rethrow_exception(failure);
}

TextBuffer convertPastedWhileTheLoopRuns(QWidget* view, const QString& text) {
    TextBuffer result;
    runWhileTheLoopRuns(view, [&, hook = g_pastePieceHook] { result = convertPasted(text, hook); });
    return result;
}

// Qt's X11 clipboard waits for another program's text on the window's thread, painting nothing
// meanwhile; this takes it on a connection of its own instead, each piece going into the
// engine's storage as it comes, while the loop runs. Only for the X11 platform, and never for a
// clipboard this process owns (its own blocks move in without any transfer).
bool takeForeignX11Text(QWidget* view, QClipboard::Mode mode, TextBuffer& text) {
#ifndef PAPYRANT_X11_PASTE
    Q_UNUSED(view);
    Q_UNUSED(mode);
    Q_UNUSED(text);
    return false;
#else
    const QClipboard* clipboard = QApplication::clipboard();
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        (mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard()))
        return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qtConnection = x11 ? x11->connection() : nullptr;
    if (!qtConnection)
        return false;
    const XSelection selection =
        mode == QClipboard::Selection ? XSelection::Primary : XSelection::Clipboard;
    const uint32_t owner = selectionOwner(qtConnection, selection);
    if (!owner)
        return false;
    const QByteArray display = qgetenv("DISPLAY");
    bool fetched = false;
    runWhileTheLoopRuns(view, [&, hook = g_pastePieceHook] {
        PasteDecoder decoder;
        fetched = fetchX11SelectionText(display, selection, owner,
                                        {[&decoder](qsizetype bytes) { decoder.expect(bytes); },
                                         [&decoder](QByteArrayView bytes) { decoder.feed(bytes); },
                                         [&decoder] { return decoder.prepare(); }},
                                        hook);
        if (fetched)
            text = decoder.finish();
    });
    return fetched;
#endif
}

} // namespace

void TextView::setPastePieceHookForTesting(std::function<void()> hook) {
    g_pastePieceHook = std::move(hook);
}

void TextView::copy() {
    if (hasSelection())
        QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut() {
    if (m_readOnly || !hasSelection())
        return;
    copy();
    replaceSelection({}, TextDocument::EditKind::Other);
}

void TextView::paste() {
    pasteFrom(QClipboard::Clipboard);
}

void TextView::pasteFrom(QClipboard::Mode mode) {
    if (m_readOnly)
        return;
    TextBuffer text;
    const QPointer<TextView> alive(this);
    if (takeForeignX11Text(this, mode, text)) {
        if (!alive)
            return;
        if (text.length() >= LargeInsertion)
            replaceSelection(std::move(text));
        else if (text.length() > 0)
            replaceSelection(text.text(), TextDocument::EditKind::Other);
        return;
    }
    // Straight to the insertion, which skips an empty text: asking first would fetch another
    // program's text twice.
    insertFromMimeData(QApplication::clipboard()->mimeData(mode));
}

QMimeData* TextView::createMimeDataFromSelection() const {
    // The selection's blocks, shared with the document: no copy of the text until it is asked for.
    return new TextMimeData(
        m_document->buffer().copy(selectionStart(), selectionEnd() - selectionStart()));
}

bool TextView::canInsertFromMimeData(const QMimeData* source) const {
    if (const auto* own = qobject_cast<const TextMimeData*>(source))
        return own->length() > 0;
    return source->hasText() && !source->text().isEmpty();
}

void TextView::insertFromMimeData(const QMimeData* source) {
    if (m_readOnly || !source || !source->hasText())
        return;
    if (const auto* own = qobject_cast<const TextMimeData*>(source)) {
        if (own->length() > 0)
            replaceSelection(own->buffer());
        return;
    }
    const QString text = source->text();
    if (text.isEmpty())
        return;
    if (text.size() < LargeInsertion) {
        replaceSelection(lineBreaksAsNewlines(text), TextDocument::EditKind::Other);
        return;
    }
    // Converted straight into the engine's storage: the program's string and one copy. The
    // insertion itself then only links the ready blocks in, as one undo step.
    const QPointer<TextView> alive(this);
    TextBuffer converted = convertPastedWhileTheLoopRuns(this, text);
    if (alive)
        replaceSelection(std::move(converted));
}

Qt::DropAction TextView::runDrag(QDrag* drag, Qt::DropActions actions,
                                 Qt::DropAction defaultAction) {
    return drag->exec(actions, defaultAction);
}

void TextView::startDrag() {
    m_mightStartDrag = false;
    m_dragging = false;
    m_autoScroll.stop();
    QPointer<QDrag> drag = new QDrag(this);
    QMimeData* data = createMimeDataFromSelection();
    drag->setMimeData(data);
    m_outgoingDrag = data;
    const Qt::DropActions actions =
        m_readOnly ? Qt::CopyAction : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    const Qt::DropAction action =
        runDrag(drag, actions, m_readOnly ? Qt::CopyAction : Qt::MoveAction);
    m_outgoingDrag = nullptr;
    // Moved elsewhere: the text leaves here. A move inside the view was done by the drop.
    if (action == Qt::MoveAction && drag && drag->target() != viewport() && drag->target() != this)
        deleteSelected();
    if (drag)
        drag->deleteLater();
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    m_dropPosition = -1;
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype position = screen().hitTest(event->position());
    if (position != m_dropPosition) {
        m_dropPosition = position;
        viewport()->update();
    }
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropPosition = -1;
    viewport()->update();
    event->accept();
}

void TextView::dropEvent(QDropEvent* event) {
    m_dropPosition = -1;
    viewport()->update();
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    commitPreedit();
    qsizetype position = screen().hitTest(event->position());
    const bool own = event->source() == this || event->source() == viewport() ||
                     (m_outgoingDrag && event->mimeData() == m_outgoingDrag);
    const bool move = own && event->dropAction() == Qt::MoveAction && hasSelection();
    if (move && position >= selectionStart() && position <= selectionEnd()) {
        // Moved onto itself: nothing changes, the selection stays and no undo step is made.
        event->ignore();
        return;
    }
    m_document->beginEditGroup();
    if (move) {
        const qsizetype from = selectionStart(), to = selectionEnd();
        if (position > to)
            position -= to - from;
        replaceSelection({}, TextDocument::EditKind::Other);
    }
    moveCursor(position, false);
    insertFromMimeData(event->mimeData());
    m_document->endEditGroup();
    ensureCursorVisible();
    event->acceptProposedAction();
}

} // namespace papyrant
