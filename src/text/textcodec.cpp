#include "textcodec.h"

#include "codecrules.h"
#include "largebuffer.h"
#include "textfileerror.h"

#include <QtEndian>

#include <cstring>

#ifdef Q_OS_WIN
#include "platform/win/codepage.h"
#elif defined(Q_OS_UNIX)
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#ifdef Q_OS_DARWIN
#include <xlocale.h>
#endif
#endif

namespace papyrant {

namespace {

using codec::load64;

constexpr quint64 HighBits8 = 0x8080808080808080ull;  // the top bit of eight bytes
constexpr quint64 NonAscii16 = 0xFF80FF80FF80FF80ull; // the bits that make four units non-ASCII

char16_t* unitsOf(QString& s) {
    return reinterpret_cast<char16_t*>(s.data());
}

// Room for `units` UTF-16 units, not yet touched.
QString newText(qsizetype units) {
    QString s(units, Qt::Uninitialized);
    adviseLargeBuffer(s.data(), units * qsizetype(sizeof(char16_t)));
    return s;
}

using codec::startWith;

// ---- ANSI ----

#ifndef Q_OS_WIN

void decodeAnsiInto(const uchar* s, qsizetype n, char16_t* d) {
    for (qsizetype i = 0; i < n; ++i)
        d[i] = codec::cp1252Unit(s[i]);
}

QString decodeAnsi(const uchar* s, qsizetype n) {
    QString out = newText(n);
    decodeAnsiInto(s, n, unitsOf(out));
    return out;
}

using codec::cp1252Byte;

QByteArray encodeAnsi(QStringView text, QByteArrayView mark) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    QByteArray out = startWith(mark, n);
    const qsizetype start = mark.size();
    char* d = out.data() + start;
    qsizetype j = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            d[j++] = char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            d[j++] = '?'; // one substitute for the whole character
            ++i;
        } else {
            d[j++] = cp1252Byte(c);
        }
    }
    out.truncate(start + j);
    return out;
}

// Whether four units are all Latin-1 outside of 80 to 9F, where each unit is its own byte.
bool latin1Bytes(quint64 four) {
    if ((four & 0xFF00FF00FF00FF00ull) != 0)
        return false;
    // A unit of 80 to 9F leaves a lane of zero here.
    const quint64 c1 = (four & 0x00E000E000E000E0ull) ^ 0x0080008000800080ull;
    return ((c1 - 0x0001000100010001ull) & ~c1 & 0x8000800080008000ull) == 0;
}

// Whether some unit of the text has no byte of its own in the code page.
bool lacksAnsiByte(QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (n - i >= 4 && latin1Bytes(load64(s + i)))
            i += 4;
        if (i == n)
            break;
        const char16_t c = s[i++];
        if (c >= 0x80 && cp1252Byte(c) == '?')
            return true;
    }
    return false;
}

#else

std::string_view bytesOf(const uchar* s, qsizetype n) {
    return {reinterpret_cast<const char*>(s), size_t(n)};
}

std::u16string_view viewOf(QStringView text) {
    return {text.utf16(), size_t(text.size())};
}

QString decodeAnsi(const uchar* s, qsizetype n) {
    const unsigned codePage = win::ansiCodePage();
    const size_t units = win::decodedLength(codePage, bytesOf(s, n));
    QString out = newText(qsizetype(units));
    win::decodeInto(codePage, bytesOf(s, n), unitsOf(out), units);
    return out;
}

QByteArray encodeAnsi(QStringView text, QByteArrayView mark) {
    const unsigned codePage = win::ansiCodePage();
    const size_t size = win::encodedLength(codePage, viewOf(text));
    QByteArray out = startWith(mark, qsizetype(size));
    win::encodeInto(codePage, viewOf(text), out.data() + mark.size(), size);
    return out;
}

// Whether the conversion would use a substitute: the default character, or a best-fit one.
bool lacksAnsiByte(QStringView text) {
    return win::lacksExactBytes(win::ansiCodePage(), viewOf(text));
}

#endif

// ---- UTF-8 ----

// Strict (codec::checkUtf8), and no sequence cut short. Writes at most n units; returns how many,
// or -1 where the bytes are not valid UTF-8.
qsizetype decodeUtf8Into(const uchar* s, qsizetype n, char16_t* const begin) {
    char16_t* d = begin;
    const uchar* const end = s + n;
    while (s < end) {
        while (end - s >= 16 && ((load64(s) | load64(s + 8)) & HighBits8) == 0) {
            for (int i = 0; i < 16; ++i)
                d[i] = s[i];
            s += 16;
            d += 16;
        }
        if (s == end)
            break;
        const int length = codec::checkUtf8(s, end - s);
        if (length <= 0)
            return -1; // invalid, or cut short by the end
        d += codec::writeUtf8Units(s, length, d);
        s += length;
    }
    return d - begin;
}

// The first `used` units of a text decoded into room for more.
QString keepDecoded(QString out, qsizetype used) {
    // Text of mostly multi-byte characters used a small part of the room taken for it.
    if (used < out.size() / 4 * 3 && out.size() > 1 << 20)
        return QString(out.constData(), used);
    out.truncate(used);
    return out;
}

QString decodeUtf8(const uchar* s, qsizetype n) {
    QString out = newText(n);
    const qsizetype used = decodeUtf8Into(s, n, unitsOf(out));
    if (used < 0)
        throw DecodingError();
    return keepDecoded(std::move(out), used);
}

// The bytes that a unit takes in UTF-8; a pair counts as four at its high unit and nothing at
// its low unit, an unpaired surrogate as the three of U+FFFD.
QByteArray encodeUtf8(QStringView text, QByteArrayView mark) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();

    qsizetype size = 0;
    qsizetype i = 0;
    while (i < n) {
        while (n - i >= 4 && (load64(s + i) & NonAscii16) == 0) {
            size += 4;
            i += 4;
        }
        if (i == n)
            break;
        const char16_t c = s[i];
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            size += 4;
            ++i;
        } else
            size += 3;
        ++i;
    }

    QByteArray out = startWith(mark, size);
    auto* d = reinterpret_cast<uchar*>(out.data()) + mark.size();
    i = 0;
    while (i < n) {
        while (n - i >= 4 && (load64(s + i) & NonAscii16) == 0) {
            d[0] = uchar(s[i]);
            d[1] = uchar(s[i + 1]);
            d[2] = uchar(s[i + 2]);
            d[3] = uchar(s[i + 3]);
            d += 4;
            i += 4;
        }
        if (i == n)
            break;
        char32_t c = s[i++];
        if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(s[i]))
            c = QChar::surrogateToUcs4(char16_t(c), s[i++]);
        d = codec::writeUtf8Bytes(c, d);
    }
    return out;
}

// ---- UTF-16 ----

QString decodeUtf16(const uchar* s, qsizetype n, TextEncoding encoding) {
    if (n == 1)
        throw DecodingError();
    const qsizetype units = n / 2; // an odd last byte is dropped
    if (units == 0)
        return {}; // no units: nothing to copy, and no buffer to copy from
    QString out = newText(units);
    if (encoding == TextEncoding::Utf16LE)
        qFromLittleEndian<quint16>(s, units, out.data());
    else
        qFromBigEndian<quint16>(s, units, out.data());
    return out;
}

QByteArray encodeUtf16(QStringView text, TextEncoding encoding, QByteArrayView mark) {
    QByteArray out = startWith(mark, text.size() * 2);
    const qsizetype start = mark.size();
    if (text.isEmpty())
        return out;
    if (encoding == TextEncoding::Utf16LE)
        qToLittleEndian<quint16>(text.utf16(), text.size(), out.data() + start);
    else
        qToBigEndian<quint16>(text.utf16(), text.size(), out.data() + start);
    return out;
}

// Skips, four units at a time, units that cannot be a line break (all above CR); returns the
// position of the first group of four that may hold one, or of the tail.
qsizetype skipAboveCr(const char16_t* s, qsizetype i, qsizetype n) {
    constexpr quint64 Fourteen = 0x000E000E000E000Eull;
    constexpr quint64 Top = 0x8000800080008000ull;
    while (n - i >= 4) {
        const quint64 x = load64(s + i);
        // Exact for "some unit is below 14": units at 0x8000 and above never set the bit.
        if (((x - Fourteen) & ~x & Top) != 0)
            break;
        i += 4;
    }
    return i;
}

// ---- The locale ----

std::optional<bool>& localeAnswerForTesting() {
    static std::optional<bool> answer;
    return answer;
}

#if defined(Q_OS_UNIX)

bool namesUtf8(QByteArrayView codeSet) {
    return codeSet.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           codeSet.compare("utf8", Qt::CaseInsensitive) == 0;
}

bool askLocaleIsUtf8() {
    // The locale that the environment names, whether or not the program has set it up yet.
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
        const bool utf8 = namesUtf8(::nl_langinfo_l(CODESET, locale));
        ::freelocale(locale);
        return utf8;
    }
    // A locale that is named but not installed: its name still tells the code set.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        const qsizetype dot = value.indexOf('.');
        if (dot < 0)
            return false;
        const qsizetype at = value.indexOf('@', dot);
        return namesUtf8(
            QByteArrayView(value).sliced(dot + 1, (at < 0 ? value.size() : at) - dot - 1));
    }
    return false;
}

#else

bool askLocaleIsUtf8() {
    return false;
}

#endif

} // namespace

DetectedEncoding detectEncoding(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {TextEncoding::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {TextEncoding::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {TextEncoding::Utf16BE, 2};
    return {TextEncoding::Ansi, 0};
}

bool localeIsUtf8() {
    if (const std::optional<bool>& answer = localeAnswerForTesting())
        return *answer;
    static const bool utf8 = askLocaleIsUtf8();
    return utf8;
}

void setLocaleIsUtf8ForTesting(std::optional<bool> answer) {
    localeAnswerForTesting() = answer;
}

AnsiCodePage defaultAnsiCodePage() {
#ifdef Q_OS_WIN
    return AnsiCodePage::System;
#else
    return localeIsUtf8() ? AnsiCodePage::Utf8 : AnsiCodePage::System;
#endif
}

bool isSingleByte(AnsiCodePage codePage) {
    if (codePage == AnsiCodePage::Utf8)
        return false;
#ifdef Q_OS_WIN
    return win::isSingleByteCodePage(win::ansiCodePage());
#else
    return true;
#endif
}

QByteArrayView byteOrderMark(TextEncoding encoding, [[maybe_unused]] AnsiCodePage codePage) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE:
        return "\xFF\xFE";
    case TextEncoding::Utf16BE:
        return "\xFE\xFF";
    case TextEncoding::None:
    case TextEncoding::Ansi:
#ifdef Q_OS_WIN
        if (codePage == AnsiCodePage::System && win::ansiCodePage() == win::Utf8CodePage)
            return "\xEF\xBB\xBF";
#endif
        break;
    }
    return {};
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding, AnsiCodePage codePage) {
    const auto* s = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n == 0)
        return {};
    switch (encoding) {
    case TextEncoding::Utf8:
        return decodeUtf8(s, n);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return decodeUtf16(s, n, encoding);
    case TextEncoding::None:
    case TextEncoding::Ansi:
        break;
    }
    if (codePage == AnsiCodePage::Utf8)
        return decodeUtf8(s, n);
    return decodeAnsi(s, n);
}

DecodedFile decodeFile(QByteArrayView bytes) {
    const DetectedEncoding detected = detectEncoding(bytes);
    const QByteArrayView body = bytes.sliced(detected.markLength);
    if (detected.encoding != TextEncoding::Ansi)
        return {decodeText(body, detected.encoding), detected.encoding, AnsiCodePage::System};
#ifndef Q_OS_WIN
    if (defaultAnsiCodePage() == AnsiCodePage::Utf8) {
        const auto* s = reinterpret_cast<const uchar*>(body.data());
        const qsizetype n = body.size();
        // One buffer for both tries: the system's code page takes one unit per byte.
        QString out = newText(n);
        const qsizetype used = decodeUtf8Into(s, n, unitsOf(out));
        if (used >= 0)
            return {keepDecoded(std::move(out), used), TextEncoding::Ansi, AnsiCodePage::Utf8};
        decodeAnsiInto(s, n, unitsOf(out));
        return {std::move(out), TextEncoding::Ansi, AnsiCodePage::System};
    }
#endif
    return {decodeText(body, TextEncoding::Ansi), TextEncoding::Ansi, AnsiCodePage::System};
}

LineBreak platformLineBreak() {
#ifdef Q_OS_WIN
    return LineBreak::CrLf;
#else
    return LineBreak::Lf;
#endif
}

QStringView lineBreakUnits(LineBreak kind) {
    switch (kind) {
    case LineBreak::CrLf:
        return u"\r\n";
    case LineBreak::Lf:
        return u"\n";
    case LineBreak::Cr:
        return u"\r";
    }
    return u"\r\n";
}

std::optional<LineBreak> firstLineBreak(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return LineBreak::Lf;
        if (text[i] == u'\r')
            return i + 1 < text.size() && text[i + 1] == u'\n' ? LineBreak::CrLf : LineBreak::Cr;
    }
    return std::nullopt;
}

qsizetype lineBreaksAsNewlines(QStringView text, char16_t* out) {
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    char16_t* d = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'\r') {
            *d++ = u'\n';
            if (i + 1 < n && s[i + 1] == u'\n')
                ++i;
        } else {
            *d++ = c;
        }
    }
    return d - out;
}

QString lineBreaksAsNewlines(QStringView text) {
    if (!text.contains(u'\r'))
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    out.truncate(lineBreaksAsNewlines(text, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

QString normaliseLineBreaks(const QString& text) {
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();

    // Most files need nothing or one unit per line; count first so that one allocation does.
    qsizetype added = 0;
    for (qsizetype i = 0; i < n; ++i) {
        i = skipAboveCr(s, i, n);
        if (i == n)
            break;
        const char16_t c = s[i];
        if (c > u'\r')
            continue;
        if (c == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n')
                ++i;
            else
                ++added;
        } else if (c == u'\n') {
            ++added;
        }
    }
    if (added == 0)
        return text;

    QString out = newText(n + added);
    char16_t* d = unitsOf(out);
    qsizetype run = 0; // start of the units not yet copied
    auto copyRun = [&](qsizetype end) {
        std::memcpy(d, s + run, size_t(end - run) * sizeof(char16_t));
        d += end - run;
        run = end;
    };
    for (qsizetype i = 0; i < n; ++i) {
        i = skipAboveCr(s, i, n);
        if (i == n)
            break;
        const char16_t c = s[i];
        if (c > u'\r')
            continue;
        if (c == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n') {
                ++i;
            } else {
                copyRun(i + 1);
                *d++ = u'\n';
            }
        } else if (c == u'\n') {
            copyRun(i);
            *d++ = u'\r'; // the LF itself goes with the next run
        }
    }
    copyRun(n);
    return out;
}

QByteArray encodeText(QStringView text, TextEncoding encoding, AnsiCodePage codePage) {
    if (encoding == TextEncoding::None)
        encoding = DefaultEncoding;
    const QByteArrayView mark = byteOrderMark(encoding, codePage);
    switch (encoding) {
    case TextEncoding::Utf8:
        return encodeUtf8(text, mark);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return encodeUtf16(text, encoding, mark);
    case TextEncoding::None:
    case TextEncoding::Ansi:
        break;
    }
    if (codePage == AnsiCodePage::Utf8)
        return encodeUtf8(text, mark);
    return encodeAnsi(text, mark);
}

bool needsSubstitutes(QStringView text, TextEncoding encoding, AnsiCodePage codePage) {
    if (encoding != TextEncoding::None && encoding != TextEncoding::Ansi)
        return false;
    return isSingleByte(codePage) && lacksAnsiByte(text);
}

qint64 largestFileForUnits(qsizetype units) {
    return 3 + 3 * qint64(units);
}

const char* encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::None:
        return "none";
    case TextEncoding::Ansi:
        return "ANSI";
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LE:
        return "UTF-16 LE";
    case TextEncoding::Utf16BE:
        return "UTF-16 BE";
    }
    return "?";
}

const char* lineBreakName(LineBreak kind) {
    switch (kind) {
    case LineBreak::CrLf:
        return "CR LF";
    case LineBreak::Lf:
        return "LF";
    case LineBreak::Cr:
        return "CR";
    }
    return "?";
}

const char* codePageName(AnsiCodePage codePage) {
    switch (codePage) {
    case AnsiCodePage::System:
#ifdef Q_OS_WIN
        return "system";
#else
        return "Windows-1252";
#endif
    case AnsiCodePage::Utf8:
        return "UTF-8 without mark";
    }
    return "?";
}

} // namespace papyrant
