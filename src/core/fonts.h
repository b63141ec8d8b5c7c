#pragma once

#include <QFont>
#include <QString>

namespace papyrant {

// A font by family and character height in pixels; a sans-serif face stands in where the
// family is missing.
inline QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

} // namespace papyrant
