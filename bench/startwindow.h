#pragma once

// The program's main window as a user gets it, for the window benchmarks: started in a folder of
// its own (the settings file goes there, and the recovery journal below it), shown, active, the
// text area focused.

#include "app/startup.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/textarea.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace bench {

// The shown window, or nullptr when it never came on the screen. The folder must outlive it.
inline TFRM_main* startMainWindow(const QTemporaryDir& startFolder) {
    QDir::setCurrent(startFolder.path());
    // A case ends without its destructors: its journal must not pile up in the user's own folder.
    qputenv("XDG_DATA_HOME", QDir(startFolder.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    papyrant::Startup::createWindows();
    papyrant::Startup::showMainWindow();
    TFRM_main* w = FRM_main;
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    w->activateWindow();
    w->EDI_text->setFocus();
    QTest::qWait(300);
    return w;
}

// Ends a case at once: the release of a large document is not measured. The folder goes first,
// since the destructors that would remove it do not run.
[[noreturn]] inline void endCase(const QTemporaryDir& startFolder) {
    std::fflush(stdout);
    QDir(startFolder.path()).removeRecursively();
    _exit(0);
}

} // namespace bench
