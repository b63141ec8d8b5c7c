// Any bytes as an edit script against the text document and a plain QString reference: the first
// byte picks a small block size, the rest pick edits, undo, redo, edit groups, saves and loads.
// After every step the length, the undo state and the signals agree; every few steps and at the
// end also the text, its paragraphs and the pieces. Documents stay short, so that an input is
// cheap and libFuzzer tries many: the small blocks still give every edit many block edges.
#include "reference/textmodel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace papyrant;
using namespace modelcheck;

namespace {

// Choices read from the input, as many bytes as the range needs; zeros once it is used up.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    qsizetype below(qsizetype n) {
        quint64 value = 0;
        for (quint64 range = 1; range < quint64(n); range <<= 8)
            value = value << 8 | (at < size ? data[at++] : 0);
        return qsizetype(value % quint64(n));
    }
};

// The samples the comparison takes: fixed, so that an input always runs the same way.
struct Samples {
    quint64 state = 0x9E3779B97F4A7C15u;
    qsizetype operator()(qsizetype n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return n <= 1 ? 0 : qsizetype((state >> 33) % quint64(n));
    }
};

// Runs the input's script: the violation it finds, with its step (named when `describe`), or an
// empty string.
QString run(const uint8_t* data, size_t size, bool describe) {
    const qsizetype block = 4 + data[0] % 29;
    TextBuffer::setBlockSizeForTesting(block);
    ByteSource source{data + 1, size - 1};
    TextDocument document;
    Announced announced;
    announced.follow(document);
    Reference reference;
    Script<ByteSource> script(source, {block, 400});
    script.describe = describe;
    Samples samples;
    constexpr int MaxSteps = 64, FullEvery = 16;
    for (int step = 0; step < MaxSteps; ++step) {
        const QString what = script.step(document, reference);
        const bool last = step + 1 == MaxSteps || source.done();
        QString error = script.failure;
        if (error.isEmpty())
            error = last || step % FullEvery == FullEvery - 1
                        ? compare(document, reference, announced, block, true, samples)
                        : compareState(document, reference, announced);
        if (!error.isEmpty())
            return QStringLiteral("violated at step %1 (%2): %3").arg(step).arg(what, error);
        if (last)
            break;
    }
    return QString();
}

} // namespace

// ASan's defaults suit a whole program. An input here edits a text of a few hundred units and
// frees far less than 32 MB, so that quarantine still holds all it frees (a use after free is
// caught as before), and a report needs no deep allocation stacks. With the defaults, recording
// those stacks and cycling freed memory through 256 MB took about half of each input's time.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32:malloc_context_size=8";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (const QString error = run(data, size, false); !error.isEmpty()) {
        // Again, naming the steps, for the report: the script runs the same way.
        const QString described = run(data, size, true);
        std::fprintf(stderr, "%s\n", qPrintable(described.isEmpty() ? error : described));
        std::abort();
    }
    return 0;
}
