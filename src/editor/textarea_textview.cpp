/*
 * Maps the text area's interface onto the document's buffer, with CR LF on the program's side and
 * '\n' in storage. setUpEngine() has to run before changes of the document reach those listening
 * to contentsChange. Whole texts enter by way of setBuffer() and leave through text(), while
 * caret, selection and screen lines are passed on to TextView in stored units.
 */
#include "textarea.h"

#include "text/largebuffer.h"
#include "text/textcodec.h"

#include <cstring>

// The text area on the own text engine: the document holds every break as one '\n', which the
// program's text gives as CR LF.
namespace papyrant {

void TextArea::setUpEngine() {
    // Files dropped from a file manager open; the drag and drop of text is the view's own.
    viewport()->setAcceptDrops(true);
    connect(document(), &TextDocument::contentsChange, this, &TextArea::contentsChange);
}

QString TextArea::text() const {
    const TextBuffer& buffer = document()->buffer();
    // One break lies between two neighbouring paragraphs, and each adds one unit for its CR:
    // "x\ny\nz" has 5 units and 3 paragraphs, giving 5 + 2 = 7.
    const qsizetype breaks = buffer.paragraphCount() - 1;
    QString text(buffer.length() + breaks, Qt::Uninitialized);
    if (text.isEmpty())
        return text;
    adviseLargeBuffer(text.data(), text.size() * qsizetype(sizeof(char16_t)));
    auto* d = reinterpret_cast<char16_t*>(text.data());
    buffer.forEachPiece(0, buffer.length(), [&d](QStringView piece) {
        const char16_t* s = piece.utf16();
        const qsizetype n = piece.size();
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (s[i] != u'\n')
                continue;
            // Copies the stretch before the break in one go; for two breaks in a row its length is
            // 0 and only CR LF is written.
            std::memcpy(d, s + run, size_t(i - run) * sizeof(char16_t));
            d += i - run;
            *d++ = u'\r';
            *d++ = u'\n';
            run = i + 1;
        }
        std::memcpy(d, s + run, size_t(n - run) * sizeof(char16_t));
        d += n - run;
        return true;
    });
    return text;
}

qsizetype TextArea::textLength() const {
    const TextBuffer& buffer = document()->buffer();
    // Has to stay the same sum as the size text() allocates.
    return buffer.length() + buffer.paragraphCount() - 1;
}

TextBuffer textBufferOf(QStringView text) {
    TextBufferBuilder builder;
    builder.reserve(text.size());
    // The conversion writes straight into the builder's space, and what it returns is then
    // committed.
    builder.commit(lineBreaksAsNewlines(text, builder.space(text.size())));
    return builder.take();
}

void TextArea::setText(const QString& text) {
    setBuffer(textBufferOf(text));
}

void TextArea::setBuffer(TextBuffer buffer) {
    document()->setBuffer(std::move(buffer));
}

void TextArea::clearText() {
    // An empty buffer takes the same way in as a new text does.
    document()->setBuffer(TextBuffer());
}

void TextArea::insertPlainText(const QString& text) {
    insertText(text);
}

qsizetype TextArea::storedLength() const {
    return document()->length();
}

QString TextArea::storedText(qsizetype from, qsizetype to) const {
    // Turns the exclusive end into a length; equal positions ask for 0 units.
    return document()->buffer().text(from, to - from);
}

void TextArea::select(qsizetype anchor, qsizetype position) {
    setSelection(anchor, position);
}

qsizetype TextArea::cursorPosition() const {
    return TextView::cursorPosition();
}

bool TextArea::hasSelection() const {
    return TextView::hasSelection();
}

bool TextArea::isModified() const {
    return document()->isModified();
}

void TextArea::setModified(bool modified) {
    document()->setModified(modified);
}

QStringList TextArea::displayedLines(qsizetype limit) const {
    // Qualified with the base class, since the plain name would recurse.
    return TextView::displayedLines(limit);
}

} // namespace papyrant
