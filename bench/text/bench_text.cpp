// Open and Save throughput: generates text files of 1, 20 and 100 MB in ANSI, UTF-8 and
// UTF-16 LE, then opens and saves each through the text area's line list, as the commands do,
// and prints the time per byte of every step and the peak memory. Each file runs in a process
// of its own, so that the peak memory is that file's.
//
//   bench_text [folder]     the folder for the generated files (default: a temporary one)

#include "germantext.h"

#include "editor/textarea.h"
#include "editor/textlines.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace papyrant;

namespace {

const std::vector<const char*> LoadPhases = {"read", "decode", "normalise", "set text"};
const std::vector<const char*> SavePhases = {"get text", "encode", "write"};

// The benchmarks' German words in lines of about 70 characters ended by LF, as a file from a
// Linux editor would be.
QString generateText(qsizetype units) {
    const char16_t* const* words = benchtext::germanWords();
    QRandomGenerator random(2020);
    QString text;
    text.reserve(units + 32);
    qsizetype lineStart = 0;
    while (text.size() < units) {
        text.append(QString::fromUtf16(words[random.bounded(benchtext::GermanWordCount)]));
        if (text.size() - lineStart > 70) {
            text.append(u'\n');
            lineStart = text.size();
        } else {
            text.append(u' ');
        }
    }
    text.truncate(units);
    return text;
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One file: open it into a fresh text area and save it back, printing "phase nanoseconds".
int runCase(const QString& path, const QString& savePath) {
    TextArea area;
    area.resize(800, 600);
    area.show();
    TextLines lines(&area);
    QElapsedTimer clock;
    std::map<std::string, qint64> times;
    lines.phaseDone = [&](const char* phase) {
        times[phase] += clock.nsecsElapsed();
        clock.restart();
    };
    clock.start();
    lines.LoadFromFile(path);
    QCoreApplication::processEvents(); // the first paint of the new text
    times["first paint"] = clock.nsecsElapsed();
    clock.restart();
    lines.SaveToFile(savePath);

    // The codec once more, now on memory that the process already has from the kernel.
    {
        const QByteArray bytes = readFileBytes(path);
        const DetectedEncoding detected = detectEncoding(bytes);
        clock.restart();
        QString text =
            decodeText(QByteArrayView(bytes).sliced(detected.markLength), detected.encoding);
        times["decode again"] = clock.nsecsElapsed();
        clock.restart();
        text = normaliseLineBreaks(text);
        times["normalise again"] = clock.nsecsElapsed();
        clock.restart();
        const QByteArray encoded = encodeText(text, detected.encoding);
        times["encode again"] = clock.nsecsElapsed();
    }
    for (const auto& [phase, ns] : times)
        std::printf("%s=%lld\n", phase.c_str(), static_cast<long long>(ns));
    std::printf("peak=%ld\n", peakMegabytes());
    std::printf("encoding=%s\n", encodingName(lines.Encoding));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--generate") {
        const auto encoding = TextEncoding(QByteArray(argv[3]).toInt());
        writeFileBytes(QString::fromLocal8Bit(argv[2]),
                       encodeText(generateText(QByteArray(argv[4]).toLongLong()), encoding));
        return 0;
    }
    if (argc == 4 && QByteArray(argv[1]) == "--case") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);

    struct Encoding {
        TextEncoding encoding;
        const char* name;
    };
    const std::vector<Encoding> encodings = {{TextEncoding::Ansi, "ANSI"},
                                             {TextEncoding::Utf8, "UTF-8"},
                                             {TextEncoding::Utf16LE, "UTF-16LE"}};
    const std::vector<int> sizes = {1, 20, 100};

    std::printf("Open and Save through the text area (offscreen); ns per byte of the file, MB/s in "
                "brackets\n");
    std::printf("%-9s %5s", "encoding", "MB");
    for (const char* p : LoadPhases)
        std::printf(" %15s", p);
    for (const char* p : SavePhases)
        std::printf(" %15s", p);
    std::printf(" %15s %8s %7s %9s\n", "first paint", "open s", "save s", "peak MB");

    struct Codec {
        const char* name;
        int mb;
        double fresh, warm, encodeWarm;
    };
    std::vector<Codec> warm;
    for (const Encoding& e : encodings) {
        for (int mb : sizes) {
            const qsizetype bytes = qsizetype(mb) * 1000 * 1000;
            // UTF-8 takes a little more than a byte per unit here, UTF-16 two.
            const qsizetype units = e.encoding == TextEncoding::Utf16LE ? bytes / 2
                                    : e.encoding == TextEncoding::Utf8  ? bytes * 100 / 103
                                                                        : bytes;
            const QString path =
                QDir(folder).filePath(QStringLiteral("%1-%2.txt").arg(e.name).arg(mb));
            const QString savePath =
                QDir(folder).filePath(QStringLiteral("%1-%2-saved.txt").arg(e.name).arg(mb));
            // Made by a child too: a child's peak memory starts at its parent's size.
            QProcess::execute(
                QCoreApplication::applicationFilePath(),
                {"--generate", path, QString::number(int(e.encoding)), QString::number(units)});
            const qsizetype fileSize = QFileInfo(path).size();

            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--case", path, savePath});
            child.waitForFinished(-1);
            std::map<std::string, double> values;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const int eq = line.indexOf('=');
                if (eq > 0)
                    values[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
            }
            const double size = double(fileSize);
            auto cell = [&](const char* phase) {
                const double ns = values[phase];
                std::printf(" %6.2f (%6.0f)", ns / size, ns > 0 ? size / ns * 1000.0 : 0.0);
            };
            std::printf("%-9s %5d", e.name, mb);
            double open = 0, save = 0;
            for (const char* p : LoadPhases) {
                cell(p);
                open += values[p];
            }
            for (const char* p : SavePhases) {
                cell(p);
                save += values[p];
            }
            cell("first paint");
            std::printf(" %8.3f %7.3f %9.0f\n", open / 1e9, save / 1e9, values["peak"]);
            warm.push_back({e.name, mb, (values["decode"] + values["normalise"]) / size,
                            (values["decode again"] + values["normalise again"]) / size,
                            values["encode again"] / size});
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                std::printf("  (failed: %s)\n", child.readAllStandardError().constData());
            QFile::remove(path);
            QFile::remove(savePath);
        }
    }
    std::printf("Files are read from the page cache; 'write' includes fsync and rename.\n\n");
    std::printf(
        "The codec alone, decode + normalise, ns per byte (MB/s): in the run above on fresh "
        "memory,\n"
        "and again in the same process on memory it already holds; encode again likewise\n");
    for (const Codec& c : warm)
        std::printf(
            "%-9s %5d  fresh %6.2f (%6.0f)  again %6.2f (%6.0f)  encode again %6.2f (%6.0f)\n",
            c.name, c.mb, c.fresh, 1000 / c.fresh, c.warm, 1000 / c.warm, c.encodeWarm,
            1000 / c.encodeWarm);
    return 0;
}
