#include "startup.h"

#include "about/aboutdialog.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/starttexts.h"
#include "core/errorreport.h"
#include "core/programicon.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/recovery.h"
#include "journal/journalstore.h"
#include "editor/textarea.h"
#include "report/printform.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include "platform/win/startshow.h"
#endif

namespace papyrant {

namespace {

template <typename Window> Window* create(Window*& reference, QWidget* owner = nullptr) {
    reference = new Window(owner);
    try {
        reference->FormCreate(reference);
    } catch (...) {
        ErrorReport::showCurrentException();
    }
    return reference;
}

// The show state a shortcut or launcher asked for; only Windows passes one on.
Qt::WindowState requestedStartState() {
#ifdef Q_OS_WIN
    switch (win::startShow()) {
    case win::StartShow::Maximized:
        return Qt::WindowMaximized;
    case win::StartShow::Minimized:
        return Qt::WindowMinimized;
    case win::StartShow::Normal:
        break;
    }
#endif
    return Qt::WindowNoState;
}

bool haveDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

void Startup::loadTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void Startup::setSystemLocale() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Here Qt reads the system's locale from these variables, once, at its first use.
    const std::pair<const char*, QByteArray> german[] = {{"LC_ALL", "de_DE.UTF-8"},
                                                         {"LANGUAGE", "de_DE"}};
    std::optional<QByteArray> saved[std::size(german)];
    for (std::size_t i = 0; i < std::size(german); ++i) {
        if (qEnvironmentVariableIsSet(german[i].first))
            saved[i] = qgetenv(german[i].first);
        qputenv(german[i].first, german[i].second);
    }
    (void)QLocale::system();
    for (std::size_t i = 0; i < std::size(german); ++i) {
        if (saved[i])
            qputenv(german[i].first, *saved[i]);
        else
            qunsetenv(german[i].first);
    }
#endif
}

void Startup::createWindows() {
    create(FRM_main);
    FRM_main->enableJournal(journal::defaultFolder());
    // Owned by the main window: no task-bar entry of its own, always above it.
    create(FRM_about, FRM_main);
    FRM_about->setMainWindow(FRM_main);
    FRM_drucken = new TFRM_drucken;
    FRM_main->aboutHandler = [] { FRM_about->exec(); };
    FRM_main->printHandler = [] {
        FRM_drucken->RLMemo1->Lines =
            FRM_main->EDI_text->displayedLines(FRM_drucken->RLMemo1->linesToHandOver());
        FRM_drucken->RPT_Drucken->DocumentName = FRM_main->dateiname;
        // Owned by the main window too: one task-bar entry.
        FRM_drucken->RPT_Drucken->Preview(FRM_main);
    };
}

void Startup::showMainWindow() {
    const Qt::WindowState state = requestedStartState();
    if (state == Qt::WindowMaximized)
        FRM_main->showMaximized();
    else if (state == Qt::WindowMinimized)
        FRM_main->showMinimized();
    else
        FRM_main->show();
}

namespace {

// A name from the command line, taken from the start folder.
QString startFilePath(const QString& file) {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(startverzeichnis).absoluteFilePath(file)));
}

} // namespace

void Startup::openStartFile(const QString& file) {
    const QString path = startFilePath(file);
    ErrorReport::runHandler([&] { FRM_main->openFile(path); });
}

void Startup::destroyWindows() {
    delete FRM_drucken;
    FRM_drucken = nullptr;
    delete FRM_about;
    FRM_about = nullptr;
    delete FRM_main;
    FRM_main = nullptr;
}

int Startup::run(int argc, char** argv) {
    CommandLine commandLine;
    if (const auto code = commandLine.parse(CommandLine::arguments(argc, argv),
                                            QStringLiteral(PAPYRANT_FILE_VERSION)))
        return *code;
    if (!haveDisplay()) {
        std::fputs(qPrintable(startTexts::NoDisplay + u'\n'), stderr);
        return 2;
    }
    setSystemLocale();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Papyrant"));
    QApplication::setApplicationVersion(QStringLiteral(PAPYRANT_FILE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("papyrant"));
    QApplication::setWindowIcon(programIcon());
    // Only the main window's close ends the program; an open preview does not keep it alive.
    QApplication::setQuitOnLastWindowClosed(false);
    loadTranslations(app);

    createWindows();
    showMainWindow();
    // From the running loop: the window is shown and painted first, as at a start without it.
    // Work that a crash left unsaved comes first; the named file opens here only when none was
    // restored.
    QTimer::singleShot(0, FRM_main, [&commandLine] {
        bool restored = false;
        int waiting = 0;
        ErrorReport::runHandler([&] {
            const RecoveryOutcome outcome = offerRecovery(FRM_main);
            restored = outcome.restored;
            waiting = outcome.waiting;
        });
        // Each further journal is offered in a window of its own: this program once more. A
        // named file other than the work restored here goes along, and opens in the first
        // window that restores nothing.
        const QString named =
            commandLine.file.isEmpty() ? QString() : startFilePath(commandLine.file);
        QStringList next;
        if (waiting > 0)
            next << QStringLiteral("--") + CommandLine::RecoverOption;
        if (restored && !named.isEmpty() && !FRM_main->isDocumentFile(named))
            next << QStringLiteral("--") << named;
        if (!next.isEmpty())
            QProcess::startDetached(QCoreApplication::applicationFilePath(), next,
                                    startverzeichnis);
        if (!restored && !named.isEmpty())
            openStartFile(commandLine.file);
        else if (commandLine.recoverOnly && !restored)
            FRM_main->close();
    });
    const int code = QApplication::exec();
    destroyWindows();
    return code;
}

} // namespace papyrant
