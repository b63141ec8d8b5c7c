// Find, count, Alle ersetzen and Gehe zu Zeile on a 100 MB German text, each beside the same
// work done the plain way: QString::indexOf and QRegularExpression over the whole text as one
// QString. The text is the benchmarks' German text (1.5 million lines, LF breaks) with one word
// added at its very end. The engine's searches run on a snapshot, as the search dialog's thread
// does; Alle ersetzen puts its result into a document as one undo step and undoes it.
//
// Memory is the rise of the process's peak resident size (VmHWM, reset before each step) over
// the resident size before it, as a multiple of the file's size in UTF-8.
//
//   bench_search [lines]     the size of the text (default 1 500 000 lines, about 100 MB)

#include "germantext.h"
#include "procmemory.h"

#include "textview/textbuffer.h"
#include "textview/textdocument.h"
#include "textview/textsearch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

using namespace papyrant;

namespace {

// The word at the end: no other word of the text holds it.
const QString LastWord = QStringLiteral("Zeitungsente");
// A common word, and the pattern Alle ersetzen replaces (more than a million matches).
const QString CommonWord = QStringLiteral("und");
const QString Replaced = QStringLiteral("ü");
const QString Replacement = QStringLiteral("ue");

struct Measure {
    double ms = 0;
    qint64 extra = 0; // bytes of peak above the start
};

Measure measure(const std::function<void()>& work) {
    benchmemory::resetPeak();
    const qint64 before = benchmemory::statusBytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    work();
    Measure m;
    m.ms = double(clock.nsecsElapsed()) / 1e6;
    m.extra = benchmemory::statusBytes("VmHWM:") - before;
    return m;
}

qint64 fileBytes = 1;

void row(const char* what, const Measure& engine, const Measure& baseline, qsizetype result,
         bool memory = false) {
    std::printf("%-44s %9.2f ms %9.2f ms  %6.3f  %6.3f ns/B  %6.3f ns/B  %lld", what, engine.ms,
                baseline.ms, engine.ms / baseline.ms, engine.ms * 1e6 / double(fileBytes),
                baseline.ms * 1e6 / double(fileBytes), static_cast<long long>(result));
    if (memory)
        std::printf("  extra %.2fx / %.2fx", double(engine.extra) / double(fileBytes),
                    double(baseline.extra) / double(fileBytes));
    std::printf("\n");
}

qsizetype countIndexOf(const QString& text, const QString& word, Qt::CaseSensitivity cs) {
    qsizetype n = 0;
    for (qsizetype i = text.indexOf(word, 0, cs); i >= 0; i = text.indexOf(word, i + word.size(), cs))
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1500000;
    QString text = benchtext::germanText(lines);
    text += LastWord;
    fileBytes = text.toUtf8().size();
    std::printf("Search on %d lines of German text, %.1f MB UTF-8, %lld units\n", lines,
                double(fileBytes) / 1e6, static_cast<long long>(text.size()));
    std::printf("%-44s %12s %12s  %6s  %11s  %11s  %s\n", "", "engine", "baseline", "ratio",
                "engine", "baseline", "result");

    // The baselines first, while the whole text is one QString.
    qsizetype baseLast = -1, baseCount = 0, baseCountCase = 0, baseRegexCount = 0,
              baseRegexLast = -1, baseReplaced = 0;
    const Measure baseFind =
        measure([&] { baseLast = text.indexOf(LastWord, 0, Qt::CaseInsensitive); });
    const Measure baseFindCase =
        measure([&] { baseLast = text.indexOf(LastWord, 0, Qt::CaseSensitive); });
    const Measure baseCountAll =
        measure([&] { baseCount = countIndexOf(text, CommonWord, Qt::CaseInsensitive); });
    const Measure baseCountAllCase =
        measure([&] { baseCountCase = countIndexOf(text, CommonWord, Qt::CaseSensitive); });
    const QRegularExpression lastRegex(QStringLiteral("\\bZeitungs\\w+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression commonRegex(QStringLiteral("\\bu\\w*d\\b"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const Measure baseRegexFind =
        measure([&] { baseRegexLast = lastRegex.match(text).capturedStart(); });
    const Measure baseRegexCountAll = measure([&] {
        for (auto it = commonRegex.globalMatch(text); it.hasNext(); it.next())
            ++baseRegexCount;
    });
    Measure baseReplace;
    {
        QString copy = text;
        baseReplace = measure([&] {
            baseReplaced = copy.count(Replaced);
            copy.replace(Replaced, Replacement);
        });
    }
    // Line 1 000 000 of a QString: counting breaks from the start.
    const qsizetype wantedLine = std::min<qsizetype>(1000000, lines - 1);
    qsizetype baseLineStart = 0;
    const Measure baseGoTo = measure([&] {
        qsizetype at = 0;
        for (qsizetype line = 0; line < wantedLine; ++line)
            at = text.indexOf(u'\n', at) + 1;
        baseLineStart = at;
    });

    // The engine's text, built as the loader builds it; the QString goes.
    TextDocument document;
    {
        TextBufferBuilder builder;
        builder.reserve(text.size());
        builder.append(text);
        document.setBuffer(builder.take());
    }
    text = QString();
    const TextBuffer& buffer = document.buffer();

    const auto search = [](const QString& pattern, bool caseSensitive, bool regex) {
        SearchOptions options;
        options.caseSensitive = caseSensitive;
        options.regularExpression = regex;
        return TextSearch(pattern, options);
    };
    TextMatch found;
    qsizetype count = 0;
    {
        const TextBuffer snapshot = buffer.snapshot();
        const TextSearch last = search(LastWord, false, false);
        const Measure find = measure([&] { found = last.findForward(snapshot, 0); });
        row("find the last word, no case", find, baseFind, found.start);
        const TextSearch lastCase = search(LastWord, true, false);
        const Measure findCase = measure([&] { found = lastCase.findForward(snapshot, 0); });
        row("find the last word, case", findCase, baseFindCase, found.start);
        const TextSearch common = search(CommonWord, false, false);
        const Measure countAll = measure([&] { count = common.count(snapshot); });
        row("count a common word, no case", countAll, baseCountAll, count);
        const TextSearch commonCase = search(CommonWord, true, false);
        const Measure countCase = measure([&] { count = commonCase.count(snapshot); });
        row("count a common word, case", countCase, baseCountAllCase, count);
        const TextSearch lastExpr = search(lastRegex.pattern(), true, true);
        const Measure regexFind = measure([&] { found = lastExpr.findForward(snapshot, 0); });
        row("find the last word, expression", regexFind, baseRegexFind, found.start);
        const TextSearch commonExpr = search(commonRegex.pattern(), true, true);
        const Measure regexCount = measure([&] { count = commonExpr.count(snapshot); });
        row("count a common word, expression", regexCount, baseRegexCountAll, count);
        if (found.start != baseRegexLast || count != baseRegexCount)
            std::printf("  differs from the baseline: %lld / %lld\n",
                        static_cast<long long>(baseRegexLast),
                        static_cast<long long>(baseRegexCount));
    }

    {
        // 20 MB of the text as one line: an expression reads it a window at a time.
        QString line = document.buffer().text(0, 10000000);
        line.replace(u'\n', u' ');
        const TextBuffer oneLine = TextBuffer::fromText(line);
        qsizetype lineCount = 0, baseLineCount = 0;
        const TextSearch commonExpr = search(commonRegex.pattern(), true, true);
        const Measure engine = measure([&] { lineCount = commonExpr.count(oneLine); });
        const Measure base = measure([&] {
            for (auto it = commonRegex.globalMatch(line); it.hasNext(); it.next())
                ++baseLineCount;
        });
        std::printf("%-44s %9.2f ms %9.2f ms  %6.3f  %lld (%lld)\n",
                    "count, expression, on one line of 20 MB", engine.ms, base.ms,
                    engine.ms / base.ms, static_cast<long long>(lineCount),
                    static_cast<long long>(baseLineCount));
        // No match, but every "e" starts one that runs to the line's end: tried start by start,
        // that reads the line once per "e". On 2 million units of the line (the whole-text
        // baseline grows faster than the line here too).
        const QString part = line.left(2000000);
        const TextBuffer partText = TextBuffer::fromText(part);
        const QRegularExpression none(QStringLiteral("e.*§"),
                                      QRegularExpression::UseUnicodePropertiesOption);
        const TextSearch noneExpr = search(none.pattern(), true, true);
        const Measure engineNone = measure([&] { lineCount = noneExpr.count(partText); });
        const Measure baseNone = measure([&] { baseLineCount = none.match(part).hasMatch(); });
        std::printf("%-44s %9.2f ms %9.2f ms  %6.3f  %lld (%lld) on %lld units\n",
                    "count e.*§ (no match) on one line", engineNone.ms, baseNone.ms,
                    engineNone.ms / baseNone.ms, static_cast<long long>(lineCount),
                    static_cast<long long>(baseLineCount), static_cast<long long>(part.size()));
    }

    // Alle ersetzen as the search dialog does it: the matches on a snapshot, the result into the
    // document as one step.
    qsizetype replacements = 0;
    const qsizetype lengthBefore = buffer.length();
    double applyMs = 0;
    const Measure replace = measure([&] {
        const TextSearch replaced = search(Replaced, true, false);
        auto result = [&] {
            const TextBuffer snapshot = buffer.snapshot();
            return replaced.replaceAll(snapshot, Replacement);
        }();
        replacements = result->replacements;
        QElapsedTimer apply;
        apply.start();
        document.replace(std::move(result->edit));
        applyMs = double(apply.nsecsElapsed()) / 1e6;
    });
    row("Alle ersetzen", replace, baseReplace, replacements, true);
    std::printf("%-44s %9.2f ms\n", "  of it the edit on the window's thread", applyMs);
    if (replacements != baseReplaced ||
        buffer.length() != lengthBefore + replacements * (Replacement.size() - Replaced.size()))
        std::printf("  differs from the baseline: %lld\n", static_cast<long long>(baseReplaced));
    const Measure undo = measure([&] { document.undo(); });
    std::printf("%-44s %9.2f ms  extra %.2fx, %s\n", "undo of Alle ersetzen", undo.ms,
                double(undo.extra) / double(fileBytes),
                buffer.length() == lengthBefore ? "length as before" : "LENGTH DIFFERS");
    const Measure redo = measure([&] { document.redo(); });
    std::printf("%-44s %9.2f ms  extra %.2fx\n", "redo of Alle ersetzen", redo.ms,
                double(redo.extra) / double(fileBytes));
    document.undo();

    // Gehe zu Zeile: the number of lines, the caret's line and the start of the line asked for,
    // on blocks whose break index is built on first use.
    qsizetype lineStart = 0;
    const Measure goTo = measure([&] {
        const qsizetype lineCount = buffer.paragraphCount();
        const qsizetype caretLine = buffer.paragraphAt(buffer.length() / 3);
        lineStart = wantedLine < lineCount && caretLine >= 0 ? buffer.paragraphStart(wantedLine) : -1;
    });
    row("Gehe zu Zeile 1 000 000, first look", goTo, baseGoTo, lineStart);
    if (lineStart != baseLineStart)
        std::printf("  differs from the baseline: %lld\n", static_cast<long long>(baseLineStart));
    std::mt19937 random(19);
    double worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const qsizetype line = qsizetype(random() % quint32(buffer.paragraphCount()));
        const Measure one = measure([&] { lineStart = buffer.paragraphStart(line); });
        worst = std::max(worst, one.ms);
    }
    std::printf("%-44s %9.3f ms\n", "Gehe zu Zeile, 1000 random lines, slowest", worst);
    return 0;
}
