#include "textstream.h"

#include "codecrules.h"
#include "textfileerror.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace papyrant {

namespace {

// Whether the three bytes or fewer could still grow into a byte-order mark.
bool couldBeMark(const uchar* s, int n) {
    static constexpr uchar Utf8Mark[] = {0xEF, 0xBB, 0xBF};
    if (n >= 3)
        return false;
    if (n == 0 || std::memcmp(s, Utf8Mark, size_t(n)) == 0)
        return true;
    return n == 1 && (s[0] == 0xFF || s[0] == 0xFE);
}

using FirstBreak = StreamDecoder::FirstBreak;

// A unit that is no LF follows: a CR seen as the first break stood alone.
inline void settleCr(bool afterCr, FirstBreak& first) {
    if (afterCr && first == FirstBreak::Cr)
        first = FirstBreak::LoneCr;
}

// One unit of text: a CR is a break, and so is an LF unless it ends a CR's break. The first
// break's kind is noted on the way, so that no second pass over the text is needed.
inline void put(char16_t c, char16_t*& d, bool& afterCr, FirstBreak& first) {
    if (c == u'\r') {
        *d++ = u'\n';
        settleCr(afterCr, first); // CR CR: the first stood alone
        if (first == FirstBreak::None)
            first = FirstBreak::Cr;
        afterCr = true;
        return;
    }
    if (c == u'\n') {
        if (!afterCr) {
            *d++ = c;
            if (first == FirstBreak::None)
                first = FirstBreak::Lf;
        } else if (first == FirstBreak::Cr) {
            first = FirstBreak::CrLf;
        }
    } else {
        *d++ = c;
        settleCr(afterCr, first);
    }
    afterCr = false;
}

#if !defined(__SSE2__)
constexpr quint64 HighBits8 = 0x8080808080808080ull;

// Whether some byte of the eight is `byte`.
bool hasByte(quint64 x, uchar byte) {
    const quint64 y = x ^ (0x0101010101010101ull * byte);
    return ((y - 0x0101010101010101ull) & ~y & HighBits8) != 0;
}
#endif

} // namespace

// ---- Decoding ----

StreamDecoder::StreamDecoder() = default;

qsizetype StreamDecoder::room(QByteArrayView bytes) const {
    const qsizetype n = bytes.size();
    bool utf16 = m_mode == Mode::Utf16LE || m_mode == Mode::Utf16BE;
    if (m_mode == Mode::Mark) {
        QByteArray head(reinterpret_cast<const char*>(m_held), m_heldCount);
        head += bytes.first(qMin<qsizetype>(n, 3));
        const TextEncoding e = detectEncoding(head).encoding;
        utf16 = e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE;
    }
    if (utf16)
        return (m_heldCount + n) / 2 + 1;
    qsizetype units = m_heldCount + n + 1;
#ifdef Q_OS_WIN
    units += m_systemBytes.size();
#endif
    return units;
}

qsizetype StreamDecoder::unitsForFile(qint64 size, QByteArrayView start) {
    const TextEncoding e = detectEncoding(start).encoding;
    if (e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE)
        return qsizetype(size / 2 + 1);
    return qsizetype(size + 1);
}

std::optional<LineBreak> StreamDecoder::lineBreak() const {
    switch (m_first) {
    case FirstBreak::None:
        break;
    case FirstBreak::Cr:
    case FirstBreak::LoneCr:
        return LineBreak::Cr;
    case FirstBreak::CrLf:
        return LineBreak::CrLf;
    case FirstBreak::Lf:
        return LineBreak::Lf;
    }
    return std::nullopt;
}

std::optional<StreamDecoder> StreamDecoder::afterLineFeed() const {
    // An LF byte is never part of a longer character in UTF-8 or in any system code page.
    if (m_mode != Mode::Utf8 && m_mode != Mode::Utf8OrSystem && m_mode != Mode::System)
        return std::nullopt;
    StreamDecoder next;
    next.m_mode = m_mode;
    next.m_encoding = m_encoding;
    next.m_codePage = m_codePage;
    return next;
}

qsizetype StreamDecoder::feed(QByteArrayView bytes, char16_t* out) {
    const auto* s = reinterpret_cast<const uchar*>(bytes.data());
    if (m_mode == Mode::Mark)
        return decodeMark(s, bytes.size(), false, out);
    return decodeBody(s, bytes.size(), out);
}

qsizetype StreamDecoder::finish(char16_t* out) {
    qsizetype written = 0;
    if (m_mode == Mode::Mark) {
        written = decodeMark(nullptr, 0, true, out);
        if (written == Restart)
            return Restart;
    }
    switch (m_mode) {
    case Mode::Mark:
        break; // decided above
    case Mode::Utf8:
        if (m_heldCount > 0)
            throw DecodingError(); // a sequence cut short by the end
        break;
    case Mode::Utf8OrSystem:
        if (m_heldCount > 0)
            return restart();
        break;
    case Mode::System:
#ifdef Q_OS_WIN
    {
        const QString text = decodeText(m_systemBytes, TextEncoding::Ansi);
        m_systemBytes = QByteArray();
        char16_t* d = out + written;
        for (const QChar c : text)
            put(c.unicode(), d, m_afterCr, m_first);
        written = d - out;
    }
#endif
    break;
    case Mode::Utf16LE:
    case Mode::Utf16BE:
        if (m_bodyBytes == 1)
            throw DecodingError();
        m_heldCount = 0; // an odd last byte is dropped
        break;
    }
    return written;
}

// Up to three bytes decide the encoding: those held from before and the chunk's first.
qsizetype StreamDecoder::decodeMark(const uchar* s, qsizetype n, bool end, char16_t* out) {
    uchar head[3];
    int count = m_heldCount;
    std::memcpy(head, m_held, size_t(count));
    qsizetype taken = 0;
    while (count < 3 && taken < n)
        head[count++] = s[taken++];
    if (!end && taken == n && couldBeMark(head, count)) {
        std::memcpy(m_held, head, size_t(count));
        m_heldCount = count;
        return 0;
    }
    m_heldCount = 0;

    const DetectedEncoding detected =
        detectEncoding(QByteArrayView(reinterpret_cast<const char*>(head), count));
    m_encoding = detected.encoding;
    switch (detected.encoding) {
    case TextEncoding::Utf8:
        m_mode = Mode::Utf8;
        break;
    case TextEncoding::Utf16LE:
        m_mode = Mode::Utf16LE;
        break;
    case TextEncoding::Utf16BE:
        m_mode = Mode::Utf16BE;
        break;
    case TextEncoding::None:
    case TextEncoding::Ansi:
        m_codePage = defaultAnsiCodePage();
        m_mode = m_codePage == AnsiCodePage::Utf8 ? Mode::Utf8OrSystem : Mode::System;
        break;
    }
    const qsizetype first =
        decodeBody(head + detected.markLength, count - detected.markLength, out);
    if (first == Restart)
        return Restart;
    const qsizetype rest = decodeBody(s + taken, n - taken, out + first);
    if (rest == Restart)
        return Restart;
    return first + rest;
}

qsizetype StreamDecoder::decodeBody(const uchar* s, qsizetype n, char16_t* out) {
    if (n == 0)
        return 0;
    m_bodyBytes += n;
    switch (m_mode) {
    case Mode::Utf8:
    case Mode::Utf8OrSystem:
        return decodeUtf8(s, n, out);
    case Mode::System:
        return decodeSystem(s, n, out);
    case Mode::Utf16LE:
    case Mode::Utf16BE:
        return decodeUtf16(s, n, out);
    case Mode::Mark:
        break;
    }
    Q_UNREACHABLE();
    return 0;
}

// Invalid UTF-8 where the mark promised it is an error; without a mark the file is in the
// system's code page after all.
qsizetype StreamDecoder::restart() {
    m_mode = Mode::System;
    m_codePage = AnsiCodePage::System;
    m_afterCr = false;
    m_first = FirstBreak::None;
    m_heldCount = 0;
    m_bodyBytes = 0;
    return Restart;
}

qsizetype StreamDecoder::decodeUtf8(const uchar* s, qsizetype n, char16_t* const out) {
    const uchar* const end = s + n;
    char16_t* d = out;
    const auto invalid = [this]() -> qsizetype {
        if (m_mode == Mode::Utf8)
            throw DecodingError();
        return restart();
    };

    bool afterCr = m_afterCr;
    if (m_heldCount > 0) {
        // The rest of a sequence that the end of the last chunk cut.
        const int length = codec::utf8Length(m_held[0]);
        while (m_heldCount < length && s < end)
            m_held[m_heldCount++] = *s++;
        const int valid = codec::checkUtf8(m_held, m_heldCount);
        if (valid < 0)
            return invalid();
        if (valid == 0)
            return 0; // the chunk ended again within the sequence
        d += codec::writeUtf8Units(m_held, valid, d);
        m_heldCount = 0;
        settleCr(afterCr, m_first);
        afterCr = false;
    }

    while (s < end) {
        if (!afterCr) {
            // ASCII without CR, sixteen bytes at a time; an LF is its own break, and only the
            // first break needs a look.
#if defined(__SSE2__)
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8(m_first == FirstBreak::None ? '\n' : '\r');
            const __m128i zero = _mm_setzero_si128();
            while (end - s >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
                // The top bit: a byte of a longer sequence, or a CR (or the first LF).
                const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
                const auto stop = unsigned(_mm_movemask_epi8(_mm_or_si128(v, breaks)));
                if (stop != 0) {
                    const int ascii = std::countr_zero(stop);
                    s += ascii;
                    d += ascii;
                    break;
                }
                s += 16;
                d += 16;
            }
#else
            while (end - s >= 8) {
                const quint64 x = codec::load64(s);
                if ((x & HighBits8) != 0 || hasByte(x, '\r') ||
                    (m_first == FirstBreak::None && hasByte(x, '\n')))
                    break;
                for (int i = 0; i < 8; ++i)
                    d[i] = s[i];
                s += 8;
                d += 8;
            }
#endif
            if (s == end)
                break;
        }
        const uchar c = *s;
        if (c < 0x80) {
            put(c, d, afterCr, m_first);
            ++s;
            continue;
        }
        const int length = codec::checkUtf8(s, end - s);
        if (length < 0)
            return invalid();
        if (length == 0) {
            // Valid so far, and cut by the end of the chunk.
            m_heldCount = int(end - s);
            std::memcpy(m_held, s, size_t(m_heldCount));
            s = end;
            break;
        }
        d += codec::writeUtf8Units(s, length, d);
        s += length;
        settleCr(afterCr, m_first);
        afterCr = false;
    }
    m_afterCr = afterCr;
    return d - out;
}

qsizetype StreamDecoder::decodeSystem(const uchar* s, qsizetype n, char16_t* const out) {
#ifdef Q_OS_WIN
    // The code page may take more than one byte for a character: decoded whole at the end.
    m_systemBytes.append(reinterpret_cast<const char*>(s), n);
    Q_UNUSED(out);
    return 0;
#else
    const uchar* const end = s + n;
    char16_t* d = out;
    bool afterCr = m_afterCr;
    while (s < end) {
        if (!afterCr) {
            // Bytes that are their own unit (not 80 to 9F) and no CR, sixteen at a time.
#if defined(__SSE2__)
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8(m_first == FirstBreak::None ? '\n' : '\r');
            const __m128i top3 = _mm_set1_epi8(char(0xE0));
            const __m128i c1 = _mm_set1_epi8(char(0x80));
            const __m128i zero = _mm_setzero_si128();
            while (end - s >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
                const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
                const auto stop = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(breaks, _mm_cmpeq_epi8(_mm_and_si128(v, top3), c1))));
                if (stop != 0) {
                    const int plain = std::countr_zero(stop);
                    s += plain;
                    d += plain;
                    break;
                }
                s += 16;
                d += 16;
            }
#endif
            if (s == end)
                break;
        }
        put(codec::cp1252Unit(*s++), d, afterCr, m_first);
    }
    m_afterCr = afterCr;
    return d - out;
#endif
}

qsizetype StreamDecoder::decodeUtf16(const uchar* s, qsizetype n, char16_t* const out) {
    const uchar* const end = s + n;
    char16_t* d = out;
    const bool little = m_mode == Mode::Utf16LE;
    bool afterCr = m_afterCr;
    if (m_heldCount == 1) {
        const uchar other = *s++;
        put(little ? char16_t(m_held[0] | other << 8) : char16_t(m_held[0] << 8 | other), d,
            afterCr, m_first);
        m_heldCount = 0;
    }
    while (end - s >= 2) {
        if (!afterCr) {
#if defined(__SSE2__)
            const __m128i cr = _mm_set1_epi16(u'\r');
            const __m128i lf = _mm_set1_epi16(m_first == FirstBreak::None ? u'\n' : u'\r');
            while (end - s >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                if (!little)
                    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
                const auto stop = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
                if (stop != 0) {
                    const int plain = std::countr_zero(stop) / 2;
                    s += 2 * plain;
                    d += plain;
                    break;
                }
                s += 16;
                d += 8;
            }
            if (end - s < 2)
                break;
#endif
        }
        put(little ? qFromLittleEndian<quint16>(s) : qFromBigEndian<quint16>(s), d, afterCr,
            m_first);
        s += 2;
    }
    if (s < end) {
        m_held[0] = *s;
        m_heldCount = 1;
    }
    m_afterCr = afterCr;
    return d - out;
}

// ---- Encoding ----

namespace {

// What the encodings need to know of a text before it is written: one pass over the pieces.
struct Measure {
    qsizetype units = 0;
    qsizetype breaks = 0;
    qsizetype pairs = 0;    // surrogate pairs, also those that two pieces share
    qsizetype above7F = 0;  // units of two bytes or more in UTF-8
    qsizetype above7FF = 0; // units of three bytes or more, surrogates included
    bool heldHigh = false;  // the last piece ended with a high surrogate

#if defined(__SSE2__)
    // Blocks of eight units without a surrogate; returns where they end.
    qsizetype addBlocks(const char16_t* s, qsizetype i, qsizetype n) {
        const __m128i lf = _mm_set1_epi16(u'\n');
        const __m128i zero = _mm_setzero_si128();
        const __m128i not7F = _mm_set1_epi16(qint16(0xFF80));
        const __m128i not7FF = _mm_set1_epi16(qint16(0xF800));
        const __m128i surrogate = _mm_set1_epi16(qint16(0xD800));
        while (n - i >= 8) {
            // Counts a lane, each at most Blocks: a true comparison is -1.
            constexpr int Blocks = 4096;
            __m128i lfs = zero, below80 = zero, below800 = zero;
            int blocks = 0;
            for (; blocks < Blocks && n - i >= 8; ++blocks, i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i high5 = _mm_and_si128(v, not7FF);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high5, surrogate)) != 0)
                    break;
                lfs = _mm_sub_epi16(lfs, _mm_cmpeq_epi16(v, lf));
                below80 = _mm_sub_epi16(below80, _mm_cmpeq_epi16(_mm_and_si128(v, not7F), zero));
                below800 = _mm_sub_epi16(below800, _mm_cmpeq_epi16(high5, zero));
            }
            const auto sum = [](__m128i lanes) {
                alignas(16) quint16 each[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(each), lanes);
                qsizetype total = 0;
                for (const quint16 count : each)
                    total += count;
                return total;
            };
            breaks += sum(lfs);
            above7F += 8 * qsizetype(blocks) - sum(below80);
            above7FF += 8 * qsizetype(blocks) - sum(below800);
            if (blocks < Blocks)
                break; // a surrogate, or the end
        }
        return i;
    }
#endif

    void add(QStringView piece) {
        const char16_t* s = piece.utf16();
        const qsizetype n = piece.size();
        units += n;
        qsizetype i = 0;
        if (heldHigh && n > 0) {
            heldHigh = false;
            if (QChar::isLowSurrogate(s[0])) {
                ++pairs;
                ++above7F;
                ++above7FF;
                i = 1;
            }
        }
        while (i < n) {
#if defined(__SSE2__)
            i = addBlocks(s, i, n);
            if (i == n)
                break;
#endif
            const char16_t c = s[i++];
            if (c == u'\n')
                ++breaks;
            if (c >= 0x80)
                ++above7F;
            if (c >= 0x800)
                ++above7FF;
            if (QChar::isHighSurrogate(c)) {
                if (i == n) {
                    heldHigh = true;
                } else if (QChar::isLowSurrogate(s[i])) {
                    ++pairs;
                    ++above7F;
                    ++above7FF;
                    ++i;
                }
            }
        }
    }
};

Measure measure(const TextPieces& pieces) {
    Measure m;
    pieces([&m](QStringView piece) {
        m.add(piece);
        return true;
    });
    return m;
}

// The units beyond the one '\n' that a break of this kind takes in the file.
qsizetype extraUnits(LineBreak lineBreak) {
    return lineBreak == LineBreak::CrLf ? 1 : 0;
}

// A '\n' of the text as the file's break.
inline uchar* writeBreak(uchar* d, LineBreak lineBreak) {
    if (lineBreak != LineBreak::Lf)
        *d++ = '\r';
    if (lineBreak != LineBreak::Cr)
        *d++ = '\n';
    return d;
}

// Each '\n' as the file's break, every unit as it is.
void encodeUtf16(QByteArray& out, const TextPieces& pieces, bool little, QByteArrayView mark,
                 LineBreak lineBreak) {
    const Measure m = measure(pieces);
    codec::startWith(out, mark, 2 * (m.units + m.breaks * extraUnits(lineBreak)));
    char* d = out.data() + mark.size();
    const auto copy = [&](const char16_t* s, qsizetype n) {
        if (n == 0)
            return;
        if (little)
            qToLittleEndian<quint16>(s, n, d);
        else
            qToBigEndian<quint16>(s, n, d);
        d += 2 * n;
    };
    const QStringView breakUnits = lineBreakUnits(lineBreak);
    pieces([&](QStringView piece) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype lf = piece.indexOf(u'\n', from);
            if (lf < 0)
                break;
            copy(piece.utf16() + from, lf - from);
            copy(breakUnits.utf16(), breakUnits.size());
            from = lf + 1;
        }
        copy(piece.utf16() + from, piece.size() - from);
        return true;
    });
}

// Between blocks of eight units that the encoders take at once, a short run of units goes one
// by one: a character of another kind rarely comes alone.
#if defined(__SSE2__)
constexpr qsizetype Run = 16;

// The bytes of a '\n' in the file as one little-endian word: the second byte is zero for a break
// of one byte.
constexpr quint16 breakWord(LineBreak lineBreak) {
    switch (lineBreak) {
    case LineBreak::CrLf:
        return '\r' | '\n' << 8;
    case LineBreak::Lf:
        return '\n';
    case LineBreak::Cr:
        break;
    }
    return '\r';
}

// Eight units, each as a little-endian word of its one or two bytes (a zero second byte for
// one): every word is stored whole, and the output moves on by its length, so a one-byte word's
// spare byte is overwritten by the next. The caller keeps a unit after the eight, which writes
// at least a byte where the last spare one went: nothing lands beyond the text's bytes.
inline uchar* writeWords(uchar* out, __m128i words) {
    alignas(16) quint16 each[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(each), words);
    for (const quint16 word : each) {
        std::memcpy(out, &word, 2); // x86: the first byte low
        out += 1 + (word > 0xFF);
    }
    return out;
}

// The words of eight units below U+0800 that are not all ASCII (see writeWords): an ASCII unit
// as itself, '\n' as the file's break, any other as its two bytes.
inline __m128i utf8Words(__m128i v, __m128i ascii, __m128i lfs, __m128i breakLanes) {
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i twoByteMarks = _mm_set1_epi16(qint16(0x80C0)); // lead 110xxxxx, then 10xxxxxx
    const __m128i two = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi16(v, 6), _mm_slli_epi16(_mm_and_si128(v, low6), 8)),
        twoByteMarks);
    const __m128i words = _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
    return _mm_or_si128(_mm_and_si128(lfs, breakLanes), _mm_andnot_si128(lfs, words));
}

// For each set of the eight words that take two bytes (bit k for word k), the byte shuffle that
// packs the words' bytes together.
struct PackTable {
    alignas(16) uchar shuffle[256][16] = {};
    uchar length[256] = {};
};

constexpr PackTable makePackTable() {
    PackTable t;
    for (int set = 0; set < 256; ++set) {
        int at = 0;
        for (int k = 0; k < 8; ++k) {
            t.shuffle[set][at++] = uchar(2 * k);
            if (set & (1 << k))
                t.shuffle[set][at++] = uchar(2 * k + 1);
        }
        t.length[set] = uchar(at);
        for (; at < 16; ++at)
            t.shuffle[set][at] = 0x80; // a zero byte
    }
    return t;
}

constexpr PackTable packTable = makePackTable();

// Blocks of eight units below U+0800 (ASCII, '\n' and characters of two bytes, which German
// text mixes every few words), up to the first block with a longer unit; returns how many units
// were written and moves `d` past their bytes.
// Blocks of eight units below U+0800 (ASCII, '\n' and characters of two bytes, which German
// text mixes every few words), up to the first block with a longer unit; returns how many units
// were written and moves `d` past their bytes. Where the processor has SSSE3, the words are packed
// by one byte shuffle, whose sixteen bytes stored may reach eight beyond the block's bytes, so
// that eight units stay after the last block; otherwise one. The shuffle costs no more than the
// plain copy of an ASCII block, so it takes every block, and no guess between the two ways
// (wrong for every other block of German text) stalls the processor.
#define PAPYRANT_UTF8_BLOCKS(WRITE, AHEAD, SHORTCUT)                                              \
    const __m128i lf = _mm_set1_epi16(u'\n');                                                    \
    const __m128i not7F = _mm_set1_epi16(qint16(0xFF80));                                        \
    const __m128i not7FF = _mm_set1_epi16(qint16(0xF800));                                       \
    const __m128i zero = _mm_setzero_si128();                                                    \
    const __m128i breakLanes = _mm_set1_epi16(qint16(breakBytes));                               \
    uchar* out = d;                                                                              \
    qsizetype i = 0;                                                                             \
    while (n - i >= 8 + (AHEAD)) {                                                               \
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));             \
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, not7F), zero);                   \
        const __m128i lfs = _mm_cmpeq_epi16(v, lf);                                              \
        if ((SHORTCUT) && _mm_movemask_epi8(ascii) == 0xFFFF && _mm_movemask_epi8(lfs) == 0) {   \
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));           \
            out += 8;                                                                            \
            i += 8;                                                                              \
            continue;                                                                            \
        }                                                                                        \
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, not7FF), zero)) != 0xFFFF)        \
            break; /* three bytes or more, surrogates among them */                              \
        out = WRITE(out, utf8Words(v, ascii, lfs, breakLanes));                                  \
        i += 8;                                                                                  \
    }                                                                                            \
    d = out;                                                                                     \
    return i

qsizetype writeUtf8Blocks(const char16_t* s, qsizetype n, uchar*& d, quint16 breakBytes) {
    PAPYRANT_UTF8_BLOCKS(writeWords, 1, true);
}

__attribute__((target("ssse3"))) inline uchar* packWords(uchar* out, __m128i words) {
    const __m128i one = _mm_cmpeq_epi16(_mm_srli_epi16(words, 8), _mm_setzero_si128());
    const int set = ~_mm_movemask_epi8(_mm_packs_epi16(one, one)) & 0xFF;
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(packTable.shuffle[set]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(words, shuffle));
    return out + packTable.length[set];
}

__attribute__((target("ssse3"))) qsizetype writeUtf8BlocksPacked(const char16_t* s, qsizetype n,
                                                                  uchar*& d, quint16 breakBytes) {
    PAPYRANT_UTF8_BLOCKS(packWords, 8, false);
}

#undef PAPYRANT_UTF8_BLOCKS

bool hasByteShuffle() {
#if defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

#ifndef Q_OS_WIN // Windows has its own ANSI code page, converted by the system
// Blocks of eight units that are each their own byte in Windows-1252, or '\n', up to the first
// block with a unit that the table maps or that it lacks; as writeUtf8Blocks.
qsizetype writeCp1252Blocks(const char16_t* s, qsizetype n, uchar*& d, quint16 breakBytes) {
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i notLatin1 = _mm_set1_epi16(qint16(0xFF00));
    const __m128i top3 = _mm_set1_epi16(0x00E0);
    const __m128i c1 = _mm_set1_epi16(0x0080);
    const __m128i zero = _mm_setzero_si128();
    const __m128i breakLanes = _mm_set1_epi16(qint16(breakBytes));
    uchar* out = d;
    qsizetype i = 0;
    while (n - i > 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // A unit above FF, or one of 80 to 9F, which the table maps.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, top3), c1)) != 0 ||
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, notLatin1), zero)) != 0xFFFF)
            break;
        const __m128i lfs = _mm_cmpeq_epi16(v, lf);
        if (_mm_movemask_epi8(lfs) == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
        } else {
            out = writeWords(out, _mm_or_si128(_mm_and_si128(lfs, breakLanes),
                                               _mm_andnot_si128(lfs, v)));
        }
        i += 8;
    }
    d = out;
    return i;
}
#endif
#else
constexpr qsizetype Run = std::numeric_limits<qsizetype>::max() / 2;
#endif

void encodeUtf8(QByteArray& out, const TextPieces& pieces, QByteArrayView mark,
                LineBreak lineBreak) {
    const Measure m = measure(pieces);
    const qsizetype size =
        m.units + m.breaks * extraUnits(lineBreak) + m.above7F + m.above7FF - 2 * m.pairs;
    codec::startWith(out, mark, size);
    auto* d = reinterpret_cast<uchar*>(out.data()) + mark.size();
    char16_t held = 0; // a high surrogate that ended the last piece
#if defined(__SSE2__)
    const bool packed = hasByteShuffle();
#endif
    pieces([&](QStringView piece) {
        const char16_t* s = piece.utf16();
        const qsizetype n = piece.size();
        qsizetype i = 0;
        if (held != 0 && n > 0) {
            if (QChar::isLowSurrogate(s[0]))
                d = codec::writeUtf8Bytes(QChar::surrogateToUcs4(held, s[i++]), d);
            else
                d = codec::writeUtf8Bytes(held, d);
            held = 0;
        }
        while (i < n) {
#if defined(__SSE2__)
            i += packed ? writeUtf8BlocksPacked(s + i, n - i, d, breakWord(lineBreak))
                        : writeUtf8Blocks(s + i, n - i, d, breakWord(lineBreak));
#endif
            for (const qsizetype runEnd = qMin(n, i + Run); i < runEnd;) {
                char32_t c = s[i++];
                if (c < 0x80) {
                    if (c == u'\n')
                        d = writeBreak(d, lineBreak);
                    else
                        *d++ = uchar(c);
                    continue;
                }
                if (QChar::isHighSurrogate(c)) {
                    if (i == n) {
                        held = char16_t(c);
                        break;
                    }
                    if (QChar::isLowSurrogate(s[i]))
                        c = QChar::surrogateToUcs4(char16_t(c), s[i++]);
                }
                d = codec::writeUtf8Bytes(c, d);
            }
        }
        return true;
    });
    if (held != 0)
        d = codec::writeUtf8Bytes(held, d);
}

#ifndef Q_OS_WIN
void encodeCp1252(QByteArray& out, const TextPieces& pieces, QByteArrayView mark,
                  LineBreak lineBreak) {
    const Measure m = measure(pieces);
    codec::startWith(out, mark, m.units + m.breaks * extraUnits(lineBreak) - m.pairs);
    auto* d = reinterpret_cast<uchar*>(out.data()) + mark.size();
    bool held = false; // a high surrogate ended the last piece
    pieces([&](QStringView piece) {
        const char16_t* s = piece.utf16();
        const qsizetype n = piece.size();
        qsizetype i = 0;
        if (held && n > 0) {
            *d++ = '?'; // one substitute for the whole character, or for the lone surrogate
            if (QChar::isLowSurrogate(s[0]))
                i = 1;
            held = false;
        }
        while (i < n) {
#if defined(__SSE2__)
            i += writeCp1252Blocks(s + i, n - i, d, breakWord(lineBreak));
#endif
            for (const qsizetype runEnd = qMin(n, i + Run); i < runEnd;) {
                const char16_t c = s[i++];
                if (c == u'\n') {
                    d = writeBreak(d, lineBreak);
                } else if (QChar::isHighSurrogate(c)) {
                    if (i == n) {
                        held = true;
                        break;
                    }
                    *d++ = '?';
                    if (QChar::isLowSurrogate(s[i]))
                        ++i;
                } else {
                    *d++ = uchar(codec::cp1252Byte(c));
                }
            }
        }
        return true;
    });
    if (held)
        *d++ = '?';
}
#endif

} // namespace

void encodePieces(QByteArray& out, const TextPieces& pieces, TextEncoding encoding,
                  AnsiCodePage codePage, bool withMark, LineBreak lineBreak) {
    if (encoding == TextEncoding::None)
        encoding = DefaultEncoding;
    const QByteArrayView mark = withMark ? byteOrderMark(encoding, codePage) : QByteArrayView();
    switch (encoding) {
    case TextEncoding::Utf8:
        return encodeUtf8(out, pieces, mark, lineBreak);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return encodeUtf16(out, pieces, encoding == TextEncoding::Utf16LE, mark, lineBreak);
    case TextEncoding::None:
    case TextEncoding::Ansi:
        break;
    }
    if (codePage == AnsiCodePage::Utf8)
        return encodeUtf8(out, pieces, mark, lineBreak);
#ifdef Q_OS_WIN
    // The system's converter takes the text in one piece.
    QString text;
    pieces([&text, lineBreak](QStringView piece) {
        for (const QChar c : piece) {
            if (c == u'\n')
                text += lineBreakUnits(lineBreak);
            else
                text += c;
        }
        return true;
    });
    out = encodeText(text, encoding, codePage);
    if (!withMark)
        out.remove(0, byteOrderMark(encoding, codePage).size());
#else
    encodeCp1252(out, pieces, mark, lineBreak);
#endif
}

QByteArray encodePieces(const TextPieces& pieces, TextEncoding encoding, AnsiCodePage codePage,
                        bool withMark, LineBreak lineBreak) {
    QByteArray out;
    encodePieces(out, pieces, encoding, codePage, withMark, lineBreak);
    return out;
}

bool piecesNeedSubstitutes(const TextPieces& pieces, TextEncoding encoding, AnsiCodePage codePage) {
    if (encoding != TextEncoding::None && encoding != TextEncoding::Ansi)
        return false;
    if (!isSingleByte(codePage))
        return false;
    // A surrogate lacks a byte alone or in a pair, so a pair that two pieces share is found too.
    bool lacking = false;
    pieces([&](QStringView piece) {
        lacking = needsSubstitutes(piece, encoding, codePage);
        return !lacking;
    });
    return lacking;
}

} // namespace papyrant
