#pragma once

// The codec's tables and rules, shared by the whole-text functions (textcodec.cpp) and the
// piece-by-piece ones (textstream.cpp), so that both read and write every byte the same way.

#include "largebuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QtGlobal>

#include <cstring>

namespace papyrant::codec {

inline quint64 load64(const void* p) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The mark, followed by room for exactly `size` bytes.
inline QByteArray startWith(QByteArrayView mark, qsizetype size) {
    QByteArray out(mark.size() + size, Qt::Uninitialized);
    adviseLargeBuffer(out.data(), out.size());
    if (!mark.isEmpty())
        std::memcpy(out.data(), mark.data(), size_t(mark.size()));
    return out;
}

// The same in `out`, whose storage serves again where it is large enough: a writer that encodes
// piece after piece then touches fresh memory only for its first piece.
inline void startWith(QByteArray& out, QByteArrayView mark, qsizetype size) {
    if (out.isDetached() && out.capacity() >= mark.size() + size)
        out.resize(mark.size() + size);
    else
        out = startWith(QByteArrayView(), mark.size() + size);
    if (!mark.isEmpty())
        std::memcpy(out.data(), mark.data(), size_t(mark.size()));
}

// ---- Windows-1252 (the system's code page outside Windows) ----

// 0x80 to 0x9F. The five bytes it leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 controls
// of the same value, so that every byte survives a read and a write.
inline constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

inline char16_t cp1252Unit(uchar c) {
    return (c & 0xE0) == 0x80 ? Cp1252High[c - 0x80] : char16_t(c);
}

// The code page's byte for a character, or '?' where it has none.
inline char cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

// ---- UTF-8 ----

inline bool isContinuation(uchar c) {
    return (c & 0xC0) == 0x80;
}

// The bytes of the sequence that a lead byte starts; 0 for a byte that starts none (a
// continuation byte, C0, C1, F5 to FF).
inline int utf8Length(uchar lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Strict: no overlong form, no surrogate, nothing above U+10FFFF. Looks at the `left` bytes
// available (at least one) of the sequence at s: its length when it is whole and valid, 0 when
// the bytes there are valid but the sequence goes on past them, -1 when it is invalid.
inline int checkUtf8(const uchar* s, qsizetype left) {
    const uchar c = s[0];
    const int length = utf8Length(c);
    if (length == 0)
        return -1;
    if (length == 1)
        return 1;
    if (left >= 2) {
        const uchar second = s[1];
        if (!isContinuation(second))
            return -1;
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
            (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
            return -1; // overlong, a surrogate, or above U+10FFFF
    }
    for (qsizetype i = 2; i < length && i < left; ++i)
        if (!isContinuation(s[i]))
            return -1;
    return left >= length ? length : 0;
}

// Writes the units of a whole, valid sequence of `length` bytes; returns how many (1 or 2).
inline int writeUtf8Units(const uchar* s, int length, char16_t* d) {
    switch (length) {
    case 1:
        d[0] = s[0];
        return 1;
    case 2:
        d[0] = char16_t(((s[0] & 0x1F) << 6) | (s[1] & 0x3F));
        return 1;
    case 3:
        d[0] = char16_t(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
        return 1;
    default: {
        const char32_t cp =
            ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        d[0] = QChar::highSurrogate(cp);
        d[1] = QChar::lowSurrogate(cp);
        return 2;
    }
    }
}

// Writes a character as UTF-8; an unpaired surrogate is written as U+FFFD.
inline uchar* writeUtf8Bytes(char32_t c, uchar* d) {
    if (c < 0x80) {
        *d++ = uchar(c);
    } else if (c < 0x800) {
        *d++ = uchar(0xC0 | (c >> 6));
        *d++ = uchar(0x80 | (c & 0x3F));
    } else if (c >= 0x10000) {
        *d++ = uchar(0xF0 | (c >> 18));
        *d++ = uchar(0x80 | ((c >> 12) & 0x3F));
        *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
        *d++ = uchar(0x80 | (c & 0x3F));
    } else {
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        *d++ = uchar(0xE0 | (c >> 12));
        *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
        *d++ = uchar(0x80 | (c & 0x3F));
    }
    return d;
}

} // namespace papyrant::codec
