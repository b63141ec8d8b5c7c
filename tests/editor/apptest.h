#pragma once

// Shared by the widget tests: runs the real start sequence in a temporary start folder.

#include "app/application.h"
#include "app/startup.h"
#include "common/dialogdriver.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "styles/stylemanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace apptest {

// A started program: the three windows made in their order in a fresh start folder.
class Started {
public:
    explicit Started(const QString& user = QStringLiteral("tester"), bool show = true) {
        qputenv("USERNAME", user.toUtf8());
        // The recovery journals of this start, apart from every other.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        papyrant::resetProgramState();
        papyrant::StyleManager::instance().reset();
        papyrant::Startup::createWindows();
        if (show) {
            papyrant::Startup::showMainWindow();
            (void)QTest::qWaitForWindowExposed(FRM_main);
        }
    }
    // Starts in an existing folder (a second run of the program).
    Started(const QString& user, const QString& folder) {
        qputenv("USERNAME", user.toUtf8());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(folder);
        papyrant::resetProgramState();
        papyrant::StyleManager::instance().reset();
        papyrant::Startup::createWindows();
        papyrant::Startup::showMainWindow();
        (void)QTest::qWaitForWindowExposed(FRM_main);
    }
    ~Started() {
        papyrant::Startup::destroyWindows();
        QDir::setCurrent(m_previousDir);
    }
    QString folder() const { return QDir::currentPath(); }
    QString path(const QString& name) const { return QDir(QDir::currentPath()).filePath(name); }
    TFRM_main* window() const { return FRM_main; }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_data;
    QString m_previousDir;
};

// Opens a file through the Open button and its dialog, as a person would. Returns what each
// dialog showed, the file dialog first; any other dialog gets Escape.
inline QStringList openThroughDialog(TFRM_main* window, const QString& path) {
    dialogs::Driver driver(dialogs::typeName(path));
    QTest::mouseClick(window->BTN_open, Qt::LeftButton);
    return driver.log();
}

// Types text of any script into a widget, key by key; a character outside the BMP is one key.
inline void type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// A main() that runs a test object inside the program's own application object.
#define PAPYRANT_APP_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        papyrant::Application app(argc, argv);                                                     \
        papyrant::Startup::loadTranslations(app);                                                  \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

} // namespace apptest
