#pragma once

#include <QIcon>
#include <QImage>

#include "core/programicon.h" // programIcon(), shared with the Info dialog

namespace papyrant {

// The tool-bar and menu glyphs by index (see Glyph): the desktop's icon theme where it has
// one, otherwise our own drawing.
QIcon glyph(int index);

// Our own drawing of a glyph at size x size pixels.
QImage drawGlyph(int index, int size);

} // namespace papyrant
