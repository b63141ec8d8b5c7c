// What leaves and enters the view as data: the clipboard, the selection clipboard's paste and
// drag and drop of text.
#include "textview.h"

#include "text/textcodec.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace papyrant {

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
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data && canInsertFromMimeData(data))
        insertFromMimeData(data);
}

QMimeData* TextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // Unit for unit; the platform's clipboard turns the '\n' breaks into its own.
    data->setText(selectedText());
    return data;
}

bool TextView::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && !source->text().isEmpty();
}

void TextView::insertFromMimeData(const QMimeData* source) {
    if (m_readOnly || !source || !source->hasText())
        return;
    replaceSelection(lineBreaksAsNewlines(source->text()), TextDocument::EditKind::Other);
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
