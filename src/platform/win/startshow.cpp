#include "startshow.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace papyrant::win {

StartShow startShow() {
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    return startShowFor(info.dwFlags, info.wShowWindow);
}

StartShow startShowFor(unsigned long flags, unsigned short showWindow) {
    // The show command counts only where the flag says it was given.
    if (!(flags & STARTF_USESHOWWINDOW))
        return StartShow::Normal;
    switch (showWindow) {
    case SW_SHOWMAXIMIZED:
        return StartShow::Maximized;
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
        return StartShow::Minimized;
    default:
        // SW_HIDE too: an editor that starts hidden could not be reached.
        return StartShow::Normal;
    }
}

} // namespace papyrant::win
