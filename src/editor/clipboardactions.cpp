/*
 * Binds three actions to the text area that last took the focus. Focus changes choose the watched
 * area; its selection, its read-only state and the clipboard then lead to update, which works out
 * all three enabled states afresh. The actions' handlers fetch the target at the moment they are
 * triggered.
 */
#include "clipboardactions.h"

#include "textarea.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>

namespace papyrant {

ClipboardActions::ClipboardActions(QAction* cut, QAction* copy, QAction* paste, QObject* parent)
    : QObject(parent), m_cut(cut), m_copy(copy), m_paste(paste) {
    connect(m_cut, &QAction::triggered, this, [this] {
        if (TextArea* edit = target(); edit && !edit->isReadOnly())
            edit->cut();
    });
    connect(m_copy, &QAction::triggered, this, [this] {
        if (TextArea* edit = target())
            edit->copy();
    });
    connect(m_paste, &QAction::triggered, this, [this] {
        if (TextArea* edit = target(); edit && !edit->isReadOnly())
            edit->paste();
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusChanged(now); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardActions::update);
    focusChanged(QApplication::focusWidget());
}

void ClipboardActions::focusChanged(QWidget* now) {
    // A menu or menu bar leaves the watched area in place; any other widget, or no focus at all,
    // casts to null unless it is a text area, and so ends the watch.
    if (!qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now))
        watch(qobject_cast<TextArea*>(now));
    update();
}

void ClipboardActions::watch(TextArea* edit) {
    // Without this return, a repeated focus on the same area would connect its signal a second
    // time.
    if (m_watched == edit)
        return;
    // Null also when the watched area was destroyed, since QPointer clears itself; its connections
    // went with it.
    if (m_watched) {
        disconnect(m_watched, nullptr, this, nullptr);
        m_watched->removeEventFilter(this);
    }
    m_watched = edit;
    if (edit) {
        connect(edit, &TextArea::selectionChanged, this, &ClipboardActions::update);
        edit->installEventFilter(this);
    }
}

bool ClipboardActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::ReadOnlyChange)
        update();
    // The event is only observed: true would keep it from the text area.
    return false;
}

void ClipboardActions::update() {
    TextArea* edit = target();
    const bool selection = edit && edit->hasSelection();
    const bool writable = edit && !edit->isReadOnly();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool clipboardText = data && data->hasText();
    m_cut->setEnabled(selection && writable);
    m_copy->setEnabled(selection);
    m_paste->setEnabled(writable && clipboardText);
}

} // namespace papyrant
