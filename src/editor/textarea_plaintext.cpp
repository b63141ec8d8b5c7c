#include "textarea.h"

#include "text/largebuffer.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cstring>

// The text area on Qt's QPlainTextEdit.
namespace papyrant {

void TextArea::setUpEngine() {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    connect(
        document(), &QTextDocument::contentsChange, this,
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

void TextArea::select(qsizetype anchor, qsizetype position) {
    QTextCursor cursor(document());
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(position), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

qsizetype TextArea::cursorPosition() const {
    return textCursor().position();
}

bool TextArea::hasSelection() const {
    return textCursor().hasSelection();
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

} // namespace papyrant
