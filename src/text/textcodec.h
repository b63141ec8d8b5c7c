#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// File bytes to document text and back. The document text is UTF-16 with every line break as
// CR LF; a file may be in the ANSI code page or in UTF-8 or UTF-16 with a byte-order mark.
namespace papyrant {

enum class TextEncoding {
    None, // not known yet: nothing was read; ANSI stands in
    Ansi, // no mark: the code page that AnsiCodePage names
    Utf8,
    Utf16LE,
    Utf16BE,
};

// How a file ends its lines. The document keeps every break as one unit and writes them all in
// the kind of its file's first break.
enum class LineBreak {
    CrLf,
    Lf,
    Cr,
};

// The platform's own kind: CR LF on Windows, LF elsewhere. For a new document and a file
// without any break.
LineBreak platformLineBreak();

// The units of one break of that kind.
QStringView lineBreakUnits(LineBreak kind);

// The kind of the text's first break (CR LF, a lone CR or a lone LF); none without a break.
std::optional<LineBreak> firstLineBreak(QStringView text);

// Stands in where the encoding is not known: for writing before the first read, and for a file
// without a byte-order mark.
inline constexpr TextEncoding DefaultEncoding = TextEncoding::Ansi;

// What ANSI (no mark) means for one document.
enum class AnsiCodePage {
    System, // the system's ANSI code page (GetACP); Windows-1252, every byte kept, elsewhere
    Utf8,   // UTF-8 without a mark: never on Windows; where the locale's code set is UTF-8
};

// Whether the code set of the user's locale is UTF-8; asked once and kept for the run.
bool localeIsUtf8();
// Lets a test choose the answer of localeIsUtf8(); std::nullopt asks the system again.
void setLocaleIsUtf8ForTesting(std::optional<bool> answer);

// What ANSI means for a document before any file decided it: UTF-8 without a mark where the
// locale's code set is UTF-8 (not on Windows), the system's code page otherwise.
AnsiCodePage defaultAnsiCodePage();

// True where the code page has one byte per character, so that a character may have no match.
bool isSingleByte(AnsiCodePage codePage);

struct DetectedEncoding {
    TextEncoding encoding = DefaultEncoding;
    int markLength = 0;
};

// By byte-order mark, tested in the order EF BB BF, FF FE, FE FF; anything else is ANSI.
DetectedEncoding detectEncoding(QByteArrayView bytes);

// The byte-order mark that a write puts first; empty where the encoding has none.
QByteArrayView byteOrderMark(TextEncoding encoding, AnsiCodePage codePage = AnsiCodePage::System);

// Decodes the bytes behind the mark. Throws DecodingError for UTF-8 that is not strictly valid
// (ANSI as UTF-8 included) and for a single byte of UTF-16; an odd last byte of UTF-16 is
// dropped. ANSI in the system's code page never fails.
QString decodeText(QByteArrayView bytes, TextEncoding encoding,
                   AnsiCodePage codePage = AnsiCodePage::System);

// A whole file as Open reads it, before its line breaks are normalised.
struct DecodedFile {
    QString text;
    TextEncoding encoding = DefaultEncoding;
    AnsiCodePage codePage = AnsiCodePage::System; // for ANSI: the code page it was read in
};

// Detects the mark and decodes the bytes behind it. A file without a mark, where the default
// code page is UTF-8, is read as UTF-8 when its bytes are valid UTF-8 and in the system's code
// page (every byte kept) otherwise. Throws DecodingError as decodeText does.
DecodedFile decodeFile(QByteArrayView bytes);

// Every line break becomes CR LF in one pass: CR LF stays, a lone CR or a lone LF becomes CR LF
// (so LF CR gives two breaks). Hands the same string back when nothing changes.
QString normaliseLineBreaks(const QString& text);

// The same breaks, each written as the one unit '\n' that the text engine keeps: writes at most
// text.size() units to `out` and returns how many. `out` may be the text's own units.
qsizetype lineBreaksAsNewlines(QStringView text, char16_t* out);
// The same as a string.
QString lineBreaksAsNewlines(QStringView text);

// The encoding's mark followed by the text's bytes; None writes ANSI. Never fails: the system's
// single-byte code page writes '?' for a character that it lacks, UTF-8 writes an unpaired
// surrogate as U+FFFD, UTF-16 writes every code unit as it is.
QByteArray encodeText(QStringView text, TextEncoding encoding,
                      AnsiCodePage codePage = AnsiCodePage::System);

// True when encodeText would write a substitute for some character of the text: only ANSI (or
// None) in a single-byte code page can.
bool needsSubstitutes(QStringView text, TextEncoding encoding, AnsiCodePage codePage);

// The largest file that may still decode to at most `units` UTF-16 units: a UTF-8 mark and
// three bytes per unit. Any larger file gives more units in every encoding.
qint64 largestFileForUnits(qsizetype units);

// The name of an encoding, for messages and the benchmark.
const char* encodingName(TextEncoding encoding);
const char* codePageName(AnsiCodePage codePage);
const char* lineBreakName(LineBreak kind);

} // namespace papyrant
