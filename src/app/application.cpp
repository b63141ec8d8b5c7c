#include "application.h"

#include "core/errorreport.h"

namespace papyrant {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::showCurrentException();
        return false;
    }
}

} // namespace papyrant
