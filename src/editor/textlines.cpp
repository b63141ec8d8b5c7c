#include "textlines.h"

#include "textarea.h"

#include "text/textfile.h"
#include "text/textfileerror.h"

#include <QScopeGuard>

#include <limits>

namespace papyrant {

TextLines::TextLines(TextArea* area) : QObject(area), m_area(area), m_capacity(areaCapacity()) {}

qsizetype TextLines::areaCapacity() {
    return std::numeric_limits<int>::max() - 1;
}

void TextLines::LoadFromFile(const QString& path) {
    // Redrawing is off for the whole read and on again afterwards, also after a failure.
    const bool updates = m_area->updatesEnabled();
    m_area->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([this, updates] {
        m_area->setUpdatesEnabled(updates);
        if (updates)
            m_area->viewport()->update();
    });

    QString text;
    {
        const QByteArray bytes = readFileBytes(path);
        done("read");
        const DetectedEncoding detected = detectEncoding(bytes);
        Encoding = detected.encoding;
        text = decodeText(QByteArrayView(bytes).sliced(detected.markLength), Encoding);
        done("decode");
    }
    text = normaliseLineBreaks(text);
    done("normalise");

    // The same text again leaves the area as it is: cursor, scroll position and undo history.
    if (m_area->textLength() == text.size() && m_area->text() == text)
        return;
    if (text.size() > m_capacity)
        throw CapacityError();
    m_area->setText(text);
    done("set text");
}

void TextLines::SaveToFile(const QString& path) {
    QByteArray bytes;
    {
        const QString text = m_area->text();
        done("get text");
        bytes = encodeText(text, Encoding);
        done("encode");
    }
    writeFileBytes(path, bytes);
    done("write");
}

} // namespace papyrant
