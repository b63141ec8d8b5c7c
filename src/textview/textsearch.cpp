#include "textsearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace papyrant {

namespace {

// A line longer than this is matched a window of about this many units at a time, so that a
// search on a line of megabytes can be stopped between two of them.
constexpr qsizetype DefaultWindow = 16384;
qsizetype window = DefaultWindow;
// Backward plain search reads the text in windows of this many units from the end.
constexpr qsizetype BackwardWindow = 65536;

bool isHigh(char16_t c) {
    return (c & 0xFC00) == 0xD800;
}
bool isLow(char16_t c) {
    return (c & 0xFC00) == 0xDC00;
}

// Units of the text by position, 0 outside it, read from a stretch at hand where it holds them.
struct Units {
    const TextBuffer* text = nullptr;
    qsizetype length = 0;
    const char16_t* near = nullptr;
    qsizetype nearStart = 0, nearSize = 0;

    char16_t operator()(qsizetype i) const {
        if (i >= nearStart && i < nearStart + nearSize)
            return near[i - nearStart];
        if (i < 0 || i >= length)
            return 0;
        return text->at(i);
    }
};

template <typename Get> char32_t codePointBefore(const Get& unit, qsizetype i) {
    const char16_t c = unit(i - 1);
    if (isLow(c) && isHigh(unit(i - 2)))
        return QChar::surrogateToUcs4(unit(i - 2), c);
    return c;
}

template <typename Get> char32_t codePointAt(const Get& unit, qsizetype i) {
    const char16_t c = unit(i);
    if (isHigh(c) && isLow(unit(i + 1)))
        return QChar::surrogateToUcs4(c, unit(i + 1));
    return c;
}

// Whether [start, end) neither splits a surrogate pair nor, for a whole word, touches a word
// character outside it.
template <typename Get>
bool accepts(const Get& unit, qsizetype start, qsizetype end, bool wholeWord) {
    if (isLow(unit(start)) && isHigh(unit(start - 1)))
        return false;
    if (end != start && isLow(unit(end)) && isHigh(unit(end - 1)))
        return false;
    if (wholeWord && (TextSearch::isWordCharacter(codePointBefore(unit, start)) ||
                      TextSearch::isWordCharacter(codePointAt(unit, end))))
        return false;
    return true;
}

// The places in hay where needle starts, at `from` or later, in order; stops when `found` says so.
template <typename Found>
bool scanExact(const char16_t* hay, qsizetype n, QStringView needle, qsizetype from, Found found) {
    const qsizetype m = needle.size();
    const auto* pattern = reinterpret_cast<const char16_t*>(needle.utf16());
    const qsizetype last = n - m;
    qsizetype i = from;
#ifdef __SSE2__
    // Candidates have the needle's first and last unit in place, eight starts at a time.
    const __m128i first = _mm_set1_epi16(short(pattern[0]));
    const __m128i final = _mm_set1_epi16(short(pattern[m - 1]));
    for (; i + 7 <= last; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, final))));
        while (mask) {
            const int bit = std::countr_zero(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(hay + at, pattern, size_t(m) * sizeof(char16_t)) == 0 && !found(at))
                return false;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i) {
        if (hay[i] == pattern[0] &&
            std::memcmp(hay + i, pattern, size_t(m) * sizeof(char16_t)) == 0 && !found(i))
            return false;
    }
    return true;
}

// Single units folded as Qt's comparison without case folds them (simple case folding, one
// unit for one); a unit that folds out of its kind (into or out of the surrogates, or beyond the
// BMP) keeps itself and clears `closed`.
// The units that may stand at one place of a pattern (repeated to fill).
using UnitSet = std::array<char16_t, 4>;

struct FoldTable {
    std::unique_ptr<char16_t[]> unit{new char16_t[0x10000]};
    bool closed = true;
};

const FoldTable& foldTable() {
    static const FoldTable table = [] {
        FoldTable t;
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t f = QChar::toCaseFolded(c);
            if (f > 0xFFFF || QChar::isSurrogate(f) != QChar::isSurrogate(c) ||
                (QChar::isSurrogate(c) && f != c)) {
                t.unit[c] = char16_t(c);
                t.closed = false;
            } else {
                t.unit[c] = char16_t(f);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

// Where a pattern may match without case is decided by QStringView::compare, which folds every
// unit alone and the second half of a surrogate pair with its first. Scanning takes two places of
// the pattern, each with the few units that can stand there (every unit that folds like the
// pattern's, or the very unit for half a pair), tests eight starts at a time for both, and checks
// the starts left with the fold table, or with compare where the pattern holds a surrogate.
struct TextSearch::Folded {
    static constexpr int SetSize = int(std::tuple_size_v<UnitSet>);
    QString pattern;
    // The pattern's units folded; checked unit for unit when `byTable`.
    std::vector<char16_t> units;
    bool byTable = false;
    // No place has few enough units: every start is checked.
    bool filtered = false;
    qsizetype place[2] = {0, 0};
    char16_t set[2][SetSize] = {};

    explicit Folded(const QString& p) : pattern(p) {
        const FoldTable& fold = foldTable();
        const qsizetype m = p.size();
        bool surrogates = false;
        units.resize(size_t(m));
        for (qsizetype k = 0; k < m; ++k) {
            const char16_t c = p[k].unicode();
            surrogates = surrogates || QChar::isSurrogate(c);
            units[size_t(k)] = fold.unit[c];
        }
        byTable = fold.closed && !surrogates;
        // The units that can stand at place k of a match, or none when there are too many.
        const auto unitsAt = [&](qsizetype k, char16_t* out) {
            const char16_t c = p[k].unicode();
            if (QChar::isSurrogate(c)) {
                // The second half of a pair folds with the first: any low half may match there.
                if (isLow(c) && k > 0 && isHigh(p[k - 1].unicode()))
                    return false;
                std::fill(out, out + SetSize, c);
                return true;
            }
            if (!fold.closed)
                return false;
            int n = 0;
            for (char32_t u = 0; u < 0x10000; ++u) {
                if (fold.unit[u] != fold.unit[c] || QChar::isSurrogate(u))
                    continue;
                if (n == SetSize)
                    return false;
                out[n++] = char16_t(u);
            }
            std::fill(out + n, out + SetSize, out[0]);
            return true;
        };
        qsizetype first = 0;
        while (first < m && !unitsAt(first, set[0]))
            ++first;
        if (first == m)
            return;
        filtered = true;
        place[0] = place[1] = first;
        std::copy(set[0], set[0] + SetSize, set[1]);
        for (qsizetype last = m - 1; last > first; --last) {
            if (unitsAt(last, set[1])) {
                place[1] = last;
                break;
            }
        }
    }

    qsizetype size() const { return pattern.size(); }
    bool matchesAt(const char16_t* s) const {
        if (byTable) {
            const char16_t* fold = foldTable().unit.get();
            for (size_t k = 0; k < units.size(); ++k)
                if (fold[s[k]] != units[k])
                    return false;
            return true;
        }
        return QStringView(s, pattern.size()).compare(pattern, Qt::CaseInsensitive) == 0;
    }
};

// Units that every match of an expression holds in a row, each with the units that may stand
// for it, so that lines without them are passed over. They are read from the expression's top
// level only, and only from an expression plainly read: anything unsure (alternatives at the top,
// options or verbs, escapes that are not plain) gives none. Without case only ASCII characters
// count, each with every unit that folds or maps to a case of it (such as the Kelvin sign for k).
struct TextSearch::Required {
    static constexpr int SetSize = int(std::tuple_size_v<UnitSet>);
    using Set = UnitSet;
    std::vector<Set> sets;
    bool filtered = true;
    qsizetype place[2] = {0, 0};
    char16_t set[2][SetSize] = {};

    qsizetype size() const { return qsizetype(sets.size()); }
    bool matchesAt(const char16_t* s) const {
        for (size_t k = 0; k < sets.size(); ++k) {
            const Set& u = sets[k];
            if (s[k] != u[0] && s[k] != u[1] && s[k] != u[2] && s[k] != u[3])
                return false;
        }
        return true;
    }

    static std::shared_ptr<const Required> of(const QString& pattern, bool caseSensitive);
};

namespace {

// For each ASCII character, every unit whose fold, lower or upper case is a case of it.
const std::array<UnitSet, 128>* asciiCaseSets() {
    using Set = UnitSet;
    constexpr int SetSize = int(std::tuple_size_v<UnitSet>);
    static const auto table = [] {
        auto sets = std::make_unique<std::array<Set, 128>>();
        std::array<int, 128> sizes{};
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u))
                continue;
            bool in[128] = {};
            for (const char32_t v : {char32_t(u), QChar::toCaseFolded(u), QChar::toLower(u),
                                     QChar::toUpper(u)}) {
                if (v >= 128)
                    continue;
                for (const char32_t c : {v, QChar::toLower(v), QChar::toUpper(v)})
                    in[c] = true;
            }
            for (int c = 0; c < 128; ++c) {
                if (!in[c])
                    continue;
                // More than fit: the character is left out of every run (-1).
                if (sizes[size_t(c)] == SetSize)
                    sizes[size_t(c)] = -1;
                if (sizes[size_t(c)] >= 0)
                    (*sets)[size_t(c)][size_t(sizes[size_t(c)]++)] = char16_t(u);
            }
        }
        for (int c = 0; c < 128; ++c) {
            Set& set = (*sets)[size_t(c)];
            if (sizes[size_t(c)] < 0)
                set.fill(0xFFFF);
            else
                std::fill(set.begin() + sizes[size_t(c)], set.end(), set[0]);
        }
        return sets;
    }();
    return table.get();
}

} // namespace

std::shared_ptr<const TextSearch::Required> TextSearch::Required::of(const QString& p,
                                                                     bool caseSensitive) {
    std::vector<Set> run, best;
    int depth = 0;
    // Units of the last top-level literal, which a quantifier after it takes out of the run.
    qsizetype lastUnits = 0;
    const auto endRun = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
        lastUnits = 0;
    };
    const auto literal = [&](char32_t c) {
        if (depth > 0)
            return;
        if (caseSensitive) {
            char16_t units[2];
            const qsizetype n = QChar::fromUcs4(c).size();
            if (n == 2) {
                units[0] = QChar::highSurrogate(c);
                units[1] = QChar::lowSurrogate(c);
            } else {
                units[0] = char16_t(c);
            }
            for (qsizetype k = 0; k < n; ++k) {
                Set set;
                set.fill(units[k]);
                run.push_back(set);
            }
            lastUnits = n;
            return;
        }
        const Set* set = c < 128 ? &(*asciiCaseSets())[c] : nullptr;
        if (!set || (*set)[0] == 0xFFFF) {
            endRun();
            return;
        }
        run.push_back(*set);
        lastUnits = 1;
    };
    const auto quantified = [&] {
        run.resize(run.size() - size_t(lastUnits));
        endRun();
    };
    const qsizetype n = p.size();
    const auto at = [&](qsizetype i) -> char16_t { return i < n ? p[i].unicode() : 0; };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto isAsciiAlnum = [&](char16_t c) {
        return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    // Possessive and lazy quantifiers.
    const auto skipSuffix = [&](qsizetype i) { return at(i) == u'+' || at(i) == u'?' ? i + 1 : i; };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = at(i);
        switch (c) {
        case u'\\': {
            const char16_t e = at(i + 1);
            i += 2;
            if (e == 0 || e >= 128)
                return nullptr;
            if (!isAsciiAlnum(e)) {
                literal(e);
                continue;
            }
            // Assertions, classes and single characters by name: two units, no literal.
            if (std::u16string_view(u"bBAzZGKwWdDsShHvVRXtnrfea").find(e) ==
                std::u16string_view::npos)
                return nullptr;
            if (depth == 0)
                endRun();
            continue;
        }
        case u'[': {
            qsizetype j = i + 1;
            if (at(j) == u'^')
                ++j;
            if (at(j) == u']')
                ++j;
            while (j < n && at(j) != u']') {
                if (at(j) == u'\\') {
                    if (at(j + 1) == u'Q' || at(j + 1) == u'E')
                        return nullptr;
                    j += 2;
                } else if (at(j) == u'[' && at(j + 1) == u':') {
                    const qsizetype close = p.indexOf(u":]"_qs, j + 2);
                    if (close < 0)
                        return nullptr;
                    j = close + 2;
                } else {
                    ++j;
                }
            }
            if (j >= n)
                return nullptr;
            if (depth == 0)
                endRun();
            i = j + 1;
            continue;
        }
        case u'(': {
            if (at(i + 1) == u'*')
                return nullptr;
            if (at(i + 1) == u'?') {
                const char16_t k = at(i + 2);
                const bool group = k == u':' || k == u'=' || k == u'!' || k == u'>' ||
                                   k == u'|' || k == u'\'' || k == u'<' ||
                                   (k == u'P' && at(i + 3) == u'<');
                if (!group)
                    return nullptr;
            }
            if (depth == 0)
                endRun();
            ++depth;
            ++i;
            continue;
        }
        case u')':
            if (--depth < 0)
                return nullptr;
            if (depth == 0)
                endRun();
            ++i;
            continue;
        case u'|':
            if (depth == 0)
                return nullptr;
            ++i;
            continue;
        case u'*':
        case u'+':
        case u'?':
            if (depth == 0)
                quantified();
            i = skipSuffix(i + 1);
            continue;
        case u'{': {
            qsizetype j = i + 1;
            while (isDigit(at(j)) || at(j) == u',' || at(j) == u' ')
                ++j;
            if (at(j) == u'}') {
                if (depth == 0)
                    quantified();
                i = skipSuffix(j + 1);
            } else {
                // A brace that is no quantifier stands for itself; left out all the same.
                if (depth == 0)
                    endRun();
                ++i;
            }
            continue;
        }
        case u'^':
        case u'$':
        case u'.':
            if (depth == 0)
                endRun();
            ++i;
            continue;
        default:
            if (isHigh(c) && isLow(at(i + 1))) {
                literal(QChar::surrogateToUcs4(c, at(i + 1)));
                i += 2;
            } else if (QChar::isSurrogate(c)) {
                return nullptr;
            } else {
                literal(c);
                ++i;
            }
            continue;
        }
    }
    if (depth != 0)
        return nullptr;
    endRun();
    if (best.empty())
        return nullptr;
    auto required = std::make_shared<Required>();
    required->sets = std::move(best);
    const qsizetype last = required->size() - 1;
    required->place[1] = last;
    std::copy(required->sets[0].begin(), required->sets[0].end(), required->set[0]);
    std::copy(required->sets[size_t(last)].begin(), required->sets[size_t(last)].end(),
              required->set[1]);
    return required;
}

namespace {

// The places in hay where a pattern of unit sets (Folded or Required) starts, at `from` or later,
// in order; stops when `found` says so.
template <typename Pattern, typename Found>
bool scanFolded(const char16_t* hay, qsizetype n, const Pattern& pattern,
                qsizetype from, Found found) {
    const qsizetype m = pattern.size();
    const qsizetype last = n - m;
    qsizetype i = from;
#ifdef __SSE2__
    if (pattern.filtered) {
        __m128i a[Pattern::SetSize], b[Pattern::SetSize];
        for (int j = 0; j < Pattern::SetSize; ++j) {
            a[j] = _mm_set1_epi16(short(pattern.set[0][j]));
            b[j] = _mm_set1_epi16(short(pattern.set[1][j]));
        }
        const qsizetype pa = pattern.place[0], pb = pattern.place[1];
        static_assert(Pattern::SetSize == 4);
        const auto in = [](__m128i x, const __m128i* set) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, set[0]), _mm_cmpeq_epi16(x, set[1])),
                                _mm_or_si128(_mm_cmpeq_epi16(x, set[2]), _mm_cmpeq_epi16(x, set[3])));
        };
        for (; i + 7 <= last; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + pa));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + pb));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(in(x, a), in(y, b))));
            while (mask) {
                const int bit = std::countr_zero(mask);
                const qsizetype at = i + bit / 2;
                if (pattern.matchesAt(hay + at) && !found(at))
                    return false;
                mask &= ~(3u << bit);
            }
        }
    }
#endif
    for (; i <= last; ++i) {
        if (pattern.matchesAt(hay + i) && !found(i))
            return false;
    }
    return true;
}

// The stored piece at `position`, up to the end of its block or `end`.
QStringView pieceAt(const TextBuffer& text, qsizetype position, qsizetype end) {
    QStringView piece;
    text.forEachPiece(position, end - position, [&piece](QStringView v) {
        piece = v;
        return false;
    });
    return piece;
}

// Calls `scan(units, n, offset, minEnd)` on the stored pieces of [from, end) and on the seams
// between them (the last m - 1 units before a piece's start with the first m - 1 of it, `minEnd`
// being the count of those before), so that every m units in a row are seen once, until `scan`
// returns false. False when cancelled.
template <typename Scan>
bool scanStretches(const TextBuffer& text, qsizetype m, qsizetype from, qsizetype end, Scan scan,
                   const SearchControl& control) {
    // The last m - 1 units read, for the matches that cross from one piece into the next.
    QString carry;
    QString seam;
    qsizetype position = from;
    while (position < end) {
        const QStringView piece = pieceAt(text, position, end);
        if (!carry.isEmpty()) {
            seam = carry;
            seam.append(piece.first(std::min(m - 1, piece.size())));
            const auto* units16 = reinterpret_cast<const char16_t*>(seam.utf16());
            if (!scan(units16, seam.size(), position - carry.size(), carry.size()))
                return true;
        }
        const auto* units16 = reinterpret_cast<const char16_t*>(piece.utf16());
        if (!scan(units16, piece.size(), position, 0))
            return true;
        if (m > 1) {
            if (piece.size() >= m - 1) {
                carry = piece.last(m - 1).toString();
            } else {
                carry.append(piece);
                carry = carry.right(m - 1);
            }
        }
        position += piece.size();
        if (control.cancelled())
            return false;
        control.report(position);
    }
    return true;
}

// The line [start, start + size) where it lies when one block holds it, else put together in
// `scratch`.
QStringView lineText(const TextBuffer& text, qsizetype start, qsizetype size, QString& scratch) {
    if (size == 0)
        return {};
    const QStringView view = pieceAt(text, start, start + size);
    if (view.size() == size)
        return view;
    scratch.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    text.forEachPiece(start, size, [&out](QStringView piece) {
        std::memcpy(out, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
        out += piece.size();
        return true;
    });
    return scratch;
}

qsizetype stepOver(QStringView line, qsizetype i) {
    if (i < line.size() && line[i].isHighSurrogate() && i + 1 < line.size() &&
        line[i + 1].isLowSurrogate())
        return i + 2;
    return i + 1;
}

} // namespace

TextSearch::TextSearch(const QString& pattern, SearchOptions options)
    : m_pattern(pattern), m_options(options) {
    if (m_options.regularExpression) {
        QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
        if (!m_options.caseSensitive)
            flags |= QRegularExpression::CaseInsensitiveOption;
        m_regex = QRegularExpression(pattern, flags);
        if (m_regex.isValid())
            m_required = Required::of(pattern, m_options.caseSensitive);
    } else if (!m_options.caseSensitive && !pattern.isEmpty()) {
        m_folded = std::make_shared<const Folded>(pattern);
    }
}

bool TextSearch::isValid() const {
    if (m_pattern.isEmpty())
        return false;
    if (m_options.regularExpression)
        return m_regex.isValid();
    // A match never spans a line break.
    return !m_pattern.contains(u'\n');
}

QString TextSearch::errorString() const {
    return m_options.regularExpression && !m_regex.isValid() ? m_regex.errorString() : QString();
}

bool TextSearch::isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

bool TextSearch::scanPlain(const TextBuffer& text, qsizetype from, qsizetype before,
                           const std::function<bool(qsizetype)>& found,
                           const SearchControl& control) const {
    const qsizetype m = m_pattern.size();
    const qsizetype length = text.length();
    if (before < 0 || before > length)
        before = length;
    const bool folded = !m_options.caseSensitive;
    const bool wholeWord = m_options.wholeWord;
    Units units{&text, length};
    // One stretch of units at `offset`: its matches ending past `minEnd`, before `before`.
    const auto scan = [&](const char16_t* hay, qsizetype n, qsizetype offset, qsizetype minEnd) {
        units.near = hay;
        units.nearStart = offset;
        units.nearSize = n;
        const auto take = [&](qsizetype i) {
            const qsizetype at = offset + i;
            if (at >= before)
                return false;
            if (i + m <= minEnd || at < from)
                return true;
            if (!accepts(units, at, at + m, wholeWord))
                return true;
            return found(at);
        };
        return folded ? scanFolded(hay, n, *m_folded, 0, take)
                      : scanExact(hay, n, m_pattern, 0, take);
    };
    return scanStretches(text, m, from, std::min(length, before + m - 1), scan, control);
}

qsizetype TextSearch::nextRequired(const TextBuffer& text, qsizetype from, QStringView piece,
                                   qsizetype pieceStart, const SearchControl& control) const {
    const qsizetype m = m_required->size();
    qsizetype found = -1;
    // Mostly they are in the piece at hand.
    const auto* units = reinterpret_cast<const char16_t*>(piece.utf16());
    scanFolded(units, piece.size(), *m_required, from - pieceStart, [&](qsizetype i) {
        found = pieceStart + i;
        return false;
    });
    if (found >= 0)
        return found;
    const qsizetype length = text.length();
    found = length;
    const auto scan = [&](const char16_t* hay, qsizetype n, qsizetype offset, qsizetype minEnd) {
        return scanFolded(hay, n, *m_required, 0, [&](qsizetype i) {
            if (i + m <= minEnd)
                return true;
            found = offset + i;
            return false;
        });
    };
    // Progress is where the lines are, not how far this looked ahead.
    const qsizetype rest = std::max(from, pieceStart + piece.size() - (m - 1));
    if (!scanStretches(text, m, rest, length, scan, {control.cancel, nullptr}))
        return -1;
    return found;
}

qsizetype TextSearch::previousRequired(const TextBuffer& text, qsizetype lower, qsizetype before,
                                       const SearchControl& control) const {
    const qsizetype m = m_required->size();
    const qsizetype length = text.length();
    // A window of starts at a time, from the back; its scan reaches m - 1 units past it.
    for (qsizetype end = before; end > lower;) {
        const qsizetype start = std::max(lower, end - BackwardWindow);
        qsizetype last = -1;
        const auto scan = [&](const char16_t* hay, qsizetype n, qsizetype offset,
                              qsizetype minEnd) {
            return scanFolded(hay, n, *m_required, 0, [&](qsizetype i) {
                if (i + m <= minEnd)
                    return true;
                if (offset + i >= end)
                    return false;
                last = offset + i;
                return true;
            });
        };
        if (!scanStretches(text, m, start, std::min(before, end + m - 1), scan,
                           {control.cancel, nullptr}))
            return -1;
        if (last >= 0)
            return last;
        control.report(length - start);
        end = start;
    }
    return -1;
}

bool TextSearch::forEachLine(const TextBuffer& text, qsizetype from,
                             const std::function<bool(qsizetype, QStringView)>& visit,
                             const SearchControl& control) const {
    const qsizetype length = text.length();
    from = std::clamp<qsizetype>(from, 0, length);
    QString scratch;
    // One walk over the pieces: a line within one is read where it lies, one across pieces is
    // put together.
    qsizetype lineStart = text.paragraphStart(text.paragraphAt(from));
    qsizetype position = lineStart;
    bool stopped = false, cancelled = false;
    // Where the units every match holds are next found (`length` for nowhere), for passing
    // over the lines before.
    qsizetype required = -1;
    text.forEachPiece(lineStart, length - lineStart, [&](QStringView piece) {
        qsizetype i = 0;
        while (i < piece.size()) {
            if (m_required && scratch.isEmpty()) {
                if (required < position + i) {
                    required = nextRequired(text, position + i, piece, position, control);
                    if (required < 0) {
                        stopped = cancelled = true;
                        return false;
                    }
                }
                // To the start of the line that holds them, or of the piece's last line.
                const qsizetype to = std::min(required - position, piece.size());
                if (to > i) {
                    const qsizetype lastBreak = piece.lastIndexOf(u'\n', to - 1);
                    if (lastBreak >= i) {
                        i = lastBreak + 1;
                        lineStart = position + i;
                        control.report(lineStart);
                        if (i == piece.size())
                            break;
                    }
                }
            }
            const qsizetype end = piece.indexOf(u'\n', i);
            if (end < 0) {
                scratch.append(piece.sliced(i));
                break;
            }
            QStringView line = piece.sliced(i, end - i);
            if (!scratch.isEmpty()) {
                scratch.append(line);
                line = scratch;
            }
            if (!visit(lineStart, line))
                stopped = true;
            else if (control.cancelled())
                stopped = cancelled = true;
            if (stopped)
                return false;
            scratch.resize(0);
            i = end + 1;
            lineStart = position + i;
            control.report(lineStart);
        }
        position += piece.size();
        return true;
    });
    if (!stopped)
        visit(lineStart, scratch);
    return !cancelled;
}

TextSearch::Found TextSearch::regexAt(QStringView line, bool valid, qsizetype from,
                                      QRegularExpressionMatch& found,
                                      const SearchControl& control) const {
    // The expression engine refuses a subject with half a surrogate pair from where it starts on;
    // tried at each start, such a line is matched everywhere the broken unit does not reach.
    if (!valid) {
        for (qsizetype at = from; at <= line.size(); ++at) {
            if (control.cancelled())
                return Found::Cancelled;
            found = m_regex.match(line, at, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
            if (found.hasMatch())
                return Found::Yes;
        }
        return Found::No;
    }
    // The line was checked once: the engine need not check it again at every call, which for a
    // window costs as much as the whole window.
    const auto checked = QRegularExpression::DontCheckSubjectStringMatchOption;
    if (line.size() <= window) {
        found = m_regex.match(line, from, QRegularExpression::NormalMatch, checked);
        return found.hasMatch() ? Found::Yes : Found::No;
    }
    // A long line is read in windows that end early. Where the engine reaches a window's end it
    // stops with a partial match at that start: the starts before it cannot match in the whole
    // line either, and that start is tried again with a longer window, or with the rest of the
    // line once the window reaches its end. A match that never reached the end is the line's
    // match too.
    qsizetype position = from;
    qsizetype size = window;
    while (position <= line.size()) {
        if (control.cancelled())
            return Found::Cancelled;
        qsizetype end = std::min(line.size(), position + size);
        if (end < line.size() && line[end - 1].isHighSurrogate() && line[end].isLowSurrogate())
            ++end;
        found = m_regex.match(line.first(end), position, QRegularExpression::PartialPreferFirstMatch,
                              checked);
        if (found.hasMatch())
            return Found::Yes;
        if (!found.hasPartialMatch()) {
            if (end == line.size())
                return Found::No;
            position = end;
            size = window;
            continue;
        }
        // The partial match starts at the first unit the engine looked at, which may be before
        // where the search began (a lookbehind) or the second half of a pair.
        qsizetype start = std::max(position, found.capturedStart());
        if (start > position && line[start - 1].isHighSurrogate() && line[start].isLowSurrogate())
            --start;
        if (end == line.size()) {
            // The window is the rest of the line: one ordinary search from `start` gives its
            // first match, with the engine's own shortcuts (which partial matching turns off).
            // Trying each start anchored instead would read the rest of the line once per start.
            found = m_regex.match(line, start, QRegularExpression::NormalMatch, checked);
            return found.hasMatch() ? Found::Yes : Found::No;
        } else if (start > position) {
            position = start;
            size = window;
        } else {
            size *= 2;
        }
    }
    return Found::No;
}

TextSearch::Found TextSearch::regexInLine(QStringView line, bool valid, qsizetype from,
                                          bool emptyAtFrom, QRegularExpressionMatch& found,
                                          const SearchControl& control) const {
    const auto unit = [line](qsizetype i) -> char16_t {
        return i >= 0 && i < line.size() ? line[i].unicode() : 0;
    };
    qsizetype position = from;
    while (position <= line.size()) {
        // No match starts inside a pair, and the engine takes no start there.
        if (position > 0 && position < line.size() && line[position - 1].isHighSurrogate() &&
            line[position].isLowSurrogate())
            ++position;
        QRegularExpressionMatch match;
        const Found f = regexAt(line, valid, position, match, control);
        if (f != Found::Yes)
            return f;
        const qsizetype start = match.capturedStart(), end = match.capturedEnd();
        if ((start == end && start == from && !emptyAtFrom) ||
            !accepts(unit, start, end, m_options.wholeWord)) {
            position = stepOver(line, start);
            continue;
        }
        found = match;
        return Found::Yes;
    }
    return Found::No;
}

void TextSearch::setWindowForTesting(qsizetype units) {
    window = units > 0 ? units : DefaultWindow;
}

TextMatch TextSearch::findForward(const TextBuffer& text, qsizetype from, bool emptyAtFrom,
                                  qsizetype before, const SearchControl& control) const {
    TextMatch result;
    if (!isValid())
        return result;
    const qsizetype length = text.length();
    if (before < 0 || before > length + 1)
        before = length + 1;
    if (!m_options.regularExpression) {
        scanPlain(
            text, from, std::min(before, length),
            [&](qsizetype at) {
                result = {at, m_pattern.size()};
                return false;
            },
            control);
        return result;
    }
    forEachLine(
        text, from,
        [&](qsizetype lineStart, QStringView line) {
            if (lineStart >= before)
                return false;
            const bool first = from >= lineStart;
            QRegularExpressionMatch match;
            const Found f = regexInLine(line, line.isValidUtf16(), first ? from - lineStart : 0,
                                        !first || emptyAtFrom, match, control);
            if (f == Found::Cancelled)
                return false;
            if (f == Found::Yes) {
                if (lineStart + match.capturedStart() < before)
                    result = {lineStart + match.capturedStart(), match.capturedLength()};
                return false;
            }
            return true;
        },
        control);
    return control.cancelled() ? TextMatch() : result;
}

TextMatch TextSearch::findBackward(const TextBuffer& text, qsizetype before, qsizetype from,
                                   const SearchControl& control) const {
    TextMatch result;
    if (!isValid())
        return result;
    const qsizetype length = text.length();
    before = std::min(before, length + 1);
    from = std::max<qsizetype>(from, 0);
    if (!m_options.regularExpression) {
        const qsizetype m = m_pattern.size();
        for (qsizetype end = std::min(before, length); end > from && !result.isValid();) {
            const qsizetype start = std::max(from, end - BackwardWindow);
            if (!scanPlain(
                    text, start, end,
                    [&](qsizetype at) {
                        result = {at, m};
                        return true;
                    },
                    control))
                return TextMatch();
            end = start;
        }
        return result;
    }
    // Line by line from the back. Where the expression holds units that every match holds, the
    // lines above that lack them are passed over: the next line visited is the one that holds
    // their last place.
    QString scratch;
    const qsizetype firstLine = text.paragraphAt(std::min(from, length));
    for (qsizetype line = text.paragraphAt(std::min(before, length)); line >= firstLine;) {
        const qsizetype lineStart = text.paragraphStart(line);
        const QStringView view = lineText(text, lineStart, text.paragraphLength(line), scratch);
        qsizetype position = std::max<qsizetype>(0, from - lineStart);
        QRegularExpressionMatch match;
        const bool valid = view.isValidUtf16();
        while (regexInLine(view, valid, position, true, match, control) == Found::Yes &&
               lineStart + match.capturedStart() < before) {
            result = {lineStart + match.capturedStart(), match.capturedLength()};
            position = stepOver(view, match.capturedStart());
        }
        if (result.isValid() || control.cancelled() || line == firstLine)
            break;
        control.report(length - lineStart);
        if (!m_required) {
            --line;
            continue;
        }
        // The lines above end with the break before this one.
        const qsizetype at =
            previousRequired(text, text.paragraphStart(firstLine), lineStart - 1, control);
        if (at < 0)
            break;
        line = text.paragraphAt(at);
    }
    return control.cancelled() ? TextMatch() : result;
}

bool TextSearch::forEachMatch(const TextBuffer& text, const Visitor& visit,
                              const SearchControl& control) const {
    if (!isValid())
        return true;
    if (!m_options.regularExpression) {
        const qsizetype m = m_pattern.size();
        qsizetype next = 0;
        return scanPlain(
            text, 0, text.length(),
            [&](qsizetype at) {
                if (at < next)
                    return true;
                next = at + m;
                return visit({at, m}, nullptr);
            },
            control);
    }
    bool cancelled = false;
    forEachLine(
        text, 0,
        [&](qsizetype lineStart, QStringView line) {
            qsizetype position = 0;
            QRegularExpressionMatch match;
            const bool valid = line.isValidUtf16();
            while (position <= line.size()) {
                const Found f = regexInLine(line, valid, position, true, match, control);
                if (f == Found::Cancelled) {
                    cancelled = true;
                    return false;
                }
                if (f == Found::No)
                    break;
                const qsizetype start = match.capturedStart(), end = match.capturedEnd();
                if (!visit({lineStart + start, end - start}, &match))
                    return false;
                position = end > start ? end : stepOver(line, end);
            }
            return true;
        },
        control);
    return !cancelled && !control.cancelled();
}

qsizetype TextSearch::count(const TextBuffer& text, const SearchControl& control) const {
    qsizetype n = 0;
    const bool done = forEachMatch(
        text,
        [&n](const TextMatch&, const QRegularExpressionMatch*) {
            ++n;
            return true;
        },
        control);
    return done ? n : -1;
}

QString TextSearch::expand(const QString& replacement, const QRegularExpressionMatch& match) {
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
        if ((c == u'\\' && next >= u'1' && next <= u'9') ||
            (c == u'$' && next >= u'0' && next <= u'9')) {
            out += match.capturedView(next.unicode() - u'0');
            ++i;
        } else if ((c == u'\\' || c == u'$') && next == c) {
            out += c;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QString> TextSearch::replacementAt(const TextBuffer& text, const TextMatch& match,
                                                 const QString& replacement) const {
    if (!isValid() || !match.isValid() || match.end() > text.length())
        return std::nullopt;
    if (!m_options.regularExpression) {
        if (findForward(text, match.start, true, match.start + 1) == match)
            return replacement;
        return std::nullopt;
    }
    std::optional<QString> result;
    forEachLine(text, match.start,
                [&](qsizetype lineStart, QStringView line) {
                    QRegularExpressionMatch found;
                    if (regexInLine(line, line.isValidUtf16(), match.start - lineStart, true, found,
                                    {}) == Found::Yes &&
                        lineStart + found.capturedStart() == match.start &&
                        found.capturedLength() == match.length)
                        result = expand(replacement, found);
                    return false;
                },
                {});
    return result;
}

std::optional<TextSearch::Replaced> TextSearch::replaceAll(const TextBuffer& text,
                                                           const QString& replacement,
                                                           const SearchControl& control) const {
    Replaced result;
    const bool done = forEachMatch(
        text,
        [&](const TextMatch& match, const QRegularExpressionMatch* found) {
            result.edit.add(match.start, match.length,
                            found ? expand(replacement, *found) : replacement);
            ++result.replacements;
            return true;
        },
        control);
    if (!done || result.replacements == 0)
        return std::nullopt;
    return result;
}

} // namespace papyrant
