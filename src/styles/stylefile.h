#pragma once

#include <QByteArray>
#include <QPalette>
#include <QString>

#include <optional>

namespace papyrant {

// A colour style as our style files describe it. The format, UTF-8 text:
//
//   PAPYRANT-STYLE 1                  the first line, exactly
//   name=Amethyst Kamri               the display name, the first entry
//   Window=#e9e1f2                    a palette role for every colour group
//   Disabled.Text=#8e84a0             ... or for one group (Active, Inactive, Disabled)
//   [stylesheet]                      optional: the rest of the file is a Qt style sheet
//
// Empty lines and lines starting with ';' are comments. The roles Window, WindowText, Base,
// Text, Button, ButtonText, Highlight, HighlightedText, ToolTipBase and ToolTipText must be
// given; the bevel shades, the alternate base, the placeholder text and the disabled colours are
// derived from them where the file leaves them out.
struct StyleFile {
    QString name;
    QPalette palette;
    QString styleSheet;
};

inline constexpr char StyleFileHeader[] = "PAPYRANT-STYLE 1";

// The style in `data`, or nothing when `data` is no valid style file; `error` then says why.
std::optional<StyleFile> parseStyleFile(const QByteArray& data, QString* error = nullptr);

// WCAG contrast ratio of two colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace papyrant
