// The recovery journal as the window keeps it, and the start's offer of a dead instance's
// journal: the real window, its real journal folder, its questions answered as a person would.
#include "apptest.h"
#include "fakesession.h"
#include "testfiles.h"

#include "editor/documentjournal.h"
#include "editor/recovery.h"
#include "editor/searchdialog.h"
#include "editor/textarea.h"
#include "editor/textfinder.h"
#include "editor/textlines.h"
#include "editor/texts.h"
#include "journal/crc32.h"
#include "journal/journalformat.h"
#include "journal/journalstore.h"
#include "styles/stylemanager.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStatusBar>
#include <QThread>
#include <QWindow>

#include <atomic>

using namespace papyrant;

namespace {

using testfiles::readAll;
using testfiles::writeAll;

// The text that the window's journal gives back now.
QString journalText(TFRM_main* window) {
    window->journal()->flush();
    const std::optional<journal::Contents> contents =
        journal::read(readAll(window->journal()->path()));
    if (!contents)
        return QStringLiteral("<no journal>");
    TextBuffer text = TextBuffer::fromText(contents->text.text());
    journal::replay(text, contents->edits);
    return text.text();
}

bool journalExists(TFRM_main* window) {
    window->journal()->flush();
    return !window->journal()->path().isEmpty() && QFile::exists(window->journal()->path());
}

// A journal as an instance that was killed leaves it: no lock beside it.
QString deadJournal(TFRM_main* window, const journal::Base& base, const QString& text,
                    const QList<journal::Edit>& edits,
                    const QString& name = QStringLiteral("1-4711.journal")) {
    const QString folder = window->journal()->store()->folder();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    TextBuffer buffer = TextBuffer::fromText(text);
    QByteArray bytes = journal::encodeBase(base, &buffer);
    for (const journal::Edit& edit : edits)
        bytes += journal::encodeEdit(edit.from, edit.removed, edit.inserted);
    writeAll(path, bytes);
    return path;
}

// The window's own journal copied as a killed instance would leave it; the window then lets its
// own text go (Neu, Verwerfen). Empty when the copy failed.
QString leaveAsKilled(TFRM_main* window) {
    const QString dead = window->journal()->store()->folder() + QStringLiteral("/1-1.journal");
    if (!QFile::copy(window->journal()->path(), dead))
        return {};
    dialogs::Driver driver(dialogs::press(texts::AnswerDiscard));
    window->DateiNeuExecute(nullptr);
    return dead;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { TextBuffer::setBlockSizeForTesting(0); }
    void journalOnlyWhileModified();
    void readingWritesNothing();
    void offerOfADeadJournal_data();
    void offerOfADeadJournal();
    void furtherJournalsWaitForAnotherWindow();
    void changedLargeFileIsNotRebuilt();
    void unreadableJournalIsReportedAndKept();
    void unusableFolderIsReportedOnce();
    void sessionEnd_data();
    void sessionEnd();
    void largeFileIsRebuiltFromItsChecksum();
    void journalIsReadBehindAPaintedWindow();
    void restoredJournalGoesOnWithoutANewBase_data();
    void restoredJournalGoesOnWithoutANewBase();
    void firstChangeLeavesTheDiskToTheWriter();
    void replaceAllIsRecoveredAsTheEngineMadeIt_data();
    void replaceAllIsRecoveredAsTheEngineMadeIt();
    void crashRightAfterASave_data();
    void crashRightAfterASave();
};

void TestRecovery::journalOnlyWhileModified() {
    apptest::Started started;
    TFRM_main* window = started.window();
    window->journal()->setDelay(0);
    TextArea* text = window->EDI_text;
    apptest::type(text, QStringLiteral("abc"));
    QVERIFY(journalExists(window));
    QCOMPARE(journalText(window), QStringLiteral("abc"));
    QCOMPARE(QFile::permissions(window->journal()->path()) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    text->undo(); // back to the saved (empty) text
    QVERIFY(!journalExists(window));
    text->redo();
    QVERIFY(journalExists(window));
    QCOMPARE(journalText(window), QStringLiteral("abc"));
    text->undo();
    apptest::type(text, QStringLiteral("x"));
    QTest::keyClick(text, Qt::Key_Return);
    apptest::type(text, QStringLiteral("y"));
    QCOMPARE(journalText(window), QStringLiteral("x\ny"));

    // Speichern unter: gone; the next change starts a new one.
    const QString saved = started.path(QStringLiteral("a.txt"));
    {
        dialogs::Driver driver(dialogs::typeName(saved));
        window->DateiSpeichernAlsExecute(nullptr);
    }
    QVERIFY(!text->isModified());
    QVERIFY(!journalExists(window));
    apptest::type(text, QStringLiteral("z"));
    QCOMPARE(journalText(window), QStringLiteral("x\nyz"));
    window->DateiSpeichernExecute(nullptr);
    QVERIFY(!journalExists(window));

    // Neu after Nicht speichern: gone.
    apptest::type(text, QStringLiteral("1"));
    QVERIFY(journalExists(window));
    {
        dialogs::Driver driver(dialogs::press(texts::AnswerDiscard));
        window->DateiNeuExecute(nullptr);
    }
    QVERIFY(!journalExists(window));
}

void TestRecovery::readingWritesNothing() {
    apptest::Started started;
    TFRM_main* window = started.window();
    writeAll(started.path(QStringLiteral("lesen.txt")), "nur lesen\n");
    window->openFile(started.path(QStringLiteral("lesen.txt")));
    QCOMPARE(window->EDI_text->text(), QStringLiteral("nur lesen\r\n"));
    window->journal()->flush();
    QVERIFY(!QFileInfo::exists(window->journal()->store()->folder()));
}

void TestRecovery::offerOfADeadJournal_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Wiederherstellen") << texts::AnswerRestore << true << false;
    QTest::newRow("Enter") << QStringLiteral("enter") << true << false;
    QTest::newRow("Verwerfen") << texts::AnswerDiscardRecovery << false << false;
    QTest::newRow("Später") << texts::AnswerLater << false << true;
    QTest::newRow("Escape") << QStringLiteral("escape") << false << true;
}

void TestRecovery::offerOfADeadJournal() {
    QFETCH(QString, answer);
    QFETCH(bool, restored);
    QFETCH(bool, kept);
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString file = started.path(QStringLiteral("brief.txt"));
    writeAll(file, QByteArray::fromHex("feff 0047 0072 00fc 00df 0065"));
    journal::Base base;
    base.path = file;
    base.encoding = int(TextEncoding::Utf16BE);
    base.codePage = int(AnsiCodePage::System);
    base.lineBreak = int(LineBreak::CrLf);
    const QString dead = deadJournal(window, base, QStringLiteral("Grüße"),
                                     {{5, 0, QStringLiteral("\n!")}, {0, 1, QStringLiteral("g")}});
    // Damaged after its two edits: what follows is ignored.
    QFile append(dead);
    QVERIFY(append.open(QIODevice::Append));
    append.write(journal::encodeEdit(0, 0, QStringLiteral("kaputt")).chopped(1));
    append.close();

    const QStringList words{answer.startsWith(u'&') ? QStringLiteral("button:") + answer : answer};
    dialogs::Driver driver(words);
    QCOMPARE(offerRecovery(window).restored, restored);
    QCOMPARE(driver.answered(), 1);
    QCOMPARE(driver.first().title, texts::Caption);
    QVERIFY2(driver.first().text.startsWith(QStringLiteral(
                 "Papyrant wurde nicht ordnungsgemäß beendet. Ungespeicherte Änderungen an "
                 "„brief.txt“ (")),
             qPrintable(driver.first().text));
    QCOMPARE(driver.first().buttons,
             (QStringList{texts::AnswerRestore, texts::AnswerDiscardRecovery, texts::AnswerLater}));
    QCOMPARE(QFile::exists(dead), kept);
    if (!restored) {
        QCOMPARE(window->EDI_text->text(), QString());
        QVERIFY(!window->EDI_text->isModified());
        QCOMPARE(window->dateiname, texts::Untitled);
        return;
    }
    QCOMPARE(window->EDI_text->text(), QStringLiteral("grüße\r\n!"));
    QVERIFY(window->EDI_text->isModified());
    QCOMPARE(window->dateiname, file);
    QCOMPARE(window->STB_Panel0->text(), file);
    QCOMPARE(window->windowTitle(), texts::Caption);
    QCOMPARE(window->Lines->Encoding, TextEncoding::Utf16BE);
    // Taken over: this instance's own journal holds the text now.
    QCOMPARE(journalText(window), QStringLiteral("grüße\n!"));
    window->DateiSpeichernExecute(nullptr);
    QCOMPARE(readAll(file).toHex(), QByteArray("feff0067007200fc00df0065000d000a0021"));
    QVERIFY(!journalExists(window));
}

void TestRecovery::furtherJournalsWaitForAnotherWindow() {
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString older = deadJournal(window, {}, QStringLiteral("älter"), {}, "1-1.journal");
    {
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    const QString newer = deadJournal(window, {}, QStringLiteral("neuer"), {}, "2-2.journal");
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    const RecoveryOutcome outcome = offerRecovery(window);
    QVERIFY(outcome.restored);
    QCOMPARE(outcome.waiting, 1);
    QCOMPARE(driver.answered(), 1);
    QCOMPARE(window->EDI_text->text(), QStringLiteral("neuer"));
    QCOMPARE(window->dateiname, texts::Untitled);
    QVERIFY(!QFile::exists(newer));
    // Left for the next instance, its lock free.
    journal::Store next(window->journal()->store()->folder());
    const std::vector<journal::Store::Dead> dead = next.claimDead();
    QCOMPARE(dead.size(), size_t(1));
    QCOMPARE(dead[0].path, older);
}

void TestRecovery::changedLargeFileIsNotRebuilt() {
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString file = started.path(QStringLiteral("gross.txt"));
    writeAll(file, "jetzt anders");
    journal::Base base;
    base.path = file;
    base.hasText = false;
    base.encoding = int(TextEncoding::Utf8);
    base.fileSize = 9;
    base.fileChecksum = crc32("vorher da");
    const QString dead = deadJournal(window, base, QString(), {{0, 0, QStringLiteral("x")}});
    {
        dialogs::Driver driver{dialogs::press(texts::AnswerRestore), dialogs::enter()};
        QVERIFY(!offerRecovery(window).restored);
        QCOMPARE(driver.answered(), 2);
        QCOMPARE(driver.shown()[1].text,
                 texts::RecoveryFileChanged.arg(QStringLiteral("gross.txt")) + u' ' +
                     texts::RecoveryKeptAt.arg(QDir::toNativeSeparators(dead)));
    }
    QVERIFY(QFile::exists(dead));
    QCOMPARE(window->EDI_text->text(), QString());

    // The same file unchanged: rebuilt from the file and the edits.
    writeAll(file, "vorher da");
    dialogs::Driver again(dialogs::press(texts::AnswerRestore));
    QVERIFY(offerRecovery(window).restored);
    QCOMPARE(window->EDI_text->text(), QStringLiteral("xvorher da"));
    QVERIFY(!QFile::exists(dead));
}

void TestRecovery::unreadableJournalIsReportedAndKept() {
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString folder = window->journal()->store()->folder();
    QDir().mkpath(folder);
    writeAll(folder + QStringLiteral("/1-1.journal"), "PAPYRJ01 kaputt");
    writeAll(folder + QStringLiteral("/2-2.journal"), "auch nichts");
    dialogs::Driver driver{dialogs::enter()};
    QVERIFY(!offerRecovery(window).restored);
    QCOMPARE(driver.answered(), 1);
    QVERIFY(driver.first().text.startsWith(texts::JournalUnreadable));
    QVERIFY(QFile::exists(folder + QStringLiteral("/1-1.journal")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/2-2.journal")));
}

void TestRecovery::unusableFolderIsReportedOnce() {
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString folder = window->journal()->store()->folder();
    QDir().mkpath(QFileInfo(folder).path());
    writeAll(folder, "a file in the folder's place");
    dialogs::Driver driver{dialogs::enter()};
    apptest::type(window->EDI_text, QStringLiteral("abc"));
    QTRY_COMPARE(driver.answered(), 1);
    QCOMPARE(driver.first().text,
             texts::JournalNotWritable.arg(
                 texts::JournalFolderUnusable.arg(QDir::toNativeSeparators(folder))));
    apptest::type(window->EDI_text, QStringLiteral("def"));
    window->DateiNeuExecute(nullptr); // answered by Escape: Abbrechen
    apptest::type(window->EDI_text, QStringLiteral("g"));
    QTest::qWait(100);
    QCOMPARE(driver.answered(), 2); // the question of Neu, no second box
    QCOMPARE(window->EDI_text->text(), QStringLiteral("abcdefg"));
}

// The log-off: where it lets the program ask, the answer decides as at a close; where it does not,
// what was typed is on the disk before the commit request returns (the session may end the
// process right after it), and the next start offers it.
void TestRecovery::sessionEnd_data() {
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("offered");
    QTest::newRow("no interaction") << false << QStringList{} << true;
    QTest::newRow("Nicht speichern")
        << true << QStringList{QStringLiteral("button:") + texts::AnswerDiscard} << false;
    QTest::newRow("Speichern") << true
                               << QStringList{QStringLiteral("button:") + texts::AnswerSave,
                                              QStringLiteral("file:<dir>/gesichert.txt")}
                               << false;
}

void TestRecovery::sessionEnd() {
    QFETCH(bool, interaction);
    QFETCH(QStringList, answers);
    QFETCH(bool, offered);
    apptest::Started started;
    TFRM_main* window = started.window();
    // Nothing would reach the disk for a minute unless someone waits for it.
    window->journal()->setDelay(60 * 1000);
    apptest::type(window->EDI_text, QStringLiteral("Entwurf"));
    const QString own = window->journal()->path();
    const QString folder = window->journal()->store()->folder();

    apptest::FakeSessionManager manager(interaction);
    {
        apptest::SessionManagerSwap swap(&manager);
        dialogs::Driver script(answers.replaceInStrings(QStringLiteral("<dir>"), started.folder()));
        manager.appCommitData();
        QVERIFY(script.done());
    }
    QVERIFY(!manager.cancelled);
    if (offered) {
        // Read as the next start would, without waiting for the writer.
        std::optional<journal::Contents> contents = journal::read(readAll(own));
        QVERIFY(contents);
        TextBuffer text = std::move(contents->text);
        journal::replay(text, contents->edits);
        QCOMPARE(text.text(), QStringLiteral("Entwurf"));
    } else {
        QVERIFY(!QFile::exists(own));
    }
    {
        // The session closes the window; that close asks nothing.
        dialogs::Driver none;
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(none.log().isEmpty());
    }
    QCOMPARE(QFile::exists(own), offered);

    // The process ends, and the next start looks for what it left.
    Startup::destroyWindows();
    resetProgramState();
    StyleManager::instance().reset();
    Startup::createWindows();
    Startup::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(FRM_main));
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QCOMPARE(offerRecovery(FRM_main).restored, offered);
    QCOMPARE(driver.answered(), offered ? 1 : 0);
    QCOMPARE(FRM_main->EDI_text->text(), offered ? QStringLiteral("Entwurf") : QString());
    QCOMPARE(FRM_main->EDI_text->isModified(), offered);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files),
             offered ? QStringList{QFileInfo(FRM_main->journal()->path()).fileName()}
                     : QStringList{});
}

// A file larger than the base's text: its checksum is taken while Open reads it, the journal
// keeps that instead of the text, and a later start reads the file again to rebuild the text.
void TestRecovery::largeFileIsRebuiltFromItsChecksum() {
    apptest::Started started;
    TFRM_main* window = started.window();
    window->journal()->setDelay(0);
    const QString file = started.path(QStringLiteral("gross.txt"));
    const QByteArray line = "Zeile mit \xC3\xA4 und mehr\r\n";
    const qsizetype lines = journal::LargestBaseText / line.size() + 1;
    writeAll(file, "\xEF\xBB\xBF" + line.repeated(lines));
    window->openFile(file);
    QCOMPARE(window->Lines->Encoding, TextEncoding::Utf8);
    const std::optional<journal::FileChecksum> read = window->Lines->readChecksum();
    QVERIFY(read);
    QCOMPARE(read->size, 3 + line.size() * lines);
    QCOMPARE(read->crc, crc32(readAll(file)));

    // Typed on the second line.
    window->EDI_text->select(27, 27);
    apptest::type(window->EDI_text, QStringLiteral("neu "));
    window->journal()->flush();
    const QString own = window->journal()->path();
    const std::optional<journal::Contents> contents = journal::read(readAll(own));
    QVERIFY(contents);
    QVERIFY(!contents->base.hasText);
    QCOMPARE(contents->base.fileSize, read->size);
    QCOMPARE(contents->base.fileChecksum, read->crc);
    QVERIFY2(QFileInfo(own).size() < 1024, qPrintable(QString::number(QFileInfo(own).size())));

    const QString dead = leaveAsKilled(window);
    QVERIFY(!dead.isEmpty());
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QVERIFY(offerRecovery(window).restored);
    QCOMPARE(driver.answered(), 1);
    const TextBuffer& text = window->EDI_text->document()->buffer();
    QCOMPARE(text.length(), (line.size() - 2) * lines + 4);
    QCOMPARE(text.text(0, 41), QStringLiteral("Zeile mit ä und mehr\nZeile neu mit ä und "));
    QCOMPARE(text.text(text.length() - 21, 21), QStringLiteral("Zeile mit ä und mehr\n"));
    QCOMPARE(window->dateiname, file);
    QCOMPARE(window->Lines->Encoding, TextEncoding::Utf8);
    QVERIFY(window->EDI_text->isModified());
    QVERIFY(!QFile::exists(dead));
}

// At a start, a dead instance's journal is read on another thread while the window, shown just
// before, is painted and its loop runs; keys meanwhile do not reach the text; the question comes
// once the journal is read. The reader is held until the window has been painted.
void TestRecovery::journalIsReadBehindAPaintedWindow() {
    apptest::Started started(QStringLiteral("tester"), false);
    TFRM_main* window = started.window();
    deadJournal(window, {}, QStringLiteral("gerettet"), {{8, 0, QStringLiteral("!")}});

    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == FRM_main)
                ++count;
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    QSemaphore held;
    std::atomic<bool> reading{false}, onTheWindowsThread{false};
    setJournalReadHookForTesting([&] {
        onTheWindowsThread = QThread::currentThread() == qApp->thread();
        reading = true;
        held.tryAcquire(1, 5000); // never forever, should it run on the window's thread
    });
    const auto unhook = qScopeGuard([&] {
        setJournalReadHookForTesting({});
        qApp->removeEventFilter(&paints);
    });

    // While the reader is held: ticks of the loop, the window exposed and painted, no question.
    int ticks = 0, paintedWhileHeld = 0;
    bool exposedWhileHeld = false, askedWhileHeld = false, released = false;
    QTimer watch;
    watch.setInterval(10);
    watch.callOnTimeout([&] {
        if (!reading || released)
            return;
        if (++ticks == 1)
            QTest::keyClicks(window->EDI_text, QStringLiteral("xy"));
        exposedWhileHeld = window->windowHandle() && window->windowHandle()->isExposed();
        paintedWhileHeld = paints.count;
        askedWhileHeld = askedWhileHeld || QApplication::activeModalWidget();
        if ((paints.count > 0 && ticks >= 5) || ticks >= 500) {
            released = true;
            held.release();
        }
    });
    watch.start();
    // As the start does: the window shown, the offer made from the loop's first turn.
    Startup::showMainWindow();
    QCOMPARE(paints.count, 0);
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QVERIFY(offerRecovery(window).restored);
    QVERIFY(released);
    QVERIFY(!onTheWindowsThread);
    QVERIFY(exposedWhileHeld);
    QVERIFY2(paintedWhileHeld > 0, qPrintable(QString::number(ticks)));
    QVERIFY(!askedWhileHeld);
    QCOMPARE(driver.answered(), 1);
    QCOMPARE(window->EDI_text->text(), QStringLiteral("gerettet!"));
    QVERIFY(window->EDI_text->isModified());
}

// After a restore the journal it came from goes on as this instance's own: nothing of it is
// written again, however large its base (a large file's checksum stands while the file matches
// it; a torn tail is cut off). Only when an edit did not fit the text does a new base start from
// the text as restored.
void TestRecovery::restoredJournalGoesOnWithoutANewBase_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("fits");
    QTest::newRow("a large file's checksum") << true << true;
    QTest::newRow("untitled, with its text") << false << true;
    QTest::newRow("an edit that does not fit") << false << false;
}

void TestRecovery::restoredJournalGoesOnWithoutANewBase() {
    QFETCH(bool, named);
    QFETCH(bool, fits);
    apptest::Started started;
    TFRM_main* window = started.window();
    window->journal()->setDelay(0);
    const QString file = started.path(QStringLiteral("gross.txt"));
    writeAll(file, "vorher da");
    journal::Base base;
    QString text = QStringLiteral("vorher da");
    if (named) {
        base.path = file;
        base.hasText = false;
        base.encoding = int(TextEncoding::Utf8);
        base.fileSize = 9;
        base.fileChecksum = crc32("vorher da");
        text.clear();
    }
    QList<journal::Edit> edits{{0, 0, QStringLiteral("x")}, {10, 0, QStringLiteral("!")}};
    if (!fits)
        edits.append({99, 1, QStringLiteral("?")});
    const QString dead = deadJournal(window, base, text, edits);
    const QByteArray left = readAll(dead);
    {
        QFile append(dead);
        QVERIFY(append.open(QIODevice::Append));
        append.write(journal::encodeEdit(0, 0, QStringLiteral("zerrissen")).chopped(3));
    }
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QVERIFY(offerRecovery(window).restored);
    QCOMPARE(window->EDI_text->text(), QStringLiteral("xvorher da!"));
    QVERIFY(!QFile::exists(dead));
    QVERIFY(!QFile::exists(journal::Store::lockPathFor(dead)));

    apptest::type(window->EDI_text, QStringLiteral("Z"));
    window->journal()->flush();
    const QByteArray own = readAll(window->journal()->path());
    const std::optional<journal::Contents> contents = journal::read(own);
    QVERIFY(contents);
    QVERIFY(!contents->damaged);
    if (fits) {
        QCOMPARE(own.first(left.size()), left);
        QCOMPARE(contents->base, base);
        QCOMPARE(contents->edits.size(), size_t(3));
    } else {
        QVERIFY(contents->base.hasText);
        QCOMPARE(contents->text.text(), QStringLiteral("xvorher da!"));
    }
    TextBuffer rebuilt = TextBuffer::fromText(QStringLiteral("vorher da"));
    if (!named)
        rebuilt = TextBuffer::fromText(contents->text.text());
    journal::replay(rebuilt, contents->edits);
    QCOMPARE(rebuilt.text(), window->EDI_text->document()->buffer().text());
    QCOMPARE(QDir(window->journal()->store()->folder())
                 .entryList({QStringLiteral("*.journal*")}, QDir::Files),
             QStringList{QFileInfo(window->journal()->path()).fileName()} +
                 QStringList{QFileInfo(window->journal()->path()).fileName() +
                             QStringLiteral(".lock")});
}

// The first change makes neither the folder nor the lock on the window's thread: the writer does,
// before its first file, so that another start sees this instance as live before any journal of
// it is there.
void TestRecovery::firstChangeLeavesTheDiskToTheWriter() {
    apptest::Started started;
    TFRM_main* window = started.window();
    // The writer gathers changes for a minute unless someone waits for it.
    window->journal()->setDelay(60 * 1000);
    const QString folder = window->journal()->store()->folder();
    apptest::type(window->EDI_text, QStringLiteral("abc"));
    const QString own = window->journal()->path();
    QVERIFY(!own.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    window->journal()->flush();
    QCOMPARE(window->journal()->path(), own);
    QVERIFY(QFile::exists(own));
    QVERIFY(QFile::exists(journal::Store::lockPathFor(own)));
    journal::Store another(folder);
    QCOMPARE(another.claimDead().size(), size_t(0));
    QVERIFY(QFile::exists(journal::Store::lockPathFor(own)));
    QCOMPARE(journalText(window), QStringLiteral("abc"));
}

// Alle ersetzen through the dialog, and its undo, after a first change: the journal keeps the
// replacements as such, and a later start gives back the text the engine made.
void TestRecovery::replaceAllIsRecoveredAsTheEngineMadeIt_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("expression");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("undo");
    for (bool undo : {false, true}) {
        const QByteArray then = undo ? ", undone" : "";
        QTest::newRow(("word without case" + then).constData())
            << "fehler" << false << false << "St\u00f6rung" << undo;
        QTest::newRow(("word with case" + then).constData())
            << "Fehler" << false << true << "" << undo;
        QTest::newRow(("expression with a group" + then).constData())
            << "Zeile (\\d+)" << true << false << "Nr. \\1 \U0001F600" << undo;
    }
}

void TestRecovery::replaceAllIsRecoveredAsTheEngineMadeIt() {
    QFETCH(QString, pattern);
    QFETCH(bool, expression);
    QFETCH(bool, matchCase);
    QFETCH(QString, replacement);
    QFETCH(bool, undo);
    apptest::Started started;
    TFRM_main* window = started.window();
    window->journal()->setDelay(0);
    const QString file = started.path(QStringLiteral("protokoll.log"));
    QByteArray bytes;
    for (int i = 0; i < 500; ++i)
        bytes += "Fehler in Zeile " + QByteArray::number(i) + ": FEHLER, fehler, gr\xC3\xBC\xC3\x9F" +
                 QByteArray(i % 50, '.') + "\r\n";
    writeAll(file, bytes);
    window->openFile(file);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->EDI_text->setFocus();
    apptest::type(window->EDI_text, QStringLiteral("x"));

    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    SearchDialog* dialog = window->finder()->dialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->patternEdit()->selectAll();
    apptest::type(dialog->patternEdit(), pattern);
    for (const auto& [label, wanted] :
         {std::pair{texts::RegularExpressions, expression}, std::pair{texts::MatchCase, matchCase}}) {
        QCheckBox* box = nullptr;
        for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
            if (b->text() == label)
                box = b;
        QVERIFY(box);
        if (box->isChecked() != wanted)
            QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), wanted);
    }
    apptest::type(dialog->replacementEdit(), replacement);
    QPushButton* all = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Alle ersetzen"))
            all = b;
    QVERIFY(all);
    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([window] { return !window->finder()->isBusy(); }));
    QVERIFY2(dialog->message().endsWith(QStringLiteral(" Stellen ersetzt.")),
             qPrintable(dialog->message()));
    dialog->close();
    if (undo)
        window->BearbeitenRueckgaengig->trigger();
    const QString made = window->EDI_text->document()->buffer().text();
    QVERIFY(made.startsWith(u'x'));

    window->journal()->flush();
    const QString own = window->journal()->path();
    std::optional<journal::Contents> contents = journal::read(readAll(own));
    QVERIFY(contents);
    QVERIFY(contents->base.hasText);
    QCOMPARE(contents->edits.size(), size_t(undo ? 2 : 1));
    QVERIFY(contents->edits.back().scattered);

    const QString dead = leaveAsKilled(window);
    QVERIFY(!dead.isEmpty());
    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QVERIFY(offerRecovery(window).restored);
    QCOMPARE(driver.answered(), 1);
    QVERIFY(window->EDI_text->document()->buffer().text() == made);
    QCOMPARE(window->dateiname, file);
    QVERIFY(!QFile::exists(dead));
}

PAPYRANT_APP_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"

// Killed right after a save had replaced the file, before the journal was removed: the journal
// as it stood then is handed to the next start. Its changes are in the file, so nothing is asked
// and the journal goes. Killed before the replace (the file as it was), or with the file changed
// since by another program, the changes are offered as ever.
void TestRecovery::crashRightAfterASave_data() {
    QTest::addColumn<QString>("kind");   // small, large (only the file's checksum in the base), untitled
    QTest::addColumn<QString>("file");   // saved, before (the save never replaced it), other
    QTest::addColumn<bool>("offered");
    QTest::newRow("small, saved") << "small" << "saved" << false;
    QTest::newRow("small, before the replace") << "small" << "before" << true;
    QTest::newRow("small, changed by another program") << "small" << "other" << true;
    QTest::newRow("untitled, Speichern unter, saved") << "untitled" << "saved" << false;
    QTest::newRow("untitled, Speichern unter, before the replace")
        << "untitled" << "before" << true;
    QTest::newRow("large, saved") << "large" << "saved" << false;
    QTest::newRow("large, before the replace") << "large" << "before" << true;
}

void TestRecovery::crashRightAfterASave() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(bool, offered);
    apptest::Started started;
    TFRM_main* window = started.window();
    const QString path = started.path(QStringLiteral("big.log"));
    QByteArray before;
    if (kind == u"large") {
        const QByteArray line = "2026-12-18 04:00:00 INFO eine Zeile des Protokolls\n";
        before = line.repeated(journal::LargestBaseText / line.size() + 1);
    } else if (kind == u"small") {
        before = "erste Zeile\nzweite Zeile\n";
    }
    if (kind != u"untitled") {
        writeAll(path, before);
        window->openFile(path);
    }
    window->EDI_text->select(0, 0);
    apptest::type(window->EDI_text, QStringLiteral("X"));
    const QString typed = window->EDI_text->text();

    // The moment the save has replaced the file and the window has not yet heard of it.
    const QString dead = window->journal()->store()->folder() + QStringLiteral("/1-1.journal");
    bool copied = false;
    const QMetaObject::Connection copy = connect(window->Lines, &TextLines::saveEnded, window, [&] {
        copied = QFile::copy(window->journal()->path(), dead);
    });
    if (kind == u"untitled") {
        dialogs::Driver driver(dialogs::typeName(path));
        window->DateiSpeichernAlsExecute(nullptr);
    } else {
        window->DateiSpeichernExecute(nullptr);
    }
    disconnect(copy);
    QVERIFY(copied);
    QVERIFY(!window->EDI_text->isModified());
    QVERIFY(!journalExists(window));
    const QByteArray saved = readAll(path);
    QCOMPARE(saved.size(), before.size() + 1);

    if (file == u"before") {
        if (kind == u"untitled")
            QVERIFY(QFile::remove(path));
        else
            writeAll(path, before);
    } else if (file == u"other") {
        writeAll(path, "von einem anderen Programm\n");
    }

    dialogs::Driver driver(dialogs::press(texts::AnswerRestore));
    QCOMPARE(offerRecovery(window).restored, offered);
    QCOMPARE(driver.answered(), offered ? 1 : 0);
    QVERIFY(!QFile::exists(dead));
    if (!offered) {
        QVERIFY(!window->EDI_text->isModified());
        QCOMPARE(readAll(path), saved);
        // Nothing comes back at the next start either.
        QCOMPARE(journal::Store(window->journal()->store()->folder()).claimDead().size(),
                 size_t(0));
        return;
    }
    QVERIFY(window->EDI_text->isModified());
    QCOMPARE(window->EDI_text->text(), typed);
    QCOMPARE(window->dateiname, kind == u"untitled" ? texts::Untitled : path);
}
