#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File bytes to document text and back. The document text is UTF-16 with every line break as
// CR LF; a file may be in the ANSI code page or in UTF-8 or UTF-16 with a byte-order mark.
namespace papyrant {

enum class TextEncoding {
    None, // not known yet: nothing was read; ANSI stands in
    Ansi, // the system's ANSI code page; Windows-1252 where the system has none
    Utf8,
    Utf16LE,
    Utf16BE,
};

// Stands in where the encoding is not known: for writing before the first read, and for a file
// without a byte-order mark.
inline constexpr TextEncoding DefaultEncoding = TextEncoding::Ansi;

struct DetectedEncoding {
    TextEncoding encoding = DefaultEncoding;
    int markLength = 0;
};

// By byte-order mark, tested in the order EF BB BF, FF FE, FE FF; anything else is ANSI.
DetectedEncoding detectEncoding(QByteArrayView bytes);

// The byte-order mark that a write puts first; empty where the encoding has none.
QByteArrayView byteOrderMark(TextEncoding encoding);

// Decodes the bytes behind the mark. Throws DecodingError for UTF-8 that is not strictly valid
// and for a single byte of UTF-16; an odd last byte of UTF-16 is dropped. ANSI never fails.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// Every line break becomes CR LF in one pass: CR LF stays, a lone CR or a lone LF becomes CR LF
// (so LF CR gives two breaks). Hands the same string back when nothing changes.
QString normaliseLineBreaks(const QString& text);

// The encoding's mark followed by the text's bytes; None writes ANSI. Never fails: ANSI writes
// '?' for a character the code page lacks, UTF-8 writes an unpaired surrogate as U+FFFD, UTF-16
// writes every code unit as it is.
QByteArray encodeText(QStringView text, TextEncoding encoding);

// The name of an encoding, for messages and the benchmark.
const char* encodingName(TextEncoding encoding);

} // namespace papyrant
