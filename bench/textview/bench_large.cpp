// The main window on a large document, one operation at a time: Save, Copy, Cut, Paste, Select
// all with Delete or typing, and undo and redo of those. Each operation gives the longest wait of
// the window's event loop while it runs, its time to the end of the viewport's paint (a threaded
// save: to its end), and the process's peak memory meanwhile as a multiple of the file. Open gives
// its time to the first screen and to the end of the process's CPU use, beside `wc -l` and `cp`
// of the same file in the same run. Generated German text of 100 MB and 1 GB, UTF-8.
//
//   bench_large [--folder DIR] [--no-big]
//       all cases, a Markdown table
//   bench_large --case OPERATION FILE
//       one operation in this process, printed as key=value lines
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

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
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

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

// VmRSS or VmHWM of this process, in bytes.
double memoryField(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
    return 0;
}

// The peak starts again from what is resident now.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

// Counts the viewport's paints.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* viewport) { viewport->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One operation run from the event loop as a user's command is: the time until `done` holds and
// the viewport painted after it, the longest wait of the loop meanwhile, and the peak memory over
// what was resident before, under `name`.
void measure(const std::string& name, TFRM_main* w,
             const std::function<void()>& operation, const std::function<bool()>& done) {
    QTest::qWait(200);
    resetPeak();
    const double resident = memoryField("VmRSS:");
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
    put((name + ".mem").c_str(), memoryField("VmHWM:") - resident);
}

int runCase(const QString& operation, const QString& path) {
    const QTemporaryDir startFolder;
    TFRM_main* w = bench::startMainWindow(startFolder);
    if (!w)
        return 2;
    put("size", double(QFileInfo(path).size()));
    TextArea* text = w->EDI_text;
    PaintCount paints(text->viewport());

    // Open: to the first screen, then to the end of the process's CPU use (sampled every 10 ms
    // for two seconds after the text is in).
    const double cpuBefore = cpuMs();
    const double openStart = nowMs();
    const int paintsBefore = paints.paints;
    w->openFile(path);
    waitUntil([&] { return paints.paints > paintsBefore; }, 60000);
    const double shown = nowMs();
    std::vector<std::pair<double, double>> samples; // time, CPU
    while (nowMs() - shown < 2000) {
        samples.emplace_back(nowMs(), cpuMs());
        QTest::qWait(10);
    }
    // Idle from the first moment after which the next 200 ms take less than 10 ms of CPU.
    double idle = samples.back().first;
    for (size_t i = 0; i < samples.size(); ++i) {
        size_t j = i;
        while (j < samples.size() && samples[j].first - samples[i].first < 200)
            ++j;
        if (j < samples.size() && samples[j].second - samples[i].second < 10) {
            idle = samples[i].first;
            break;
        }
    }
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
    QProcess child;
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

// Seconds a command takes on the file, the best of three.
double commandSeconds(const QString& program, const QStringList& args) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, args);
        process.waitForFinished(-1);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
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

void runSize(const QString& source, const QString& title, bool withPaste) {
    const double size = double(QFileInfo(source).size());
    const double wc = commandSeconds(QStringLiteral("wc"), {QStringLiteral("-l"), source});
    const QString copy = source + QStringLiteral(".cp");
    const double cp = commandSeconds(QStringLiteral("cp"), {source, copy});
    // Save syncs its file before it replaces the old one; cp leaves the bytes in the page cache.
    const double cpSync = commandSeconds(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), source, copy});
    QFile::remove(copy);

    std::map<std::string, Values> results;
    for (const Measure& m : Measures) {
        if (results.count(m.operation) || (!withPaste && QLatin1String(m.operation) == "paste"))
            continue;
        const QString work = source + QStringLiteral(".work");
        QFile::remove(work);
        QFile::copy(source, work);
        ::sync();
        results[m.operation] = runChild(QLatin1String(m.operation), work);
        QFile::remove(work);
    }

    std::printf("\n%s (%.0f MB): `wc -l` %.3f s, `cp` %.3f s, `cp` and `sync` of the copy %.3f s\n\n",
                qPrintable(title), size / 1e6, wc, cp, cpSync);
    const Values& open = results["save"];
    std::printf("| Open | first screen | end of CPU use | ÷ `wc -l` |\n|---|---|---|---|\n");
    const double idle = open.count("open.idle") ? std::stod(open.at("open.idle")) : 0;
    std::printf("| | %s s | %s s | %.1f |\n\n", qPrintable(value(open, "open.paint", 3)),
                qPrintable(value(open, "open.idle", 3)), idle / wc);
    std::printf("| Operation | longest wait | time | peak memory ÷ file |\n|---|---|---|---|\n");
    for (const Measure& m : Measures) {
        if (!results.count(m.operation))
            continue;
        const Values& v = results[m.operation];
        const std::string k = m.key;
        std::printf("| %s | %s ms | %s s | %s× |\n", m.label, qPrintable(value(v, k + ".gap", 1)),
                    qPrintable(value(v, k + ".time", 3)),
                    qPrintable(value(v, k + ".mem", 2, 1 / size)));
    }
    if (results["save"].count("save.time"))
        std::printf("\nSave ÷ `cp`: %.2f; Save ÷ `cp` and `sync`: %.2f\n",
                    std::stod(results["save"].at("save.time")) / cp,
                    std::stod(results["save"].at("save.time")) / cpSync);
    std::fflush(stdout);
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
    const QByteArray bytes =
        encodeText(benchtext::germanText(1500000), TextEncoding::Ansi, AnsiCodePage::Utf8);
    writeFileBytes(small, bytes);
    std::printf("bench_large, Qt %s, platform %s, %d cores\n", qVersion(),
                qgetenv("QT_QPA_PLATFORM").constData(), QThread::idealThreadCount());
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
    return runAll(app.arguments());
}
