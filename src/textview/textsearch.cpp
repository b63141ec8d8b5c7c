#include "textsearch.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

template <typename Found>
bool scanFolded(const char16_t* hay, qsizetype n, QStringView needle, qsizetype from, Found found) {
    const QStringView view(hay, n);
    for (qsizetype i = from; i + needle.size() <= n; ++i) {
        i = view.indexOf(needle, i, Qt::CaseInsensitive);
        if (i < 0)
            break;
        if (!found(i))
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
    const qsizetype end = std::min(length, before + m - 1);
    const bool folded = !m_options.caseSensitive;
    const bool wholeWord = m_options.wholeWord;
    Units units{&text, length};
    bool stopped = false;
    // One stretch of units at `offset`: its matches starting at `first` or later and ending past
    // `minEnd`, before `before`.
    const auto scan = [&](const char16_t* hay, qsizetype n, qsizetype offset, qsizetype first,
                          qsizetype minEnd) {
        units.near = hay;
        units.nearStart = offset;
        units.nearSize = n;
        const auto take = [&](qsizetype i) {
            const qsizetype at = offset + i;
            if (at >= before) {
                stopped = true;
                return false;
            }
            if (i + m <= minEnd || at < from)
                return true;
            if (!accepts(units, at, at + m, wholeWord))
                return true;
            if (!found(at)) {
                stopped = true;
                return false;
            }
            return true;
        };
        return folded ? scanFolded(hay, n, m_pattern, first, take)
                      : scanExact(hay, n, m_pattern, first, take);
    };

    // The last m - 1 units read, for the matches that cross from one piece into the next.
    QString carry;
    QString seam;
    qsizetype position = from;
    while (position < end && !stopped) {
        const QStringView piece = pieceAt(text, position, end);
        if (!carry.isEmpty()) {
            seam = carry;
            seam.append(piece.first(std::min(m - 1, piece.size())));
            const auto* units16 = reinterpret_cast<const char16_t*>(seam.utf16());
            if (!scan(units16, seam.size(), position - carry.size(), 0, carry.size()))
                break;
        }
        const auto* units16 = reinterpret_cast<const char16_t*>(piece.utf16());
        if (!scan(units16, piece.size(), position, 0, 0))
            break;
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

bool TextSearch::forEachLine(const TextBuffer& text, qsizetype from, bool backward,
                             const std::function<bool(qsizetype, QStringView)>& visit,
                             const SearchControl& control) const {
    const qsizetype length = text.length();
    from = std::clamp<qsizetype>(from, 0, length);
    QString scratch;
    const qsizetype count = text.paragraphCount();
    for (qsizetype line = text.paragraphAt(from); line >= 0 && line < count;
         line += backward ? -1 : 1) {
        const qsizetype start = text.paragraphStart(line);
        const qsizetype size = text.paragraphLength(line);
        QStringView view;
        if (size > 0) {
            // A line within one block is read where it lies; one across blocks is put together.
            view = pieceAt(text, start, start + size);
            if (view.size() < size) {
                scratch.resize(size);
                char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
                text.forEachPiece(start, size, [&out](QStringView piece) {
                    std::memcpy(out, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
                    out += piece.size();
                    return true;
                });
                view = scratch;
            }
        }
        if (!visit(start, view))
            return true;
        if (control.cancelled())
            return false;
        control.report(backward ? length - start : start + size);
    }
    return true;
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
    if (line.size() <= window) {
        found = m_regex.match(line, from);
        return found.hasMatch() ? Found::Yes : Found::No;
    }
    // A long line is read in windows that end early. Where the engine reaches a window's end it
    // stops with a partial match at that start: the starts before it cannot match in the whole
    // line either, and that start is tried again with a longer window, or on its own once the
    // window is the whole line. A match that never reached the end is the line's match too.
    qsizetype position = from;
    qsizetype size = window;
    while (position <= line.size()) {
        if (control.cancelled())
            return Found::Cancelled;
        qsizetype end = std::min(line.size(), position + size);
        if (end < line.size() && line[end - 1].isHighSurrogate() && line[end].isLowSurrogate())
            ++end;
        found =
            m_regex.match(line.first(end), position, QRegularExpression::PartialPreferFirstMatch);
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
            found = m_regex.match(line, start, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
            if (found.hasMatch())
                return Found::Yes;
            position = stepOver(line, start);
            size = window;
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
        text, from, false,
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
    forEachLine(
        text, std::min(before, length), true,
        [&](qsizetype lineStart, QStringView line) {
            if (lineStart + line.size() < from)
                return false;
            qsizetype position = std::max<qsizetype>(0, from - lineStart);
            QRegularExpressionMatch match;
            const bool valid = line.isValidUtf16();
            while (regexInLine(line, valid, position, true, match, control) == Found::Yes &&
                   lineStart + match.capturedStart() < before) {
                result = {lineStart + match.capturedStart(), match.capturedLength()};
                position = stepOver(line, match.capturedStart());
            }
            return !result.isValid() && !control.cancelled();
        },
        control);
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
        text, 0, false,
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
    forEachLine(text, match.start, false,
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
