#include "textarea.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

namespace papyrant {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    document()->setMaximumBlockCount(0);
    updateSelectionVisibility();
}

QString TextArea::text() const {
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return raw;
}

void TextArea::setText(const QString& text) {
    setPlainText(text);
}

void TextArea::clearText() {
    clear();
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
    QPlainTextEdit::focusInEvent(event);
    updateSelectionVisibility();
}

void TextArea::focusOutEvent(QFocusEvent* event) {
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
    own.setColor(QPalette::Inactive, QPalette::Highlight,
                 own.color(QPalette::Inactive, QPalette::Base));
    own.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 own.color(QPalette::Inactive, QPalette::Text));
    if (own != palette())
        setPalette(own);
    m_updatingPalette = false;
}

} // namespace papyrant
