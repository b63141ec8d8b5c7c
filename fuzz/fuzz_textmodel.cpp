// Any bytes as an edit script against the text document and a plain QString reference: the first
// byte picks a small block size, the rest pick edits, undo, redo, edit groups, saves and loads.
// After every step the text, its paragraphs, the pieces, the undo state and the signals agree.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype block = 4 + data[0] % 29;
    TextBuffer::setBlockSizeForTesting(block);
    ByteSource source{data + 1, size - 1};
    TextDocument document;
    Announced announced;
    announced.follow(document);
    Reference reference;
    Script<ByteSource> script(source, {block, 2000});
    Samples samples;
    for (int step = 0; step < 1000 && !source.done(); ++step) {
        const QString what = script.step(document, reference);
        QString error = script.failure;
        if (error.isEmpty())
            error = compare(document, reference, announced, block, true, samples);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "violated at step %d (%s): %s\n", step, qPrintable(what),
                         qPrintable(error));
            std::abort();
        }
    }
    return 0;
}
