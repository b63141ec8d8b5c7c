#pragma once

#include <QIcon>
#include <QImage>

namespace papyrant {

// The program icon, drawn at every size from 16 to 256 pixels. It lives below the window
// modules so that the main window and the Info dialog show the same picture.
QIcon programIcon();
QImage drawProgramIcon(int size);

} // namespace papyrant
