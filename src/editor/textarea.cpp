#include "textarea.h"

#include "text/largebuffer.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <cstring>

namespace papyrant {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    updateSelectionVisibility();
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) { emit contentsChange(from, removed, added); });
}

QString TextArea::text() const {
    // The raw text keeps non-breaking spaces and line separators, which toPlainText() alters;
    // each block separator in it becomes CR LF, in one pass into one buffer.
    const QString raw = document()->toRawText();
    const auto* s = reinterpret_cast<const char16_t*>(raw.utf16());
    const qsizetype n = raw.size();
    const qsizetype breaks = raw.count(QChar::ParagraphSeparator);
    if (breaks == 0)
        return raw;
    QString text(n + breaks, Qt::Uninitialized);
    adviseLargeBuffer(text.data(), text.size() * qsizetype(sizeof(char16_t)));
    auto* d = reinterpret_cast<char16_t*>(text.data());
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != QChar::ParagraphSeparator)
            continue;
        std::memcpy(d, s + run, size_t(i - run) * sizeof(char16_t));
        d += i - run;
        *d++ = u'\r';
        *d++ = u'\n';
        run = i + 1;
    }
    std::memcpy(d, s + run, size_t(n - run) * sizeof(char16_t));
    return text;
}

// The document keeps each break as one separator unit, which text() turns into CR LF, and
// counts one closing separator that text() leaves out.
qsizetype TextArea::textLength() const {
    return qsizetype(document()->characterCount()) - 1 + document()->blockCount() - 1;
}

void TextArea::setText(const QString& text) {
    setPlainText(text);
}

void TextArea::clearText() {
    clear();
}

qsizetype TextArea::storedLength() const {
    return qsizetype(document()->characterCount()) - 1; // without the closing separator
}

QString TextArea::storedText(qsizetype from, qsizetype to) const {
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

bool TextArea::isModified() const {
    return document()->isModified();
}

void TextArea::setModified(bool modified) {
    document()->setModified(modified);
}

QStringList TextArea::displayedLines(qsizetype limit) const {
    QStringList lines;
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (limit >= 0 && lines.size() >= limit) {
            lines.resize(limit);
            return lines;
        }
        if (layout)
            layout->ensureBlockLayout(block);
        const QString blockText = block.text();
        const QTextLayout* textLayout = block.layout();
        const int count = textLayout ? textLayout->lineCount() : 0;
        if (count == 0) {
            lines.append(blockText);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const QTextLine line = textLayout->lineAt(i);
            QString piece = blockText.mid(line.textStart(), line.textLength());
            // A line separator inside a block ends its screen line; it is no character of it.
            if (piece.endsWith(QChar::LineSeparator))
                piece.chop(1);
            lines.append(piece);
        }
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (limit >= 0 && lines.size() > limit)
        lines.resize(limit);
    return lines;
}

void TextArea::focusInEvent(QFocusEvent* event) {
    m_focusInMenu = false;
    QPlainTextEdit::focusInEvent(event);
    updateSelectionVisibility();
}

void TextArea::focusOutEvent(QFocusEvent* event) {
    // A menu opened over the text does not take the selection away.
    m_focusInMenu =
        event->reason() == Qt::MenuBarFocusReason || event->reason() == Qt::PopupFocusReason;
    QPlainTextEdit::focusOutEvent(event);
    updateSelectionVisibility();
}

void TextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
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
        QPlainTextEdit::dragEnterEvent(event);
}

void TextArea::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedLocalFile(event->mimeData()).isEmpty() || !acceptDropAsCopy(event))
        QPlainTextEdit::dragMoveEvent(event);
}

// A file manager also offers the file's path as text: a file is opened, not its name inserted.
void TextArea::dropEvent(QDropEvent* event) {
    const QString path = droppedLocalFile(event->mimeData());
    if (path.isEmpty() || !acceptDropAsCopy(event)) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    emit fileDropped(path);
}

} // namespace papyrant
