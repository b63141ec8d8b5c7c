// What leaves and enters the view as data: the clipboard, the selection clipboard's paste and
// drag and drop of text.
#include "textview.h"

#include "textmimedata.h"

#include "text/textcodec.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>

namespace papyrant {

namespace {

// Units from which an insertion goes into blocks of its own at once, with the busy cursor.
constexpr qsizetype LargeInsertion = qsizetype(1) << 20;

} // namespace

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
    if (m_readOnly)
        return;
    // Straight to the insertion, which skips an empty text: asking first would fetch another
    // program's text twice.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data && data->hasText())
        insertFromMimeData(data);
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
    // Converted straight into the engine's storage: the program's string and one copy.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TextBufferBuilder builder;
    builder.reserve(text.size());
    builder.commit(lineBreaksAsNewlines(text, builder.space(text.size())));
    replaceSelection(builder.take());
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
    m_document->beginEditGroup();
    if (own && event->dropAction() == Qt::MoveAction && hasSelection()) {
        const qsizetype from = selectionStart(), to = selectionEnd();
        if (position > to)
            position -= to - from;
        else if (position > from)
            position = from;
        replaceSelection({}, TextDocument::EditKind::Other);
    }
    moveCursor(position, false);
    insertFromMimeData(event->mimeData());
    m_document->endEditGroup();
    ensureCursorVisible();
    event->acceptProposedAction();
}

} // namespace papyrant
