// Open and Save of a 100 MB file through the text engine's loader and writer, beside the text
// area's path of today. Generates a German text of 1.5 million lines with LF breaks, as UTF-8
// (no mark), Windows-1252 and UTF-16 LE, then runs each way of each file in a process of its
// own, so that the peak memory (VmHWM) is that case's alone, and prints a table.
//
//   bench_load [folder]     the folder for the generated files (default: a temporary one)

#include "germantext.h"
#include "procmemory.h"

#include "editor/textarea.h"
#include "editor/textlines.h"
#include "text/largebuffer.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "text/textstream.h"
#include "textview/textloader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace papyrant;

namespace {

constexpr int Lines = 1500000;
constexpr qsizetype Capacity = std::numeric_limits<int>::max() - 1;

void print(const char* key, double value) {
    std::printf("%s=%.6f\n", key, value);
}

double seconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// The loader on this thread, then the writer; last the decoder alone, from the file's bytes in
// memory into a destination of huge pages.
int runSync(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    std::optional<LoadedText> loaded = loadTextFile(path, Capacity);
    print("load", seconds(clock));
    print("loadPeak", double(benchmemory::statusBytes("VmHWM:")));
    print("units", double(loaded->buffer.length()));
    std::printf("encoding=%s, %s\n", encodingName(loaded->encoding),
                codePageName(loaded->codePage));

    clock.restart();
    QByteArray bytes = encodeBuffer(loaded->buffer, loaded->encoding, loaded->codePage);
    print("write", seconds(clock));
    print("writePeak", double(benchmemory::statusBytes("VmHWM:")));
    const qsizetype written = bytes.size();
    bytes = QByteArray();

    // The encoder alone, as Save's thread runs it: piece after piece into one buffer. Its own
    // processor time, so that other programs on the machine count little.
    const auto threadSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double encodeStart = threadSeconds();
    encodeBuffer(loaded->buffer, loaded->encoding, loaded->codePage,
                 [](QByteArrayView) { return true; });
    print("encode", (threadSeconds() - encodeStart) * 1e9 / double(loaded->buffer.length()));
    loaded.reset();

    const QByteArray file = readFileBytes(path);
    const qsizetype room = StreamDecoder::unitsForFile(file.size(), file);
    std::unique_ptr<char16_t[]> out(new char16_t[size_t(room)]);
    adviseLargeBuffer(out.get(), room * qsizetype(sizeof(char16_t)));
    constexpr qsizetype Chunk = qsizetype(4) << 20;
    clock.restart();
    qsizetype used = 0;
    StreamDecoder decoder;
    for (bool whole = false; !whole;) {
        used = 0;
        whole = true;
        for (qsizetype at = 0; whole && at < file.size(); at += Chunk) {
            const QByteArrayView chunk =
                QByteArrayView(file).sliced(at).first(qMin(Chunk, file.size() - at));
            const qsizetype units = decoder.feed(chunk, out.get() + used);
            whole = units != StreamDecoder::Restart;
            used += units;
        }
        if (whole) {
            const qsizetype units = decoder.finish(out.get() + used);
            whole = units != StreamDecoder::Restart;
            used += units;
        }
    }
    print("decode", seconds(clock));
    print("written", double(written));
    return 0;
}

// The loader on its thread, while the event loop runs: how long, and the longest the window's
// thread waited for a timer of 5 ms.
int runThread(const QString& path) {
    TextLoader loader;
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    qint64 longestTick = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestTick = qMax(longestTick, sinceTick.restart()); });
    int progress = 0;
    QObject::connect(&loader, &TextLoader::progress, [&] { ++progress; });
    QObject::connect(&loader, &TextLoader::finished, &loop, &QEventLoop::quit);
    clock.start();
    sinceTick.start();
    tick.start();
    loader.start(path, Capacity);
    loop.exec();
    LoadedText loaded = loader.takeResult();
    print("load", seconds(clock));
    print("loadPeak", double(benchmemory::statusBytes("VmHWM:")));
    print("longestTick", double(longestTick));
    print("progress", progress);
    return 0;
}

// Open and Save as the text area does them today.
int runToday(const QString& path) {
    TextArea area;
    area.resize(800, 600);
    area.show();
    TextLines lines(&area);
    QElapsedTimer clock;
    clock.start();
    lines.LoadFromFile(path);
    print("load", seconds(clock));
    print("loadPeak", double(benchmemory::statusBytes("VmHWM:")));
    clock.restart();
    {
        const QString text = area.text();
        const QByteArray bytes = encodeText(text, lines.Encoding, lines.AnsiPage);
        print("write", seconds(clock));
        print("written", double(bytes.size()));
    }
    print("writePeak", double(benchmemory::statusBytes("VmHWM:")));
    return 0;
}

std::map<std::string, double> runChild(const QStringList& args, QString* failure) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    std::map<std::string, double> values;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        *failure += QString::fromLocal8Bit(child.readAllStandardError()).left(300);
    return values;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--sync") {
        QCoreApplication app(argc, argv);
        return runSync(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--thread") {
        QCoreApplication app(argc, argv);
        return runThread(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--today") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runToday(QString::fromLocal8Bit(argv[2]));
    }

    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);
    // A file without a mark is UTF-8 where the locale's code set is: as on a Linux desktop.
    qputenv("LC_ALL", "C.UTF-8");

    struct Case {
        const char* name;
        TextEncoding encoding;
        QString path;
    };
    std::vector<Case> cases = {{"UTF-8", TextEncoding::Ansi, {}},
                               {"Windows-1252", TextEncoding::Ansi, {}},
                               {"UTF-16 LE", TextEncoding::Utf16LE, {}}};
    {
        const QString text = benchtext::germanText(Lines);
        for (Case& c : cases) {
            c.path = QDir(folder).filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
            const AnsiCodePage page =
                QByteArray(c.name) == "UTF-8" ? AnsiCodePage::Utf8 : AnsiCodePage::System;
            writeFileBytes(c.path, encodeText(text, c.encoding, page));
        }
    }

    std::printf("Open and Save of %d lines of German text, breaks LF; files from the page cache.\n"
                "Seconds, and in brackets the peak memory (VmHWM) of the case's process as a "
                "multiple of the file's size.\n\n",
                Lines);
    std::printf("%-13s %7s | %7s | %16s | %16s %9s | %16s | %16s | %16s | %6s\n", "file", "MB",
                "decode", "load", "load on thread", "UI wait", "load today", "write",
                "write today", "encode");
    for (const Case& c : cases) {
        const double size = double(QFileInfo(c.path).size());
        QString failure;
        auto sync = runChild({"--sync", c.path}, &failure);
        auto thread = runChild({"--thread", c.path}, &failure);
        auto today = runChild({"--today", c.path}, &failure);
        const auto cell = [size](std::map<std::string, double>& v, const char* time,
                                 const char* peak) {
            std::printf(" %7.3f (%5.2fx) |", v[time], v[peak] / size);
        };
        std::printf("%-13s %7.1f | %7.3f |", c.name, size / 1e6, sync["decode"]);
        cell(sync, "load", "loadPeak");
        std::printf(" %7.3f (%5.2fx) %6.0f ms |", thread["load"], thread["loadPeak"] / size,
                    thread["longestTick"]);
        cell(today, "load", "loadPeak");
        cell(sync, "write", "writePeak");
        cell(today, "write", "writePeak");
        std::printf(" %6.2f\n", sync["encode"]);
        if (sync["written"] != today["written"])
            std::printf("  (the writers gave %.0f and %.0f bytes)\n", sync["written"],
                        today["written"]);
        if (!failure.isEmpty())
            std::printf("  (failed: %s)\n", qPrintable(failure));
        QFile::remove(c.path);
    }
    std::printf("\ndecode: the decoder alone, from the bytes in memory into huge pages.\n"
                "UI wait: the longest wait of the loading process's event loop for a 5 ms "
                "timer.\n"
                "write: the text encoded with CR LF breaks, without writing the file; 'write "
                "today' takes the text area's text and encodes it.\n"
                "encode: the encoder alone as Save runs it, a piece at a time into one buffer, "
                "ns of its thread's processor time a unit.\n");
    return 0;
}
