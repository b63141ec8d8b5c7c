#include "application.h"

#include "core/errorreport.h"
#include "core/fonts.h"

namespace papyrant {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
#ifdef Q_OS_WIN
    addFontStandIns();
#endif
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::showCurrentException();
        // False reports the event as not handled.
        return false;
    }
}

} // namespace papyrant
