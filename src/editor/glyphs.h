#pragma once

#include <QIcon>
#include <QImage>

namespace papyrant {

// The tool-bar and menu glyphs by index (see Glyph): the desktop's icon theme where it has
// one, otherwise our own drawing.
QIcon glyph(int index);

// Our own drawing of a glyph at size x size pixels.
QImage drawGlyph(int index, int size);

// The program icon, drawn at every size from 16 to 256 pixels.
QIcon programIcon();
QImage drawProgramIcon(int size);

} // namespace papyrant
