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

// Where the faces that the windows name are missing (Wine has none of them, and picks a serif
// face for each), faces of this machine stand in: the Liberation ones have the same metrics, so
// that a page breaks its lines where it would with the originals; DejaVu Sans for the dialog
// faces. Qt takes a stand-in only for a face it cannot find; on Linux fontconfig's aliases do the
// same.
inline void addFontStandIns() {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    for (const char* dialogFace : {"Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromLatin1(dialogFace),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

} // namespace papyrant
