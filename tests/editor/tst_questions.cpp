// The questions that keep the user's work: modified text is never discarded without one (New,
// Open, every close of the main window, the end of the desktop session), and characters that
// ANSI lacks are never turned into substitutes without one.
#include "editor/apptest.h"
#include "editor/droptest.h"
#include "editor/fakesession.h"
#include "testfiles.h"

#include "editor/textarea.h"
#include "editor/textlines.h"

#include <QToolButton>

#include <QtGui/qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using apptest::FakeSessionManager;
using apptest::SessionManagerSwap;
using apptest::Started;
using apptest::type;
using papyrant::TextEncoding;
using testfiles::readAll;
using testfiles::writeAll;

namespace {

const QString Question = QStringLiteral("Änderungen an „%1“ speichern?");
const QString Save = QStringLiteral("&Speichern");
const QString Discard = QStringLiteral("&Nicht speichern");
const QString Cancel = QStringLiteral("Abbrechen");

enum class Command { Exit, TitleBarClose, New, Open, Drop };

void run(TFRM_main* w, Command command) {
    switch (command) {
    case Command::Exit:
        return QTest::mouseClick(w->BTN_close, Qt::LeftButton);
    case Command::TitleBarClose:
        // What the window manager's close button sends.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            w->windowHandle());
        return;
    case Command::New:
        return QTest::mouseClick(w->BTN_new, Qt::LeftButton);
    case Command::Open:
        return QTest::mouseClick(w->BTN_open, Qt::LeftButton);
    case Command::Drop: {
        // A file from the file manager, dropped on the text: it opens once the drop has returned.
        const std::unique_ptr<QMimeData> data(
            droptest::files({QDir::current().filePath(QStringLiteral("anders.txt"))}));
        if (droptest::dropOnto(w->EDI_text, data.get()) != Qt::CopyAction)
            qWarning() << "the drop was refused";
        QCoreApplication::sendPostedEvents();
        return;
    }
    }
}

// What another program does to a file behind the window's back. Each change but the first
// leaves all but one part of what the window remembers of the file as it was.
enum class Change {
    None,
    Content, // new bytes of the same size, a second later
    Size,    // longer, its old modification time put back
    Time,    // the same bytes, a second later
    Renamed, // another file of the same size and time renamed over it
    Deleted,
};

timespec modificationTime(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

void setModificationTime(const QString& path, timespec time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

timespec secondLater(timespec time) {
    ++time.tv_sec;
    return time;
}

// `content` is the new content where the change brings one (of the old one's size, except for
// Size).
void changeOnDisk(const QString& path, Change change, const QByteArray& content) {
    const timespec before = modificationTime(path);
    switch (change) {
    case Change::None:
        return;
    case Change::Content:
        writeAll(path, content);
        return setModificationTime(path, secondLater(before));
    case Change::Size:
        writeAll(path, content);
        return setModificationTime(path, before);
    case Change::Time:
        return setModificationTime(path, secondLater(before));
    case Change::Renamed: {
        const QString other = path + QStringLiteral(".neu");
        writeAll(other, content);
        setModificationTime(other, before);
        QCOMPARE(
            std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
            0);
        return;
    }
    case Change::Deleted:
        QVERIFY(QFile::remove(path));
        return;
    }
}

// The user switches to another window and back, as to the file manager and back.
void leaveAndReturn(TFRM_main* w, QWidget* elsewhere, const std::function<void()>& meanwhile) {
    elsewhere->show();
    elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere));
    meanwhile();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Opens "brief.txt" holding "alt"; modified: "x" typed at its end.
QString openBrief(const Started& app, bool modified) {
    TFRM_main* w = app.window();
    const QString path = app.path("brief.txt");
    writeAll(path, "alt");
    w->openFile(path);
    if (modified) {
        w->EDI_text->setFocus();
        QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
        type(w->EDI_text, QStringLiteral("x"));
    }
    return path;
}

const QString ChangedQuestion =
    QStringLiteral("box:„brief.txt“ wurde außerhalb von Papyrant geändert. Neu laden?|"
                   "&Neu laden,&Nicht neu laden");
const QString ChangedModifiedQuestion = QStringLiteral(
    "box:„brief.txt“ wurde außerhalb von Papyrant geändert. Neu laden und die eigenen "
    "Änderungen verwerfen?|&Neu laden,&Nicht neu laden");
const QString OverwriteQuestion =
    QStringLiteral("box:„brief.txt“ wurde außerhalb von Papyrant geändert. Trotzdem speichern "
                   "und die fremden Änderungen überschreiben?|&Speichern,Abbrechen");

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(papyrant::TextEncoding)

class TestQuestions : public QObject {
    Q_OBJECT
private slots:
    void modifiedState();
    void question_data();
    void question();
    void saveOfNamedDocumentAsksForNothing();
    void sessionEnd_data();
    void sessionEnd();
    void sessionGoesOn();
    void ansiQuestion_data();
    void ansiQuestion();
    void ansiQuestionOnSaveAs();
    void changedOnDisk_data();
    void changedOnDisk();
    void saveOverChangedFile_data();
    void saveOverChangedFile();
};

void TestQuestions::modifiedState() {
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(!w->EDI_text->isModified());
    type(w->EDI_text, QStringLiteral("ab"));
    QVERIFY(w->EDI_text->isModified());
    QCOMPARE(w->windowTitle(), QStringLiteral("Papyrant"));

    // Saved, edited, undone back to the saved text: unmodified again.
    const QString path = app.path("a.txt");
    {
        dialogs::Driver script({QStringLiteral("file:") + path});
        QTest::mouseClick(w->BTN_save, Qt::LeftButton);
        QCOMPARE(script.log().size(), 1);
    }
    QVERIFY(!w->EDI_text->isModified());
    type(w->EDI_text, QStringLiteral("c"));
    QVERIFY(w->EDI_text->isModified());
    w->EDI_text->undo();
    QCOMPARE(w->EDI_text->text(), QStringLiteral("ab"));
    QVERIFY(!w->EDI_text->isModified());

    // A successful Open clears it, and so does New (after its question).
    type(w->EDI_text, QStringLiteral("x"));
    {
        dialogs::Driver script(
            {QStringLiteral("button:") + Discard, QStringLiteral("file:") + path});
        QTest::mouseClick(w->BTN_open, Qt::LeftButton);
        QCOMPARE(script.log().size(), 2);
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("ab"));
    QVERIFY(!w->EDI_text->isModified());
    type(w->EDI_text, QStringLiteral("y"));
    {
        dialogs::Driver script({QStringLiteral("button:") + Discard});
        QTest::mouseClick(w->BTN_new, Qt::LeftButton);
    }
    QVERIFY(w->EDI_text->text().isEmpty());
    QVERIFY(!w->EDI_text->isModified());
    QCOMPARE(w->windowTitle(), QStringLiteral("Papyrant"));
}

// Each command against each answer: what happens to the text, the file on disk and the window.
void TestQuestions::question_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("answers"); // to the question and what follows it
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("goesOn");      // the command did its work
    QTest::addColumn<QByteArray>("saved"); // the file that Speichern writes

    const QStringList commands{"Exit", "title-bar close", "New", "Open", "dropped file"};
    const QString saveTo = QStringLiteral("file:<dir>/gesichert.txt");
    const QString missingFolder = QStringLiteral("file:<dir>/fehlt/gesichert.txt");
    for (int c = 0; c < int(commands.size()); ++c) {
        const auto command = Command(c);
        // What the command itself meets once it may go on: Open shows its dialog.
        const QStringList then =
            command == Command::Open ? QStringList{"file:<dir>/anders.txt"} : QStringList{};
        const QByteArray name = commands[c].toUtf8();
        QTest::newRow(name + ", unmodified")
            << command << false << then << false << true << QByteArray("<missing>");
        QTest::newRow(name + ", Speichern")
            << command << true << QStringList{"button:" + Save, saveTo} + then << true << true
            << QByteArray("Entwurf");
        QTest::newRow(name + ", Speichern fails")
            << command << true << QStringList{"button:" + Save, missingFolder, "button:OK"} << true
            << false << QByteArray("<missing>");
        QTest::newRow(name + ", Speichern, dialog cancelled")
            << command << true << QStringList{"button:" + Save, "cancel"} << true << false
            << QByteArray("<missing>");
        QTest::newRow(name + ", Nicht speichern")
            << command << true << QStringList{"button:" + Discard} + then << true << true
            << QByteArray("<missing>");
        QTest::newRow(name + ", Abbrechen") << command << true << QStringList{"button:" + Cancel}
                                            << true << false << QByteArray("<missing>");
        QTest::newRow(name + ", Escape")
            << command << true << QStringList{"escape"} << true << false << QByteArray("<missing>");
    }
}

void TestQuestions::question() {
    QFETCH(Command, command);
    QFETCH(bool, modified);
    QFETCH(QStringList, answers);
    QFETCH(bool, asked);
    QFETCH(bool, goesOn);
    QFETCH(QByteArray, saved);
    Started app;
    TFRM_main* w = app.window();
    writeAll(app.path("anders.txt"), "anders");
    if (modified)
        type(w->EDI_text, QStringLiteral("Entwurf"));
    answers.replaceInStrings(QStringLiteral("<dir>"), app.folder());

    dialogs::Driver script(answers);
    run(w, command);
    QVERIFY2(script.done(), qPrintable(script.log().join(u'\n')));
    QCOMPARE(!script.log().isEmpty() && script.log().first().startsWith(QLatin1String("box:")),
             asked);
    if (asked)
        QCOMPARE(script.log().first(),
                 QStringLiteral("box:%1|&Speichern,&Nicht speichern,Abbrechen")
                     .arg(Question.arg(QStringLiteral("unbenannt.txt"))));
    QCOMPARE(readAll(app.path("gesichert.txt")), saved);

    if (command == Command::Exit || command == Command::TitleBarClose) {
        QCOMPARE(w->isVisible(), !goesOn);
        QCOMPARE(QFile::exists(app.path("Papyrant.ini")), goesOn);
    } else {
        QVERIFY(w->isVisible());
        if (goesOn)
            QCOMPARE(w->EDI_text->text(),
                     command == Command::New ? QString() : QStringLiteral("anders"));
    }
    if (!goesOn) {
        QCOMPARE(w->EDI_text->text(), QStringLiteral("Entwurf"));
        QVERIFY(w->EDI_text->isModified());
    }
}

// Save onto the document's own file asks nothing; the question names the file without folder.
void TestQuestions::saveOfNamedDocumentAsksForNothing() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("brief.txt");
    writeAll(path, "alt");
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    w->EDI_text->setFocus();
    type(w->EDI_text, QStringLiteral("neu "));
    {
        dialogs::Driver script;
        QTest::mouseClick(w->BTN_save, Qt::LeftButton);
        QVERIFY(script.log().isEmpty());
    }
    QCOMPARE(readAll(path), QByteArray("neu alt"));
    type(w->EDI_text, QStringLiteral("!"));
    dialogs::Driver script({QStringLiteral("button:") + Save});
    QTest::mouseClick(w->BTN_close, Qt::LeftButton);
    QCOMPARE(script.log(),
             QStringList{QStringLiteral("box:%1|&Speichern,&Nicht speichern,Abbrechen")
                             .arg(Question.arg(QStringLiteral("brief.txt")))});
    QCOMPARE(readAll(path), QByteArray("neu !alt"));
    QVERIFY(!w->isVisible());
}

// The log-off reaches the program through the session manager's commit request: with modified
// text it asks where the manager lets it, and Abbrechen cancels the log-off. The windows closed
// by the ending session write no settings and ask nothing.
void TestQuestions::sessionEnd_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QByteArray>("saved");
    const QString saveTo = QStringLiteral("file:<dir>/gesichert.txt");
    QTest::newRow("unmodified") << false << true << QStringList{} << false << false
                                << QByteArray("<missing>");
    QTest::newRow("no interaction")
        << true << false << QStringList{} << false << false << QByteArray("<missing>");
    QTest::newRow("Speichern") << true << true << QStringList{"button:" + Save, saveTo} << true
                               << false << QByteArray("Entwurf");
    QTest::newRow("Speichern, dialog cancelled")
        << true << true << QStringList{"button:" + Save, "cancel"} << true << true
        << QByteArray("<missing>");
    QTest::newRow("Nicht speichern") << true << true << QStringList{"button:" + Discard} << true
                                     << false << QByteArray("<missing>");
    QTest::newRow("Abbrechen") << true << true << QStringList{"button:" + Cancel} << true << true
                               << QByteArray("<missing>");
}

void TestQuestions::sessionEnd() {
    QFETCH(bool, modified);
    QFETCH(bool, interaction);
    QFETCH(QStringList, answers);
    QFETCH(bool, asked);
    QFETCH(bool, cancelled);
    QFETCH(QByteArray, saved);
    Started app;
    TFRM_main* w = app.window();
    if (modified)
        type(w->EDI_text, QStringLiteral("Entwurf"));
    answers.replaceInStrings(QStringLiteral("<dir>"), app.folder());

    FakeSessionManager manager(interaction);
    SessionManagerSwap swap(&manager);
    {
        dialogs::Driver script(answers);
        manager.appCommitData();
        QVERIFY(script.done());
        QCOMPARE(!script.log().isEmpty(), asked);
    }
    QCOMPARE(manager.cancelled, cancelled);
    QCOMPARE(readAll(app.path("gesichert.txt")), saved);
    if (cancelled) {
        QCOMPARE(w->EDI_text->text(), QStringLiteral("Entwurf"));
        return;
    }
    // The session ends: Qt closes the windows.
    dialogs::Driver none;
    w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(none.log().isEmpty());
    QVERIFY(!QFile::exists(app.path("Papyrant.ini")));
}

// A commit request that was not followed by the end (a checkpoint, a log-off cancelled by
// another program): once the user works on, a close is a normal close again.
void TestQuestions::sessionGoesOn() {
    {
        Started app;
        TFRM_main* w = app.window();
        FakeSessionManager manager(true);
        SessionManagerSwap swap(&manager);
        manager.appCommitData();
        type(w->EDI_text, QStringLiteral("b"));
        dialogs::Driver script({QStringLiteral("button:") + Discard});
        QTest::mouseClick(w->BTN_close, Qt::LeftButton);
        QCOMPARE(script.log().size(), 1);
        QVERIFY(!w->isVisible());
        QVERIFY(QFile::exists(app.path("Papyrant.ini")));
    }
    // Text typed before a commit request that could not ask; then the window manager's close,
    // with no key or click in between.
    Started app;
    TFRM_main* w = app.window();
    type(w->EDI_text, QStringLiteral("Entwurf"));
    FakeSessionManager manager(false);
    SessionManagerSwap swap(&manager);
    manager.appCommitData();
    dialogs::Driver script({QStringLiteral("button:") + Cancel});
    run(w, Command::TitleBarClose);
    QCOMPARE(script.log().size(), 1);
    QVERIFY(w->isVisible());
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Entwurf"));
}

namespace {

const QString AnsiQuestion =
    QStringLiteral("box:„%1“ enthält Zeichen, die in ANSI nicht gespeichert werden können."
                   "|Als &UTF-8 speichern,Als &ANSI speichern,Abbrechen");

// Opens an old Windows-1252 file ("café", not valid UTF-8) and types at its end.
void openAnsiFileAndType(const Started& app, const QString& typed) {
    TFRM_main* w = app.window();
    writeAll(app.path("alt.txt"), "caf\xE9");
    QCOMPARE(apptest::openThroughDialog(w, app.path("alt.txt")).size(), 1);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    w->EDI_text->setFocus();
    QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
    type(w->EDI_text, typed);
}

} // namespace

// Save of a Windows-1252 document: a text that the code page holds is saved without a box;
// one that it does not offers UTF-8 with its mark, ANSI with substitutes, or nothing at all.
void TestQuestions::ansiQuestion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<TextEncoding>("encoding"); // the document's afterwards
    QTest::newRow("held by the code page")
        << " ü€Œ" << QString() << false << QByteArray("caf\xE9 \xFC\x80\x8C") << TextEncoding::Ansi;
    QTest::newRow("Als UTF-8") << " Łódź"
                               << "button:Als &UTF-8 speichern" << true
                               << QByteArray("\xEF\xBB\xBF"
                                             "caf\xC3\xA9 \xC5\x81\xC3\xB3"
                                             "d\xC5\xBA")
                               << TextEncoding::Utf8;
    QTest::newRow("Als ANSI") << " Łódź"
                              << "button:Als &ANSI speichern" << true
                              << QByteArray("caf\xE9 ?\xF3"
                                            "d?")
                              << TextEncoding::Ansi;
    QTest::newRow("emoji, Als ANSI")
        << " \U0001F600"
        << "button:Als &ANSI speichern" << true << QByteArray("caf\xE9 ?") << TextEncoding::Ansi;
    QTest::newRow("Abbrechen") << " Łódź"
                               << "button:Abbrechen" << true << QByteArray("caf\xE9")
                               << TextEncoding::Ansi;
    QTest::newRow("Escape") << " Łódź"
                            << "escape" << true << QByteArray("caf\xE9") << TextEncoding::Ansi;
}

void TestQuestions::ansiQuestion() {
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, saved);
    QFETCH(TextEncoding, encoding);
    Started app;
    TFRM_main* w = app.window();
    openAnsiFileAndType(app, typed);
    {
        dialogs::Driver script(answer.isEmpty() ? QStringList{} : QStringList{answer});
        QTest::mouseClick(w->BTN_save, Qt::LeftButton);
        QCOMPARE(script.log(),
                 asked ? QStringList{AnsiQuestion.arg(QStringLiteral("alt.txt"))} : QStringList{});
    }
    QCOMPARE(readAll(app.path("alt.txt")).toHex(' '), saved.toHex(' '));
    QCOMPARE(w->Lines->Encoding, encoding);
    const bool written = readAll(app.path("alt.txt")) != "caf\xE9";
    QCOMPARE(w->EDI_text->isModified(), !written);
    if (encoding != TextEncoding::Utf8)
        return;
    // Once UTF-8, the document saves without a question.
    type(w->EDI_text, QStringLiteral("!"));
    dialogs::Driver none;
    QTest::mouseClick(w->BTN_save, Qt::LeftButton);
    QVERIFY(none.log().isEmpty());
    QVERIFY(readAll(app.path("alt.txt")).endsWith("\xC5\xBA!"));
}

// Save As names the chosen file; a failed UTF-8 write leaves the document ANSI.
void TestQuestions::ansiQuestionOnSaveAs() {
    Started app;
    TFRM_main* w = app.window();
    openAnsiFileAndType(app, QStringLiteral("Ł"));
    {
        dialogs::Driver script({QStringLiteral("file:") + app.path("neu.txt"), "button:Abbrechen"});
        QTest::mouseClick(w->BTN_save_as, Qt::LeftButton);
        QCOMPARE(script.log().value(1), AnsiQuestion.arg(QStringLiteral("neu.txt")));
    }
    QVERIFY(!QFile::exists(app.path("neu.txt")));
    QCOMPARE(w->dateiname, app.path("alt.txt"));
    {
        dialogs::Driver script({QStringLiteral("file:") + app.path("fehlt/neu.txt"),
                                "button:Als &UTF-8 speichern", "button:OK"});
        QTest::mouseClick(w->BTN_save_as, Qt::LeftButton);
        QCOMPARE(script.log().size(), 3);
        QVERIFY(script.log()[2].contains(QLatin1String("kann nicht erstellt werden")));
    }
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QCOMPARE(w->dateiname, app.path("alt.txt"));
    QVERIFY(w->EDI_text->isModified());
}

void TestQuestions::changedOnDisk_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("modified"); // "x" typed after Open
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text"); // afterwards
    const QString reload = QStringLiteral("button:&Neu laden");
    const QString keep = QStringLiteral("button:&Nicht neu laden");
    const QString enter = QStringLiteral("enter");
    const QByteArray neu("neu"), longer("l\xC3\xA4nger");
    QTest::newRow("content, Neu laden") << Change::Content << neu << false << reload << "neu";
    QTest::newRow("content, Enter") << Change::Content << neu << false << enter << "neu";
    QTest::newRow("content, Nicht neu laden") << Change::Content << neu << false << keep << "alt";
    QTest::newRow("content, modified, Enter") << Change::Content << neu << true << enter << "altx";
    QTest::newRow("content, modified, Neu laden")
        << Change::Content << neu << true << reload << "neu";
    QTest::newRow("size, Neu laden") << Change::Size << longer << false << reload << "länger";
    QTest::newRow("size, modified, Nicht neu laden")
        << Change::Size << longer << true << keep << "altx";
    QTest::newRow("time, Neu laden") << Change::Time << QByteArray() << false << reload << "alt";
    QTest::newRow("renamed over, Neu laden") << Change::Renamed << neu << false << reload << "neu";
    QTest::newRow("renamed over, modified, Nicht neu laden")
        << Change::Renamed << neu << true << keep << "altx";
    QTest::newRow("deleted") << Change::Deleted << QByteArray() << false << QString() << "alt";
    QTest::newRow("deleted, modified")
        << Change::Deleted << QByteArray() << true << QString() << "altx";
    QTest::newRow("unchanged") << Change::None << QByteArray() << true << QString() << "altx";
}

// Back in the window after another program changed the file: asked once for each change.
void TestQuestions::changedOnDisk() {
    QFETCH(Change, change);
    QFETCH(QByteArray, content);
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(QString, text);
    Started app;
    TFRM_main* w = app.window();
    const QString path = openBrief(app, modified);
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    const QString question = modified ? ChangedModifiedQuestion : ChangedQuestion;
    {
        dialogs::Driver script(answer.isEmpty() ? QStringList{} : QStringList{answer});
        leaveAndReturn(w, &elsewhere, [&] { changeOnDisk(path, change, content); });
        if (answer.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(script.log(), QStringList{});
        } else {
            QTRY_VERIFY(script.done());
            QTRY_COMPARE(script.log(), QStringList{question});
        }
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w->EDI_text->text(), text);
    QCOMPARE(w->EDI_text->isModified(), text.endsWith(u'x'));
    QCOMPARE(w->dateiname, path);

    // The same change is not asked about again; the next one is.
    {
        dialogs::Driver script;
        leaveAndReturn(w, &elsewhere, [] {});
        QTest::qWait(200);
        QCOMPARE(script.log(), QStringList{});
    }
    if (change == Change::Deleted)
        return;
    {
        dialogs::Driver script({QStringLiteral("button:&Nicht neu laden")});
        leaveAndReturn(w, &elsewhere, [&] { changeOnDisk(path, Change::Time, {}); });
        QTRY_VERIFY(script.done());
        QTRY_COMPARE(script.log(), QStringList{w->EDI_text->isModified() ? ChangedModifiedQuestion
                                                                         : ChangedQuestion});
    }
}

void TestQuestions::saveOverChangedFile_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("command"); // "save", or "save as" onto the document's own file
    QTest::addColumn<QString>("answer");  // to the question; empty: none is asked
    QTest::addColumn<QByteArray>("file"); // afterwards
    const QString save = QStringLiteral("button:&Speichern");
    const QString cancel = QStringLiteral("button:Abbrechen");
    const QByteArray mine("altx"), theirs("neu");
    QTest::newRow("unchanged") << Change::None << "save" << QString() << mine;
    QTest::newRow("content, Speichern") << Change::Content << "save" << save << mine;
    QTest::newRow("content, Abbrechen") << Change::Content << "save" << cancel << theirs;
    QTest::newRow("content, Enter") << Change::Content << "save"
                                    << "enter" << theirs;
    QTest::newRow("content, Escape") << Change::Content << "save"
                                     << "escape" << theirs;
    QTest::newRow("size, Speichern") << Change::Size << "save" << save << mine;
    QTest::newRow("time, Abbrechen") << Change::Time << "save" << cancel << QByteArray("alt");
    QTest::newRow("renamed over, Speichern") << Change::Renamed << "save" << save << mine;
    QTest::newRow("renamed over, Abbrechen") << Change::Renamed << "save" << cancel << theirs;
    QTest::newRow("deleted") << Change::Deleted << "save" << QString() << mine;
    QTest::newRow("Save As, content, Speichern") << Change::Content << "save as" << save << mine;
    QTest::newRow("Save As, content, Abbrechen")
        << Change::Content << "save as" << cancel << theirs;
    QTest::newRow("Save As, unchanged") << Change::None << "save as" << QString() << mine;
}

// Save onto a file that another program changed since it was read asks first; Abbrechen writes
// nothing and keeps the text modified.
void TestQuestions::saveOverChangedFile() {
    QFETCH(Change, change);
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QByteArray, file);
    Started app;
    TFRM_main* w = app.window();
    const QString path = openBrief(app, true);
    changeOnDisk(path, change, change == Change::Size ? QByteArray("neuer") : QByteArray("neu"));

    const bool saveAs = command == QLatin1String("save as");
    QStringList steps;
    if (saveAs)
        steps << QStringLiteral("file:") + path;
    if (!answer.isEmpty())
        steps << answer;
    {
        dialogs::Driver script(steps);
        QTest::mouseClick(saveAs ? w->BTN_save_as : w->BTN_save, Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(script.log().filter(QStringLiteral("box:")),
                 answer.isEmpty() ? QStringList{} : QStringList{OverwriteQuestion});
    }
    QCOMPARE(readAll(path), file);
    QCOMPARE(w->EDI_text->isModified(), file != "altx");
    QCOMPARE(w->dateiname, path);

    // What was written is the file's state now: the next Save asks nothing.
    if (file == "altx") {
        type(w->EDI_text, QStringLiteral("y"));
        dialogs::Driver script;
        QTest::mouseClick(w->BTN_save, Qt::LeftButton);
        QCOMPARE(script.log(), QStringList{});
        QCOMPARE(readAll(path), QByteArray("altxy"));
    }
}

PAPYRANT_APP_TEST_MAIN(TestQuestions)
#include "tst_questions.moc"
