// The document commands New, Open, Save and Save As, through their real dialogs on real files.
#include "editor/apptest.h"
#include "editor/droptest.h"
#include "testfiles.h"
#include "safewrite/safefile.h"
#include "text/textcodec.h"
#include "textlocale.h"

#include <cerrno>

#include "core/errorreport.h"
#include "editor/filedialogs.h"
#include "editor/loadguard.h"
#include "editor/textarea.h"
#include "editor/textlines.h"
#include "textview/textloader.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextBlock>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using apptest::Started;
using apptest::type;
using papyrant::AnsiCodePage;
using papyrant::TextEncoding;

Q_DECLARE_METATYPE(papyrant::TextEncoding)
Q_DECLARE_METATYPE(papyrant::AnsiCodePage)

using testfiles::Locale;
using testfiles::readAll;
using testfiles::writeAll;

namespace {

const QString Cancel = QStringLiteral("<cancel>");
const QString Yes = QStringLiteral("<yes>");
const QString No = QStringLiteral("<no>");

bool isUnsavedQuestion(const dialogs::Shown& shown) {
    return shown.buttons.contains(QStringLiteral("&Nicht speichern"));
}
bool isQuestion(const dialogs::Shown& shown) {
    return shown.standardButtons.testFlags(QMessageBox::Yes | QMessageBox::No);
}

// These tests are about files: the question about unsaved text is answered so that the command
// goes on, and an error box is confirmed, neither taking a step. A step is a name typed into the
// file dialog (with the filter chosen first, when given), Cancel, or Yes or No to a question.
class Answers : public dialogs::Driver {
public:
    explicit Answers(const QStringList& steps, const QString& filter = QString())
        : Driver(toSteps(steps, filter)) {
        always(isUnsavedQuestion, dialogs::press(QStringLiteral("Nicht speichern")));
        always([](const dialogs::Shown& s) { return s.isBox() && !isQuestion(s); },
               dialogs::pressFirst());
        afterwards(dialogs::cancel());
    }

    QStringList messages() const { // the texts of error boxes
        return texts(
            [](const dialogs::Shown& s) { return !isUnsavedQuestion(s) && !isQuestion(s); });
    }
    QStringList questions() const { // the texts of boxes with Yes and No
        return texts(isQuestion);
    }
    QStringList unsaved() const { // the texts of questions about unsaved text
        return texts(isUnsavedQuestion);
    }

private:
    static QList<dialogs::Step> toSteps(const QStringList& steps, const QString& filter) {
        QList<dialogs::Step> list;
        for (const QString& step : steps)
            list << (step == Cancel ? dialogs::cancel()
                     : step == Yes  ? dialogs::press(QMessageBox::Yes)
                     : step == No   ? dialogs::press(QMessageBox::No)
                                    : dialogs::typeName(step, filter));
        return list;
    }
    QStringList texts(const std::function<bool(const dialogs::Shown&)>& which) const {
        QStringList list;
        for (const dialogs::Shown& s : shown())
            if (s.isBox() && which(s))
                list << s.text;
        return list;
    }
};

// Ends the test program when a step has not returned in time: a command that blocks (on a
// pipe, reading a device) fails the tests instead of hanging them.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_finished.wait_for(lock, std::chrono::seconds(seconds),
                                       [this] { return m_done; }))
                  qFatal("a command did not return within %d s", seconds);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

// Bounds the memory that the process may still take, so that a read without end fails at once
// instead of taking the machine's memory.
class MemoryCap {
public:
    explicit MemoryCap(qint64 more) {
#ifdef __SANITIZE_ADDRESS__ // its shadow memory alone is larger than any cap: the watchdog bounds
        return;
#endif
        ::getrlimit(RLIMIT_AS, &m_old);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return;
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        rlimit cap = m_old;
        cap.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + more);
        if (m_old.rlim_max == RLIM_INFINITY || cap.rlim_cur < m_old.rlim_max)
            m_set = ::setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~MemoryCap() {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_old);
    }
    bool isSet() const {
        return m_set;
    }

private:
    rlimit m_old{};
    bool m_set = false;
};

// Names the file that this test program, started again, saves under a cap on its memory.
const char* const MemoryChildVariable = "PAPYRANT_TEST_SAVE_UNDER_CAP";
const QByteArray OldFile("\xEF\xBB\xBF"
                         "alter Inhalt\r\n");
// Each character takes two bytes in the area and three in the file, so that the file's bytes are
// the largest of a save's copies; all are far above what the rest of a save takes.
constexpr qint64 LargeTextLines = 400000;
constexpr qint64 LargeTextBytes = 3 + (3 * 80 + 2) * LargeTextLines; // UTF-8 with its mark

QString largeText() {
    return (QString(80, QChar(0x6587)) + QStringLiteral("\r\n")).repeated(LargeTextLines);
}

QString openMessage(const QString& path, const QString& reason) {
    return papyrant::ErrorReport::displayText(
        QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(path, reason));
}

// The commands run as a click on their tool buttons, so that an error reaches the error box.
void click(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QString saveAsTitle() {
    return QCoreApplication::translate("QFileDialog", "Save As");
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void startAndNew();
    void saveUntitledAsksForName();
    void saveAfterOpenKeepsEncoding_data();
    void saveAfterOpenKeepsEncoding();
    void newKeepsEncoding_data();
    void newKeepsEncoding();
    void keepsLineBreaks_data();
    void keepsLineBreaks();
    void newKeepsLineBreaks_data();
    void newKeepsLineBreaks();
    void wouldSubstitute_data();
    void wouldSubstitute();
    void wouldSubstituteFollowsEdits();
    void missingFileChangesNothing();
    void refusedOpenChangesNothing_data();
    void refusedOpenChangesNothing();
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
    void typedNameWithoutExtension_data();
    void typedNameWithoutExtension();
    void cancelledDialogsChangeNothing();
    void openDialogRemembersNameAndFilter();
    void saveAsProposesDocument();
    void saveAsAsksBeforeReplacingAnotherFile();
    void saveFailures();
    void saveWithoutMemory_data();
    void saveWithoutMemory();
    void saveOntoSpecialFileRefused();
    void saveCanBeStopped_data();
    void saveCanBeStopped();
    void saveWritesTheTextAsChosen();
    void exitWaitsForItsSave();
    void rawTextSurvives();
    void everyUnitSurvives();
    void loadCanBeStopped_data();
    void loadCanBeStopped();
    void inputWaitsForLoad();
    void sameTextLeavesAreaUntouched();
    void capacity();
    void hugeFileRefusedBeforeReading();
    void fileNamedAtStart_data();
    void fileNamedAtStart();
    void drop_data();
    void drop();

private:
    void saveUnderMemoryCap(const QString& path, int room);
};

void TestDocuments::startAndNew() {
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
    QCOMPARE(w->Lines->AnsiPage, AnsiCodePage::Utf8);
    QCOMPARE(w->DLG_open->FileName, QString());
    QCOMPARE(w->DLG_open->FilterIndex, 1);

    const QString path = app.path("a.txt");
    writeAll(path, "Inhalt");
    Answers answers({path});
    click(w->BTN_open);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Inhalt"));
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);
    QCOMPARE(answers.fileDialogs().value(0).title, QStringLiteral("Textdatei öffnen"));
    QCOMPARE(answers.fileDialogs().value(0).filters,
             (QStringList{"Textdateien", "INI Dateien", "alle Dateien"}));
    QCOMPARE(answers.fileDialogs().value(0).filter, QStringLiteral("Textdateien"));

    click(w->BTN_new);
    QCOMPARE(w->EDI_text->text(), QString());
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QCOMPARE(w->Lines->AnsiPage, AnsiCodePage::Utf8);
    QCOMPARE(readAll(path), QByteArray("Inhalt"));
}

void TestDocuments::saveUntitledAsksForName() {
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    type(w->EDI_text, QStringLiteral("Grüße"));

    // Cancelled: still untitled, nothing written.
    {
        Answers answers({Cancel});
        click(w->BTN_save);
        QCOMPARE(answers.fileDialogs().size(), 1);
        QCOMPARE(answers.fileDialogs()[0].proposed, QStringLiteral("unbenannt.txt"));
        QCOMPARE(answers.fileDialogs()[0].title, saveAsTitle());
        QCOMPARE(answers.fileDialogs()[0].filters, QStringList{"Textdateien"});
        QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
        QCOMPARE(QDir(app.folder()).entryList(QDir::Files), QStringList{});
    }

    // A name without extension gets .txt; the existing file is replaced once confirmed.
    const QString path = app.path("brief.txt");
    writeAll(path, "alter Inhalt, der viel länger ist");
    Answers answers({app.path("brief"), Yes});
    click(w->BTN_save);
    QCOMPARE(answers.fileDialogs().size(), 1);
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY(answers.messages().isEmpty());
    QCOMPARE(readAll(path), QByteArray("Gr\xC3\xBC\xC3\x9F"
                                       "e")); // UTF-8 without a mark before any read
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);

    // Named now: Save writes without a dialog and without a question.
    type(w->EDI_text, QStringLiteral("!"));
    Answers none({});
    click(w->BTN_save);
    QVERIFY(none.fileDialogs().isEmpty());
    QVERIFY(none.questions().isEmpty());
    QCOMPARE(readAll(path), QByteArray("Gr\xC3\xBC\xC3\x9F"
                                       "e!"));
}

void TestDocuments::saveAfterOpenKeepsEncoding_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<AnsiCodePage>("page");
    QTest::addColumn<QByteArray>("saved"); // after typing "ß€" at the end
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    QTest::newRow("Windows-1252") << QByteArray("a\n\xE4") << TextEncoding::Ansi << S
                                  << QByteArray("a\n\xE4\xDF\x80");
    QTest::newRow("UTF-8 without mark") << QByteArray("a\n\xC3\xA4") << TextEncoding::Ansi << U
                                        << QByteArray("a\n\xC3\xA4\xC3\x9F\xE2\x82\xAC");
    QTest::newRow("ASCII") << QByteArray("a\nb") << TextEncoding::Ansi << U
                           << QByteArray("a\nb\xC3\x9F\xE2\x82\xAC");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF"
                                         "a\rb")
                           << TextEncoding::Utf8 << U
                           << QByteArray("\xEF\xBB\xBF"
                                         "a\rb\xC3\x9F\xE2\x82\xAC");
    QTest::newRow("UTF-16 LE") << QByteArray::fromHex("FFFE 6100 0A00 6200")
                               << TextEncoding::Utf16LE << U
                               << QByteArray::fromHex("FFFE 6100 0A00 6200 DF00 AC20");
    QTest::newRow("UTF-16 BE") << QByteArray::fromHex("FEFF 0061 000D 000A 0062")
                               << TextEncoding::Utf16BE << U
                               << QByteArray::fromHex("FEFF 0061 000D 000A 0062 00DF 20AC");
}

void TestDocuments::saveAfterOpenKeepsEncoding() {
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QFETCH(QByteArray, saved);
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("datei.txt");
    const QString other = app.path("anders.txt");
    writeAll(path, file);
    writeAll(other, "unberührt");
    {
        Answers answers({other, Yes}); // Save As to one file ...
        click(w->BTN_save_as);
    }
    writeAll(other, "unberührt");
    {
        Answers answers({path}); // ... then Open another
        click(w->BTN_open);
        QVERIFY(answers.messages().isEmpty());
    }
    QCOMPARE(w->Lines->Encoding, encoding);
    QCOMPARE(w->Lines->AnsiPage, page);
    QCOMPARE(w->dateiname, path);
    w->EDI_text->setFocus();
    QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
    type(w->EDI_text, QStringLiteral("ß€"));
    Answers none({});
    click(w->BTN_save);
    QVERIFY(none.fileDialogs().isEmpty());
    QCOMPARE(readAll(path).toHex(' '), saved.toHex(' '));
    QCOMPARE(readAll(other), QByteArray("unberührt"));
    QCOMPARE(w->Lines->Encoding, encoding);
    QCOMPARE(w->Lines->AnsiPage, page);
}

void TestDocuments::newKeepsEncoding_data() {
    QTest::addColumn<QByteArray>("opened"); // before New; "<none>": nothing was opened
    QTest::addColumn<bool>("utf8Locale");
    QTest::addColumn<QByteArray>("saved"); // "neü" typed after New
    const QByteArray none("<none>");
    QTest::newRow("UTF-16 LE file")
        << QByteArray::fromHex("FFFE 4100") << true << QByteArray::fromHex("FFFE 6E00 6500 FC00");
    QTest::newRow("Windows-1252 file") << QByteArray("\xE4") << true << QByteArray("ne\xFC");
    QTest::newRow("UTF-8 file without mark")
        << QByteArray("\xC3\xA4") << true << QByteArray("ne\xC3\xBC");
    QTest::newRow("UTF-8 file without mark, then Windows-1252 file")
        << QByteArray("\xC3\xA4|\xE4") << true << QByteArray("ne\xFC");
    QTest::newRow("nothing opened, UTF-8 locale") << none << true << QByteArray("ne\xC3\xBC");
    QTest::newRow("nothing opened, other locale") << none << false << QByteArray("ne\xFC");
}

// New keeps what the last file read decided, in both of its parts.
void TestDocuments::newKeepsEncoding() {
    QFETCH(QByteArray, opened);
    QFETCH(bool, utf8Locale);
    QFETCH(QByteArray, saved);
    const Locale locale(utf8Locale);
    Started app;
    TFRM_main* w = app.window();
    if (opened != "<none>") {
        for (const QByteArray& bytes : opened.split('|')) {
            const QString path = app.path("alt.txt");
            writeAll(path, bytes);
            Answers answers({path});
            click(w->BTN_open);
            QVERIFY(answers.messages().isEmpty());
        }
    }
    click(w->BTN_new);
    type(w->EDI_text, QStringLiteral("neü"));
    Answers answers({app.path("neu.txt")});
    click(w->BTN_save_as);
    QCOMPARE(readAll(app.path("neu.txt")).toHex(' '), saved.toHex(' '));
    QCOMPARE(w->dateiname, app.path("neu.txt"));
}

namespace {

// A file's bytes: the text (its breaks as they stand) in the encoding, with its mark.
QByteArray fileBytes(const QString& text, TextEncoding encoding, AnsiCodePage page) {
    return papyrant::encodeText(text, encoding, page);
}

} // namespace

void TestDocuments::keepsLineBreaks_data() {
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<AnsiCodePage>("page");
    QTest::addColumn<QString>("text");  // as in the file
    QTest::addColumn<QString>("saved"); // saved unchanged: every break in the first one's kind
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    struct Encoding {
        const char* name;
        TextEncoding encoding;
        AnsiCodePage page;
        QString word; // in the second line: which bytes it takes differs by encoding
    };
    const Encoding encodings[] = {
        {"UTF-8", TextEncoding::Utf8, U, QStringLiteral("Grüße")},
        {"UTF-8 without mark", TextEncoding::Ansi, U, QStringLiteral("Grüße")},
        {"UTF-16 LE", TextEncoding::Utf16LE, U, QStringLiteral("Grüße 😀")},
        {"UTF-16 BE", TextEncoding::Utf16BE, U, QStringLiteral("Grüße 😀")},
        {"Windows-1252", TextEncoding::Ansi, S, QStringLiteral("Grüße €")},
    };
    const QString crLf = QStringLiteral("\r\n"), lf = QStringLiteral("\n"),
                  cr = QStringLiteral("\r");
    struct Breaks {
        const char* name;
        QStringList between; // after the first line, after the second
        QString first;
    };
    const Breaks kinds[] = {
        {"CR LF", {crLf, crLf}, crLf},
        {"LF", {lf, lf}, lf},
        {"CR", {cr, cr}, cr},
        {"mixed from CR LF", {crLf, lf}, crLf},
        {"mixed from LF", {lf, cr}, lf},
        {"mixed from CR", {cr, crLf}, cr},
    };
    for (const Encoding& e : encodings) {
        const QStringList lines = {QStringLiteral("Liebe Anna,"), e.word,
                                   QStringLiteral("aus dem Haus am See")};
        for (const Breaks& k : kinds) {
            for (const bool final : {false, true}) {
                QString text = lines[0] + k.between[0] + lines[1] + k.between[1] + lines[2];
                QString saved = lines.join(k.first);
                if (final) {
                    text += k.between[1];
                    saved += k.first;
                }
                QTest::addRow("%s, %s%s", e.name, k.name, final ? ", final break" : "")
                    << e.encoding << e.page << text << saved;
            }
        }
        const QString one = lines.join(u' ');
        QTest::addRow("%s, no break", e.name) << e.encoding << e.page << one << one;
    }
}

// A file opened and saved unchanged is the same bytes (a file of mixed breaks gets its first
// break's kind throughout); with one word changed, only that word's bytes differ.
void TestDocuments::keepsLineBreaks() {
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QFETCH(QString, text);
    QFETCH(QString, saved);
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("brief.txt");
    writeAll(path, fileBytes(text, encoding, page));
    {
        Answers answers({path});
        click(w->BTN_open);
        QVERIFY(answers.messages().isEmpty());
    }
    QCOMPARE(w->Lines->Encoding, encoding);
    QCOMPARE(w->Lines->AnsiPage, page);
    // Inside the area every break is one unit, whatever its kind in the file.
    QCOMPARE(w->EDI_text->storedText(0, w->EDI_text->storedLength()),
             papyrant::lineBreaksAsNewlines(text));
    {
        Answers none({});
        click(w->BTN_save);
        QVERIFY(none.fileDialogs().isEmpty() && none.messages().isEmpty());
    }
    QCOMPARE(readAll(path).toHex(' '), fileBytes(saved, encoding, page).toHex(' '));

    const QString stored = papyrant::lineBreaksAsNewlines(text);
    const qsizetype at = stored.indexOf(QStringLiteral("Haus"));
    w->EDI_text->setFocus();
    w->EDI_text->select(at, at + 4);
    type(w->EDI_text, QStringLiteral("Hof"));
    {
        Answers none({});
        click(w->BTN_save);
        QVERIFY(none.fileDialogs().isEmpty() && none.messages().isEmpty());
    }
    QCOMPARE(readAll(path).toHex(' '),
             fileBytes(QString(saved).replace(QStringLiteral("Haus"), QStringLiteral("Hof")),
                       encoding, page)
                 .toHex(' '));
}

void TestDocuments::newKeepsLineBreaks_data() {
    QTest::addColumn<QByteArrayList>("opened"); // in order; a file with "ok \xC3" is refused
    QTest::addColumn<QByteArray>("saved");      // "a", Enter, "b" typed after New
    const QByteArray platform = papyrant::platformLineBreak() == papyrant::LineBreak::CrLf
                                    ? QByteArray("a\r\nb")
                                    : QByteArray("a\nb");
    const QByteArray refused("\xEF\xBB\xBF"
                             "ok \xC3");
    QTest::newRow("nothing opened") << QByteArrayList{} << platform;
    QTest::newRow("CR file") << QByteArrayList{"x\ry"} << QByteArray("a\rb");
    QTest::newRow("LF file") << QByteArrayList{"x\ny\r\n"} << QByteArray("a\nb");
    QTest::newRow("CR LF file") << QByteArrayList{"x\r\ny\n"} << QByteArray("a\r\nb");
    QTest::newRow("CR file, then one without a break") << QByteArrayList{"x\ry", "xy"} << platform;
    QTest::newRow("CR file, then a refused one")
        << QByteArrayList{"x\ry", refused} << QByteArray("a\rb");
    QTest::newRow("CR file, then a refused one with LF") << QByteArrayList{"x\ry", "\xEF\xBB\xBF"
                                                                                   "ok\n\xC3"}
                                                         << QByteArray("a\rb");
}

// New keeps the kind of line break of the last file read, as it keeps the encoding.
void TestDocuments::newKeepsLineBreaks() {
    QFETCH(QByteArrayList, opened);
    QFETCH(QByteArray, saved);
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    for (const QByteArray& bytes : opened) {
        const QString path = app.path("alt.txt");
        writeAll(path, bytes);
        Answers answers({path});
        click(w->BTN_open);
        QCOMPARE(answers.messages().isEmpty(), !bytes.startsWith("\xEF\xBB\xBF"));
    }
    click(w->BTN_new);
    w->EDI_text->setFocus();
    type(w->EDI_text, QStringLiteral("a"));
    QTest::keyClick(w->EDI_text, Qt::Key_Return);
    type(w->EDI_text, QStringLiteral("b"));
    Answers answers({app.path("neu.txt")});
    click(w->BTN_save_as);
    QCOMPARE(readAll(app.path("neu.txt")).toHex(' '), saved.toHex(' '));
}

void TestDocuments::wouldSubstitute_data() {
    QTest::addColumn<QByteArray>("opened"); // "<none>": a new document
    QTest::addColumn<bool>("utf8Locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("substitutes");
    const QByteArray none("<none>"), cp1252("Gr\xF6\xDF"
                                            "e");
    const QString polish = QStringLiteral("Łódź"), german = QStringLiteral("Größe: 5 € „gut“");
    QTest::newRow("Windows-1252 file, Polish") << cp1252 << true << polish << true;
    QTest::newRow("Windows-1252 file, emoji") << cp1252 << true << QStringLiteral("a😀") << true;
    QTest::newRow("Windows-1252 file, German") << cp1252 << true << german << false;
    QTest::newRow("new document, other locale, Polish") << none << false << polish << true;
    QTest::newRow("new document, other locale, German") << none << false << german << false;
    QTest::newRow("new document, UTF-8 locale") << none << true << polish << false;
    QTest::newRow("UTF-8 file without mark") << QByteArray("\xC3\xA4") << true << polish << false;
    QTest::newRow("UTF-8 file") << QByteArray("\xEF\xBB\xBF") << true << polish << false;
    QTest::newRow("UTF-16 BE file") << QByteArray("\xFE\xFF") << false << polish << false;
}

// What the question before saving relies on; choosing UTF-8 then writes the mark and every
// character.
void TestDocuments::wouldSubstitute() {
    QFETCH(QByteArray, opened);
    QFETCH(bool, utf8Locale);
    QFETCH(QString, text);
    QFETCH(bool, substitutes);
    const Locale locale(utf8Locale);
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("datei.txt");
    if (opened != "<none>") {
        writeAll(path, opened);
        Answers answers({path});
        click(w->BTN_open);
        QVERIFY(answers.messages().isEmpty());
    }
    w->EDI_text->setText(text);
    QCOMPARE(w->Lines->wouldSubstitute(), substitutes);
    if (!substitutes)
        return;
    w->Lines->Encoding = TextEncoding::Utf8;
    QVERIFY(!w->Lines->wouldSubstitute());
    w->Lines->SaveToFile(path);
    QCOMPARE(readAll(path).toHex(' '), ("\xEF\xBB\xBF" + text.toUtf8()).toHex(' '));
}

// The answer is kept up to date with each change instead of scanning the whole text: after any
// mix of typing, deleting, undoing and replacing it agrees with a look at the whole text.
void TestDocuments::wouldSubstituteFollowsEdits() {
    const Locale locale(false);
    Started app;
    TFRM_main* w = app.window();
    papyrant::TextArea* area = w->EDI_text;
    const QStringList pieces{"a",    "ä€",    "Ł",      "\n",        "xy\nz",  "😀",
                             "a\nŁ", "Größe", "\u2028", "\r\nb ≠ c", "\u00A0", "ok ő"};
    QRandomGenerator random(11);
    auto whole = [&] {
        return papyrant::needsSubstitutes(w->EDI_text->text(), TextEncoding::Ansi,
                                          AnsiCodePage::System);
    };
    int lacking = 0;
    for (int step = 0; step < 600; ++step) {
        const int length = int(area->storedLength());
        switch (random.bounded(8)) {
        case 0:
        case 1:
        case 2: {
            const int at = random.bounded(length + 1);
            area->select(at, at);
            area->insertPlainText(pieces[random.bounded(pieces.size())]);
            break;
        }
        case 3:
        case 4: {
            const int from = random.bounded(length + 1);
            area->select(from, std::min(length, from + int(random.bounded(1, 4))));
            area->insertPlainText(QString());
            break;
        }
        case 5:
            area->undo();
            break;
        case 6:
            w->EDI_text->setFocus();
            type(w->EDI_text, pieces[random.bounded(pieces.size())]);
            QTest::keyClick(w->EDI_text, Qt::Key_Backspace);
            break;
        default:
            if (random.bounded(10) == 0)
                random.bounded(2) ? w->EDI_text->clearText()
                                  : w->EDI_text->setText(QStringLiteral("Ł\nok"));
            else
                area->redo();
            break;
        }
        // Asked now and then, so that changes pile up between two questions.
        if (random.bounded(3) == 0) {
            const bool expected = whole();
            lacking += expected;
            QVERIFY2(w->Lines->wouldSubstitute() == expected,
                     qPrintable(QStringLiteral("step %1").arg(step)));
        }
    }
    QVERIFY(lacking > 20); // both answers were met
}

void TestDocuments::missingFileChangesNothing() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("bleibt"));
    const QString missing = app.path("fehlt.txt");
    Answers answers({missing});
    click(w->BTN_open);
    QCOMPARE(answers.messages(),
             QStringList{papyrant::ErrorReport::displayText(
                 QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                     .arg(missing, QStringLiteral("Datei oder Ordner nicht gefunden")))});
    QCOMPARE(w->EDI_text->text(), QStringLiteral("bleibt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
    QVERIFY(w->EDI_text->updatesEnabled());
    // The confirmed name is remembered although the read failed.
    QCOMPARE(w->DLG_open->FileName, missing);
}

void TestDocuments::refusedOpenChangesNothing_data() {
    QTest::addColumn<QByteArray>("refused"); // the bytes of the file that Open refuses
    QTest::addColumn<QString>("message");    // %1: its path
    const QString decoding = QStringLiteral(
        "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.");
    const QString capacity = QStringLiteral("Text überschreitet Memo-Kapazität.");
    QTest::newRow("invalid UTF-8 behind the mark") << QByteArray("\xEF\xBB\xBF"
                                                                 "ok \xC3")
                                                   << decoding;
    QTest::newRow("one byte behind the UTF-16 mark") << QByteArray("\xFF\xFE"
                                                                   "A")
                                                     << decoding;
    QTest::newRow("missing") << QByteArray("<missing>")
                             << openMessage(QStringLiteral("%1"),
                                            papyrant::systemErrorText(ENOENT));
    // The area takes 40 units here: 50 bytes are read and refused, 200 refused by their size.
    QTest::newRow("too large once read") << QByteArray(50, 'x') << capacity;
    QTest::newRow("too large by its size") << QByteArray(200, 'x') << capacity;
}

// After an old Windows-1252 file was opened and edited, a refused Open leaves the document as
// it was: the next Save writes the same file in Windows-1252.
void TestDocuments::refusedOpenChangesNothing() {
    QFETCH(QByteArray, refused);
    QFETCH(QString, message);
    const Locale locale(true);
    Started app;
    TFRM_main* w = app.window();
    w->Lines->setCapacity(40);
    const QString path = app.path("alt.txt");
    writeAll(path, "Gr\xF6\xDF"
                   "e");
    {
        Answers answers({path});
        click(w->BTN_open);
        QVERIFY(answers.messages().isEmpty());
    }
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QCOMPARE(w->Lines->AnsiPage, AnsiCodePage::System);
    w->EDI_text->setFocus();
    QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
    type(w->EDI_text, QStringLiteral("!"));

    const QString bad = app.path("abgelehnt.txt");
    if (refused != "<missing>")
        writeAll(bad, refused);
    {
        Answers answers({bad});
        click(w->BTN_open);
        QCOMPARE(answers.messages(),
                 QStringList{message.contains(u'%') ? message.arg(bad) : message});
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Größe!"));
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QCOMPARE(w->Lines->AnsiPage, AnsiCodePage::System);
    QVERIFY(w->EDI_text->updatesEnabled());
    Answers none({});
    click(w->BTN_save);
    QVERIFY(none.fileDialogs().isEmpty());
    QCOMPARE(readAll(path), QByteArray("Gr\xF6\xDF"
                                       "e!"));
}

void TestDocuments::onlyRegularFilesOpen_data() {
    QTest::addColumn<QString>("name"); // in the start folder, or an absolute path
    QTest::addColumn<bool>("opens");
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("/dev/zero") << "/dev/zero" << false;
    QTest::newRow("socket") << "socket" << false;
    QTest::newRow("link to a FIFO") << "link-to-fifo.txt" << false;
    QTest::newRow("link to a file") << "link-to-file.txt" << true;
}

// Typed into Open, a pipe or a device is refused at once; nothing is read from it. A watchdog
// ends the tests should the command block, and the memory is bounded should it read without end.
void TestDocuments::onlyRegularFilesOpen() {
    QFETCH(QString, name);
    QFETCH(bool, opens);
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("bleibt"));
    const QString path = QDir::isAbsolutePath(name) ? name : app.path(name);
    testfiles::SpecialFile special;
    QVERIFY(special.make(path));

    Answers answers({path});
    {
        const Watchdog watchdog(30);
        const MemoryCap cap(qint64(1) << 30);
        click(w->BTN_open);
    }
    if (opens) {
        QVERIFY(answers.messages().isEmpty());
        QCOMPARE(w->EDI_text->text(), QStringLiteral("echt\r\n"));
        QCOMPARE(w->dateiname, path);
        return;
    }
    QCOMPARE(answers.messages(), QStringList{openMessage(path, papyrant::notRegularFileText())});
    QCOMPARE(w->EDI_text->text(), QStringLiteral("bleibt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
}

void TestDocuments::typedNameWithoutExtension_data() {
    QTest::addColumn<QStringList>("files"); // in the start folder
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened"); // empty: none, the open message names "typed.txt"
    QTest::newRow("LIESMICH") << QStringList{"LIESMICH"} << "LIESMICH"
                              << "LIESMICH";
    QTest::newRow("Makefile beside Makefile.txt")
        << QStringList{"Makefile", "Makefile.txt"} << "Makefile"
        << "Makefile";
    QTest::newRow("brief for brief.txt") << QStringList{"brief.txt"} << "brief"
                                         << "brief.txt";
    QTest::newRow("neither") << QStringList{"anders.txt"} << "fehlt" << QString();
    QTest::newRow("folder of that name, file with the suffix")
        << QStringList{"notizen/", "notizen.txt"} << "notizen" << QString("<folder>");
}

// The suffix is added to a typed name only where no file of that name exists.
void TestDocuments::typedNameWithoutExtension() {
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    Started app;
    TFRM_main* w = app.window();
    for (const QString& file : files) {
        if (file.endsWith(u'/'))
            QVERIFY(QDir(app.folder()).mkdir(file.chopped(1)));
        else
            writeAll(app.path(file), file.toUtf8());
    }
    Answers answers({app.path(typed), Cancel});
    click(w->BTN_open);
    if (opened == QLatin1String("<folder>")) {
        // The dialog goes into the folder, as Qt's does; cancelled there, nothing is opened.
        QCOMPARE(answers.fileDialogs().size(), 2);
        QCOMPARE(answers.fileDialogs()[1].folder, app.path(typed));
        QVERIFY(answers.messages().isEmpty());
        QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
        return;
    }
    if (opened.isEmpty()) {
        QCOMPARE(answers.messages(), QStringList{openMessage(app.path(typed + ".txt"),
                                                             papyrant::systemErrorText(ENOENT))});
        QCOMPARE(w->DLG_open->FileName, app.path(typed + ".txt"));
        return;
    }
    QVERIFY(answers.messages().isEmpty());
    QCOMPARE(w->EDI_text->text(), opened);
    QCOMPARE(w->dateiname, app.path(opened));
    QCOMPARE(w->DLG_open->FileName, app.path(opened));
}

void TestDocuments::cancelledDialogsChangeNothing() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("a.txt");
    writeAll(path, "eins");
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    type(w->EDI_text, QStringLiteral("zwei "));
    const QString text = w->EDI_text->text();
    Answers answers({Cancel, Cancel});
    click(w->BTN_open);
    click(w->BTN_save_as);
    QCOMPARE(answers.fileDialogs().size(), 2);
    QVERIFY(answers.messages().isEmpty());
    QCOMPARE(w->EDI_text->text(), text);
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);
    QCOMPARE(w->DLG_open->FileName, path);
    QCOMPARE(w->DLG_open->FilterIndex, 1);
    QCOMPARE(w->DLG_save->FileName, path);
    QCOMPARE(readAll(path), QByteArray("eins"));
}

void TestDocuments::openDialogRemembersNameAndFilter() {
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(QDir(app.folder()).mkdir("sub"));
    const QString ini = app.path("sub/werte.ini");
    writeAll(ini, "[a]\nb=1\n");
    {
        Answers answers({ini}, QStringLiteral("INI Dateien"));
        click(w->BTN_open);
        QCOMPARE(answers.fileDialogs().value(0).proposed, QString());
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("[a]\r\nb=1\r\n"));
    QCOMPARE(w->DLG_open->FilterIndex, 2);
    QCOMPARE(w->DLG_open->FileName, ini);

    Answers answers({Cancel});
    click(w->BTN_open);
    QCOMPARE(answers.fileDialogs().size(), 1);
    QCOMPARE(answers.fileDialogs()[0].proposed, QStringLiteral("werte.ini"));
    QCOMPARE(answers.fileDialogs()[0].folder, app.path("sub"));
    QCOMPARE(answers.fileDialogs()[0].filter, QStringLiteral("INI Dateien"));
    QCOMPARE(w->DLG_open->FilterIndex, 2);
}

void TestDocuments::saveAsProposesDocument() {
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(QDir(app.folder()).mkdir("sub"));
    const QString path = app.path("sub/doc.txt");
    writeAll(path, "x");
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    // The typed name is in a folder that does not exist yet: Save As onto the opened file.
    Answers answers({Cancel, path});
    click(w->BTN_save_as);
    QCOMPARE(w->DLG_save->InitialDir, app.path("sub") + u'/');
    QCOMPARE(answers.fileDialogs().value(0).proposed, QStringLiteral("doc.txt"));
    QCOMPARE(answers.fileDialogs().value(0).folder, app.path("sub"));
    type(w->EDI_text, QStringLiteral("y"));
    click(w->BTN_save_as);
    QCOMPARE(answers.fileDialogs().value(1).proposed, QStringLiteral("doc.txt"));
    QCOMPARE(readAll(path), QByteArray("yx"));
}

// Qt's question before replacing another file, also when the suffix is added to the typed
// name; none for the document's own file.
void TestDocuments::saveAsAsksBeforeReplacingAnotherFile() {
    Started app;
    TFRM_main* w = app.window();
    const QString own = app.path("eigen.txt");
    const QString brief = app.path("brief.txt");
    writeAll(own, "eigen");
    writeAll(brief, "wichtig");
    QCOMPARE(apptest::openThroughDialog(w, own).size(), 1);
    w->EDI_text->setText(QStringLiteral("neu"));
    {
        Answers answers({own});
        click(w->BTN_save_as);
        QVERIFY(answers.questions().isEmpty());
    }
    QCOMPARE(readAll(own), QByteArray("neu"));

    // No: back in the dialog, which is then cancelled; nothing is written.
    {
        Answers answers({app.path("brief"), No, Cancel});
        click(w->BTN_save_as);
        QCOMPARE(answers.questions().size(), 1);
        QVERIFY(answers.questions()[0].contains(QStringLiteral("brief.txt")));
        QCOMPARE(answers.fileDialogs().size(), 2);
    }
    QCOMPARE(readAll(brief), QByteArray("wichtig"));
    QCOMPARE(w->dateiname, own);

    // Yes: replaced, and the document's own file from now on.
    {
        Answers answers({app.path("brief"), Yes});
        click(w->BTN_save_as);
        QCOMPARE(answers.questions().size(), 1);
    }
    QCOMPARE(readAll(brief), QByteArray("neu"));
    QCOMPARE(w->dateiname, brief);
    w->EDI_text->setText(QStringLiteral("neuer"));
    {
        Answers answers({});
        click(w->BTN_save);
        QVERIFY(answers.fileDialogs().isEmpty());
        QVERIFY(answers.questions().isEmpty());
    }
    QCOMPARE(readAll(brief), QByteArray("neuer"));
    // The former file is another file now.
    {
        Answers answers({own, No, Cancel});
        click(w->BTN_save_as);
        QCOMPARE(answers.questions().size(), 1);
    }
    QCOMPARE(readAll(own), QByteArray("neu"));

    // A new document has no file of its own: the proposed "unbenannt.txt" asks where it exists.
    click(w->BTN_new);
    writeAll(app.path("unbenannt.txt"), "vorhanden");
    {
        Answers answers({QStringLiteral("unbenannt.txt"), No, Cancel});
        click(w->BTN_save);
        QCOMPARE(answers.fileDialogs().value(0).folder, app.folder());
        QCOMPARE(answers.questions().size(), 1);
    }
    QCOMPARE(readAll(app.path("unbenannt.txt")), QByteArray("vorhanden"));
}

void TestDocuments::saveFailures() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("text"));
    const QString inMissingFolder = app.path("fehlt/a.txt");
    {
        Answers answers({inMissingFolder});
        click(w->BTN_save);
        QCOMPARE(answers.messages(),
                 QStringList{papyrant::ErrorReport::displayText(
                     QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                         .arg(inMissingFolder, papyrant::systemErrorText(ENOENT)))});
    }
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->EDI_text->text(), QStringLiteral("text"));
    QVERIFY(!QFileInfo::exists(app.path("fehlt")));

    // A file in the folder's place fails even for root; the next Save asks again.
    writeAll(app.path("datei"), "kein Ordner");
    const QString underFile = app.path("datei/a.txt");
    Answers answers({underFile, Cancel});
    click(w->BTN_save);
    QCOMPARE(answers.messages(), QStringList{papyrant::ErrorReport::displayText(
                                     QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                                         .arg(underFile, papyrant::systemErrorText(ENOTDIR)))});
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    click(w->BTN_save);
    QCOMPARE(answers.fileDialogs().size(), 2);
}

// How much memory a save under a cap finds beyond what the program already uses.
enum SaveRoom {
    NoRoomForCopy,  // the save's copy of the text does not fit
    NoRoomForBytes, // its copies fit, the file's bytes do not
    NoRoomForPiece, // not even a piece of the bytes, which the own engine writes one by one
    RoomForPieces,  // room for a few pieces, far less than the file
};

void TestDocuments::saveWithoutMemory_data() {
    QTest::addColumn<int>("room");
    QTest::newRow("no room for a piece of the bytes") << int(NoRoomForPiece);
    QTest::newRow("room for a few pieces: saved") << int(RoomForPieces);
}

// A save that finds no memory fails as a whole: it is reported, the old file keeps its bytes,
// the text stays as it was and still modified, and the program goes on. The save runs in a
// process of its own (this test again), whose allocator takes every large block from the system
// and gives it back at once, so that a cap on the address space decides which copy fails.
void TestDocuments::saveWithoutMemory() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("its shadow memory alone is larger than any cap on the address space");
#endif
    QFETCH(int, room);
    if (qEnvironmentVariableIsSet(MemoryChildVariable)) {
        saveUnderMemoryCap(qEnvironmentVariable(MemoryChildVariable), room);
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alt.txt"));
    writeAll(path, OldFile);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(MemoryChildVariable, path);
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MALLOC_MMAP_THRESHOLD_"), QStringLiteral("1048576"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("saveWithoutMemory:") + QString::fromUtf8(QTest::currentDataTag())});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (room == RoomForPieces) {
        QCOMPARE(QFileInfo(path).size(), LargeTextBytes);
        QCOMPARE(files, QStringList{"alt.txt"});
        return;
    }
    QCOMPARE(readAll(path), OldFile);
    // Saved as another file afterwards, in full; no temporary file is left behind.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("neu.txt"))).size(), LargeTextBytes);
    QCOMPARE(files, (QStringList{"alt.txt", "neu.txt"}));
}

void TestDocuments::saveUnderMemoryCap(const QString& path, int room) {
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf8);
    const QString text = largeText();
    w->EDI_text->setText(text);
    w->EDI_text->setModified(true);

    // The own engine encodes the text a megabyte of text units at a time (3 MB of bytes here)
    // and writes each piece before the next.
    const qint64 cap = room == RoomForPieces ? qint64(24) << 20 : qint64(1) << 20;
    {
        Answers answers({});
        const MemoryCap memoryCap(cap);
        QVERIFY(memoryCap.isSet());
        click(w->BTN_save);
        if (room == RoomForPieces) {
            QCOMPARE(answers.messages(), QStringList{});
            QVERIFY(!w->EDI_text->isModified());
            return;
        }
        QCOMPARE(answers.messages(), QStringList{QStringLiteral("Zu wenig Arbeitsspeicher.")});
    }
    QVERIFY(w->EDI_text->text() == text);
    QVERIFY(w->EDI_text->isModified());
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf8);
    QCOMPARE(readAll(path), OldFile);

    const QString other = QFileInfo(path).dir().filePath(QStringLiteral("neu.txt"));
    Answers answers({other});
    click(w->BTN_save_as);
    QCOMPARE(answers.messages(), QStringList{});
    QCOMPARE(w->dateiname, other);
    QVERIFY(!w->EDI_text->isModified());
}

// A pipe in the place of the file is not replaced by one: the save is refused.
void TestDocuments::saveOntoSpecialFileRefused() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("text"));
    const QString fifo = app.path("pipe.txt");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
    {
        const Watchdog watchdog(30);
        Answers answers({fifo, Yes});
        click(w->BTN_save);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.messages(),
                 QStringList{papyrant::ErrorReport::displayText(
                     QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                         .arg(fifo, papyrant::notRegularFileText()))});
    }
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &st) == 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(QDir(app.folder()).entryList(QDir::Files | QDir::System), QStringList{"pipe.txt"});
}

// A non-breaking space, a line separator and NUL characters are kept and written back.
void TestDocuments::rawTextSurvives() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("roh.txt");
    const QByteArray bytes("\xEF\xBB\xBF"
                           "a\xC2\xA0"
                           "b\xE2\x80\xA8"
                           "c\0d\r\ne",
                           16);
    writeAll(path, bytes);
    Answers answers({path});
    click(w->BTN_open);
    const QString expected =
        QStringLiteral("a\u00A0b\u2028c") + QChar(0) + QStringLiteral("d\r\ne");
    QCOMPARE(w->EDI_text->text(), expected);
    QCOMPARE(w->EDI_text->textLength(), expected.size());
    QVERIFY(QFile::remove(path)); // so that only the save can bring the bytes back
    click(w->BTN_save);
    QCOMPARE(readAll(path).toHex(' '), bytes.toHex(' '));
}

// On the own engine every UTF-16 unit is kept, also those that Qt's text document takes as
// breaks or drops; only CR LF, CR and LF are breaks.
void TestDocuments::everyUnitSurvives() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("roh.txt");
    const QString file = QStringLiteral("a\u2029b\uFDD0\uFDD1") + QChar(0) +
                         QStringLiteral("\u2028\u00A0\rc\n\rd\r\ne") + QChar(0xDC00);
    const QString expected = QStringLiteral("a\u2029b\uFDD0\uFDD1") + QChar(0) +
                             QStringLiteral("\u2028\u00A0\r\nc\r\n\r\nd\r\ne") + QChar(0xDC00);
    const auto utf16 = [](const QString& text) {
        return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                       text.size() * qsizetype(sizeof(char16_t)));
    };
    writeAll(path, utf16(file));
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    QCOMPARE(w->EDI_text->text(), expected);
    QCOMPARE(w->EDI_text->textLength(), expected.size());
    QCOMPARE(w->EDI_text->storedLength(), expected.size() - 4);
    QCOMPARE(w->EDI_text->storedText(0, w->EDI_text->storedLength()),
             QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // An edit over the paragraph separator, taken back: the same units again, unmodified.
    w->EDI_text->select(1, 2);
    w->EDI_text->insertPlainText(QStringLiteral("x\ry"));
    QVERIFY(w->EDI_text->text().startsWith(QStringLiteral("ax\r\nyb\uFDD0")));
    QVERIFY(w->EDI_text->isModified());
    w->EDI_text->undo();
    QCOMPARE(w->EDI_text->text(), expected);
    QVERIFY(!w->EDI_text->isModified());

    QVERIFY(QFile::remove(path)); // so that only the save can bring the units back
    click(w->BTN_save);
    // Every break in the kind of the file's first, a lone CR.
    QCOMPARE(
        readAll(path).toHex(' '),
        utf16(QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\r"))).toHex(' '));
}

namespace {

// A file that takes the loader several chunks.
QString writeLargeFile(const apptest::Started& app) {
    const QString path = app.path("gross.txt");
    QByteArray line = "Zeile mit Umlauten äöü und etwas mehr Text, damit sie lang wird\n";
    QByteArray bytes;
    bytes.reserve(16 << 20);
    while (bytes.size() < (16 << 20))
        bytes += line;
    writeAll(path, bytes);
    return path;
}

} // namespace

namespace {

// Holds a save's thread before each piece it writes until released, so that a test can act while
// the save runs; the save's progress shows at once meanwhile.
class HeldSave {
public:
    HeldSave() {
        papyrant::LoadGuard::setProgressDelay(0);
        papyrant::TextSaver::setPieceHookForTesting([this] {
            ++m_pieces;
            while (!m_released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldSave() {
        m_released = true;
        papyrant::TextSaver::setPieceHookForTesting({});
        papyrant::LoadGuard::setProgressDelay(500);
    }
    bool reached() const { return m_pieces > 0; }
    void release() { m_released = true; }

private:
    std::atomic<int> m_pieces{0};
    std::atomic<bool> m_released{false};
};

// A text of several of the saver's pieces, and its file as the save writes it (UTF-8 with its
// mark, as the old file).
QString severalPieces() {
    return (QStringLiteral("Zeile mit Umlauten äöü ") + QString(60, u'x') + QStringLiteral("\r\n"))
        .repeated(40000);
}
QByteArray savedBytes(const QString& text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

// Escape or closing the window while a save runs asks whether to stop it. Stopped, the old file
// keeps its bytes and no temporary file is left; the text stays modified, and a close goes on
// as a close of modified text. Going on (the default) saves, and a close then closes.
void TestDocuments::saveCanBeStopped_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Escape, Abbrechen") << false << true;
    QTest::newRow("Escape, Enter goes on") << false << false;
    QTest::newRow("closing, Abbrechen") << true << true;
    QTest::newRow("closing, Weiter speichern") << true << false;
}

void TestDocuments::saveCanBeStopped() {
    QFETCH(bool, byClosing);
    QFETCH(bool, stop);
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(QDir(app.folder()).mkdir(QStringLiteral("daten")));
    const QString path = app.path("daten/alt.txt");
    writeAll(path, OldFile);
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    const QString text = severalPieces();
    w->EDI_text->setText(text);
    w->EDI_text->setModified(true);

    HeldSave held;
    QString shown, defaultButton;
    bool busy = false, acted = false;
    dialogs::Driver answers({[&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (stop)
            dialogs::press(QStringLiteral("&Abbrechen"))(modal);
        else if (byClosing)
            dialogs::press(QStringLiteral("&Weiter speichern"))(modal);
        else
            dialogs::enter()(modal);
    }});
    answers.always(isUnsavedQuestion, dialogs::press(QStringLiteral("Nicht speichern")));
    // Once the save holds at its first piece: what it shows, then Escape or a close; released
    // once the question has been answered.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, w, [&] {
        if (!held.reached())
            return;
        if (!acted) {
            acted = true;
            const auto* bar = w->findChild<QProgressBar*>();
            if (bar && bar->isVisible())
                shown = bar->text();
            busy = QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            if (byClosing)
                w->close();
            else
                QTest::keyClick(w->EDI_text, Qt::Key_Escape);
        } else if (answers.seen() && !QApplication::activeModalWidget()) {
            held.release();
        }
    });
    poll.start();
    {
        const Watchdog watchdog(60);
        click(w->BTN_save);
    }
    poll.stop();

    QVERIFY2(shown.startsWith(QStringLiteral("Datei wird gespeichert … ")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral(" %")), qPrintable(shown));
    QVERIFY(busy);
    QCOMPARE(answers.log().value(0),
             QStringLiteral("box:Speichern abbrechen? Die Datei bleibt, wie sie war.|"
                            "&Abbrechen,&Weiter speichern"));
    QCOMPARE(defaultButton, QStringLiteral("&Weiter speichern"));
    QCOMPARE(readAll(path), stop ? OldFile : savedBytes(text));
    QCOMPARE(QDir(app.path("daten")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"alt.txt"});
    QCOMPARE(w->EDI_text->isModified(), stop);
    QVERIFY(w->EDI_text->text() == text);
    QCOMPARE(w->dateiname, path);
    QVERIFY(!w->findChild<QProgressBar*>());
    QVERIFY(!QApplication::overrideCursor());
    if (byClosing) {
        QTRY_VERIFY(!w->isVisible()); // closed once the save had ended
        QCOMPARE(answers.log().size(), stop ? 2 : 1); // stopped: asked about the unsaved text
    } else {
        QVERIFY(w->isVisible());
    }
}

// The file gets the text as it was when Save was chosen, also when the text changes while the
// save runs; the text then stays modified, and the next Save writes the changed text.
void TestDocuments::saveWritesTheTextAsChosen() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("text.txt");
    writeAll(path, OldFile);
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    const QString text = severalPieces();
    w->EDI_text->setText(text);
    w->EDI_text->setModified(true);
    {
        HeldSave held;
        QTimer poll;
        poll.setInterval(10);
        bool edited = false;
        connect(&poll, &QTimer::timeout, w, [&] {
            if (!held.reached() || edited)
                return;
            edited = true;
            const qsizetype length = w->EDI_text->storedLength();
            w->EDI_text->select(length - 500, length);
            w->EDI_text->insertPlainText(QString());
            w->EDI_text->select(0, 0);
            w->EDI_text->insertPlainText(QStringLiteral("neu\r\n"));
            held.release();
        });
        poll.start();
        const Watchdog watchdog(60);
        click(w->BTN_save);
        QVERIFY(edited);
    }
    QCOMPARE(readAll(path), savedBytes(text));
    QVERIFY(w->EDI_text->isModified());
    const QString changed = w->EDI_text->text();
    QVERIFY(changed.startsWith(QStringLiteral("neu\r\nZeile")));
    QVERIFY(changed.size() < text.size()); // the 500 units taken from the end
    click(w->BTN_save);
    QCOMPARE(readAll(path), savedBytes(changed));
    QVERIFY(!w->EDI_text->isModified());
}

// Exit with modified text saved from its question: the window waits for the save and closes
// once it has written the file.
void TestDocuments::exitWaitsForItsSave() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("text.txt");
    writeAll(path, OldFile);
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    const QString text = severalPieces();
    w->EDI_text->setText(text);
    w->EDI_text->setModified(true);
    HeldSave held;
    dialogs::Driver answers({dialogs::press(QStringLiteral("Speichern"))});
    bool openWhileHeld = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, w, [&] {
        if (!held.reached())
            return;
        openWhileHeld = w->isVisible();
        held.release();
    });
    poll.start();
    {
        const Watchdog watchdog(60);
        w->DateiBeenden->trigger();
    }
    QVERIFY(openWhileHeld);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(readAll(path), savedBytes(text));
    QCOMPARE(answers.log().size(), 1);
}

// Escape or closing the window while a file loads stops the load: the text, its name, its
// encoding and its modified state stay as they were.
void TestDocuments::loadCanBeStopped_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Escape") << false;
    QTest::newRow("closing the window") << true;
}

void TestDocuments::loadCanBeStopped() {
    QFETCH(bool, byClosing);
    Started app;
    TFRM_main* w = app.window();
    const QString small = app.path("klein.txt");
    writeAll(small, QByteArray("\xFF\xFE"
                               "a\0l\0t\0",
                               8));
    QCOMPARE(apptest::openThroughDialog(w, small).size(), 1);
    if (!byClosing)
        QTest::keyClicks(w->EDI_text, "neu");
    const QString text = w->EDI_text->text();
    const bool modified = w->EDI_text->isModified();
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf16LE);

    papyrant::LoadGuard::setProgressDelay(0);
    const auto delay = qScopeGuard([] { papyrant::LoadGuard::setProgressDelay(500); });
    QString shown;
    bool busy = false;
    // Runs as soon as the window's event loop turns during the load.
    QTimer::singleShot(0, w, [&] {
        const auto* bar = w->findChild<QProgressBar*>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The whole text fits in the bar.
        if (bar && bar->isVisible() &&
            bar->fontMetrics().horizontalAdvance(bar->text()) < bar->contentsRect().width())
            shown = bar->text();
        busy = QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        if (byClosing)
            w->close();
        else
            QTest::keyClick(w->EDI_text, Qt::Key_Escape);
    });
    w->openFile(writeLargeFile(app));

    QVERIFY2(shown.endsWith(QStringLiteral("% (Esc bricht ab)")), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("Datei wird geladen … ")));
    QVERIFY(busy);
    QCOMPARE(w->EDI_text->text(), text);
    QCOMPARE(w->EDI_text->isModified(), modified);
    QCOMPARE(w->dateiname, small);
    QCOMPARE(w->STB_Panel0->text(), small);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf16LE);
    QVERIFY(!w->findChild<QProgressBar*>());
    QVERIFY(!QApplication::overrideCursor());
    if (byClosing)
        QTRY_VERIFY(!w->isVisible()); // closed once the load had stopped
    else
        QVERIFY(w->isVisible());
}

// Keys, clicks and commands given while a file loads do not reach the old text or start
// anything; the loaded text comes in untouched.
void TestDocuments::inputWaitsForLoad() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = writeLargeFile(app);
    const QString before = w->dateiname;
    QString textDuring = Cancel;
    QString nameDuring;
    dialogs::Driver anyDialog;
    QTimer::singleShot(0, w, [&] {
        QTest::keyClicks(w->EDI_text, "xyz");
        QTest::keyClick(w->EDI_text, Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(w->BTN_save, Qt::LeftButton);
        QTest::mouseClick(w->EDI_text->viewport(), Qt::LeftButton);
        textDuring = w->EDI_text->text();
        nameDuring = w->dateiname;
    });
    QApplication::clipboard()->setText(QStringLiteral("eingefügt"));
    w->openFile(path);
    QApplication::processEvents();
    QCOMPARE(textDuring, QString());
    QCOMPARE(nameDuring, before);
    QVERIFY2(!anyDialog.seen(), qPrintable(anyDialog.log().join(u'\n'))); // Save asked nothing
    QCOMPARE(w->dateiname, path);
    QCOMPARE(
        w->EDI_text->text(),
        QString::fromUtf8(readAll(path)).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    QVERIFY(!w->EDI_text->isModified());
}

void TestDocuments::sameTextLeavesAreaUntouched() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("a.txt");
    writeAll(path, "eins\nzwei\n");
    QList<bool> updatesWhileChanging;
    connect(w->EDI_text, &papyrant::TextArea::contentsChange, this,
            [&] { updatesWhileChanging << w->EDI_text->updatesEnabled(); });
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    QVERIFY(!updatesWhileChanging.isEmpty());
    QVERIFY(!updatesWhileChanging.contains(true)); // redrawing was off while the text changed
    QVERIFY(w->EDI_text->updatesEnabled());

    w->EDI_text->select(3, 3);
    updatesWhileChanging.clear();
    writeAll(path, "eins\r\nzwei\r\n"); // other bytes, the same text
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    QVERIFY(updatesWhileChanging.isEmpty());
    QCOMPARE(w->EDI_text->cursorPosition(), 3);

    writeAll(path, "eins\r\nzwei\r\ndrei");
    QCOMPARE(apptest::openThroughDialog(w, path).size(), 1);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("eins\r\nzwei\r\ndrei"));
}

void TestDocuments::capacity() {
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(papyrant::TextLines::areaCapacity(), qsizetype(std::numeric_limits<int>::max()) - 1);
    w->Lines->setCapacity(6);
    w->EDI_text->setText(QStringLiteral("alt"));
    const QString fits = app.path("passt.txt");
    const QString tooLong = app.path("zulang.txt");
    writeAll(fits, QByteArray("\xFF\xFE"
                              "1\0\n\0"
                              "3\0\n\0",
                              10)); // 1 CR LF 3 CR LF: six units
    writeAll(tooLong, "12\n45\n");  // seven units once LF is CR LF
    {
        Answers answers({tooLong});
        click(w->BTN_open);
        QCOMPARE(answers.messages(),
                 QStringList{QStringLiteral("Text überschreitet Memo-Kapazität.")});
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("alt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
    QVERIFY(w->EDI_text->updatesEnabled());
    {
        Answers answers({fits});
        click(w->BTN_open);
        QVERIFY(answers.messages().isEmpty());
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("1\r\n3\r\n"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf16LE);
    QCOMPARE(w->dateiname, fits);

    // The largest file that may fit by its size: a UTF-8 mark and six characters of three bytes.
    const QString largest = app.path("gross.txt");
    writeAll(largest, "\xEF\xBB\xBF" + QByteArray("\xE2\x82\xAC").repeated(6));
    Answers answers({largest});
    click(w->BTN_open);
    QVERIFY(answers.messages().isEmpty());
    QCOMPARE(w->EDI_text->text(), QString(6, QChar(0x20AC)));
}

// With the area's real capacity: a sparse file one byte over the bound is refused by its size
// alone. Read, it would take gigabytes; the memory is bounded in case it is.
void TestDocuments::hugeFileRefusedBeforeReading() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("bleibt"));
    const QString huge = app.path("riesig.txt");
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(
            file.resize(papyrant::largestFileForUnits(papyrant::TextLines::areaCapacity()) + 1));
    }
    Answers answers({huge});
    {
        const Watchdog watchdog(60);
        const MemoryCap cap(qint64(1) << 30);
        click(w->BTN_open);
    }
    QCOMPARE(answers.messages(), QStringList{QStringLiteral("Text überschreitet Memo-Kapazität.")});
    QCOMPARE(w->EDI_text->text(), QStringLiteral("bleibt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
}

void TestDocuments::fileNamedAtStart_data() {
    QTest::addColumn<QString>("argument"); // as given on the command line; <dir>: the start folder
    QTest::addColumn<QString>("opened");   // the document's name afterwards, relative to <dir>
    QTest::addColumn<QString>("message");  // %1: the full path
    const QString notRegular = openMessage(QStringLiteral("%1"), papyrant::notRegularFileText());
    QTest::newRow("full path") << "<dir>/brief.txt"
                               << "brief.txt" << QString();
    QTest::newRow("relative") << "brief.txt"
                              << "brief.txt" << QString();
    QTest::newRow("relative, through folders") << "./Ordner/../brief.txt"
                                               << "brief.txt" << QString();
    QTest::newRow("missing") << "fehlt.txt" << QString()
                             << openMessage(QStringLiteral("%1"),
                                            papyrant::systemErrorText(ENOENT));
    QTest::newRow("FIFO") << "fifo" << QString() << notRegular;
    QTest::newRow("folder") << "folder" << QString()
                            << openMessage(QStringLiteral("%1"), papyrant::systemErrorText(EISDIR));
}

// The file named at start opens as Open opens it; a refused one is reported and the window stays
// with the untitled document. A relative name is taken from the start folder, which holds the
// settings file, even when the current folder has changed since.
void TestDocuments::fileNamedAtStart() {
    QFETCH(QString, argument);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    Started app;
    TFRM_main* w = app.window();
    const QString folder = app.folder();
    writeAll(app.path("brief.txt"), QByteArray("\xFF\xFEH\0a\0l\0l\0o\0", 12));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Ordner")));
    testfiles::SpecialFile special;
    QVERIFY(special.make(app.path(argument)));
    argument.replace(QStringLiteral("<dir>"), folder);
    QDir::setCurrent(QDir::tempPath());
    const auto back = qScopeGuard([&] { QDir::setCurrent(folder); });

    Answers answers({});
    {
        const Watchdog watchdog(30);
        papyrant::Startup::openStartFile(argument);
    }
    QVERIFY(w->isVisible());
    if (opened.isEmpty()) {
        QCOMPARE(answers.messages(), QStringList{message.arg(QDir(folder).filePath(argument))});
        QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
        QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
        QCOMPARE(w->Lines->Encoding, TextEncoding::None);
        return;
    }
    QCOMPARE(answers.messages(), QStringList{});
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Hallo"));
    QVERIFY(!w->EDI_text->isModified());
    QCOMPARE(w->dateiname, QDir(folder).filePath(opened));
    QCOMPARE(w->STB_Panel0->text(), w->dateiname);
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf16LE);
    // As after Open: Save writes back to the file without a dialog.
    QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
    type(w->EDI_text, QStringLiteral("!"));
    click(w->BTN_save);
    QVERIFY(answers.fileDialogs().isEmpty());
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("brief.txt"))),
             QByteArray("\xFF\xFEH\0a\0l\0l\0o\0!\0", 14));
}

void TestDocuments::drop_data() {
    QTest::addColumn<QString>("target");    // the widget under the drop
    QTest::addColumn<QStringList>("files"); // dropped URLs; <dir>: the start folder
    QTest::addColumn<QString>("text");      // dropped text
    QTest::addColumn<QString>("expected");  // the text area's text afterwards
    QTest::addColumn<QString>("document");  // the document's name afterwards, in <dir>
    QTest::newRow("file on the text")
        << "EDI_text" << QStringList{"<dir>/eins.txt"} << QString() << "eins"
        << "eins.txt";
    QTest::newRow("file on the status bar")
        << "STB_Panel0" << QStringList{"<dir>/eins.txt"} << QString() << "eins"
        << "eins.txt";
    QTest::newRow("file on a tool button")
        << "BTN_new" << QStringList{"<dir>/eins.txt"} << QString() << "eins"
        << "eins.txt";
    QTest::newRow("several files: the first opens")
        << "EDI_text" << QStringList{"<dir>/zwei.txt", "<dir>/eins.txt"} << QString() << "zwei"
        << "zwei.txt";
    // File managers offer the path as text too: the file opens, its name is not inserted.
    QTest::newRow("file offered as text too")
        << "EDI_text" << QStringList{"<dir>/eins.txt"} << "<dir>/eins.txt"
        << "eins"
        << "eins.txt";
    QTest::newRow("a web address first, then a file")
        << "EDI_text" << QStringList{"https://example.org/x.txt", "<dir>/zwei.txt"} << QString()
        << "zwei"
        << "zwei.txt";
    QTest::newRow("text") << "EDI_text" << QStringList{} << "Grüße"
                          << "alt Grüße"
                          << "unbenannt.txt";
    QTest::newRow("web address with its text")
        << "EDI_text" << QStringList{"https://example.org/x.txt"} << "https://example.org/x.txt"
        << "alt https://example.org/x.txt"
        << "unbenannt.txt";
}

// A file dragged from the file manager opens as with Open, taken as a copy so that the source
// keeps it; dragged text is inserted into the text.
void TestDocuments::drop() {
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, document);
    Started app;
    TFRM_main* w = app.window();
    writeAll(app.path("eins.txt"), "eins");
    writeAll(app.path("zwei.txt"), "zwei");
    w->EDI_text->setText(QStringLiteral("alt "));
    w->EDI_text->setModified(false);
    w->EDI_text->select(w->EDI_text->storedLength(), w->EDI_text->storedLength());
    files.replaceInStrings(QStringLiteral("<dir>"), app.folder());
    text.replace(QStringLiteral("<dir>"), app.folder());
    auto* widget = w->findChild<QWidget*>(target);
    QVERIFY(widget);
    // The text goes where it is dropped: at the end of the text.
    if (target == QLatin1String("EDI_text"))
        widget = w->EDI_text->viewport();
    const std::unique_ptr<QMimeData> data(files.isEmpty() ? droptest::text(text)
                                                          : droptest::files(files, text));
    Answers answers({});
    const Qt::DropAction action = droptest::dropOnto(widget, data.get());
    QTRY_COMPARE(w->EDI_text->text(), expected);
    QCOMPARE(w->dateiname,
             document == QLatin1String("unbenannt.txt") ? document : app.path(document));
    QCOMPARE(w->STB_Panel0->text(), w->dateiname);
    QVERIFY(answers.messages().isEmpty());
    QVERIFY(answers.unsaved().isEmpty());
    if (document != QLatin1String("unbenannt.txt")) {
        QCOMPARE(action, Qt::CopyAction);
        QVERIFY(!w->EDI_text->isModified());
        QCOMPARE(readAll(app.path(document)), expected.toUtf8());
    }
}

PAPYRANT_APP_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
