// The search on the engine's storage against a plain reference over the whole text as a QString:
// every start position tried on its own, in small blocks so that matches cross block edges.
#include "textview/textbuffer.h"
#include "textview/textdocument.h"
#include "textview/textsearch.h"

#include <QScopeGuard>
#include <QTest>

#include <array>
#include <atomic>
#include <random>
#include <thread>

using namespace papyrant;

namespace {

struct RandomSource {
    explicit RandomSource(quint64 seed) : engine(seed) {}
    qsizetype below(qsizetype n) { return qsizetype(engine() % quint64(n)); }
    std::mt19937_64 engine;
};

// Umlauts in both cases, ß, an emoji (a surrogate pair), Greek sigma, digits, underscore, breaks.
const QStringList Pieces = {u"a"_qs, u"b"_qs,  u"A"_qs, u"B"_qs, u"ä"_qs,  u"Ä"_qs,
                            u"ß"_qs, u"ss"_qs, u" "_qs, u"_"_qs, u"1"_qs,  u"\n"_qs,
                            u"😀"_qs, u"σ"_qs,  u"Σ"_qs, u"."_qs, u"ab"_qs, u"Äb"_qs};

QString randomText(RandomSource& random, qsizetype size) {
    QString text;
    while (text.size() < size)
        text += Pieces[random.below(Pieces.size())];
    return text;
}

// Every position is searched from in both directions, so a row's cost grows with the square of
// its text. Under AddressSanitizer the texts are half as long: they still span dozens of blocks
// and windows, and the full lengths run in the usual build.
#ifdef __SANITIZE_ADDRESS__
constexpr qsizetype TextDivisor = 2;
#else
constexpr qsizetype TextDivisor = 1;
#endif

bool isHigh(QChar c) {
    return c.isHighSurrogate();
}

// The reference: plain helpers over one QString.
struct Reference {
    QString text;
    QString pattern;
    SearchOptions options;
    QRegularExpression regex;

    Reference(QString t, QString p, SearchOptions o) : text(t), pattern(p), options(o) {
        if (o.regularExpression)
            regex = QRegularExpression(p, QRegularExpression::UseUnicodePropertiesOption |
                                              (o.caseSensitive
                                                   ? QRegularExpression::NoPatternOption
                                                   : QRegularExpression::CaseInsensitiveOption));
    }

    static char32_t codePoint(const QString& s, qsizetype i, bool before) {
        if (before) {
            if (i <= 0)
                return 0;
            if (s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
                return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
            return s[i - 1].unicode();
        }
        if (i >= s.size())
            return 0;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(s[i], s[i + 1]);
        return s[i].unicode();
    }
    static bool word(char32_t c) { return c == U'_' || QChar::isLetterOrNumber(c); }
    static bool splits(const QString& s, qsizetype i) {
        return i > 0 && i < s.size() && isHigh(s[i - 1]) && s[i].isLowSurrogate();
    }

    // The match that starts exactly at `i` of `line`, or length -1.
    qsizetype matchAt(const QString& line, qsizetype i,
                      QRegularExpressionMatch* m = nullptr) const {
        qsizetype length = -1;
        if (options.regularExpression) {
            auto found = regex.match(line, i, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
            if (!found.hasMatch())
                return -1;
            length = found.capturedLength();
            if (m)
                *m = found;
        } else {
            if (pattern.contains(u'\n') || i + pattern.size() > line.size())
                return -1;
            if (QStringView(line)
                    .mid(i, pattern.size())
                    .compare(pattern,
                             options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
                return -1;
            length = pattern.size();
        }
        if (splits(line, i) || splits(line, i + length))
            return -1;
        if (options.wholeWord &&
            (word(codePoint(line, i, true)) || word(codePoint(line, i + length, false))))
            return -1;
        return length;
    }

    struct Start {
        qsizetype start, length;
        QRegularExpressionMatch match;
    };
    // Every start position of the text where a match begins, line by line.
    std::vector<Start> starts() const {
        std::vector<Start> all;
        if (pattern.isEmpty())
            return all;
        qsizetype lineStart = 0;
        for (const QString& line : text.split(u'\n')) {
            for (qsizetype i = 0; i <= line.size(); ++i) {
                QRegularExpressionMatch m;
                const qsizetype length = matchAt(line, i, &m);
                if (length >= 0)
                    all.push_back({lineStart + i, length, m});
            }
            lineStart += line.size() + 1;
        }
        return all;
    }

    // The matches one after the other, as a search from the start meets them.
    std::vector<Start> sequence(const std::vector<Start>& all) const {
        std::vector<Start> seq;
        qsizetype next = 0;
        for (const Start& s : all) {
            if (s.start < next)
                continue;
            // A match never runs into the next line, so `next` past a line end is never needed.
            seq.push_back(s);
            next = s.length > 0 ? s.start + s.length : s.start + 1;
            if (s.length == 0 && s.start < text.size() && isHigh(text[s.start]))
                ++next;
        }
        return seq;
    }
};

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        TextBuffer::setBlockSizeForTesting(0);
        TextSearch::setWindowForTesting(0);
    }
    void againstReference_data();
    void againstReference();
    void withoutCaseLikeIndexOf_data();
    void withoutCaseLikeIndexOf();
    void expressionsPassOverLines_data();
    void expressionsPassOverLines();
    void expand_data();
    void expand();
    void invalidPatterns_data();
    void invalidPatterns();
    void snapshotKeepsItsText();
    void cancelStopsALongSearch();
};

void TestTextSearch::againstReference_data() {
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    // Expressions read lines longer than this in windows of this many units.
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("oneLine");
    const QStringList regexes = {u"a+"_qs,     u"b*"_qs,      u"^a"_qs,      u"a$"_qs,
                                 u"(a)(b)"_qs, u"[äÄ]\\w"_qs, u"\\w+"_qs,    u"^"_qs,
                                 u"$"_qs,      u"(?<=a)b"_qs, u"ß|ss"_qs,    u"."_qs,
                                 u"😀"_qs,      u"a.b"_qs,     u"(σ)\\s*"_qs, u"\\b"_qs};
    for (quint64 seed = 1; seed <= 6; ++seed) {
        RandomSource random(seed * 7919);
        for (int i = 0; i < 8; ++i) {
            const int block = int(4 + random.below(40));
            QString pattern;
            const qsizetype n = 1 + random.below(3);
            for (qsizetype k = 0; k < n; ++k) {
                QString piece = Pieces[random.below(Pieces.size())];
                if (piece != u"\n"_qs && piece != u"."_qs)
                    pattern += piece;
            }
            if (pattern.isEmpty())
                pattern = u"a"_qs;
            QTest::addRow("plain %llu/%d %s", seed, i, qPrintable(pattern))
                << seed << block << pattern << false << 0 << false;
        }
        for (const QString& re : regexes)
            QTest::addRow("regex %llu %s", seed, qPrintable(re))
                << seed << int(4 + random.below(40)) << re << true << int(3 + random.below(30))
                << false;
    }
    // A lone half of the emoji's pair never matches inside the pair.
    QTest::addRow("low surrogate") << quint64(99) << 5 << QString(QChar(0xDE00)) << false << 0
                                   << false;
    QTest::addRow("high surrogate") << quint64(98) << 5 << QString(QChar(0xD83D)) << false << 0
                                    << false;
    // Without breaks, in windows much shorter than the line: matches that run over a window's
    // end, need what follows it (lookahead, $, \b) or look behind its start.
    const QStringList longLine = {u"a+"_qs,    u"b*"_qs,         u"(a)(b)"_qs,  u"a$"_qs,
                                  u"\\b"_qs,   u"\\B"_qs,        u"a(?=b)"_qs,  u"(?<=a)b"_qs,
                                  u"a.*1"_qs,  u"\\w+ \\w+"_qs, u"(?<=😀)\\w"_qs, u"Σ[^σ]{5,}σ"_qs};
    for (const QString& re : longLine)
        for (int window : {3, 8, 64})
            QTest::addRow("one line, window %d, %s", window, qPrintable(re))
                << quint64(window * 31 + re.size()) << 16 << re << true << window << true;
}

void TestTextSearch::againstReference() {
    QFETCH(quint64, seed);
    QFETCH(int, block);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(int, window);
    QFETCH(bool, oneLine);
    RandomSource random(seed);
    TextBuffer::setBlockSizeForTesting(block);
    TextSearch::setWindowForTesting(window);
    QString text = randomText(random, (300 + random.below(500)) / TextDivisor);
    if (oneLine)
        text.replace(u'\n', u' ');
    TextDocument document;
    document.setText(text);
    // Some edits, so that owned blocks of every size lie beside views of the builder's storage.
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = random.below(text.size() + 1);
        const qsizetype count = random.below(std::min<qsizetype>(20, text.size() - at + 1));
        QString insert = randomText(random, random.below(30));
        if (oneLine)
            insert.replace(u'\n', u' ');
        document.replace(at, count, insert);
        text.replace(at, count, insert);
    }
    QCOMPARE(document.buffer().text(), text);
    const TextBuffer& buffer = document.buffer();

    // A plain pattern is also an expression for itself (half a surrogate pair is none): every
    // combination of the options.
    const int combinations = regex || !pattern.isValidUtf16() ? 4 : 8;
    for (int optionBits = 0; optionBits < combinations; ++optionBits) {
        const SearchOptions options{bool(optionBits & 1), bool(optionBits & 2),
                                    regex || (optionBits & 4)};
        const Reference reference(text, pattern, options);
        const TextSearch search(pattern, options);
        QVERIFY(search.isValid());
        const auto all = reference.starts();
        const auto seq = reference.sequence(all);
        const QString what = u"%1 cs=%2 ww=%3 re=%4"_qs.arg(pattern)
                                 .arg(options.caseSensitive)
                                 .arg(options.wholeWord)
                                 .arg(options.regularExpression);

        // Count and the sequence of matches.
        std::vector<TextMatch> found;
        search.forEachMatch(buffer, [&found](const TextMatch& m, const QRegularExpressionMatch*) {
            found.push_back(m);
            return true;
        });
        for (size_t i = 0; i < std::min(seq.size(), found.size()); ++i) {
            if (found[i].start != seq[i].start || found[i].length != seq[i].length)
                QFAIL(qPrintable(u"%1: match %2 at %3+%4, expected %5+%6"_qs.arg(what)
                                     .arg(i)
                                     .arg(found[i].start)
                                     .arg(found[i].length)
                                     .arg(seq[i].start)
                                     .arg(seq[i].length)));
        }
        QCOMPARE(qsizetype(found.size()), qsizetype(seq.size()));
        QCOMPARE(search.count(buffer), qsizetype(seq.size()));

        // Forward and backward from every position, with a limit now and then.
        for (qsizetype from = 0; from <= text.size() + 1; ++from) {
            const bool emptyAtFrom = from % 2 == 0;
            const qsizetype before = from % 3 == 0 ? -1 : from + random.below(40);
            TextMatch expected;
            for (const auto& s : all) {
                if (s.start < from || (before >= 0 && s.start >= before))
                    continue;
                if (s.length == 0 && s.start == from && !emptyAtFrom)
                    continue;
                expected = {s.start, s.length};
                break;
            }
            const TextMatch forward = search.findForward(buffer, from, emptyAtFrom, before);
            if (!(forward == expected))
                QFAIL(qPrintable(u"%1: forward from %2 gave %3+%4, expected %5+%6"_qs.arg(what)
                                     .arg(from)
                                     .arg(forward.start)
                                     .arg(forward.length)
                                     .arg(expected.start)
                                     .arg(expected.length)));
            const qsizetype lower = from % 4 == 1 ? random.below(from + 1) : 0;
            TextMatch expectedBack;
            for (const auto& s : all)
                if (s.start < from && s.start >= lower)
                    expectedBack = {s.start, s.length};
            const TextMatch backward = search.findBackward(buffer, from, lower);
            if (!(backward == expectedBack))
                QFAIL(qPrintable(u"%1: backward before %2 gave %3+%4, expected %5+%6"_qs.arg(what)
                                     .arg(from)
                                     .arg(backward.start)
                                     .arg(backward.length)
                                     .arg(expectedBack.start)
                                     .arg(expectedBack.length)));
        }

        // Replace all, as one undo step.
        const bool expression = options.regularExpression;
        const QString replacement = expression ? u"<$0|\\1>"_qs : u"«x»"_qs;
        QString expectedText = text;
        for (auto it = seq.rbegin(); it != seq.rend(); ++it)
            expectedText.replace(it->start, it->length,
                                 expression ? TextSearch::expand(replacement, it->match)
                                            : replacement);
        TextDocument copy;
        copy.setBuffer(buffer.snapshot());
        auto replaced = search.replaceAll(copy.buffer(), replacement);
        QCOMPARE(replaced.has_value(), !seq.empty());
        if (!replaced)
            continue;
        QCOMPARE(replaced->replacements, qsizetype(seq.size()));
        // Where every position goes through the change, while it is told: the replacements as
        // (start before, length before, length after), in order.
        std::vector<std::array<qsizetype, 3>> forth, back;
        qsizetype shift = 0;
        for (const auto& s : seq) {
            const qsizetype length =
                expression ? TextSearch::expand(replacement, s.match).size() : replacement.size();
            forth.push_back({s.start, s.length, length});
            back.push_back({s.start + shift, length, s.length});
            shift += length - s.length;
        }
        std::vector<std::array<qsizetype, 3>>* pieces = nullptr;
        qsizetype told = 0;
        const auto followed = [&] {
            ++told;
            const ScatteredEdit* change = copy.scatteredChange();
            QVERIFY(change);
            const qsizetype oldLength =
                pieces == &forth ? copy.buffer().length() - shift : copy.buffer().length() + shift;
            for (qsizetype position = 0; position <= oldLength; ++position) {
                qsizetype expected = -1, moved = 0;
                for (const auto& [start, before, after] : *pieces) {
                    if (position < start)
                        break;
                    // Inside a replaced piece: the start of what took its place.
                    if (position < start + before) {
                        expected = start + moved;
                        break;
                    }
                    moved += after - before;
                }
                if (expected < 0)
                    expected = position + moved;
                if (change->positionAfterChange(position) != expected)
                    QFAIL(qPrintable(u"%1: position %2 went to %3, expected %4"_qs.arg(what)
                                         .arg(position)
                                         .arg(change->positionAfterChange(position))
                                         .arg(expected)));
            }
        };
        const QMetaObject::Connection following =
            connect(&copy, &TextDocument::contentsChange, this, followed);
        pieces = &forth;
        copy.replace(std::move(replaced->edit));
        QCOMPARE(copy.buffer().text(), expectedText);
        QVERIFY(copy.isModified());
        pieces = &back;
        copy.undo();
        QCOMPARE(copy.buffer().text(), text);
        QVERIFY(!copy.canUndo());
        QVERIFY(!copy.isModified());
        pieces = &forth;
        copy.redo();
        QCOMPARE(copy.buffer().text(), expectedText);
        pieces = &back;
        copy.undo();
        QCOMPARE(copy.buffer().text(), text);
        QCOMPARE(told, 4);
        disconnect(following);
        QVERIFY(!copy.scatteredChange());

        // The replacement of one match where it stands.
        const auto& first = seq.front();
        QCOMPARE(search.replacementAt(buffer, {first.start, first.length}, replacement)
                     .value_or(u"(none)"_qs),
                 expression ? TextSearch::expand(replacement, first.match) : replacement);
    }
}

// Without case, a plain pattern is found where QString::indexOf finds it in the whole text (its
// starts that split no surrogate pair), for letters whose folds are not plain ASCII: ß and ẞ,
// the Kelvin sign, long s, final sigma, dotted and dotless i, micro and mu, theta's variants,
// Deseret letters (pairs that fold), lone halves of pairs. Blocks of normal size and small ones.
void TestTextSearch::withoutCaseLikeIndexOf_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("block");
    const QString kelvin(QChar(0x212A)), high(QChar(0xD801)), low(QChar(0xDC28));
    const QStringList patterns = {
        u"a"_qs,   u"Ä"_qs,   u"ß"_qs,           u"ẞ"_qs,          u"straße"_qs,
        u"k"_qs,   kelvin,    u"s"_qs,           u"ſS"_qs,         u"ς"_qs,
        u"Σσς"_qs, u"i"_qs,   u"İ"_qs,           u"ı"_qs,          u"µ"_qs,
        u"Μμ"_qs,  u"θ"_qs,   u"ϑΘϴ"_qs,         u"𐐀"_qs,          u"𐐨a"_qs,
        u"😀"_qs,   u"und"_qs, u"Zeitungsente"_qs, u"aÄbß𐐀kS"_qs,      low,
        high,      u"a"_qs + high, low + u"ä"_qs};
    for (int block : {0, 37}) {
        for (const QString& pattern : patterns) {
            QString name;
            for (QChar c : pattern)
                name += u"%1 "_qs.arg(c.unicode(), 4, 16, QLatin1Char('0'));
            QTest::addRow("block %d, %s", block, qPrintable(name.trimmed())) << pattern << block;
        }
    }
}

void TestTextSearch::withoutCaseLikeIndexOf() {
    QFETCH(QString, pattern);
    QFETCH(int, block);
    TextBuffer::setBlockSizeForTesting(block);
    // Now and then a lone half of a pair, which may meet the other half of another.
    const QStringList pieces = {
        u"a"_qs,  u"A"_qs,   u"ä"_qs,  u"Ä"_qs,   u"ß"_qs, u"ẞ"_qs,
        u"ss"_qs, u"SS"_qs,  u"s"_qs,  u"ſ"_qs,   u"k"_qs, u"K"_qs,
        QString(QChar(0x212A)), u"σ"_qs,  u"ς"_qs,   u"Σ"_qs, u"i"_qs,
        u"I"_qs,  u"İ"_qs,   u"ı"_qs,  u"µ"_qs,   u"μ"_qs, u"Μ"_qs,
        u"θ"_qs,  u"ϑ"_qs,   u"Θ"_qs,  u"ϴ"_qs,   u"𐐀"_qs, u"𐐨"_qs,
        u"😀"_qs,  u"b"_qs,   u" "_qs,  u"\n"_qs,  u"und"_qs, u"UND"_qs,
        u"Zeitungsente"_qs, u"zeitungsENTE"_qs, u"tr"_qs, u"e"_qs,
        QString(QChar(0xD801)), QString(QChar(0xDC28))};
    RandomSource random(quint64(qHash(pattern)) + quint64(block));
    QString text;
    while (text.size() < 30000)
        text += pieces[random.below(pieces.size())];
    const TextBuffer buffer = TextBuffer::fromText(text);
    const TextSearch search(pattern, {false, false, false});
    const auto splits = [&text](qsizetype i) {
        return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() &&
               text[i].isLowSurrogate();
    };
    std::vector<qsizetype> expected;
    for (qsizetype i = text.indexOf(pattern, 0, Qt::CaseInsensitive); i >= 0;
         i = text.indexOf(pattern, i + 1, Qt::CaseInsensitive))
        if (!splits(i) && !splits(i + pattern.size()))
            expected.push_back(i);
    std::vector<qsizetype> found;
    for (TextMatch m = search.findForward(buffer, 0); m.isValid();
         m = search.findForward(buffer, m.start + 1)) {
        QCOMPARE(m.length, pattern.size());
        found.push_back(m.start);
    }
    QCOMPARE(found, expected);
    // Backward from the end meets the last of them.
    QCOMPARE(search.findBackward(buffer, text.size()).start,
             expected.empty() ? qsizetype(-1) : expected.back());
}

// An expression whose matches all hold some units in a row passes over the lines without them,
// forward and backward; its matches stay the reference's, also without case for letters whose
// other cases are not ASCII (the Kelvin sign, long s, dotted and dotless i), and where the
// expression's syntax makes a unit optional, repeated, escaped, part of a class or of an
// alternative.
void TestTextSearch::expressionsPassOverLines_data() {
    QTest::addColumn<QString>("pattern");
    for (const QString& pattern :
         {u"ab"_qs,        u"a.b"_qs,         u"x?ab"_qs,        u"ab*c"_qs,      u"ab+c"_qs,
          u"a+?b"_qs,      u"ab{2}"_qs,       u"ab{1,3}c"_qs,    u"a{,2}b"_qs,    u"a{x}"_qs,
          u"\\.a"_qs,      u"a\\Bb"_qs,       u"[]a]b"_qs,       u"[[:alpha:]]b"_qs,
          u"[^\\]]k"_qs,   u"k"_qs,           u"s"_qs,           u"i"_qs,         u"I"_qs,
          u"ST"_qs,        u"ß"_qs,           u"Σσ"_qs,          u"😀a"_qs,        u"(?i)k"_qs,
          u"a|b"_qs,       u"(a|b)c"_qs,      u"(?:ab)+c"_qs,    u"(?<=s)t"_qs,   u"a(?=b)"_qs,
          u"\\x{61}b"_qs,  u"\\bis\\b"_qs,    u"k\\w+"_qs,       u"\\d+ s"_qs,    u"^i"_qs,
          u"s$"_qs,        u"a\\sb"_qs,       u"(ab)\\1"_qs,     u"a\\Q.\\Eb"_qs})
        QTest::newRow(qPrintable(pattern)) << pattern;
}

void TestTextSearch::expressionsPassOverLines() {
    QFETCH(QString, pattern);
    TextBuffer::setBlockSizeForTesting(64);
    const QStringList pieces = {
        u"a"_qs, u"b"_qs, u"ab"_qs, u"abb"_qs, u"c"_qs, u"k"_qs, u"K"_qs, QString(QChar(0x212A)),
        u"s"_qs, u"S"_qs, u"ſ"_qs,  u"t"_qs,   u"T"_qs, u"i"_qs, u"I"_qs, u"İ"_qs,
        u"ı"_qs, u"ß"_qs, u"ẞ"_qs,  u"σ"_qs,   u"Σ"_qs, u"ς"_qs, u"😀"_qs, u" "_qs,
        u"."_qs, u"]"_qs, u"{x}"_qs, u"1"_qs,  u"\n"_qs, u"\n"_qs, u"\n"_qs, u"\n"_qs};
    RandomSource random(quint64(qHash(pattern)));
    QString text;
    while (text.size() < 1500)
        text += pieces[random.below(pieces.size())];
    const TextBuffer buffer = TextBuffer::fromText(text);
    for (const bool caseSensitive : {true, false}) {
        const SearchOptions options{caseSensitive, false, true};
        const Reference reference(text, pattern, options);
        const TextSearch search(pattern, options);
        QVERIFY(search.isValid());
        const auto all = reference.starts();
        const auto seq = reference.sequence(all);
        std::vector<TextMatch> expected, found;
        for (const auto& s : seq)
            expected.push_back({s.start, s.length});
        search.forEachMatch(buffer, [&found](const TextMatch& m, const QRegularExpressionMatch*) {
            found.push_back(m);
            return true;
        });
        QCOMPARE(found, expected);
        for (qsizetype from = 0; from <= text.size(); from += 11) {
            TextMatch first;
            for (const auto& s : all) {
                if (s.start >= from) {
                    first = {s.start, s.length};
                    break;
                }
            }
            QCOMPARE(search.findForward(buffer, from), first);
            // Backward, down to the start or to a line further up.
            for (const qsizetype lower : {qsizetype(0), from / 2}) {
                TextMatch last;
                for (const auto& s : all)
                    if (s.start < from && s.start >= lower)
                        last = {s.start, s.length};
                QCOMPARE(search.findBackward(buffer, from, lower), last);
            }
        }
    }
}

void TestTextSearch::expand_data() {
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    // "Hans Meier" matched by (\w+) (\w+)
    QTest::newRow("groups") << u"\\2, \\1"_qs << u"Meier, Hans"_qs;
    QTest::newRow("dollar groups") << u"$2 $1 ($0)"_qs << u"Meier Hans (Hans Meier)"_qs;
    QTest::newRow("escaped") << u"\\\\1 $$1"_qs << u"\\1 $1"_qs;
    QTest::newRow("missing group") << u"[\\9]"_qs << u"[]"_qs;
    QTest::newRow("plain") << u"a\\b$x\\"_qs << u"a\\b$x\\"_qs;
}

void TestTextSearch::expand() {
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    const auto match = QRegularExpression(u"(\\w+) (\\w+)"_qs).match(u"Hans Meier"_qs);
    QCOMPARE(TextSearch::expand(replacement, match), expected);
}

void TestTextSearch::invalidPatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("hasError");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("empty expression") << QString() << true << false;
    QTest::newRow("open group") << u"(ab"_qs << true << true;
    QTest::newRow("lone quantifier") << u"*a"_qs << true << true;
    QTest::newRow("line break") << u"a\nb"_qs << false << false;
}

void TestTextSearch::invalidPatterns() {
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, hasError);
    const TextSearch search(pattern, {false, false, regex});
    QVERIFY(!search.isValid());
    QCOMPARE(!search.errorString().isEmpty(), hasError);
    const TextBuffer text = TextBuffer::fromText(u"a\nb (ab *a"_qs);
    QCOMPARE(search.count(text), 0);
    QVERIFY(!search.findForward(text, 0).isValid());
    QVERIFY(!search.findBackward(text, text.length()).isValid());
}

// A snapshot read on another thread keeps its text while the buffer is edited, and the other way.
void TestTextSearch::snapshotKeepsItsText() {
    TextBuffer::setBlockSizeForTesting(8);
    TextDocument document;
    const QString text = u"eins zwei drei\nvier fünf sechs\nsieben acht neun zehn"_qs;
    document.setText(text);
    document.replace(3, 2, u"XX"_qs); // an owned block
    const QString edited = document.buffer().text();
    TextBuffer snapshot = document.buffer().snapshot();
    QString read;
    std::thread reader([&snapshot, &read] { read = snapshot.text(); });
    reader.join();
    QCOMPARE(read, edited);
    document.replace(0, 10, u"neu"_qs);
    document.replace(document.length(), 0, u"!"_qs);
    QCOMPARE(snapshot.text(), edited);
    snapshot.insert(0, u"vorn "_qs);
    QCOMPARE(document.buffer().text(), u"neu"_qs + edited.mid(10) + u"!"_qs);
    document.undo();
    document.undo();
    document.undo();
    QCOMPARE(document.buffer().text(), text);
}

// An expression that backtracks until the engine gives up, on each of many lines, stops when
// told.
void TestTextSearch::cancelStopsALongSearch() {
    const TextBuffer text = TextBuffer::fromText((QString(40, u'a') + u"b\n"_qs).repeated(2000));
    const TextSearch search(u"(a+)+$"_qs, {true, false, true});
    std::atomic_bool cancel = false;
    std::atomic<qsizetype> progress = 0;
    qsizetype result = 0;
    std::thread worker([&] { result = search.count(text, {&cancel, &progress}); });
    QTest::qWait(200);
    cancel = true;
    worker.join();
    QCOMPARE(result, -1);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
