// The program's real main window beside a bare QPlainTextEdit: Open through the file dialog
// (the path typed into its name field, then Return) to the first screen painted and a key that
// lands in the text, the longest wait of the window's event loop meanwhile, the peak memory,
// keys anywhere in the text to their painted result, and Save. On generated German text: 100 MB
// as UTF-8, Windows-1252 and UTF-16 LE, 1 GB of UTF-8, and 20 MB in one single line.
//
// The driver runs the window and the bare field, each case in a process of its own so that its
// peak memory is its own, and prints a Markdown table.
//
//   bench_window [--folder DIR] [--no-big]
//       all cases
//   bench_window --case window|plain FILE ENCODING STEPS LIMIT
//       one case in this process, printed as key=value lines (STEPS: keys,ctrlend,pageup,type,
//       save; LIMIT: seconds that any one step may take before the process gives up)
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise: the widgets paint
// into the window's backing store image as on screen, only the copy to a display is left out.

#include "eventclock.h"
#include "germantext.h"
#include "startwindow.h"

#include "app/application.h"
#include "app/startup.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/textarea.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace papyrant;

namespace {

constexpr int Lines100MB = 1500000;
constexpr int KeyPlaces = 9; // random places per key, spread evenly over the text
// A key that never paints costs this much at every place: 9 places × 5 s = 45 s, still below the
// 60 s the driver allows for the keys, so it is reported as "no paint" and not as a timeout.
constexpr int KeyTimeoutMs = 5000;

using bench::GapMeter;
using bench::nowMs;

// The flush matters because stdout is a pipe under the driver and would be buffered in blocks:
// values already measured must survive a later _exit or kill.
void put(const std::string& key, double value) {
    std::printf("%s=%.6f\n", key.c_str(), value);
    std::fflush(stdout);
}

// The driver reads line by line, so the value must not contain a line break; a caller with free
// text has to flatten it first.
void putText(const std::string& key, const QString& value) {
    std::printf("%s=%s\n", key.c_str(), qPrintable(value));
    std::fflush(stdout);
}

// VmRSS and VmHWM of this process, in bytes.
struct Memory {
    double rss = 0;
    double peak = 0;
};

// Stays at zero for both figures when the status file can't be opened.
Memory memory() {
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Both labels are six characters long, which is what mid(6) cuts off. The kernel gives kB:
        // "VmRSS:    1234 kB" leaves "1234 kB", and 1234 × 1024 = 1263616 bytes.
        const auto kB = [&] { return line.mid(6).trimmed().split(' ').first().toDouble() * 1024; };
        if (line.startsWith("VmRSS:"))
            m.rss = kB();
        else if (line.startsWith("VmHWM:"))
            m.peak = kB();
    }
    return m;
}

// Ends the process when a step has not finished within its limit: an editor that hangs gives
// "timeout" for that step instead of a hung benchmark.
class Watchdog {
public:
    Watchdog(std::string step, int seconds)
        : m_thread([this, step = std::move(step), seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The predicate form ignores spurious wake-ups and returns m_done, so this branch is
              // entered only when the time has run out and the destructor has not yet set the
              // flag.
              if (!m_finished.wait_for(lock, std::chrono::seconds(seconds),
                                       [this] { return m_done; })) {
                  std::printf("%s=timeout\n", step.c_str());
                  std::fflush(stdout);
                  // The main thread may be stuck in the very step being watched, so the process
                  // ends from here without destructors or stdio's own flush, hence the fflush
                  // before. The non-zero code makes runCase list the case as a failure.
                  _exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            // The flag is set under the mutex. Otherwise the thread could test it, miss the
            // notification before falling asleep, and the join below would wait until the limit
            // ended the process.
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
    // Declared last on purpose: members are built in this order, and the thread uses the mutex,
    // the condition and the flag as soon as it starts.
    std::thread m_thread;
};

// Runs the event loop until done() holds or the time is up; says whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    // The poll rounds the moment waitUntil returns up by about a millisecond. Paint times are not
    // touched by that, since PaintWatch notes them itself; a save's time is.
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the timer's context object, so a shot still pending when the loop is destroyed
    // is dropped and can't reach a dead object.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // Asked again because the loop may have ended through the timeout while the condition became
    // true in the same turn.
    return done();
}

// Notes the end of every paint of a viewport. The paint event is handed on from here through
// the scroll area's own handling, so that the time taken is that of the finished paint.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* viewport) : m_viewport(viewport) {
        // The filter installed last is called first, so this one sees the paint event ahead of the
        // scroll area's own filter on the viewport.
        viewport->installEventFilter(this);
    }
    double lastEnd() const { return m_lastEnd; }
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While the event is sent a second time, m_inside lets it pass to the other filters and
        // the widget. Without the flag the filter would catch its own event and recurse without
        // end.
        if (watched != m_viewport || event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        // sendEvent has returned by now, so the time noted is after the painting and not before
        // it.
        m_lastEnd = nowMs();
        if (onPaint)
            onPaint();
        // The event was already delivered above; true stops the original delivery, which would
        // paint the viewport a second time.
        return true;
    }

private:
    QWidget* m_viewport;
    bool m_inside = false;
    double m_lastEnd = -1;
};

// What the measurements need of a text field: the widget for the keys, its viewport, the
// text's length and a way to put the caret anywhere.
struct Editor {
    QWidget* keys = nullptr;
    // Not owned: the watch lives in the function that runs the case and must outlive the editor's
    // use of it.
    PaintWatch* watch = nullptr;
    std::function<qsizetype()> length;
    std::function<void(qsizetype)> place;
};

// From sending the key to the end of the viewport's next paint, in ms; -1 without a paint.
double keyToPaint(Editor& editor, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::qWait(10); // the paints of what came before are done
    double end = -1;
    // Set before the key is sent, because a widget may paint while it handles the key. Only the
    // first paint counts; a later one, such as a blink of the caret, leaves the time alone.
    editor.watch->onPaint = [&] {
        if (end < 0)
            end = editor.watch->lastEnd();
    };
    const double start = nowMs();
    QTest::keyClick(editor.keys, key, modifiers);
    waitUntil([&] { return end >= 0; }, KeyTimeoutMs);
    // The callback holds a reference to the local `end`, so it must be gone before this function
    // returns and the next paint comes.
    editor.watch->onPaint = nullptr;
    return end < 0 ? -1 : end - start;
}

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// The names are shared by three places: the values a case prints, the step names on its command
// line and the rows the driver builds. The order matters too, as the edits of one key stay in the
// text for the next and for the save at the end.
const Key Keys[] = {{"type", Qt::Key_A, Qt::NoModifier},
                    {"enter", Qt::Key_Return, Qt::NoModifier},
                    {"backspace", Qt::Key_Backspace, Qt::NoModifier},
                    {"pagedown", Qt::Key_PageDown, Qt::NoModifier},
                    {"pageup", Qt::Key_PageUp, Qt::NoModifier},
                    {"ctrlend", Qt::Key_End, Qt::ControlModifier},
                    {"ctrlhome", Qt::Key_Home, Qt::ControlModifier}};

// Each key at random places spread over the text: median and largest time to its paint.
void measureKeys(Editor& editor, int limitSeconds) {
    // The seed is fixed, so the window and the bare field get the same shares of the text and runs
    // can be compared.
    QRandomGenerator random(7);
    for (const Key& key : Keys) {
        // One watchdog spans all the places of a key, so the limit holds for their sum and not for
        // a single press.
        const Watchdog watchdog(std::string("key.") + key.name + ".max", limitSeconds);
        std::vector<double> times;
        for (int i = 0; i < KeyPlaces; ++i) {
            // Each place falls into the middle eight tenths of its own ninth of the text. For i =
            // 4 the share lies between 4.1 / 9 = 0.456 and 4.9 / 9 = 0.544, so neither the very
            // start nor the very end is hit and no two places fall together in a long text.
            const double share = (i + 0.1 + 0.8 * random.generateDouble()) / KeyPlaces;
            editor.place(qsizetype(double(editor.length()) * share));
            const double ms = keyToPaint(editor, key.key, key.modifiers);
            // A missed paint must sort behind every real time. As -1 it would pull the median
            // down; as 1e9 it shows up in the largest value at once and in the median when five of
            // the nine places missed, and cell() prints such a median as "no paint".
            times.push_back(ms < 0 ? 1e9 : ms);
        }
        std::sort(times.begin(), times.end());
        // With nine places this is index 4 of the sorted times, the true middle; an even KeyPlaces
        // would give the upper of the two middle values.
        put(std::string("key.") + key.name + ".median", times[times.size() / 2]);
        put(std::string("key.") + key.name + ".max", times.back());
    }
}

// The single steps after Open in the order given, each timed alone from where the previous one
// left the caret.
void measureSteps(Editor& editor, const QStringList& steps, int limitSeconds) {
    // The list also holds "keys" and "save". They match no entry of Keys and pass through here
    // without effect, since the callers handle them.
    for (const QString& step : steps) {
        for (const Key& key : Keys) {
            if (step != QLatin1String(key.name))
                continue;
            const std::string name = std::string("step.") + key.name;
            const Watchdog watchdog(name, limitSeconds);
            // A step without a paint is printed as -1, which cell() turns into "no paint".
            put(name, keyToPaint(editor, key.key, key.modifiers));
        }
    }
}

// What both kinds of case measure once the text is shown: a key typed into `target` lands in
// the text and is painted (from `start`), the longest wait of the event loop since the open
// began, the memory, and the keys and steps asked for.
void measureAfterOpen(QWidget* target, Editor& editor, PaintWatch& watch, double start,
                      GapMeter& gaps, const QStringList& steps, int limitSeconds) {
    {
        const Watchdog watchdog("open.editable", limitSeconds);
        const qsizetype before = editor.length();
        double editable = -1;
        watch.onPaint = [&] {
            // A paint alone proves nothing, as the caret may blink before the key is handled. The
            // length must have grown by exactly one unit, so the paint counted is one made with
            // the letter already in the text.
            if (editable < 0 && editor.length() == before + 1)
                editable = watch.lastEnd();
        };
        QTest::keyClick(target, Qt::Key_X);
        // The wait gives up one second before the watchdog, at 59 s for a limit of 60 s. The
        // watchdog is thus left for an event loop that no longer turns.
        waitUntil([&] { return editable >= 0; }, limitSeconds * 1000 - 1000);
        watch.onPaint = nullptr;
        put("open.editable", (editable - start) / 1000);
    }
    // The meter stops after the typed key has been waited for, so the gap covers the whole way
    // from the open to a text that takes input.
    put("open.gap", gaps.stop());
    // The peak never falls within a process. Read here, it holds the open and one typed key; what
    // the keys, steps and save add shows up in mem.end.
    put("mem.open", memory().peak);
    put("mem.afterOpen", memory().rss);

    if (steps.contains(QLatin1String("keys")))
        measureKeys(editor, limitSeconds);
    measureSteps(editor, steps, limitSeconds);
}

// Answers a question box that a save might ask with its first button, noting it.
class QuestionAnswer : public QObject {
public:
    QuestionAnswer() {
        // A message box runs an event loop of its own inside the call that opened it. Timers still
        // fire there, so polling can answer a box while the save action has not yet returned.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // simplified() turns line breaks into spaces, which keeps the question on one
                // output line for the driver.
                putText("question", box->text().simplified());
                QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// ---- The program's window ----

int runWindow(const QString& path, const QStringList& steps, int limitSeconds) {
    const QTemporaryDir startFolder;
    TFRM_main* w = bench::startMainWindow(startFolder);
    if (!w)
        return 2;
    const double fileSize = double(QFileInfo(path).size());
    put("size", fileSize);
    // Read before anything is opened: this is the base that the driver subtracts from the later
    // peaks.
    put("mem.empty", memory().rss);

    PaintWatch watch(w->EDI_text->viewport());
    // An empty selection, with start and end alike, serves to put the caret at a place.
    Editor editor{w->EDI_text, &watch, [w] { return w->EDI_text->storedLength(); },
                  [w](qsizetype at) { w->EDI_text->select(at, at); }};

    // Open: the action, its dialog answered as a person would: the path typed, then Return.
    GapMeter gaps;
    // The same spelling is typed into the dialog and compared with the status panel and the
    // window's file name below, so the native form has to be used throughout.
    const QString shown = QDir::toNativeSeparators(path);
    double start = -1, painted = -1;
    watch.onPaint = [&] {
        // Paints of the empty window behind the dialog and during loading are passed over. The
        // open counts as shown with the first paint after Return at which both the panel and the
        // window name the new file.
        if (start >= 0 && painted < 0 && w->STB_Panel0->text() == shown && w->dateiname == shown)
            painted = watch.lastEnd();
    };
    QTimer answer;
    answer.setInterval(10);
    // The dialog is modal and may keep the triggering call from returning, so it is answered from
    // a timer that fires inside its event loop. Until it is visible each tick just returns.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before any key is sent: events handled during the typing could otherwise let the
        // timer fire again and answer the dialog twice.
        answer.stop();
        // This is the object name of the name field inside Qt's own file dialog, so the lookup
        // depends on that dialog being used and not a native one.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setCompleter(nullptr); // its list would take the keys meant for the field
        // Only a name field without focus is overwritten by the list's selection.
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, shown);
        if (name->text() != shown)
            qWarning() << "the file dialog's name field shows" << name->text();
        // The clock and the gap meter start after the path is typed, right before Return, so that
        // neither the dialog's opening nor the typing counts as part of the open.
        start = nowMs();
        gaps.start();
        QTest::keyClick(name, Qt::Key_Return);
    });
    {
        const Watchdog watchdog("open.paint", limitSeconds);
        answer.start();
        // Triggered through the event loop, so that waitUntil is already running when the action
        // opens its dialog; a direct call could block here before the wait began.
        QTimer::singleShot(0, w, [w] { w->DateiOeffnen->trigger(); });
        waitUntil([&] { return painted >= 0; }, limitSeconds * 1000 - 1000);
    }
    put("open.paint", (painted - start) / 1000);

    measureAfterOpen(w->EDI_text, editor, watch, start, gaps, steps, limitSeconds);

    if (steps.contains(QLatin1String("save"))) {
        const Watchdog watchdog("save", limitSeconds);
        // Lives just for the save, so that no box of the open or of the key steps is answered
        // silently.
        const QuestionAnswer questions;
        const double before = nowMs();
        w->DateiSpeichern->trigger();
        // The letter typed after the open left the text modified, so the cleared flag marks the
        // end of the save. This works whether the action saves before it returns or goes on in the
        // background.
        waitUntil([&] { return !w->EDI_text->isModified(); }, limitSeconds * 1000 - 1000);
        put("save", (nowMs() - before) / 1000);
        put("saved", double(QFileInfo(path).size()));
    }
    put("mem.end", memory().peak);
    bench::endCase(startFolder);
}

// ---- The bare QPlainTextEdit ----

QString decodeBare(const QByteArray& bytes, const QString& encoding) {
    if (encoding == QLatin1String("utf16le")) {
        // The decoder drops a leading byte order mark by default, so the mark does not become a
        // character of the text.
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(bytes);
    }
    if (encoding == QLatin1String("latin1"))
        return QString::fromLatin1(bytes);
    // Any other encoding name ends up here, so a misspelt one is read as UTF-8 and not refused.
    return QString::fromUtf8(bytes);
}

QByteArray encodeBare(const QString& text, const QString& encoding) {
    if (encoding == QLatin1String("utf16le")) {
        // An encoder writes no mark unless told to; with the flag the saved file starts with one.
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return encoder(text);
    }
    if (encoding == QLatin1String("latin1"))
        return text.toLatin1();
    return text.toUtf8();
}

int runPlain(const QString& path, const QString& encoding, const QStringList& steps,
             int limitSeconds) {
    QPlainTextEdit edit;
    edit.resize(900, 620);
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit))
        return 2;
    edit.activateWindow();
    edit.setFocus();
    // Gives the events of showing and focusing time to be handled, so that the empty field's
    // resident size is read after its first paints.
    QTest::qWait(300);
    const double fileSize = double(QFileInfo(path).size());
    // runCase names a failed case by this value.
    putText("kind", QStringLiteral("baseline"));
    put("size", fileSize);
    put("mem.empty", memory().rss);

    PaintWatch watch(edit.viewport());
    Editor editor{&edit, &watch,
                  [&edit] { return qsizetype(edit.document()->characterCount() - 1); },
                  [&edit](qsizetype at) {
                      QTextCursor cursor(edit.document());
                      // Positions in a QTextDocument are int, so a place must stay below 2^31.
                      cursor.setPosition(int(at));
                      edit.setTextCursor(cursor);
                  }};

    GapMeter gaps;
    double start = -1, painted = -1;
    watch.onPaint = [&] {
        // No check of the content is needed here: setPlainText returns before the event loop is
        // entered again, so the first paint after the start already shows the new text.
        if (start >= 0 && painted < 0)
            painted = watch.lastEnd();
    };
    {
        const Watchdog watchdog("open.paint", limitSeconds);
        start = nowMs();
        gaps.start();
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            // The raw bytes are a temporary that dies with this statement, so they are not held
            // while setPlainText builds the document. The QString itself goes at the end of the
            // block, before the paint is awaited.
            QString text = decodeBare(file.readAll(), encoding);
            edit.setPlainText(text);
        }
        waitUntil([&] { return painted >= 0; }, limitSeconds * 1000 - 1000);
    }
    put("open.paint", (painted - start) / 1000);
    measureAfterOpen(&edit, editor, watch, start, gaps, steps, limitSeconds);

    if (steps.contains(QLatin1String("save"))) {
        const Watchdog watchdog("save", limitSeconds);
        const double before = nowMs();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        file.write(encodeBare(edit.toPlainText(), encoding));
        file.close();
        put("save", (nowMs() - before) / 1000);
        put("saved", double(QFileInfo(path).size()));
    }
    put("mem.end", memory().peak);
    std::fflush(stdout);
    // Leaves without tearing down the large document, which would take time and measures nothing.
    // Since _exit does not flush stdio, the line before has to.
    _exit(0);
}

// ---- The driver ----

using Values = std::map<std::string, std::string>;

// Runs one case in a child process and gathers its output by key. A case that ends badly still
// returns the values it printed before, and a line on the reason is added to *failure.
Values runCase(const QString& binary, const QStringList& args, int limitSeconds, QString* failure) {
    Values values;
    if (binary.isEmpty() || !QFileInfo(binary).isExecutable()) {
        values["missing"] = "1";
        return values;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(binary, args);
    // The bound for the whole case, 12 × 60 s = 720 s at a limit of 60. The child's watchdogs end
    // single steps much earlier; this catches what lies outside them. Waiting also drains the
    // child's pipes, so a talkative child does not block.
    if (!child.waitForFinished(limitSeconds * 12 * 1000)) {
        child.kill();
        // Waits without a limit for the killed child to be gone, so that the rest of its output
        // can be read.
        child.waitForFinished(-1);
        values["killed"] = "1";
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        // The first equals sign divides the line, so a value may contain more of them:
        // "question=a=b" gives the value "a=b". Lines without a key in front are passed over, and
        // a repeated key keeps its last value.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq).toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    // Covers a crash, a watchdog's exit code 3 and a case that could not start its window or open
    // its file, which returns 2.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QString why;
        for (const auto& [key, value] : values)
            if (value == "timeout")
                why = QStringLiteral("%1 took over %2 s")
                          .arg(QString::fromStdString(key))
                          .arg(limitSeconds);
        // Being killed outranks a step's timeout found above; the child's error output is used
        // when neither gives a reason.
        if (values.count("killed"))
            why = QStringLiteral("ended after %1 s").arg(limitSeconds * 12);
        if (why.isEmpty()) {
            QStringList said; // Qt's notes about the offscreen platform left out
            for (const QString& line :
                 QString::fromLocal8Bit(child.readAllStandardError()).split(u'\n'))
                if (!line.startsWith(QLatin1String("QStandardPaths")) &&
                    !line.contains(QLatin1String("propagateSizeHints")) && !line.isEmpty())
                    said << line;
            // The last 300 characters are kept, since a process that fails says why at the end.
            why = QStringLiteral("exit code %1 %2")
                      .arg(child.exitCode())
                      .arg(said.join(u' ').right(300));
        }
        *failure +=
            QStringLiteral("- %1, %2: %3\n")
                .arg(QString::fromStdString(values["kind"]),
                     QFileInfo(args.value(2)).fileName().remove(QStringLiteral("work-")), why);
    }
    return values;
}

// The copy that a case opens and saves, fresh from the source and written out to disk, so
// every case starts from the same file in the page cache.
QString workCopy(const QString& source) {
    const QString copy =
        QFileInfo(source).path() + QStringLiteral("/work-") + QFileInfo(source).fileName();
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(copy);
    QFile::copy(source, copy);
    ::sync();
    return copy;
}

struct Column {
    const char* title;
    QString binary;
    const char* mode; // window or plain
};

// Says how cell() reads a value and writes it. Multiple sets a peak against the file's size, and
// KeyMs shows the largest time beside the median.
enum class Unit { Seconds, Ms, Multiple, MiB, KeyMs };

struct Row {
    QString label;
    QString goal;
    // The name under which the case printed the value. For Unit::KeyMs it must end in ".median",
    // because cell() derives the name of the largest value from it.
    std::string key;
    Unit unit;
};

// A missing key, a timeout and text that is no number all give 0 with *ok false, so a caller must
// look at *ok before it uses the result.
double number(const Values& v, const std::string& key, bool* ok) {
    const auto it = v.find(key);
    *ok = it != v.end() && it->second != "timeout";
    return *ok ? QByteArray::fromStdString(it->second).toDouble(ok) : 0;
}

// Formats one table cell and hands the plain number back through *value for the ratio. It stays -1
// when there is no number, which ratio() shows as a dash.
QString cell(const Values& v, const Row& row, int limit, double* value) {
    *value = -1;
    if (v.count("missing"))
        return QStringLiteral("not built");
    const auto it = v.find(row.key);
    if (it != v.end() && it->second == "timeout")
        return QStringLiteral("> %1 s").arg(limit);
    bool ok = false;
    double x = number(v, row.key, &ok);
    if (!ok)
        return QStringLiteral("–");
    bool sizeOk = false;
    const double size = number(v, "size", &sizeOk);
    switch (row.unit) {
    case Unit::Seconds:
        *value = x;
        // Short times keep three decimals: 0.4321 becomes "0.432 s", while 12.34 becomes "12.3 s".
        return QString::number(x, 'f', x < 10 ? 3 : 1) + QStringLiteral(" s");
    case Unit::Ms:
        *value = x;
        // The two marks for a missing paint are caught here: -1 from keyToPaint and the 1e9 that
        // measureKeys puts in its place.
        return x >= 1e8 || x < 0 ? QStringLiteral("no paint")
                                 : QString::number(x, 'f', 1) + QStringLiteral(" ms");
    case Unit::Multiple: {
        bool emptyOk = false;
        // With a file of 100 MB, an empty window of 80 MB and a peak of 280 MB this gives (280 -
        // 80) / 100 = 2.00×, followed by the whole peak as 267 MiB. The ratio column works on the
        // 2.00.
        const double empty = number(v, "mem.empty", &emptyOk);
        *value = (x - empty) / size;
        return QStringLiteral("%1× (%2 MiB)")
            .arg((x - empty) / size, 0, 'f', 2)
            .arg(x / 1048576, 0, 'f', 0);
    }
    case Unit::MiB:
        *value = x;
        return QString::number(x / 1048576, 'f', 0) + QStringLiteral(" MiB");
    case Unit::KeyMs: {
        bool maxOk = false;
        // ".median" has seven characters: "key.type.median" is cut to "key.type" and becomes
        // "key.type.max".
        const std::string maxKey = row.key.substr(0, row.key.size() - 7) + ".max";
        const double largest = number(v, maxKey, &maxOk);
        *value = x;
        if (x >= 1e8)
            return QStringLiteral("no paint");
        return QStringLiteral("%1 / %2 ms").arg(x, 0, 'f', 1).arg(largest, 0, 'f', 1);
    }
    }
    return {};
}

QString ratio(double a, double b) {
    // Catches the -1 of a cell without a number and a division by zero. Otherwise 0.2 s against
    // 0.8 s gives "0.25", and from 10 upwards the decimals are dropped.
    if (a <= 0 || b <= 0)
        return QStringLiteral("–");
    return QString::number(a / b, 'f', a / b < 10 ? 2 : 0);
}

// Needs at least two sets of values, the bare field's first and the engine's second, in the order
// of runAll's columns.
void printRows(const std::vector<Row>& rows, const std::vector<Values>& columns, int limit) {
    for (const Row& row : rows) {
        double base = -1, engine = -1;
        const QString b = cell(columns[0], row, limit, &base);
        const QString e = cell(columns[1], row, limit, &engine);
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(row.label), qPrintable(row.goal),
                    qPrintable(b), qPrintable(e), qPrintable(ratio(engine, base)));
    }
    std::fflush(stdout);
}

QString cpuName() {
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    return {};
}

// Gives 0 when the figure can't be read, which makes runAll skip the 1 GB case.
double memAvailable() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').first().toDouble() * 1024;
    return 0;
}

// 20 MB in one line: minified JSON (spaces only inside its strings), or one word without
// any space or other place to break.
QByteArray oneLine(bool spaces) {
    const char16_t* const* words = benchtext::germanWords();
    // A fixed seed gives the same line on each run.
    QRandomGenerator random(2021);
    QString text;
    constexpr qsizetype Bytes = 20 * 1000 * 1000;
    text.reserve(Bytes);
    if (spaces)
        text += u'[';
    qsizetype bytes = 0;
    // Stops once fewer than 100 bytes are left, so the size comes out near the 20 MB and not
    // exactly on it.
    for (int id = 0; bytes < Bytes - 100; ++id) {
        QString piece;
        if (spaces) {
            piece = QStringLiteral("{\"id\":%1,\"wort\":\"%2\",\"text\":\"")
                        .arg(id)
                        .arg(QString::fromUtf16(words[random.bounded(benchtext::GermanWordCount)]));
            for (int i = 0; i < 6; ++i) {
                if (i)
                    piece += u' ';
                piece += QString::fromUtf16(words[random.bounded(benchtext::GermanWordCount)]);
            }
            piece += QStringLiteral("\"},");
        } else {
            piece = QString::fromUtf16(words[random.bounded(benchtext::GermanWordCount)]);
        }
        text += piece;
        // Counted in UTF-8, as the file is written: an umlaut is one unit of the string but two
        // bytes of the file.
        bytes += piece.toUtf8().size();
    }
    if (spaces) {
        // Each object was added with a comma behind it; the last one has to go before the array is
        // closed.
        text.chop(1);
        text += u']';
    }
    return text.toUtf8();
}

// Generates the files, runs the cases one after another so that they don't compete for memory and
// processor, and prints each group's rows as soon as its cases are done.
int runAll(const QStringList& args) {
    QString folder;
    bool big = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--folder") && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == QLatin1String("--no-big"))
            big = false;
    }
    const QString self = QCoreApplication::applicationFilePath();

    // Line buffering lets the rows appear as they are measured even when the output goes to a file
    // or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    QDir().mkpath(folder);
    const QDir dir(folder);
    // A file without a mark is UTF-8 where the locale's code set is: as on a Linux desktop.
    qputenv("LC_ALL", "C.UTF-8");
    // The children inherit this environment, so the platform chosen here holds for each case; one
    // already set by the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    struct File {
        const char* name;
        const char* bare; // how the bare field decodes it
        QString path;
    };
    // The first entry has to stay UTF-8: it alone gets the key measurements, and the 1 GB file is
    // made from it.
    std::vector<File> files = {
        {"UTF-8", "utf8", dir.filePath(QStringLiteral("utf8.txt"))},
        {"ANSI (Windows-1252)", "latin1", dir.filePath(QStringLiteral("ansi.txt"))},
        {"UTF-16 LE", "utf16le", dir.filePath(QStringLiteral("utf16le.txt"))}};
    const QString bigPath = dir.filePath(QStringLiteral("big.txt"));
    const QString jsonPath = dir.filePath(QStringLiteral("json.txt"));
    const QString wordPath = dir.filePath(QStringLiteral("word.txt"));
    {
        // The block frees this text, which takes about twice its UTF-8 size in memory, before the
        // free memory is checked and the cases start.
        const QString text = benchtext::germanText(Lines100MB);
        writeFileBytes(files[0].path, encodeText(text, TextEncoding::Ansi, AnsiCodePage::Utf8));
        writeFileBytes(files[1].path, encodeText(text, TextEncoding::Ansi, AnsiCodePage::System));
        writeFileBytes(files[2].path, encodeText(text, TextEncoding::Utf16LE));
    }
    writeFileBytes(jsonPath, oneLine(true));
    writeFileBytes(wordPath, oneLine(false));

    // 1 GB: ten times the UTF-8 file, where memory and disk allow.
    QString bigSkipped;
    // Taken now, while the file still exists: the loop over the encodings removes it after its
    // cases.
    const double utf8Size = double(QFileInfo(files[0].path).size());
    const double available = memAvailable();
    // The check below asks for 25 × 1.1 times the UTF-8 file, so 2.75 GB for 100 MB. The big file
    // and its work copy take 20 times that file; the rest is room to spare.
    const double disk = double(QStorageInfo(folder).bytesAvailable());
    if (!big)
        bigSkipped = QStringLiteral("skipped (--no-big)");
    else if (available < 8.0 * 1024 * 1024 * 1024)
        bigSkipped = QStringLiteral("skipped: %1 GiB memory available, 8 GiB needed")
                         .arg(available / 1073741824, 0, 'f', 1);
    else if (disk < 25 * utf8Size * 1.1)
        bigSkipped = QStringLiteral("skipped: %1 GB free in %2, 2.8 GB needed")
                         .arg(disk / 1e9, 0, 'f', 1)
                         .arg(folder);
    if (bigSkipped.isEmpty()) {
        const QByteArray chunk = readFileBytes(files[0].path);
        QFile out(bigPath);
        out.open(QIODevice::WriteOnly);
        for (int i = 0; i < 10; ++i)
            out.write(chunk);
    }

    // Both columns start this same program and differ in the mode. printRows relies on the bare
    // field coming first.
    const std::vector<Column> columns = {{"bare QPlainTextEdit", self, "plain"},
                                         {"engine", self, "window"}};
    QString failures;
    const auto runColumns = [&](const QString& source, const char* bare, const QString& steps,
                                int limit) {
        std::vector<Values> results;
        for (const Column& c : columns) {
            // Each column gets its own copy, because a case with the save step writes over the
            // file it opened.
            const QString copy = workCopy(source);
            // Six arguments, which with the program's name make the argc of 7 that main asks for.
            // The copy must stay at index 2, where runCase looks up the file name for its failure
            // line.
            results.push_back(runCase(c.binary,
                                      {QStringLiteral("--case"), QLatin1String(c.mode), copy,
                                       QLatin1String(bare), steps, QString::number(limit)},
                                      limit, &failures));
            QFile::remove(copy);
        }
        return results;
    };

    const QDate date = QDate::currentDate();
    std::printf("bench_window, %s; %s, %d cores; Qt %s, platform %s; generated German text, LF "
                "breaks, files in the page cache.\n\n",
                qPrintable(date.toString(Qt::ISODate)), qPrintable(cpuName()),
                QThread::idealThreadCount(), qVersion(), qgetenv("QT_QPA_PLATFORM").constData());
    // Printed once for all groups: the later rows continue this table, so nothing else may go to
    // the output between them. Notes on skipped or failed cases wait until the end for that
    // reason.
    std::printf("| Measure | Goal | bare QPlainTextEdit | engine | engine ÷ bare |\n"
                "|---|---|---|---|---|\n");

    constexpr int Limit100 = 60;
    for (size_t f = 0; f < files.size(); ++f) {
        // The key series runs on UTF-8 alone. The other encodings differ in loading and saving,
        // and those two get measured for each.
        const QString steps = f == 0 ? QStringLiteral("keys,save") : QStringLiteral("save");
        const std::vector<Values> r = runColumns(files[f].path, files[f].bare, steps, Limit100);
        const QString n = QString::fromLatin1(files[f].name);
        const double mb = double(QFileInfo(files[f].path).size()) / 1e6;
        std::vector<Row> rows = {
            {QStringLiteral("Open %1 MB %2: Return to first screen painted")
                 .arg(mb, 0, 'f', 0)
                 .arg(n),
             QStringLiteral("≤ 0.5 s"), "open.paint", Unit::Seconds},
            {QStringLiteral("Open %1: to a typed key painted").arg(n), QStringLiteral("≤ 0.5 s"),
             "open.editable", Unit::Seconds},
            {QStringLiteral("Open %1: longest event-loop gap").arg(n), QStringLiteral("≤ 100 ms"),
             "open.gap", Unit::Ms},
            {QStringLiteral("Open %1: peak memory over the empty window").arg(n),
             QStringLiteral("≤ 2.5×"), "mem.open", Unit::Multiple},
        };
        if (f == 0) {
            rows.push_back(
                {QStringLiteral("Empty window, resident"), QString(), "mem.empty", Unit::MiB});
            // Built from the same table the cases walk through, so a key added to Keys gets its
            // row without a change here.
            for (const Key& key : Keys)
                rows.push_back({QStringLiteral("Key to paint, %1: median / max of %2 places")
                                    .arg(QLatin1String(key.name))
                                    .arg(KeyPlaces),
                                QStringLiteral("< 16 ms"),
                                std::string("key.") + key.name + ".median", Unit::KeyMs});
        }
        rows.push_back({QStringLiteral("Save %1 (after edits)").arg(n), QStringLiteral("≤ bare"),
                        "save", Unit::Seconds});
        rows.push_back({QStringLiteral("Peak memory by the end (%1)").arg(n),
                        QStringLiteral("≤ 2.5×"), "mem.end", Unit::Multiple});
        printRows(rows, r, Limit100);
        // Removed as soon as its rows are printed, which frees the disk space for the cases still
        // to come.
        QFile::remove(files[f].path);
    }

    constexpr int LimitLine = 20;
    for (const QString& path : {jsonPath, wordPath}) {
        const bool json = path == jsonPath;
        // The order of the steps counts: Page Up starts from the end that Ctrl+End reached, and
        // the letter is typed where Page Up left the caret. Without a save step the edits never
        // reach the file.
        const std::vector<Values> r =
            runColumns(path, "utf8", QStringLiteral("ctrlend,pageup,type"), LimitLine);
        const QString n = json ? QStringLiteral("20 MB one line, minified JSON")
                               : QStringLiteral("20 MB one line without spaces");
        const std::vector<Row> rows = {
            {n + QStringLiteral(": Open to first screen"), QStringLiteral("≤ 100 ms"), "open.paint",
             Unit::Seconds},
            {n + QStringLiteral(": longest event-loop gap"), QStringLiteral("≤ 100 ms"), "open.gap",
             Unit::Ms},
            {n + QStringLiteral(": Ctrl+End"), QStringLiteral("≤ 100 ms"), "step.ctrlend",
             Unit::Ms},
            {n + QStringLiteral(": Page Up"), QStringLiteral("≤ 100 ms"), "step.pageup", Unit::Ms},
            {n + QStringLiteral(": typing a character"), QStringLiteral("≤ 100 ms"), "step.type",
             Unit::Ms},
            {n + QStringLiteral(": peak memory during Open"), QStringLiteral("≤ 2.5×"), "mem.open",
             Unit::Multiple},
            {n + QStringLiteral(": peak memory by the end"), QStringLiteral("≤ 2.5×"), "mem.end",
             Unit::Multiple},
        };
        printRows(rows, r, LimitLine);
        QFile::remove(path);
    }

    if (bigSkipped.isEmpty()) {
        constexpr int LimitBig = 60;
        std::vector<Values> r;
        // Fills the bare field's place, since printRows expects two columns. No row asks for this
        // key, so each of its cells and each ratio shows a dash.
        r.push_back({{"skipped", "1"}}); // the bare field takes minutes: not run
        for (size_t c = 1; c < columns.size(); ++c) {
            const QString copy = workCopy(bigPath);
            r.push_back(runCase(columns[c].binary,
                                {QStringLiteral("--case"), QLatin1String(columns[c].mode), copy,
                                 QStringLiteral("utf8"), QStringLiteral("ctrlend,type,save"),
                                 QString::number(LimitBig)},
                                LimitBig, &failures));
            QFile::remove(copy);
        }
        // The size goes into the labels, so it has to be read before the file is removed below.
        const double gb = double(QFileInfo(bigPath).size()) / 1e9;
        const QString n = QStringLiteral("%1 GB UTF-8").arg(gb, 0, 'f', 1);
        const std::vector<Row> rows = {
            {n + QStringLiteral(": Open to first screen"), QStringLiteral("opens"), "open.paint",
             Unit::Seconds},
            {n + QStringLiteral(": longest event-loop gap"), QStringLiteral("≤ 100 ms"), "open.gap",
             Unit::Ms},
            {n + QStringLiteral(": Ctrl+End"), QStringLiteral("< 16 ms"), "step.ctrlend", Unit::Ms},
            {n + QStringLiteral(": typing a character"), QStringLiteral("< 16 ms"), "step.type",
             Unit::Ms},
            {n + QStringLiteral(": Save"), QStringLiteral("saves"), "save", Unit::Seconds},
            {n + QStringLiteral(": peak memory during Open"), QStringLiteral("≤ 2.5×"), "mem.open",
             Unit::Multiple},
            {n + QStringLiteral(": peak memory by the end"), QStringLiteral("≤ 2.5×"), "mem.end",
             Unit::Multiple},
        };
        printRows(rows, r, LimitBig);
        QFile::remove(bigPath);
    } else {
        // The empty line in front ends the Markdown table, so the note does not become a row of
        // it.
        std::printf("\n1 GB file: %s.\n", qPrintable(bigSkipped));
    }

    std::printf(
        "\nTimes from the Return in the file dialog (bare field: from reading the file) to the "
        "end of the viewport's paint; keys from sending the key to the end of the next paint. "
        "Memory: the process's peak (VmHWM) less the empty window's resident size, as a multiple "
        "of the file, with the peak itself in brackets. Ratios on the first figure of a cell. "
        "'> N s': the step did not finish in N s and the case was ended. The bare field decodes "
        "ANSI as Latin-1 and saves with LF breaks, the program writes CR LF.\n");
    if (!failures.isEmpty())
        std::printf("\nCases that ended early:\n%s", qPrintable(failures));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::clock().start();
    // The form in which runCase starts this program for a single case; with other arguments it
    // acts as the driver.
    if (argc == 7 && QByteArray(argv[1]) == "--case") {
        // The platform is chosen while the application object is built, so the variable has to be
        // set before that. It matters when a case is started by hand, without the driver's
        // environment.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QString mode = QString::fromLocal8Bit(argv[2]);
        const QString path = QString::fromLocal8Bit(argv[3]);
        const QString encoding = QString::fromLocal8Bit(argv[4]);
        const QStringList steps = QString::fromLocal8Bit(argv[5]).split(u',');
        const int limit = QByteArray(argv[6]).toInt();
        if (mode == QLatin1String("window")) {
            Startup::setSystemLocale();
            Application app(argc, argv);
            // Closing a window must not quit the application, which would end the event loops that
            // the waits run in.
            QApplication::setQuitOnLastWindowClosed(false);
            Startup::loadTranslations(app);
            return runWindow(path, steps, limit);
        }
        // The bare field gets a plain QApplication, without the program's own application class,
        // locale setup and translations, so its memory and times carry none of them.
        QApplication app(argc, argv);
        return runPlain(path, encoding, steps, limit);
    }
    // The driver shows no window of its own, so the core application is enough; it supplies the
    // path of this program for starting the cases.
    QCoreApplication app(argc, argv);
    return runAll(app.arguments());
}
