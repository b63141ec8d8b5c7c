#include "textarea.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

// What both engines share: the area's settings, drops, and the selection hidden without focus.
// The engine's own parts are in textarea_plaintext.cpp and textarea_textview.cpp.
namespace papyrant {

TextArea::TextArea(QWidget* parent) : TextAreaBase(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setUpEngine();
    updateSelectionVisibility();
}

void TextArea::focusInEvent(QFocusEvent* event) {
    m_focusInMenu = false;
    TextAreaBase::focusInEvent(event);
    updateSelectionVisibility();
}

void TextArea::focusOutEvent(QFocusEvent* event) {
    // A menu opened over the text does not take the selection away.
    m_focusInMenu =
        event->reason() == Qt::MenuBarFocusReason || event->reason() == Qt::PopupFocusReason;
    TextAreaBase::focusOutEvent(event);
    updateSelectionVisibility();
}

void TextArea::changeEvent(QEvent* event) {
    TextAreaBase::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateSelectionVisibility();
}

// An unfocused area draws its selection in the colours of plain text, so it is not seen.
void TextArea::updateSelectionVisibility() {
    if (m_updatingPalette)
        return;
    m_updatingPalette = true;
    // Start from the inherited colours, so that a new colour style is followed.
    QPalette own = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QPalette::ColorGroup shown = m_focusInMenu ? QPalette::Active : QPalette::Inactive;
    own.setColor(QPalette::Inactive, QPalette::Highlight,
                 own.color(shown, m_focusInMenu ? QPalette::Highlight : QPalette::Base));
    own.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 own.color(shown, m_focusInMenu ? QPalette::HighlightedText : QPalette::Text));
    if (own != palette())
        setPalette(own);
    m_updatingPalette = false;
}

QString droppedLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return QDir::toNativeSeparators(url.toLocalFile());
    return {};
}

bool acceptDropAsCopy(QDropEvent* event) {
    if (!(event->possibleActions() & Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TextArea::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedLocalFile(event->mimeData()).isEmpty() || !acceptDropAsCopy(event))
        TextAreaBase::dragEnterEvent(event);
}

void TextArea::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedLocalFile(event->mimeData()).isEmpty() || !acceptDropAsCopy(event))
        TextAreaBase::dragMoveEvent(event);
}

// A file manager also offers the file's path as text: a file is opened, not its name inserted.
void TextArea::dropEvent(QDropEvent* event) {
    const QString path = droppedLocalFile(event->mimeData());
    if (path.isEmpty() || !acceptDropAsCopy(event)) {
        TextAreaBase::dropEvent(event);
        return;
    }
    emit fileDropped(path);
}

} // namespace papyrant
