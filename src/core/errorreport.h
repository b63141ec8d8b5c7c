#pragma once

#include <QString>

#include <exception>

namespace papyrant {

// The one place where an error that ended a handler is shown to the user.
namespace ErrorReport {

// The program file's name without its extension, first letter upper case, the rest lower case.
QString applicationTitle();

// The message with a full stop appended when its last character's code is above 46 ('.').
QString displayText(const QString& message);

void show(const QString& message);

void show(const std::exception& error);
// For an exception caught by `catch (...)`. A failed allocation (std::bad_alloc) is shown as
// "Zu wenig Arbeitsspeicher": a save or an open that finds no memory ends that command only.
void showCurrentException();

// Runs an event handler where the program calls it: an error it raises ends only that handler
// and is shown here, so it never unwinds through the toolkit's own code. Returns whether the
// handler ran to its end.
template <typename Handler> bool runHandler(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

} // namespace ErrorReport

} // namespace papyrant
