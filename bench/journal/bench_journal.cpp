// The recovery journal's cost, as the window pays it: the document's change signal goes to the
// same DocumentJournal the window owns, its writer thread writes to a temporary folder.
//   bench_journal [MEGABYTES]   (default 100: the large document typed into)
// Prints bytes written per typed character (keys 30 ms apart, and the worst case of a flush
// after every key), the time a key costs in the large document with the journal on and off, the
// time the window spends on the first change of a 64 MB file (its base snapshot) and on a 50 MB
// paste, the bytes a paste writes per inserted byte and the writer's memory meanwhile; Alle
// ersetzen of one match a line in a log of that size and its undo: the window's time, the
// writer's, the bytes per match; then what the checksum of a file too large for the base's text
// adds to Open, which computes it while it reads the file.
#include "germantext.h"
#include "procmemory.h"

#include "editor/documentjournal.h"
#include "journal/crc32.h"
#include "journal/journalformat.h"
#include "textview/textloader.h"
#include "textview/textsearch.h"
#include "textview/textdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <time.h>
#endif

using namespace papyrant;

namespace {

qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

TextBuffer bufferOf(qint64 bytes) {
    const QString text = benchtext::germanText(int(bytes / 66) + 1);
    return TextBuffer::fromText(text);
}

struct Doc {
    QTemporaryDir dir;
    TextDocument document;
    DocumentJournal journal{&document, [] { return DocumentJournal::Description{}; }};
    Doc() { journal.open(dir.path()); }
};

// What the thread did during one key: its own CPU time, and how often it was taken off the
// processor for another (preempted) or gave it up to wait (a lock, a page, the disk).
struct ThreadUse {
    qint64 cpuNs = 0;
    long preempted = 0, waited = 0;
    static ThreadUse now() {
        ThreadUse use;
#ifdef Q_OS_LINUX
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        use.cpuNs = qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        use.preempted = r.ru_nivcsw;
        use.waited = r.ru_nvcsw;
#endif
        return use;
    }
};

// Nanoseconds per key over `keys` keys typed at the end of the first line (`gapMs` apart, and
// only while `more` says so); the slowest key with what the thread did meanwhile.
double typing(TextDocument& document, int keys, int gapMs = 0,
              const std::function<bool()>& more = {}) {
    QElapsedTimer timer;
    qint64 worst = 0, total = 0;
    ThreadUse worstUse;
    const qsizetype at = document.buffer().paragraphLength(0);
    int i = 0;
    for (; i < keys && (!more || more()); ++i) {
        if (gapMs > 0)
            QThread::msleep(gapMs);
        const ThreadUse before = ThreadUse::now();
        timer.start();
        document.replace(at + i, 0, u"x", TextDocument::EditKind::Typing);
        const qint64 ns = timer.nsecsElapsed();
        const ThreadUse after = ThreadUse::now();
        total += ns;
        if (ns > worst) {
            worst = ns;
            worstUse = {after.cpuNs - before.cpuNs, after.preempted - before.preempted,
                        after.waited - before.waited};
        }
    }
    std::printf("    slowest of %d keys %.3f ms (thread's own CPU %.3f ms, preempted %ld, "
                "waited %ld)\n",
                i, worst / 1e6, worstUse.cpuNs / 1e6, worstUse.preempted, worstUse.waited);
    return double(total) / std::max(i, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;

    {
        Doc doc;
        doc.document.setText(u"Anfang\n");
        const int keys = 200;
        for (int i = 0; i < keys; ++i) {
            doc.document.replace(6 + i, 0, u"x", TextDocument::EditKind::Typing);
            QThread::msleep(30);
        }
        doc.journal.flush();
        const qint64 base = journal::encodeBase({}, &doc.document.buffer()).size();
        std::printf("typing, keys 30 ms apart: %.2f bytes per character (after a base of %lld)\n",
                    double(fileSize(doc.journal.path()) - base) / keys, (long long)base);
    }
    {
        Doc doc;
        doc.document.setText(u"Anfang\n");
        const int keys = 200;
        doc.document.replace(6, 0, u"x", TextDocument::EditKind::Typing);
        doc.journal.flush();
        const qint64 before = fileSize(doc.journal.path());
        for (int i = 1; i <= keys; ++i) {
            doc.document.replace(6 + i, 0, u"x", TextDocument::EditKind::Typing);
            doc.journal.flush();
        }
        std::printf("typing, each key flushed on its own: %.2f bytes per character\n",
                    double(fileSize(doc.journal.path()) - before) / keys);
    }
    {
        Doc doc;
        doc.document.setBuffer(bufferOf(megabytes << 20));
        std::printf("%lld MB document (%lld units)\n", (long long)megabytes,
                    (long long)doc.document.length());
        QElapsedTimer timer;
        const ThreadUse before = ThreadUse::now();
        timer.start();
        doc.document.replace(0, 0, u"y", TextDocument::EditKind::Typing);
        const qint64 first = timer.nsecsElapsed();
        const ThreadUse after = ThreadUse::now();
        std::printf("  first change (base snapshot handed to the writer): %.3f ms (thread's own "
                    "CPU %.3f ms, preempted %ld, waited %ld)\n",
                    first / 1e6, (after.cpuNs - before.cpuNs) / 1e6,
                    after.preempted - before.preempted, after.waited - before.waited);
        const double on = typing(doc.document, 2000);
        std::printf("  key with the journal: %.4f ms\n", on / 1e6);
        // Keys 5 ms apart until the base is complete (renamed into place).
        std::printf("  keys while the writer writes the base:\n");
        typing(doc.document, 100000, 5,
               [&doc] { return !QFileInfo::exists(doc.journal.path()); });
        timer.start();
        doc.journal.flush();
        std::printf("  base written and flushed by the writer: %.0f ms, journal %lld bytes\n",
                    timer.nsecsElapsed() / 1e6, (long long)fileSize(doc.journal.path()));
    }
    {
        TextDocument plain;
        plain.setBuffer(bufferOf(megabytes << 20));
        plain.replace(0, 0, u"y");
        const double total = typing(plain, 2000);
        std::printf("  key without the journal: %.4f ms\n", total / 1e6);
        std::printf("  keys 5 ms apart without the journal:\n");
        typing(plain, 400, 5);
    }
    {
        Doc doc;
        doc.document.setText(u"Anfang\n");
        doc.document.replace(0, 0, u"z");
        doc.journal.flush();
        const qint64 before = fileSize(doc.journal.path());
        const QString paste = benchtext::germanText(int((50 << 20) / 2 / 66));
        QElapsedTimer timer;
        timer.start();
        doc.document.replace(3, 0, paste);
        const double window = timer.nsecsElapsed() / 1e6;
        const qint64 resident = benchmemory::statusBytes("VmRSS:");
        benchmemory::resetPeak();
        timer.start();
        doc.journal.flush();
        const double writer = timer.nsecsElapsed() / 1e6;
        const qint64 writerMemory = benchmemory::statusBytes("VmHWM:") - resident;
        // The same paste into a document without a journal: what the engine itself takes.
        TextDocument plain;
        plain.setText(u"Anfang\n");
        plain.replace(0, 0, u"z");
        timer.start();
        plain.replace(3, 0, paste);
        const double alone = timer.nsecsElapsed() / 1e6;
        std::printf("paste of %lld units (%.0f MB as UTF-16): window %.1f ms (%.1f ms without "
                    "the journal), writer %.0f ms, %.4f journal bytes per inserted byte, the "
                    "writer's peak memory beside the text %.1f MB\n",
                    (long long)paste.size(), paste.size() * 2 / 1048576.0, window, alone, writer,
                    double(fileSize(doc.journal.path()) - before) / (paste.size() * 2),
                    double(writerMemory) / 1048576.0);
    }
    {
        // Alle ersetzen in a log of `megabytes`, one match a line, its file larger than a base's
        // text, so that the base is the file's checksum.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("protokoll.log"));
        QByteArray bytes;
        for (qint64 i = 0; bytes.size() < (megabytes << 20); ++i)
            bytes += QStringLiteral("2026-12-18 03:%1 worker-%2 Anfrage %3: Fehler beim Lesen, "
                                    "neuer Versuch in 5 s ...\n")
                         .arg(i % 60, 2, 10, QChar(u'0'))
                         .arg(i % 32, 2, 10, QChar(u'0'))
                         .arg(i, 7, 10, QChar(u'0'))
                         .toUtf8();
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        const journal::FileChecksum checksum{bytes.size(), crc32(bytes)};
        QTemporaryDir journals;
        TextDocument document;
        DocumentJournal keeper(&document, [&] {
            DocumentJournal::Description d;
            d.path = path;
            d.stamp = stamp;
            d.checksum = checksum;
            return d;
        });
        keeper.open(journals.path());
        TextDocument plain;
        {
            const QString text = QString::fromUtf8(bytes);
            bytes = QByteArray();
            document.setText(text);
            plain.setText(text);
        }
        // A key first, so that the undo below leaves the document changed: the base and the
        // key are on the disk, and each edit below is a record of its own.
        document.replace(0, 0, u"#");
        plain.replace(0, 0, u"#");
        keeper.flush();
        qsizetype count = 0;
        const TextSearch search(QStringLiteral("Fehler"), {});
        for (const bool undo : {false, true}) {
            // The same edit in a document without a journal: what the engine itself takes.
            QElapsedTimer timer;
            std::optional<TextSearch::Replaced> replaced;
            if (!undo)
                replaced = search.replaceAll(plain.buffer(), QStringLiteral("Problem"));
            timer.start();
            if (undo)
                plain.undo();
            else
                plain.replace(std::move(replaced->edit));
            const double alone = timer.nsecsElapsed() / 1e6;
            qsizetype matches = 0;
            if (!undo) {
                replaced = search.replaceAll(document.buffer(), QStringLiteral("Problem"));
                matches = replaced->replacements;
            }
            const qint64 before = QFileInfo::exists(keeper.path()) ? fileSize(keeper.path()) : 0;
            timer.start();
            if (undo)
                document.undo();
            else
                document.replace(std::move(replaced->edit));
            const double window = timer.nsecsElapsed() / 1e6;
            timer.start();
            keeper.flush();
            const double writer = timer.nsecsElapsed() / 1e6;
            if (matches)
                count = matches;
            std::printf("%s of %lld matches in a %lld MB log: window %.1f ms (%.1f ms without "
                        "the journal), then the writer %.0f ms to the disk, %.2f journal bytes "
                        "per match (journal %lld bytes)\n",
                        undo ? "its undo" : "Alle ersetzen", (long long)count,
                        (long long)megabytes, window, alone, writer,
                        double(fileSize(keeper.path()) - before) / count,
                        (long long)fileSize(keeper.path()));
        }
    }
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gross.txt"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            const QByteArray piece = benchtext::germanText(100000).toUtf8();
            while (file.size() < (megabytes << 20))
                file.write(piece);
        }
        const qint64 bytes = fileSize(path);
        const qsizetype capacity = std::numeric_limits<int>::max() - 1;
        // A part each, as the window keeps them.
        quint32 crcs[2] = {};
        qint64 secondSize = 0;
        const ReadBytes checksum = [&](int part, QByteArrayView piece, qint64 at, qint64) {
            if (part == 0 && at == 0)
                crcs[1] = 0, secondSize = 0;
            if (part == 1)
                secondSize += piece.size();
            crcs[part] = crc32(piece, part == 0 && at == 0 ? 0 : crcs[part]);
        };
        // Twice each, alternately, the file in the page cache; the faster run of each counts.
        qint64 plain = std::numeric_limits<qint64>::max(), summed = plain;
        QElapsedTimer timer;
        for (int round = 0; round < 2; ++round) {
            timer.start();
            (void)loadTextFile(path, capacity);
            plain = std::min(plain, timer.nsecsElapsed());
            timer.start();
            (void)loadTextFile(path, capacity, {}, checksum);
            summed = std::min(summed, timer.nsecsElapsed());
        }
        QByteArray all(bytes, Qt::Uninitialized);
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.read(all.data(), bytes) != bytes)
                return 1;
        }
        quint32 whole = 0;
        qint64 alone = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            timer.start();
            whole = crc32(all);
            alone = std::min(alone, timer.nsecsElapsed());
        }
        std::printf("open of a %lld MB file: %.2f ns per byte, %.2f with its checksum "
                    "(%.3f times); the checksum alone %.3f ns per byte%s\n",
                    (long long)megabytes, double(plain) / bytes, double(summed) / bytes,
                    double(summed) / plain, double(alone) / bytes,
                    whole == crc32Combine(crcs[0], crcs[1], secondSize) ? "" : " (MISMATCH)");
    }
    return 0;
}
