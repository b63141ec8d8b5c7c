#pragma once

class QApplication;

namespace papyrant {

// The program's start and end: the windows in their fixed order, the loop, the release.
namespace Startup {

// Qt's own texts in German, whatever the system's language.
void loadTranslations(QApplication& app);

// Creates FRM_main, FRM_about and FRM_drucken in this order, each reference set before the
// window's create handler runs; an error in a create handler is reported and creation goes on.
void createWindows();

// Shows the main window in the state the start asked for.
void showMainWindow();

// Releases the windows, newest first.
void destroyWindows();

int run(int argc, char** argv);

} // namespace Startup

} // namespace papyrant
