// Any bytes through mark detection, decoding and line-break normalising. Whatever decodes comes
// back as the same text when encoded in its detected encoding and decoded again. Decoded in
// chunks, the bytes give the same text or the same error as whole, and the text encoded in
// pieces gives the same bytes as whole, with each kind of line break.
#include "text/textcodec.h"
#include "text/textfileerror.h"
#include "text/textstream.h"

#include <QList>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace papyrant;

namespace {

// Aborting turns a broken rule into a crash the fuzzer reports with the input that caused it; the
// message goes out first because nothing runs after the abort.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// Chunk sizes from 1 to 32, taken from the bytes themselves.
qsizetype chunkSize(QByteArrayView bytes, qsizetype k) {
    // The mask leaves 0 to 31, so with the 1 added a chunk is never empty and the caller's loop
    // moves on: a byte 0x41 gives 2. The index wraps round the bytes, which is why empty input
    // needs its own answer.
    return bytes.isEmpty() ? 1 : 1 + (uchar(bytes[k % bytes.size()]) & 0x1F);
}

// When failed is set, the other fields keep their defaults and mean nothing.
struct Streamed {
    QString text;
    TextEncoding encoding = TextEncoding::None;
    AnsiCodePage codePage = AnsiCodePage::System;
    std::optional<LineBreak> lineBreak;
    bool failed = false;
};

// Feeds one decoder chunk by chunk, then finishes it, collecting the units in a buffer that grows
// as the decoder asks. A decoding error from any step ends up as the failed flag.
Streamed streamed(QByteArrayView bytes) {
    Streamed r;
    StreamDecoder decoder;
    QString text;
    qsizetype used = 0;
    const auto step = [&](QByteArrayView chunk, bool end) {
        // Room is asked for before each call, and the pointer is taken after the resize, which may
        // move the text.
        const qsizetype room = decoder.room(chunk);
        text.resize(used + room);
        auto* out = reinterpret_cast<char16_t*>(text.data()) + used;
        const qsizetype units = end ? decoder.finish(out) : decoder.feed(chunk, out);
        if (units == StreamDecoder::Restart)
            return false;
        check(units >= 0 && units <= room, "the decoder keeps within its room");
        used += units;
        return true;
    };
    try {
        // A restart, asked for by a chunk or by the finish, runs all the bytes again through the
        // same decoder; a second restart breaks the rule.
        for (int pass = 1;; ++pass) {
            check(pass <= 2, "the decode starts again once at most");
            bool whole = true;
            qsizetype k = 0;
            for (qsizetype at = 0; whole && at < bytes.size(); ++k) {
                const QByteArrayView chunk =
                    bytes.sliced(at, std::min(chunkSize(bytes, k), bytes.size() - at));
                whole = step(chunk, false);
                at += chunk.size();
            }
            if (whole && step({}, true))
                break;
            // Only the write position goes back; the new pass writes over the old units.
            used = 0;
        }
    } catch (const DecodingError&) {
        r.failed = true;
        return r;
    }
    // The buffer was sized for the room offered, which can be more than the units written.
    text.truncate(used);
    r.text = text;
    r.encoding = decoder.encoding();
    r.codePage = decoder.codePage();
    r.lineBreak = decoder.lineBreak();
    return r;
}

// The text, cut where the bytes say, in the encoding: the same bytes as the whole text.
void encodeInPieces(const QString& text, QByteArrayView bytes, TextEncoding encoding,
                    AnsiCodePage codePage) {
    // Up to four cuts come from the last bytes. The modulus is one more than the length, so a cut
    // may fall at the very end: for 5 units, a byte of 13 cuts at 1. Equal cuts give empty pieces.
    QList<qsizetype> cuts;
    for (qsizetype k = 0; k < 4 && k < bytes.size(); ++k)
        cuts.append(text.isEmpty() ? 0 : uchar(bytes[bytes.size() - 1 - k]) % (text.size() + 1));
    // Sorted, since each piece runs from the cut before and its length must not be negative.
    std::sort(cuts.begin(), cuts.end());
    // Each call walks the text from the start again, as the checks below use the same pieces
    // several times.
    const TextPieces pieces = [&](const std::function<bool(QStringView)>& visit) {
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            if (!visit(QStringView(text).sliced(from, cut - from)))
                return;
            from = cut;
        }
        visit(QStringView(text).sliced(from));
    };
    // The text has LF alone, while the pieces are written with CR LF by default, so the whole text
    // needs the same breaks to compare.
    QString crLf = text;
    crLf.replace(u'\n', QStringLiteral("\r\n"));
    check(encodePieces(pieces, encoding, codePage) == encodeText(crLf, encoding, codePage),
          "encoded in pieces, the same bytes as whole");
    // Written with the break of another kind, without the mark.
    const LineBreak other = bytes.isEmpty() || (bytes[0] & 1) ? LineBreak::Lf : LineBreak::Cr;
    QString written = text;
    written.replace(u'\n', lineBreakUnits(other).toString());
    // The whole text is encoded with its mark, which is cut off here to match pieces written
    // without one.
    check(encodePieces(pieces, encoding, codePage, false, other) ==
              encodeText(written, encoding, codePage)
                  .sliced(byteOrderMark(encoding, codePage).size()),
          "encoded in pieces with LF or CR breaks, the same bytes as whole");
    check(piecesNeedSubstitutes(pieces, encoding, codePage) ==
              needsSubstitutes(crLf, encoding, codePage),
          "substitutes found in pieces as in the whole");
}

// Decoding the whole is the measure: the chunks must fail exactly when it does.
void compareStreamed(QByteArrayView bytes) {
    const Streamed stream = streamed(bytes);
    DecodedFile file;
    try {
        file = decodeFile(bytes);
    } catch (const DecodingError&) {
        check(stream.failed, "the same error in chunks as whole");
        return;
    }
    check(!stream.failed, "no error in chunks where there is none whole");
    // Every break becomes CR LF, then LF, as the stream gives it: a CR b LF c ends as a LF b LF c.
    const QString whole =
        normaliseLineBreaks(file.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    check(stream.text == whole, "the same text in chunks as whole");
    check(stream.encoding == file.encoding, "the same encoding in chunks as whole");
    check(stream.codePage == file.codePage, "the same code page in chunks as whole");
    // Taken from the text before normalising, which would make all breaks alike.
    check(stream.lineBreak == firstLineBreak(file.text), "the same first break in chunks as whole");
    encodeInPieces(stream.text, bytes, file.encoding, file.codePage);
}

// The comparison is of texts, not bytes; bytes that don't decode are passed over.
void roundTrip(QByteArrayView bytes) {
    DecodedFile file;
    try {
        file = decodeFile(bytes);
    } catch (const DecodingError&) {
        return;
    }
    const QByteArray encoded = encodeText(file.text, file.encoding, file.codePage);
    const QByteArrayView mark = byteOrderMark(file.encoding, file.codePage);
    check(encoded.startsWith(mark), "the encoded text starts with its mark");
    // The mark is cut off first, as decodeText is given the encoding and only the text's bytes.
    const QString again =
        decodeText(QByteArrayView(encoded).sliced(mark.size()), file.encoding, file.codePage);
    check(again == file.text, "encoded and decoded again, the text is the same");

    const QString normalised = normaliseLineBreaks(file.text);
    check(normaliseLineBreaks(normalised) == normalised, "normalising twice changes nothing");
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        if (normalised[i] == u'\r')
            check(i + 1 < normalised.size() && normalised[i + 1] == u'\n', "every CR before LF");
        if (normalised[i] == u'\n')
            check(i > 0 && normalised[i - 1] == u'\r', "every LF after CR");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Both locales: a file without a mark is read differently in each.
    for (const bool utf8 : {true, false}) {
        // Set before both calls, so that the whole and the chunks are decoded under the same
        // locale.
        setLocaleIsUtf8ForTesting(utf8);
        roundTrip(bytes);
        compareStreamed(bytes);
    }
    return 0;
}
