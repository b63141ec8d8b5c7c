#pragma once

#include "textcodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <functional>
#include <optional>

// The codec for a text that does not fit in one piece: a file decoded while it is read, and a
// text encoded piece by piece. Both give exactly what the whole-text functions of textcodec.h
// give, with every line break as one '\n' in the text.
namespace papyrant {

// Decodes a file's bytes chunk by chunk, as they are read, into UTF-16 with every line break as
// one '\n': CR LF, a lone CR and a lone LF each give one, LF CR two, also where a chunk ends
// between CR and LF. The text is normaliseLineBreaks(decodeFile(bytes).text) with each CR LF as
// '\n', with the same encoding, code page and DecodingError.
//
// A file without a mark, where the default code page is UTF-8, is UTF-8 only when all of it is
// valid. It is decoded as UTF-8 until the first invalid sequence; then feed() or finish()
// answers Restart: the text written so far is void, and the file is fed again from its first
// byte, now decoded in the system's code page, which takes every byte.
class StreamDecoder {
public:
    static constexpr qsizetype Restart = -1;

    // A file without a mark is read in defaultAnsiCodePage().
    StreamDecoder();

    // The most units that feed(bytes) writes; finish() writes at most room({}). About as many
    // as there are bytes, or half as many in UTF-16.
    qsizetype room(QByteArrayView bytes) const;
    // An upper bound of the units of a whole file of `size` bytes starting with `start` (its
    // first bytes, or all of them), including what room() asks for beyond the text; for
    // reserving the space once.
    static qsizetype unitsForFile(qint64 size, QByteArrayView start);

    // The next bytes of the file; writes their units to `out`, which has room(bytes) units,
    // and returns how many, or Restart. Throws DecodingError.
    qsizetype feed(QByteArrayView bytes, char16_t* out);
    // The end of the file: writes the units held back to `out` (room({}) units). Throws
    // DecodingError, or returns Restart as feed() does.
    qsizetype finish(char16_t* out);

    // For a file decoded in parts at once: a decoder for the bytes that follow one of the file's
    // line feeds, once this one has decided how the file is read (its first bytes fed). Its
    // feed() and finish() answer as this one's would there, its lineBreak() aside. Nothing for
    // UTF-16, where a byte 0x0A may be half of another unit.
    std::optional<StreamDecoder> afterLineFeed() const;

    // Known once the mark was read, or told by finish(); ANSI before.
    TextEncoding encoding() const { return m_encoding; }
    // For ANSI: the code page that the file is read in; final after finish().
    AnsiCodePage codePage() const { return m_codePage; }
    // The kind of the file's first line break, found while decoding (a CR at the end of what
    // was fed counts as a lone CR until an LF follows); none while there was no break. Final
    // after finish().
    std::optional<LineBreak> lineBreak() const;

    // What the units so far tell of the first break.
    enum class FirstBreak : quint8 {
        None,
        Cr, // a CR, and nothing after it yet: CR LF or a lone CR
        CrLf,
        Lf,
        LoneCr,
    };

private:
    enum class Mode { Mark, Utf8, Utf8OrSystem, System, Utf16LE, Utf16BE };

    qsizetype decodeMark(const uchar* s, qsizetype n, bool end, char16_t* out);
    qsizetype decodeBody(const uchar* s, qsizetype n, char16_t* out);
    qsizetype decodeUtf8(const uchar* s, qsizetype n, char16_t* out);
    qsizetype decodeSystem(const uchar* s, qsizetype n, char16_t* out);
    qsizetype decodeUtf16(const uchar* s, qsizetype n, char16_t* out);
    qsizetype restart();

    Mode m_mode = Mode::Mark;
    TextEncoding m_encoding = TextEncoding::Ansi;
    AnsiCodePage m_codePage = AnsiCodePage::System;
    bool m_afterCr = false; // the last unit written was a CR's break: an LF now belongs to it
    FirstBreak m_first = FirstBreak::None;
    // The bytes of a mark not yet complete, of a UTF-8 sequence, or of a UTF-16 unit that the
    // end of a chunk cut.
    uchar m_held[4] = {};
    int m_heldCount = 0;
    qint64 m_bodyBytes = 0; // behind the mark
#ifdef Q_OS_WIN
    QByteArray m_systemBytes; // the system's code page may have more than one byte a character
#endif
};

// Calls the visitor with the pieces of a text in order, until it returns false.
using TextPieces = std::function<void(const std::function<bool(QStringView)>& visit)>;

// The text that the pieces make, with every '\n' written as a break of the given kind, encoded
// as encodeText encodes it: the same bytes, without the whole text in one string.
// withMark false leaves out the byte-order mark, for the pieces after the first of a file.
QByteArray encodePieces(const TextPieces& pieces, TextEncoding encoding,
                        AnsiCodePage codePage = AnsiCodePage::System, bool withMark = true,
                        LineBreak lineBreak = LineBreak::CrLf);

// The same bytes in `out`, whose storage is used again where it is large enough, so that a
// writer encoding a file piece after piece takes fresh memory once.
void encodePieces(QByteArray& out, const TextPieces& pieces, TextEncoding encoding,
                  AnsiCodePage codePage, bool withMark, LineBreak lineBreak);

// needsSubstitutes for the text that the pieces make.
bool piecesNeedSubstitutes(const TextPieces& pieces, TextEncoding encoding, AnsiCodePage codePage);

} // namespace papyrant
