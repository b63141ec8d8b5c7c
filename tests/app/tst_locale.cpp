// Runs in a process started the way the program starts, so that Qt's locales are the program's.

#include "editor/apptest.h"
#include "editor/textarea.h"
#include "report/pagefile.h"
#include "report/printform.h"
#include "report/report.h"
#include "testfiles.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeView>

#include <clocale>
#include <langinfo.h>
#include <optional>

using apptest::Started;
using testfiles::readAll;
using testfiles::writeAll;

namespace {

// The locale variables as the process found them, before the program's start touched anything.
struct Environment {
    std::optional<QByteArray> lcAll, language;
    static std::optional<QByteArray> get(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static Environment now() { return {get("LC_ALL"), get("LANGUAGE")}; }
    bool operator==(const Environment& o) const {
        return lcAll == o.lcAll && language == o.language;
    }
};

Environment atStart;

} // namespace

class TestLocale : public QObject {
    Q_OBJECT
private slots:
    void qtFormatsInGerman();
    void openDialogShowsGermanSizesAndDates();
    void ourFilesStayLocaleFree();
};

// Qt's default and system locales speak German; the C library's locale, which decides how the
// text codec reads files, and the environment that started programs inherit stay the user's.
void TestLocale::qtFormatsInGerman() {
    QCOMPARE(QLocale().formattedDataSize(87), QStringLiteral("87 Bytes"));
    QCOMPARE(QLocale::system().formattedDataSize(87), QStringLiteral("87 Bytes"));
    QCOMPARE(QLocale::system().formattedDataSize(1536), QStringLiteral("1,50 KiB"));
    QCOMPARE(QLocale::system().language(), QLocale::German);
    QVERIFY(Environment::now() == atStart);
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), qgetenv("LC_ALL"));
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
}

// The file dialog's detail view, opened through the Open command as a person would.
void TestLocale::openDialogShowsGermanSizesAndDates() {
    Started app;
    const QString small = app.path(QStringLiteral("klein.txt"));
    const QString larger = app.path(QStringLiteral("groesser.txt"));
    writeAll(small, QByteArray(87, 'a'));
    writeAll(larger, QByteArray(1536, 'b'));
    const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 7));
    for (const QString& path : {small, larger}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    QStringList shown;
    dialogs::Driver answer([&](QWidget* modal) {
        // Closed also when a check fails, so that the test ends instead of waiting.
        const auto close = qScopeGuard([modal] { modal->close(); });
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        auto* details = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
        QVERIFY(details);
        QTest::mouseClick(details, Qt::LeftButton);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* files = qobject_cast<QFileSystemModel*>(view ? view->model() : nullptr);
        QVERIFY(files && view->isVisible());
        for (const QString& path : {small, larger}) {
            const QModelIndex name = files->index(path);
            QTRY_VERIFY(name.isValid() && !files->data(name.siblingAtColumn(1)).isNull());
            shown << files->data(name.siblingAtColumn(1)).toString()
                  << files->data(name.siblingAtColumn(3)).toString();
        }
    });
    app.window()->DateiOeffnen->trigger();
    QVERIFY(answer.seen());
    QCOMPARE(shown, QStringList({"87 Bytes", "05.03.24 14:07", "1,50 KiB", "05.03.24 14:07"}));
}

// What the program writes for other programs and for itself keeps its fixed form: the settings
// file's integers (1234, not "1.234") and the page file's millimetres (not "210,0000").
void TestLocale::ourFilesStayLocaleFree() {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("Papyrant.ini")),
             "[tester]\nLeft  :=30\nTop   :=5\nHeight:=580\nWidth :=0x4d2\nColor :=10\n");
    {
        Started app(QStringLiteral("tester"), dir.path());
        app.window()->EDI_text->setText(QStringLiteral("Seite"));
        app.window()->DateiDrucken->trigger();
        const auto& pages = FRM_drucken->RPT_Drucken->pages();
        QCOMPARE(pages.pages().size(), 1);
        const QByteArray pageFile =
            papyrant::report::PageFile::write(pages.pages(), pages.fields());
        QVERIFY2(pageFile.contains("\"210.0000\"") && pageFile.contains("\"297.0000\""),
                 pageFile.constData());
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != app.window() && window->isVisible())
                window->close();
        app.window()->close();
    }
    QCOMPARE(readAll(dir.filePath(QStringLiteral("Papyrant.ini"))),
             QByteArray("[tester]\nLeft  :=30\nTop   :=5\nHeight:=580\nWidth :=1234\nColor "
                        ":=10\n-=-\n"));
}

int main(int argc, char** argv) {
    atStart = Environment::now();
    papyrant::Startup::setSystemLocale();
    papyrant::Application app(argc, argv);
    papyrant::Startup::loadTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    TestLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locale.moc"
