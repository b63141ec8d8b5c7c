#pragma once

// How the program was asked to show its first window, in plain C++ without Qt. Windows only.
namespace papyrant::win {

enum class StartShow {
    Normal,
    Maximized,
    Minimized,
};

// What the shortcut or the program that started this one asked for (GetStartupInfoW).
StartShow startShow();

// The same for a start-up information's flags and show command.
StartShow startShowFor(unsigned long flags, unsigned short showWindow);

} // namespace papyrant::win
