#pragma once

// Shared by the widget tests: runs the real start sequence in a temporary start folder and
// answers modal dialogs the way a person would.

#include "app/application.h"
#include "core/programstate.h"
#include "app/startup.h"
#include "editor/mainwindow.h"
#include "styles/stylemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace apptest {

// A started program: the three windows made in their order in a fresh start folder.
class Started {
public:
    explicit Started(const QString& user = QStringLiteral("tester"), bool show = true) {
        qputenv("USERNAME", user.toUtf8());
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
    QString m_previousDir;
};

// Waits for the next modal dialog, hands it to `act` (which closes it) and remembers what it
// showed. Used before the action that opens the dialog.
class ModalAnswer : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    explicit ModalAnswer(Action act) : m_act(std::move(act)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // Presses the box's OK (or its only) button and keeps its texts.
    static std::unique_ptr<ModalAnswer> acceptMessage() {
        return std::make_unique<ModalAnswer>([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                QAbstractButton* button = box->buttons().value(0);
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                w->close();
            }
        });
    }

    bool seen() const { return m_seen; }
    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }
    QMessageBox::Icon icon() const { return m_icon; }
    int buttonCount() const { return m_buttons; }
    QStringList buttonTexts() const { return m_buttonTexts; }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_seen)
            return;
        m_seen = true;
        m_timer.stop();
        m_title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_text = box->text();
            m_icon = box->icon();
            m_buttons = int(box->buttons().size());
            for (auto* b : box->buttons())
                m_buttonTexts << b->text();
        }
        m_act(modal);
    }

    Action m_act;
    QTimer m_timer;
    bool m_seen = false;
    QString m_title;
    QString m_text;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
    int m_buttons = 0;
    QStringList m_buttonTexts;
};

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
