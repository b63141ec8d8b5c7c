// The main window on a large document, one operation at a time: Save, Copy, Cut, Paste, Select
// all with Delete or typing, and undo and redo of those. Each operation gives the longest wait of
// the window's event loop while it runs, its time to the end of the viewport's paint (a threaded
// save: to its end), and the process's peak memory meanwhile as a multiple of the file. Every
// case opens the file first, in a process of its own: Open gives the median of those opens to
// the first screen and to the end of the process's CPU use, beside `wc -l` of the same file run
// before each. Save runs in rounds in turn with `cp` and `sync` of the same bytes and `cp` alone,
// and gives the medians. Generated German text of 100 MB and 1 GB, UTF-8.
//
//   bench_large [--folder DIR] [--no-big]
//       all cases, Markdown tables
//   bench_large --case OPERATION FILE
//       one operation in this process, printed as key=value lines
//   bench_large --text FILE
//       writes the 100 MB text to FILE, for a profile of one case
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "eventclock.h"
#include "germantext.h"
#include "procmemory.h"
#include "startwindow.h"

#include "app/application.h"
#include "app/startup.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/textarea.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace papyrant;

namespace {

using bench::GapMeter;
using bench::nowMs;

void put(const char* key, double value) {
    std::printf("%s=%.6f\n", key, value);
    std::fflush(stdout);
}

double milliseconds(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// The CPU time of all of the process's threads, or only that in the kernel.
double cpuMs(bool kernelOnly = false) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return milliseconds(usage.ru_stime) + (kernelOnly ? 0 : milliseconds(usage.ru_utime));
}

// Until the process has used less than 10 ms of CPU in each of three spans of 200 ms (at most
// 20 s): work started before, such as the recovery journal's first record after a change
// (which waits a moment before it writes), is not counted to the next operation.
void waitForIdle() {
    for (int i = 0, calm = 0; i < 100 && calm < 3; ++i) {
        const double before = cpuMs();
        QTest::qWait(200);
        calm = cpuMs() - before < 10 ? calm + 1 : 0;
    }
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// Counts the viewport's paints, and those that show some text.
class PaintCount : public QObject {
public:
    explicit PaintCount(TextArea* text) : m_text(text) {
        text->viewport()->installEventFilter(this);
    }
    int paints = 0;
    int withText = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (m_text->storedLength() > 0)
                ++withText;
        }
        return false;
    }

private:
    TextArea* m_text;
};

// One operation run from the event loop as a user's command is: the time until `done` holds and
// the viewport painted after it, the longest wait of the loop meanwhile, and the peak memory over
// what was resident before, under `name`.
void measure(const std::string& name, TFRM_main* w,
             const std::function<void()>& operation, const std::function<bool()>& done) {
    QTest::qWait(200);
    benchmemory::resetPeak();
    const double resident = double(benchmemory::statusBytes("VmRSS:"));
    GapMeter gaps;
    bool ran = false;
    double start = 0;
    gaps.start();
    QTimer::singleShot(20, w, [&] {
        start = nowMs();
        operation();
        ran = true;
    });
    const bool finished = waitUntil([&] { return ran && done(); }, 120000);
    // What the operation left to show, painted now.
    QCoreApplication::sendPostedEvents();
    w->EDI_text->viewport()->repaint();
    const double end = nowMs();
    const double gap = gaps.stop();
    if (!finished) {
        std::printf("%s=timeout\n", name.c_str());
        return;
    }
    put((name + ".time").c_str(), (end - start) / 1000);
    put((name + ".gap").c_str(), gap);
    put((name + ".mem").c_str(), double(benchmemory::statusBytes("VmHWM:")) - resident);
}

int runCase(const QString& operation, const QString& path) {
    const QTemporaryDir startFolder;
    TFRM_main* w = bench::startMainWindow(startFolder);
    if (!w)
        return 2;
    put("size", double(QFileInfo(path).size()));
    TextArea* text = w->EDI_text;
    PaintCount paints(text);

    // Open: to the first screen, then to the end of the process's CPU use. The empty window may
    // paint while the file is read (a blink of the cursor): only a paint with the text counts.
    const double cpuBefore = cpuMs();
    const double kernelBefore = cpuMs(true);
    const double openStart = nowMs();
    w->openFile(path);
    waitUntil([&] { return paints.withText > 0; }, 60000);
    const double shown = nowMs();
    put("open.shown.cpu", (cpuMs() - cpuBefore) / 1000);
    put("open.shown.kernel", (cpuMs(true) - kernelBefore) / 1000);
    // The CPU use of every thread, sampled every 10 ms for two seconds after the first screen.
    std::vector<std::pair<double, double>> samples{{shown, cpuMs()}}; // time, CPU
    while (nowMs() - shown < 2000) {
        QTest::qWait(10);
        samples.emplace_back(nowMs(), cpuMs());
    }
    // Idle from the end of the last span in which the process used a fifth of a core or more.
    // The blinking cursor takes far less, and a thread the busy machine kept waiting for a while
    // does not end the open early.
    double idle = shown;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].second - samples[i - 1].second >=
            0.2 * (samples[i].first - samples[i - 1].first))
            idle = samples[i].first;
    put("open.paint", (shown - openStart) / 1000);
    put("open.idle", (idle - openStart) / 1000);
    put("open.cpu", (samples.back().second - cpuBefore) / 1000);

    const auto notModified = [text] { return !text->isModified(); };
    const auto always = [] { return true; };
    const qsizetype length = text->storedLength();
    if (operation == QLatin1String("save")) {
        text->setModified(true);
        // The journal writes the text when it first changes: its bytes reach the disk first, as
        // the copy's do before `cp` and `sync` are timed.
        waitForIdle();
        ::sync();
        measure("save", w, [w] { w->DateiSpeichern->trigger(); }, notModified);
        put("saved", double(QFileInfo(path).size()));
    } else if (operation == QLatin1String("copy")) {
        text->selectAll();
        measure("copy", w, [w] { w->EditCopy1->trigger(); }, always);
        // What a program pasting it costs us: the text handed out as the X11 clipboard asks
        // for it, as UTF-8 bytes from the window's thread.
        measure("give", w,
            [text] {
                const QByteArray given =
                    QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
                text->viewport()->update();
                if (given.size() < 10)
                    std::printf("given=short\n");
            },
            always);
    } else if (operation == QLatin1String("cut")) {
        text->selectAll();
        measure("cut", w, [w] { w->EditCut1->trigger(); }, always);
        measure("undo", w, [w] { w->BearbeitenRueckgaengig->trigger(); }, always);
    } else if (operation == QLatin1String("paste")) {
        // Another program's text: the file's own, as the clipboard hands it over.
        auto* data = new QMimeData;
        data->setText(QString::fromUtf8(readFileBytes(path)));
        QApplication::clipboard()->setMimeData(data);
        text->select(length, length);
        measure("paste", w, [w] { w->EditPaste1->trigger(); }, always);
        if (text->storedLength() != 2 * length)
            std::printf("pasted=wrong\n");
        measure("undo", w, [w] { w->BearbeitenRueckgaengig->trigger(); }, always);
    } else if (operation == QLatin1String("delete")) {
        measure("selectall", w, [w] { w->BearbeitenAllesMarkieren->trigger(); }, always);
        measure("delete", w, [text] { QTest::keyClick(text, Qt::Key_Delete); }, always);
        measure("undo", w, [w] { w->BearbeitenRueckgaengig->trigger(); }, always);
        measure("redo", w, [w] { w->BearbeitenWiederherstellen->trigger(); }, always);
    } else if (operation == QLatin1String("type")) {
        text->selectAll();
        measure("type", w, [text] { QTest::keyClick(text, Qt::Key_A); }, always);
        measure("undo", w, [w] { w->BearbeitenRueckgaengig->trigger(); }, always);
        measure("redo", w, [w] { w->BearbeitenWiederherstellen->trigger(); }, always);
        if (text->storedLength() != 1)
            std::printf("typed=wrong\n");
    }
    bench::endCase(startFolder);
}

// ---- The driver ----

using Values = std::map<std::string, std::string>;

Values runChild(const QString& operation, const QString& path) {
    // The case's start folder goes below this one, which goes with all in it once the case has
    // ended: its journal's thread may still make a folder while the case removes its own.
    const QTemporaryDir caseTemp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), caseTemp.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), operation, path});
    Values values;
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished(-1);
        values["failed"] = "ended after 600 s";
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq).toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    if (child.exitCode() != 0 && !values.count("failed"))
        values["failed"] = "exit code " + std::to_string(child.exitCode());
    return values;
}

// Seconds from the start of a command to its end, as `time` gives them.
double commandSeconds(const QString& program, const QStringList& args) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Several timings of one thing. Single ones scatter too much on a shared machine: the median is
// quoted, the smallest and the largest show the spread.
class Series {
public:
    void add(double value) { m_values.push_back(value); }
    // The value under key in a case's output, when it has one.
    void add(const Values& v, const std::string& key) {
        const auto it = v.find(key);
        if (it != v.end() && it->second != "timeout")
            add(std::stod(it->second));
    }
    bool empty() const { return m_values.empty(); }
    size_t count() const { return m_values.size(); }
    double median() const {
        std::vector<double> v = m_values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return *std::min_element(m_values.begin(), m_values.end()); }
    double max() const { return *std::max_element(m_values.begin(), m_values.end()); }

private:
    std::vector<double> m_values;
};

// A row of a table of medians: the label, the median, the spread.
void putSeries(const char* label, const Series& s, int decimals = 3, const char* unit = " s") {
    if (s.empty()) {
        std::printf("| %s | – | – |\n", label);
        return;
    }
    std::printf("| %s | %.*f%s | %.*f–%.*f%s |\n", label, decimals, s.median(), unit, decimals,
                s.min(), decimals, s.max(), unit);
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

struct Measure {
    const char* operation;
    const char* key;
    const char* label;
};

const Measure Measures[] = {
    {"save", "save", "Save (after a change)"},
    {"copy", "copy", "Select all, Copy"},
    {"copy", "give", "The copied text handed to a program that pastes it"},
    {"cut", "cut", "Select all, Cut"},
    {"cut", "undo", "Undo of the Cut"},
    {"paste", "paste", "Paste of another program's text as large as the file"},
    {"paste", "undo", "Undo of the Paste"},
    {"delete", "selectall", "Select all"},
    {"delete", "delete", "Select all, Delete"},
    {"delete", "undo", "Undo of the Delete"},
    {"delete", "redo", "Redo of the Delete"},
    {"type", "type", "Select all, typing a character"},
    {"type", "undo", "Undo of the typing"},
    {"type", "redo", "Redo of the typing"},
};

QString value(const Values& v, const std::string& key, int decimals, double scale = 1) {
    const auto it = v.find(key);
    if (it == v.end())
        return v.count("failed") ? QString::fromStdString(v.at("failed")) : QStringLiteral("–");
    if (it->second == "timeout")
        return QStringLiteral("timeout");
    return QString::number(QByteArray::fromStdString(it->second).toDouble() * scale, 'f',
                           decimals);
}

// Rounds of Save in turn with `cp` and `sync` and with `cp`: a figure of each in every round, so
// that what the machine's other work does to the disk meets all three alike.
constexpr int SaveRounds = 3;

void runSize(const QString& source, const QString& title, bool withPaste) {
    const double size = double(QFileInfo(source).size());
    const QString work = source + QStringLiteral(".work");
    const QString copy = source + QStringLiteral(".cp");
    const auto wc = [&] {
        return commandSeconds(QStringLiteral("wc"), {QStringLiteral("-l"), source});
    };
    const auto startOnly = [] { return commandSeconds(QStringLiteral("true"), {}); };
    // Gone, and what earlier steps left unwritten on the disk, so that the next one is not
    // charged with it.
    const auto fresh = [](const QString& file) {
        QFile::remove(file);
        ::sync();
    };
    // The first run of a program may meet its file or itself out of the page cache.
    wc();
    startOnly();

    Series wcTimes, starts, shown, idle, shownCpu, shownKernel;
    // Every case opens its own copy of the file first: each gives the figures of an open, and
    // `wc -l` runs once before each.
    const auto runCopy = [&](const char* operation) {
        wcTimes.add(wc());
        starts.add(startOnly());
        fresh(work);
        QFile::copy(source, work);
        ::sync();
        const Values v = runChild(QLatin1String(operation), work);
        QFile::remove(work);
        shown.add(v, "open.paint");
        idle.add(v, "open.idle");
        shownCpu.add(v, "open.shown.cpu");
        shownKernel.add(v, "open.shown.kernel");
        return v;
    };

    std::map<std::string, Values> results;
    Series save, saveGap, saveMemory, cpSync, cp;
    for (int round = 0; round < SaveRounds; ++round) {
        const Values v = runCopy("save");
        save.add(v, "save.time");
        saveGap.add(v, "save.gap");
        saveMemory.add(v, "save.mem");
        if (!results.count("save") || v.count("failed"))
            results["save"] = v;
        fresh(copy);
        cpSync.add(
            commandSeconds(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""),
                            source, copy}));
        fresh(copy);
        cp.add(commandSeconds(QStringLiteral("cp"), {source, copy}));
        fresh(copy);
    }
    for (const Measure& m : Measures) {
        if (results.count(m.operation) || (!withPaste && QLatin1String(m.operation) == "paste"))
            continue;
        results[m.operation] = runCopy(m.operation);
    }

    std::printf("\n%s (%.0f MB), load average now %s\n\n", qPrintable(title), size / 1e6,
                loadAverage().constData());
    std::printf(
        "| Open in %zu processes, `wc -l` before each | median | min–max |\n|---|---|---|\n",
        shown.count());
    putSeries("Open to the first screen", shown);
    putSeries("Open to the end of its CPU use", idle);
    putSeries("CPU time of all threads to the first screen", shownCpu);
    putSeries("of which in the kernel: reading, clearing the text's fresh pages", shownKernel);
    putSeries("`wc -l` of the file: its process from start to end, as `time` gives it", wcTimes);
    putSeries("of which starting a process (`true`)", starts);
    if (!idle.empty())
        std::printf("| Open to the end of its CPU use ÷ `wc -l`, medians | %.1f | |\n",
                    idle.median() / wcTimes.median());

    std::printf("\n| Save, %d rounds in turn with `cp`, each to a fresh file | median | min–max "
                "|\n|---|---|---|\n",
                SaveRounds);
    putSeries("Save after a change: written, synced, then put in the old file's place", save);
    putSeries("`cp` of the same bytes to a new file and `sync` of it: like for like", cpSync);
    putSeries("`cp` alone: the bytes stay in the page cache", cp);
    if (!save.empty()) {
        std::printf("| Save ÷ `cp` and `sync`, medians | %.2f | |\n",
                    save.median() / cpSync.median());
        std::printf("| Save ÷ `cp`, medians | %.2f | |\n", save.median() / cp.median());
    }

    std::printf("\n| Operation | longest wait | time | peak memory ÷ file |\n|---|---|---|---|\n");
    for (const Measure& m : Measures) {
        if (!results.count(m.operation))
            continue;
        const Values& v = results[m.operation];
        const std::string k = m.key;
        if (k == "save" && !save.empty()) {
            std::printf(
                "| %s, %zu rounds: the longest of them, the median, the largest | %.1f ms | "
                "%.3f s | %.2f× |\n",
                m.label, save.count(), saveGap.max(), save.median(), saveMemory.max() / size);
            continue;
        }
        std::printf("| %s | %s ms | %s s | %s× |\n", m.label, qPrintable(value(v, k + ".gap", 1)),
                    qPrintable(value(v, k + ".time", 3)),
                    qPrintable(value(v, k + ".mem", 2, 1 / size)));
    }
    std::fflush(stdout);
}

// The generated German text of about 100 MB, UTF-8.
QByteArray hundredMegabytes() {
    return encodeText(benchtext::germanText(1500000), TextEncoding::Ansi, AnsiCodePage::Utf8);
}

int runAll(const QStringList& args) {
    QString folder = QDir::tempPath();
    const qsizetype f = args.indexOf(QStringLiteral("--folder"));
    if (f > 0 && f + 1 < args.size())
        folder = args[f + 1];
    const bool big = !args.contains(QStringLiteral("--no-big"));
    qputenv("LC_ALL", "C.UTF-8");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QDir dir(folder);
    const QString small = dir.filePath(QStringLiteral("large-100.txt"));
    const QString large = dir.filePath(QStringLiteral("large-1000.txt"));
    const QByteArray bytes = hundredMegabytes();
    writeFileBytes(small, bytes);
    std::printf("bench_large, Qt %s, platform %s, %d cores, load average %s\n", qVersion(),
                qgetenv("QT_QPA_PLATFORM").constData(), QThread::idealThreadCount(),
                loadAverage().constData());
    runSize(small, QStringLiteral("100 MB UTF-8"), true);
    QFile::remove(small);
    if (big) {
        if (QStorageInfo(folder).bytesAvailable() < qint64(bytes.size()) * 35) {
            std::printf("\n1 GB: skipped, too little room in %s\n", qPrintable(folder));
            return 0;
        }
        {
            QFile out(large);
            if (!out.open(QIODevice::WriteOnly))
                return 2;
            for (int i = 0; i < 10; ++i)
                out.write(bytes);
        }
        // Paste of 1 GB from another program would need the program's 2 GB string beside ours.
        runSize(large, QStringLiteral("1 GB UTF-8"), false);
        QFile::remove(large);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::clock().start();
    if (argc == 4 && QByteArray(argv[1]) == "--case") {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        Startup::setSystemLocale();
        Application app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        Startup::loadTranslations(app);
        return runCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--text") {
        writeFileBytes(QString::fromLocal8Bit(argv[2]), hundredMegabytes());
        return 0;
    }
    return runAll(app.arguments());
}
