#include "textmimedata.h"

namespace papyrant {

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

TextMimeData::TextMimeData(TextBuffer text) : m_text(std::move(text)) {}

QStringList TextMimeData::formats() const {
    return {PlainText};
}

bool TextMimeData::hasFormat(const QString& mimeType) const {
    return mimeType == PlainText;
}

// Made afresh at each request and not kept: memory grows only while a paste takes it.
QVariant TextMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type); // QMimeData turns the string into the bytes a byte array request wants
    if (mimeType != PlainText)
        return {};
    return m_text.text();
}

} // namespace papyrant
