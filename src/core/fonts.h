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

// Where the faces that the windows name are missing (Wine has none of them), the Liberation faces
// of the same metrics stand in, so that a page breaks its lines where it would with the
// originals. On Linux fontconfig's aliases do the same.
inline void addFontStandIns() {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

} // namespace papyrant
