// The text model on a large text: builds a buffer of 100 million units (a 100 MB file of mostly
// ASCII) through the builder as a decoder would, then times single-character edits at random
// places, typing at one place, paragraph look-ups and the paragraph reads a view makes for a
// screenful, and prints the cost of each operation and the memory taken.
//
//   bench_model [units]     the size of the text (default 100 000 000)

#include "germantext.h"

#include "textview/textbuffer.h"
#include "textview/textdocument.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <sys/resource.h>

using namespace papyrant;

namespace {

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// How much of the memory is in huge pages: the reserve asks for them, and without them every
// fresh page costs a fault.
long hugePageMegabytes() {
    long kilobytes = 0;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "AnonHugePages: %ld kB", &kilobytes) == 1)
                break;
        std::fclose(f);
    }
    return kilobytes / 1024;
}

long currentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096 / (1024 * 1024);
}

struct Timer {
    QElapsedTimer timer;
    Timer() { timer.start(); }
    double microseconds() const { return double(timer.nsecsElapsed()) / 1000.0; }
};

void report(const char* what, double microseconds, qsizetype operations) {
    std::printf("  %-46s %10.3f us/op  (%lld ops, %.1f ms)\n", what,
                microseconds / double(operations), static_cast<long long>(operations),
                microseconds / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    const qsizetype units = argc > 1 ? qsizetype(std::atoll(argv[1])) : 100'000'000;
    constexpr qsizetype Chunk = 1 << 16;
    // A megabyte of the benchmarks' German text, copied round and round.
    const QString chunk = benchtext::germanText(16 << 10);
    std::mt19937_64 random(7);
    const auto below = [&random](qsizetype n) { return qsizetype(random() % quint64(n)); };

    std::printf("Text model, %lld units (%lld MB of UTF-16)\n", static_cast<long long>(units),
                static_cast<long long>(units * 2 / 1000000));
    const long before = currentMegabytes();
    TextBuffer buffer;
    {
        // The reserve maps the memory, the fill takes its pages a step ahead, copies and counts
        // breaks, take() gives back the rest.
        TextBufferBuilder builder;
        Timer reserveTimer;
        builder.reserve(units);
        report("reserve", reserveTimer.microseconds(), 1);
        Timer fillTimer;
        for (qsizetype done = 0; done < units;) {
            const qsizetype n = std::min(Chunk, units - done);
            char16_t* space = builder.space(n);
            const qsizetype offset = done % (chunk.size() - Chunk);
            std::memcpy(space, chunk.utf16() + offset, size_t(n) * sizeof(char16_t));
            builder.commit(n);
            done += n;
        }
        report("fill in pieces of 64 K units, per MB of units", fillTimer.microseconds(),
               units * 2 / 1000000);
        std::printf("  %ld MB in huge pages\n", hugePageMegabytes());
        Timer takeTimer;
        buffer = builder.take();
        report("take", takeTimer.microseconds(), 1);
    }
    const qsizetype paragraphs = buffer.paragraphCount();
    std::printf("  %lld paragraphs; memory %ld MB over the start, %ld MB peak\n",
                static_cast<long long>(paragraphs), currentMegabytes() - before, peakMegabytes());

    constexpr int Operations = 10000;
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.paragraphStart(below(paragraphs));
        report("paragraphStart, random, first touch", timer.microseconds(), Operations);
    }
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.paragraphStart(below(paragraphs));
        report("paragraphStart, random", timer.microseconds(), Operations);
    }
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.paragraphAt(below(buffer.length()));
        report("paragraphAt, random", timer.microseconds(), Operations);
    }
    {
        // A view's screenful: 60 consecutive paragraphs from a random one, start, length, text.
        constexpr int Screens = 1000;
        qsizetype sum = 0;
        Timer timer;
        for (int i = 0; i < Screens; ++i) {
            const qsizetype first = below(paragraphs - 60);
            for (qsizetype p = first; p < first + 60; ++p)
                sum += buffer.paragraphStart(p) + buffer.paragraphText(p).size();
        }
        report("screenful of 60 paragraph reads, random place", timer.microseconds(), Screens);
        if (sum == 42)
            std::puts("");
    }
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.insert(below(buffer.length() + 1), u"x");
        report("insert one unit, random place", timer.microseconds(), Operations);
    }
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.remove(below(buffer.length()), 1);
        report("remove one unit, random place", timer.microseconds(), Operations);
    }
    {
        Timer timer;
        for (int i = 0; i < Operations; ++i)
            buffer.insert(below(buffer.length() + 1), u"\n");
        report("insert a break, random place", timer.microseconds(), Operations);
    }
    {
        // After each edit the view reads its screen again, so every read finds its block's
        // index gone.
        constexpr int Screens = 1000;
        qsizetype sum = 0;
        Timer timer;
        for (int i = 0; i < Screens; ++i) {
            const qsizetype first = below(buffer.paragraphCount() - 60);
            buffer.insert(buffer.paragraphStart(first + 30), u"y");
            for (qsizetype p = first; p < first + 60; ++p)
                sum += buffer.paragraphStart(p) + buffer.paragraphText(p).size();
        }
        report("insert one unit, then read its screenful", timer.microseconds(), Screens);
        if (sum == 42)
            std::puts("");
    }
    {
        TextDocument document;
        document.setBuffer(std::move(buffer));
        qsizetype at = document.length() / 2;
        Timer timer;
        for (int i = 0; i < Operations; ++i) {
            document.replace(at, 0, i % 7 == 6 ? u" " : u"a", TextDocument::EditKind::Typing);
            ++at;
        }
        report("typing in the middle (document, with undo)", timer.microseconds(), Operations);
        Timer undoTimer;
        int steps = 0;
        while (document.undo() >= 0)
            ++steps;
        report("undo of that typing", undoTimer.microseconds(), std::max(steps, 1));
        Timer removeTimer;
        document.replace(0, document.length() / 2, u"");
        report("remove half the text (document, with undo)", removeTimer.microseconds(), 1);
        Timer undoRemove;
        document.undo();
        report("undo of that remove", undoRemove.microseconds(), 1);
    }
    std::printf("  peak memory %ld MB\n", peakMegabytes());
    return 0;
}
