#pragma once

#include "textbuffer.h"

#include <QMimeData>

namespace papyrant {

// Plain text on the clipboard or in a drag, held as the engine's blocks (shared with the
// document, copy-on-write) and turned into a string only when someone asks for it: a copy of a
// large selection costs nothing until it is pasted, and the text stays as it was copied whatever
// the document does after.
class TextMimeData : public QMimeData {
    Q_OBJECT
public:
    // Breaks as '\n'; the platform's clipboard turns them into its own.
    explicit TextMimeData(TextBuffer text);

    // The text as blocks of its own again, for a paste into an engine's document: no copy.
    TextBuffer buffer() const { return m_text.snapshot(); }
    qsizetype length() const { return m_text.length(); }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TextBuffer m_text;
};

} // namespace papyrant
