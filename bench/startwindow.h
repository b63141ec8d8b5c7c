#pragma once

// The program's main window as a user gets it, for the window benchmarks: started in a folder of
// its own (the settings file goes there), shown, active, the text area focused.

#include "app/startup.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/textarea.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace bench {

// The shown window, or nullptr when it never came on the screen. The folder must outlive it.
inline TFRM_main* startMainWindow(const QTemporaryDir& startFolder) {
    QDir::setCurrent(startFolder.path());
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

} // namespace bench
