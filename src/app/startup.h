#pragma once

class QApplication;
class QString;

namespace papyrant {

// The program's start and end: the windows in their fixed order, the loop, the release.
namespace Startup {

// Qt's own texts in German, whatever the system's language, and numbers, sizes and dates that
// Qt formats for them in German too.
void loadTranslations(QApplication& app);

// Qt's file dialog formats sizes and dates with the system's locale, not the default one: it
// becomes German as well. Runs before the application object exists, which reads the system's
// locale for good; the C library's locale and the environment stay the user's.
void setSystemLocale();

// Creates FRM_main, FRM_about and FRM_drucken in this order, each reference set before the
// window's create handler runs; an error in a create handler is reported and creation goes on.
void createWindows();

// Shows the main window in the state the start asked for.
void showMainWindow();

// Opens the file named on the command line as Open does; a relative name is taken from the start
// folder. An error goes to the error report, and the document stays untitled.
void openStartFile(const QString& file);

// Releases the windows, newest first.
void destroyWindows();

int run(int argc, char** argv);

} // namespace Startup

} // namespace papyrant
