/*
 * Translates between the program's CR LF text and a buffer that keeps one '\n' per break, and
 * recolours the unfocused selection as the focus moves. Strings come in through textBufferOf() and
 * setBuffer(), which gives the document a whole new buffer; text() walks its pieces back out,
 * widening each break. select(), storedText() and storedLength() count a break as one unit but
 * text() and textLength() as two, so their offsets must not be mixed. Focus, palette and style
 * events all end in updateSelectionVisibility().
 */
#include "textarea.h"

#include "text/largebuffer.h"
#include "text/textcodec.h"

#include <QApplication>

#include <cstring>

// The text area on the own text engine: the document holds every break as one '\n', which the
// program's text gives as CR LF.
namespace papyrant {

TextArea::TextArea(QWidget* parent) : TextView(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(document(), &TextDocument::contentsChange, this, &TextArea::contentsChange);
    // Sets the colours before the first focus event, or a selection made until then would show in
    // the inherited ones.
    updateSelectionVisibility();
}

void TextArea::showSelectionFor(QWidget* window) {
    if (m_companion == window)
        return;
    // Connected only while no companion is set, so that swapping one window for another adds no
    // second connection.
    if (!m_companion)
        connect(qApp, &QApplication::focusChanged, this, &TextArea::updateSelectionVisibility);
    m_companion = window;
    updateSelectionVisibility();
}

void TextArea::focusInEvent(QFocusEvent* event) {
    // Cleared before the update below, which would otherwise still count a menu as open.
    m_focusInMenu = false;
    TextView::focusInEvent(event);
    updateSelectionVisibility();
}

void TextArea::focusOutEvent(QFocusEvent* event) {
    // A menu opened over the text does not take the selection away.
    m_focusInMenu =
        event->reason() == Qt::MenuBarFocusReason || event->reason() == Qt::PopupFocusReason;
    TextView::focusOutEvent(event);
    updateSelectionVisibility();
}

void TextArea::changeEvent(QEvent* event) {
    TextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateSelectionVisibility();
}

// An unfocused area draws its selection in the colours of plain text, so it is not seen. While
// a menu or the companion window has the focus it draws it as a focused one, which every colour
// style makes plain to see.
void TextArea::updateSelectionVisibility() {
    // setPalette() below sends a PaletteChange, which changeEvent() turns into another call of
    // this method; the flag ends that round at once.
    if (m_updatingPalette)
        return;
    m_updatingPalette = true;
    // Start from the inherited colours, so that a new colour style is followed.
    QPalette own = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QWidget* focus = QApplication::focusWidget();
    // The companion counts when it is the active window or holds the focus widget. Once destroyed
    // it reads as null through the QPointer.
    const bool shown = m_focusInMenu || (m_companion && m_companion->isVisible() &&
                                         (QApplication::activeWindow() == m_companion ||
                                          (focus && focus->window() == m_companion)));
    own.setColor(QPalette::Inactive, QPalette::Highlight,
                 shown ? own.color(QPalette::Active, QPalette::Highlight)
                       : own.color(QPalette::Inactive, QPalette::Base));
    own.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 shown ? own.color(QPalette::Active, QPalette::HighlightedText)
                       : own.color(QPalette::Inactive, QPalette::Text));
    if (own != palette())
        setPalette(own);
    m_updatingPalette = false;
}

QString TextArea::text() const {
    const TextBuffer& buffer = document()->buffer();
    // Paragraphs outnumber breaks by one: "a\nb" has length 3 and 2 paragraphs, so the result
    // takes 3 + 1 = 4 units. The size must be exact, as the string starts uninitialized and the
    // loop has to fill all of it.
    const qsizetype breaks = buffer.paragraphCount() - 1;
    QString text(buffer.length() + breaks, Qt::Uninitialized);
    if (text.isEmpty())
        return text;
    adviseLargeBuffer(text.data(), text.size() * qsizetype(sizeof(char16_t)));
    auto* d = reinterpret_cast<char16_t*>(text.data());
    // The output pointer is captured by reference and carries on from piece to piece, while `run`,
    // the start of the units not yet copied, begins anew in each.
    buffer.forEachPiece(0, buffer.length(), [&d](QStringView piece) {
        const char16_t* s = piece.utf16();
        const qsizetype n = piece.size();
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (s[i] != u'\n')
                continue;
            std::memcpy(d, s + run, size_t(i - run) * sizeof(char16_t));
            d += i - run;
            *d++ = u'\r';
            *d++ = u'\n';
            run = i + 1;
        }
        // Copies what follows the piece's last break, or the whole piece if it has none.
        std::memcpy(d, s + run, size_t(n - run) * sizeof(char16_t));
        d += n - run;
        return true;
    });
    return text;
}

qsizetype TextArea::textLength() const {
    const TextBuffer& buffer = document()->buffer();
    return buffer.length() + buffer.paragraphCount() - 1;
}

TextBuffer textBufferOf(QStringView text) {
    TextBufferBuilder builder;
    builder.reserve(text.size());
    // Turning breaks into '\n' never lengthens the text, so text.size() units are enough: "a\r\nb"
    // asks for 4 and fills 3.
    builder.commit(lineBreaksAsNewlines(text, builder.space(text.size())));
    return builder.take();
}

void TextArea::setText(const QString& text) {
    setBuffer(textBufferOf(text));
}

// Takes the buffer by value, so a caller that moves it in hands over its contents. Its breaks must
// already be '\n'.
void TextArea::setBuffer(TextBuffer buffer) {
    document()->setBuffer(std::move(buffer));
}

void TextArea::clearText() {
    document()->setBuffer(TextBuffer());
}

void TextArea::insertPlainText(const QString& text) {
    insertText(text);
}

qsizetype TextArea::storedLength() const {
    return document()->length();
}

QString TextArea::storedText(qsizetype from, qsizetype to) const {
    // The buffer wants a start and a length, so `to` is exclusive and must not lie before `from`:
    // 3 and 7 give 4 units.
    return document()->buffer().text(from, to - from);
}

void TextArea::select(qsizetype anchor, qsizetype position) {
    setSelection(anchor, position);
}

qsizetype TextArea::cursorPosition() const {
    // The base class must be named here, or the method would call itself without end.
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
    return TextView::displayedLines(limit);
}

} // namespace papyrant
