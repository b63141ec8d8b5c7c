// The text-file codec and the file layer beneath Open and Save, on byte tables and real files.
#include "testfiles.h"
#include "safewrite/safefile.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "text/textfileerror.h"
#include "text/textstream.h"
#include "textlocale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#endif

using namespace papyrant;

// Takes bytes through three routes that must agree: decoding and encoding a whole file, decoding
// it in chunks with StreamDecoder, and encoding a text handed over in pieces. The whole-file
// tables fix the expected values, and the chunk and piece tests call the same data functions, so a
// row added there runs on the other routes as well. The second half saves and loads real files, in
// this process or through the helper program where a locale, another user or a resource limit is
// needed. Cases that hang on the locale hold a Locale object for as long as they decode. Folder
// and helper copy are shared between the tests, which therefore use file names of their own.
Q_DECLARE_METATYPE(papyrant::TextEncoding)
Q_DECLARE_METATYPE(papyrant::AnsiCodePage)
Q_DECLARE_METATYPE(papyrant::LineBreak)

using testfiles::Locale;
using testfiles::readAll;
using testfiles::writeAll;

namespace {

// Compared whole with what() of a DecodingError, read as UTF-8, so a change of wording there fails
// the tables that expect it.
const QString DecodingMessage =
    QStringLiteral("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden");

// fromHex skips characters that are no hex digits, so the tables can set sequences apart with
// spaces: "EFBBBF C280" gives five bytes.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Builds a text from bare UTF-16 units, for what a literal can't carry well: lone surrogates, and
// NUL, which would end a plain C string. units({0}) is a text of length one.
QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t c : list)
        s.append(QChar(c));
    return s;
}

// What Open does with the bytes of a file, without the text area.
struct Read {
    // Filled in also when decoding fails, so that tests can check which encoding the failed
    // attempt was made in.
    TextEncoding encoding = TextEncoding::None;
    // Stays System after a DecodingError, because both readers assign it only once decoding has
    // succeeded. Comparing it after an error would prove nothing.
    AnsiCodePage page = AnsiCodePage::System;
    QString text;
    // Empty means success. readBytes also puts a text in angle brackets here when detection and
    // decoding disagree, which no table expects and which so fails the case.
    QString error;
};

// Asks detectEncoding first and on its own, since decodeFile may throw and would then leave no
// encoding to report. The text gets CR LF breaks, the form that the tables give.
Read readBytes(const QByteArray& file) {
    Read r;
    r.encoding = detectEncoding(file).encoding;
    try {
        DecodedFile decoded = decodeFile(file);
        // Detection and decoding are two ways to the same answer. A difference is passed on as an
        // error text, so that callers need no check of their own.
        if (decoded.encoding != r.encoding)
            r.error = QStringLiteral("<decoded as %1>").arg(encodingName(decoded.encoding));
        r.page = decoded.codePage;
        r.text = normaliseLineBreaks(decoded.text);
    } catch (const DecodingError& e) {
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

// How a file is cut into chunks: a fixed size, or sizes from 1 to `size` drawn with a seed.
struct Chunking {
    // The exact size of a chunk when seed is 0, otherwise the largest size that may be drawn. The
    // last chunk may be shorter either way.
    qsizetype size = 1;
    quint32 seed = 0; // 0: every chunk `size` bytes
};

// Twelve ways to cut: fixed sizes 1 to 7, which split sequences of two to four bytes at each inner
// position, four random ones with at most 5, 10, 15 and 20 bytes, and 1 MiB, which takes the files
// of compareStreamed in one chunk.
QList<Chunking> everyChunking() {
    QList<Chunking> all;
    for (qsizetype size = 1; size <= 7; ++size)
        all.append({size, 0});
    for (quint32 seed = 1; seed <= 4; ++seed)
        all.append({qsizetype(seed * 5), seed});
    all.append({1 << 20, 0});
    return all;
}

// What the streaming decoder makes of the bytes fed in chunks, as readBytes tells it: breaks as
// CR LF. Every call's writes must stay within the room it asked for.
Read readStreamed(const QByteArray& file, Chunking chunking, QString* failure) {
    // One decoder serves both passes. When it answers Restart, the same object is fed the file
    // again from its first byte, so it must remember by itself what it has ruled out.
    Read r;
    StreamDecoder decoder;
    QString text;
    qsizetype used = 0;
    // Sixteen units behind the room are filled with a known value before each call and counted
    // afterwards, which shows an overrun without relying on a crash.
    constexpr qsizetype Guard = 16;
    // A Unicode noncharacter, which ordinary text doesn't hold. A stray write of this very value
    // would go unnoticed.
    constexpr char16_t GuardUnit = 0xFDEF;
    // Runs one feed or finish and returns false when the decoder wants to start again. An overrun
    // is noted in *failure and doesn't stop the run; the caller checks it at the end.
    const auto step = [&](QByteArrayView bytes, bool end) {
        const qsizetype room = decoder.room(bytes);
        // Resizing may move the buffer, so the output pointer is taken anew after it and is good
        // for this one call.
        text.resize(used + room + Guard);
        auto* out = reinterpret_cast<char16_t*>(text.data()) + used;
        std::fill(out + room, out + room + Guard, GuardUnit);
        const qsizetype units = end ? decoder.finish(out) : decoder.feed(bytes, out);
        // Checked before the test for Restart, so that a call that ends in a restart is also held
        // to its room.
        if (units > room || std::count(out + room, out + room + Guard, GuardUnit) != Guard)
            *failure = QStringLiteral("wrote past its room");
        // `used` stays as it is here. The caller sets it back to 0 before the second pass, which
        // overwrites what the first one wrote.
        if (units == StreamDecoder::Restart)
            return false;
        used += units;
        return true;
    };
    try {
        // At most two passes: the first may end in Restart, the second may not. Without the bound
        // a decoder that kept asking would loop for ever.
        for (int pass = 1;; ++pass) {
            // Seeded anew in each pass, so the second pass cuts the file at the same places as the
            // first.
            QRandomGenerator random(chunking.seed);
            bool whole = true;
            for (qsizetype at = 0; whole && at < file.size();) {
                // The upper bound of bounded() is exclusive, hence the + 1: a size of 5 draws from
                // 1 to 5. A chunk is never empty, or the loop would not move on.
                const qsizetype size =
                    chunking.seed == 0 ? chunking.size : random.bounded(1, int(chunking.size) + 1);
                const QByteArrayView bytes =
                    QByteArrayView(file).sliced(at).first(qMin(size, file.size() - at));
                whole = step(bytes, false);
                at += bytes.size();
            }
            // finish is called even for an empty file, whose loop body never runs. It can ask for
            // a restart too, since a sequence cut short by the end of the file can't be told from
            // one that goes on in the next chunk until then.
            if (whole && step({}, true))
                break;
            if (pass == 2) {
                *failure = QStringLiteral("started again twice");
                break;
            }
            used = 0;
        }
        // Drops the unused room and the guard units behind the decoded text, which would otherwise
        // be compared as text.
        text.truncate(used);
        // The decoder writes a break as '\n', while readBytes gives CR LF. Widening it here makes
        // the two texts comparable.
        r.text = text.replace(u'\n', QStringLiteral("\r\n"));
        r.page = decoder.codePage();
    } catch (const DecodingError& e) {
        r.error = QString::fromUtf8(e.what());
    }
    // Taken after the try block so that it is reported for a failed decode as well.
    r.encoding = decoder.encoding();
    return r;
}

// The streaming decoder gives what the whole-file path gives, in both locales and in every
// chunking.
void compareStreamed(const QByteArray& file) {
    // The locale object must live through both reads, because the whole-file result and the
    // streamed one both depend on it for a file without a mark.
    for (const bool utf8 : {true, false}) {
        const Locale locale(utf8);
        const Read whole = readBytes(file);
        for (const Chunking& chunking : everyChunking()) {
            QString failure;
            const Read streamed = readStreamed(file, chunking, &failure);
            // Names the case in a failure message. The hex dump stops at 64 bytes, as some callers
            // pass files of thousands of bytes.
            const QByteArray where = QStringLiteral("%1 locale, chunks of %2, seed %3, file %4")
                                         .arg(utf8 ? "UTF-8" : "other")
                                         .arg(chunking.size)
                                         .arg(chunking.seed)
                                         .arg(QString::fromLatin1(file.left(64).toHex(' ')))
                                         .toUtf8();
            // A failed check returns from this function alone. A caller that loops must ask
            // QTest::currentTestFailed() if it wants to stop.
            QVERIFY2(failure.isEmpty(), where + ": " + failure.toUtf8());
            QVERIFY2(streamed.error == whole.error, where);
            QVERIFY2(streamed.encoding == whole.encoding, where);
            // After an error neither side has a text or a page worth comparing; error and encoding
            // have been compared above.
            if (!whole.error.isEmpty())
                continue;
            QVERIFY2(streamed.page == whole.page, where);
            QVERIFY2(streamed.text == whole.text, where);
        }
    }
}

// The text in pieces cut at the positions, each cut also giving an empty piece where `empties`.
TextPieces piecesAt(const QString& text, QList<qsizetype> cuts, bool empties) {
    // The pieces are taken from left to right, so the cuts must rise or a length would be
    // negative. They must lie between 0 and the text's size. A cut given twice yields an empty
    // piece.
    std::sort(cuts.begin(), cuts.end());
    // Text and cuts are copied into the function, so it may outlive the arguments and be called
    // again from the start. The views it hands out point into its own copy. "abc" cut at 1 with
    // empties gives "a", "" and "bc".
    return [text, cuts, empties](const std::function<bool(QStringView)>& visit) {
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            // A visitor that returns false ends the walk at once, and the rest of the text isn't
            // offered.
            if (!visit(QStringView(text).sliced(from, cut - from)))
                return;
            if (empties && !visit(QStringView()))
                return;
            from = cut;
        }
        // What follows the last cut, which is the whole text without cuts and an empty piece when
        // the last cut is at the end. Nothing comes after it, so the answer is not needed.
        visit(QStringView(text).sliced(from));
    };
}

// Lists hidden entries too, because the temporary files of a save start with a dot and would
// otherwise be missed. System brings in FIFOs, sockets and dangling links. Sorting by name lets
// the result be compared with a fixed list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The reason that the messages give for an error code (its own test checks the texts).
QString strerrorText(int err) {
    return papyrant::systemErrorText(err);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a partner ending
// in _data once for each row. They share one object, so what a test leaves in m_dir is there for
// the next ones. Tests that look for leftovers in it compare the listing before and after instead
// of expecting fixed names.
class TestText : public QObject {
    Q_OBJECT
private slots:
    void readAndWriteBack_data();
    void readAndWriteBack();
    void withoutMark_data();
    void withoutMark();
    void localeFromEnvironment_data();
    void localeFromEnvironment();
    void invalidUtf8_data();
    void invalidUtf8();
    void encode_data();
    void encode();
    void substitutes_data();
    void substitutes();
    void substitutesAtEveryPosition();
    void allAnsiBytes();
    void normaliseAtEveryPosition();
    void randomTextRoundTrip_data();
    void randomTextRoundTrip();
    void streamedAsWhole_data();
    void streamedAsWhole();
    void streamedWithoutMark_data();
    void streamedWithoutMark();
    void streamedInvalidUtf8_data();
    void streamedInvalidUtf8();
    void streamedRandomBytes();
    void streamedBreakAcrossChunks_data();
    void streamedBreakAcrossChunks();
    void encodedInPieces_data();
    void encodedInPieces();
    void randomTextInPieces();
    void mixedTextInPieces_data();
    void mixedTextInPieces();
    void substitutesInPieces_data();
    void substitutesInPieces();
    void errorReasons_data();
    void errorReasons();
    void readErrors();
    void onlyRegularFilesRead_data();
    void onlyRegularFilesRead();
    void sizeLimit();
    void writeKeepsModeAndFollowsLinks();
    void writeInPieces();
    void writeOverALargeFile();
    void deadSavesLeaveNoFiles_data();
    void deadSavesLeaveNoFiles();
    void hardLinksKeepTheNewText_data();
    void hardLinksKeepTheNewText();
    void writeFaults_data();
    void writeFaults();
    void readOnlyFileRefusedForEveryUser();
    void longestFileName();
    void fullDisk_data();
    void fullDisk();

private:
    // Runs the helper as an unprivileged user when the tests run as root, which ignores
    // permission bits; otherwise as the user itself.
    QString runHelper(const QStringList& args, bool unprivileged,
                      const QProcessEnvironment& environment = {}, int timeoutMs = 30000);
    // Lives as long as the test object and is removed with it. Once runHelper has been called, it
    // is open to every user, so that an unprivileged helper can work in it.
    QTemporaryDir m_dir;
    // The path of the helper's copy, empty until the first call of runHelper makes it.
    QString m_helper;
};

// ---- Bytes to text and back ----

void TestText::readAndWriteBack_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    // Empty where the file decodes. In the other rows text and written are not looked at.
    QTest::addColumn<QString>("error");
    // What encoding the decoded text gives. It differs from the file where breaks were not CR LF
    // or an odd last byte was dropped.
    QTest::addColumn<QByteArray>("written");

    using E = TextEncoding;
    const QString none;
    // Without a mark a file is ANSI, and so is one without any bytes.
    QTest::newRow("empty file") << QByteArray() << E::Ansi << QString() << none << QByteArray();
    QTest::newRow("UTF-8 mark alone")
        << hex("EFBBBF") << E::Utf8 << QString() << none << hex("EFBBBF");
    QTest::newRow("UTF-16 LE mark alone")
        << hex("FFFE") << E::Utf16LE << QString() << none << hex("FFFE");
    QTest::newRow("UTF-16 BE mark alone")
        << hex("FEFF") << E::Utf16BE << QString() << none << hex("FEFF");
    QTest::newRow("FE FF 00 41") << hex("FEFF0041") << E::Utf16BE << "A" << none << hex("FEFF0041");
    // These four bytes are also the mark of UTF-32 LE. Here they count as the UTF-16 LE mark
    // followed by one NUL unit.
    QTest::newRow("FF FE 00 00") << hex("FFFE0000") << E::Utf16LE << units({0}) << none
                                 << hex("FFFE0000");
    // Holds in the UTF-8 locale as well: EF BB is a sequence cut short, so the file is not valid
    // UTF-8 and falls back to Windows-1252.
    QTest::newRow("two bytes of the UTF-8 mark")
        << hex("EFBB") << E::Ansi << units({0xEF, 0xBB}) << none << hex("EFBB");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F \xE2\x82\xAC")
                                     << E::Utf8 << QStringLiteral("Grüß €") << none
                                     << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    // The lowest and highest character of each length, and those on both sides of the surrogates:
    // U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000 and U+10FFFF. The last two become
    // pairs.
    QTest::newRow("UTF-8 edges")
        << hex("EFBBBF C280 DFBF E0A080 ED9FBF EE8080 EFBFBF F0908080 F48FBFBF") << E::Utf8
        << units({0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF})
        << none << hex("EFBBBF C280 DFBF E0A080 ED9FBF EE8080 EFBFBF F0908080 F48FBFBF");
    QTest::newRow("one byte behind the UTF-8 mark")
        << hex("EFBBBF41") << E::Utf8 << "A" << none << hex("EFBBBF41");
    // The half unit at the end is dropped: 41 00 42 gives "A", and writing it back gives a file
    // one byte shorter.
    QTest::newRow("UTF-16 LE odd length")
        << hex("FFFE410042") << E::Utf16LE << "A" << none << hex("FFFE4100");
    QTest::newRow("UTF-16 BE odd length")
        << hex("FEFF004100") << E::Utf16BE << "A" << none << hex("FEFF0041");
    // Unlike an odd byte behind whole units, a single byte that is all the content is refused, so
    // such a file isn't taken for an empty one.
    QTest::newRow("one byte behind the UTF-16 LE mark")
        << hex("FFFE41") << E::Utf16LE << QString() << DecodingMessage << QByteArray();
    QTest::newRow("one byte behind the UTF-16 BE mark")
        << hex("FEFF00") << E::Utf16BE << QString() << DecodingMessage << QByteArray();
    // UTF-16 carries units as they are, so lone surrogates survive the round trip. Writing the
    // same text as UTF-8 would replace them.
    QTest::newRow("UTF-16 LE unpaired surrogates kept")
        << hex("FFFE 00D8 4100 00DC 3DD8") << E::Utf16LE << units({0xD800, 'A', 0xDC00, 0xD83D})
        << none << hex("FFFE 00D8 4100 00DC 3DD8");
    QTest::newRow("UTF-16 BE pair and unpaired")
        << hex("FEFF D83DDE00 DC00") << E::Utf16BE << units({0xD83D, 0xDE00, 0xDC00}) << none
        << hex("FEFF D83DDE00 DC00");
    // CR LF counts as one break, but LF CR as two and CR CR LF as two. So "d\n\re" gets an empty
    // line between d and e, and so does "e\r\r\nf".
    QTest::newRow("mixed line breaks")
        << QByteArray("a\nb\rc\r\nd\n\re\r\r\nf\r") << E::Ansi
        << "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf\r\n"
        << none << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf\r\n");
    QTest::newRow("last line without break stays so")
        << QByteArray("a\nb") << E::Ansi << "a\r\nb" << none << QByteArray("a\r\nb");
    QTest::newRow("final CR LF stays") << QByteArray("a\r\n") << E::Ansi << "a\r\n"
                                       << none << QByteArray("a\r\n");
    // Four breaks: LF, CR LF, CR, CR.
    QTest::newRow("breaks only") << QByteArray("\n\r\n\r\r") << E::Ansi << "\r\n\r\n\r\n\r\n"
                                 << none << QByteArray("\r\n\r\n\r\n\r\n");
    QTest::newRow("UTF-16 LE lone LF") << hex("FFFE 6100 0A00 6200") << E::Utf16LE << "a\r\nb"
                                       << none << hex("FFFE 6100 0D00 0A00 6200");
    QTest::newRow("UTF-8 lone CR at the end")
        << QByteArray("\xEF\xBB\xBF\xC3\xA4\r") << E::Utf8 << QStringLiteral("ä\r\n") << none
        << QByteArray("\xEF\xBB\xBF\xC3\xA4\r\n");
    // The length is given because the constructor would otherwise stop at the first NUL.
    QTest::newRow("NUL bytes in ANSI kept")
        << QByteArray("a\0b\0", 4) << E::Ansi << units({'a', 0, 'b', 0}) << none
        << QByteArray("a\0b\0", 4);
    QTest::newRow("NUL in UTF-8 kept")
        << hex("EFBBBF 61 00 0A 62") << E::Utf8 << units({'a', 0, '\r', '\n', 'b'}) << none
        << hex("EFBBBF 61 00 0D0A 62");
    QTest::newRow("invalid UTF-8 behind the mark")
        << hex("EFBBBF 61 FF 62") << E::Utf8 << QString() << DecodingMessage << QByteArray();
    // One mark is taken off and no more. The bytes FE FF behind it are the little-endian unit FFFE
    // and stay in the text.
    QTest::newRow("mark of UTF-16 LE wins over BE")
        << hex("FFFEFEFF") << E::Utf16LE << units({0xFFFE}) << none << hex("FFFEFEFF");
}

void TestText::readAndWriteBack() {
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QByteArray, written);

    // These rows hold in either locale; files without a mark have their own table below.
    for (bool utf8 : {true, false}) {
        const Locale locale(utf8);
        const Read r = readBytes(file);
        QCOMPARE(r.encoding, encoding);
        QCOMPARE(r.error, error);
        // There is no text to compare or to write back after an error, but the encoding has been
        // checked above even so.
        if (!error.isEmpty())
            continue;
        QCOMPARE(r.text, text);
        // Encoded with the page that the read found, as a save of the opened file would be. Hex
        // keeps a failure readable where the bytes are not text.
        QCOMPARE(encodeText(r.text, r.encoding, r.page).toHex(' '), written.toHex(' '));
    }
}

void TestText::withoutMark_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("utf8Locale");
    QTest::addColumn<AnsiCodePage>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("edited"); // the bytes written after "ß€" was added

    using P = AnsiCodePage;
    // The literal is split before the "e", which would otherwise be read as one more digit of the
    // escape \x9F. The same goes for the split literals below.
    const QByteArray utf8("Gr\xC3\xB6\xC3\x9F"
                          "e \xE2\x82\xAC");
    const QByteArray cp1252("Gr\xF6\xDF"
                            "e \x80");
    // "ß€" in both code pages: five bytes in UTF-8, two in Windows-1252. They tell which page an
    // edit was written in even where the file's own bytes are the same in both.
    const QByteArray utf8Edit("\xC3\x9F\xE2\x82\xAC"), cp1252Edit("\xDF\x80");
    QTest::newRow("UTF-8, UTF-8 locale")
        << utf8 << true << P::Utf8 << QStringLiteral("Größe €") << utf8 + utf8Edit;
    // Each byte becomes a character of its own, 9F for instance U+0178 and 82 U+201A. The old
    // bytes therefore return unchanged, while the added text is written in Windows-1252.
    QTest::newRow("UTF-8, other locale")
        << utf8 << false << P::System
        << units({'G', 'r', 0xC3, 0xB6, 0xC3, 0x178, 'e', ' ', 0xE2, 0x201A, 0xAC})
        << utf8 + cp1252Edit;
    // F6 can't start a UTF-8 sequence, so the file is read in Windows-1252 although the locale is
    // UTF-8.
    QTest::newRow("Windows-1252, UTF-8 locale")
        << cp1252 << true << P::System << QStringLiteral("Größe €") << cp1252 + cp1252Edit;
    QTest::newRow("Windows-1252, other locale")
        << cp1252 << false << P::System << QStringLiteral("Größe €") << cp1252 + cp1252Edit;
    // ASCII bytes fit both pages, so the locale alone decides. The text is the same in this row
    // and the next; only the page and the added characters differ.
    QTest::newRow("ASCII, UTF-8 locale") << QByteArray("a\r\nb") << true << P::Utf8 << "a\r\nb"
                                         << "a\r\nb" + utf8Edit;
    QTest::newRow("ASCII, other locale") << QByteArray("a\r\nb") << false << P::System << "a\r\nb"
                                         << "a\r\nb" + cp1252Edit;
    QTest::newRow("empty, UTF-8 locale") << QByteArray() << true << P::Utf8 << "" << utf8Edit;
    QTest::newRow("empty, other locale") << QByteArray() << false << P::System << "" << cp1252Edit;
    QTest::newRow("four-byte UTF-8 and NUL")
        << hex("F09F9880 00 C3A4") << true << P::Utf8 << units({0xD83D, 0xDE00, 0, 0xE4})
        << hex("F09F9880 00 C3A4") + utf8Edit;
    // Valid up to a sequence cut short by the end of the file: every byte counts.
    QTest::newRow("UTF-8 cut short at the end")
        << hex("47 C3B6 C3") << true << P::System << units({'G', 0xC3, 0xB6, 0xC3})
        << hex("47 C3B6 C3") + cp1252Edit;
    // ED A0 80 has the shape of a three-byte sequence but stands for the surrogate U+D800, which
    // UTF-8 does not allow. The whole file falls back, and 80 reads as the euro sign.
    QTest::newRow("UTF-8 of a surrogate")
        << hex("61 EDA080") << true << P::System << units({'a', 0xED, 0xA0, 0x20AC})
        << hex("61 EDA080") + cp1252Edit;
    // F4 90 80 80 would be U+110000, one above the last code point.
    QTest::newRow("UTF-8 above U+10FFFF")
        << hex("F4908080") << true << P::System << units({0xF4, 0x90, 0x20AC, 0x20AC})
        << hex("F4908080") + cp1252Edit;
}

// A file without a mark is written back byte for byte, and edits go in its own code page.
void TestText::withoutMark() {
    QFETCH(QByteArray, file);
    QFETCH(bool, utf8Locale);
    QFETCH(AnsiCodePage, page);
    QFETCH(QString, text);
    QFETCH(QByteArray, edited);
#ifdef Q_OS_WIN
    if (utf8Locale)
        QSKIP("a POSIX case: Windows reads such a file in its ANSI code page, whatever the locale");
#endif

    // Held to the end of the function, since defaultAnsiCodePage() below asks for the locale as
    // well.
    const Locale locale(utf8Locale);
    const Read r = readBytes(file);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.encoding, TextEncoding::Ansi);
    QCOMPARE(r.page, page);
    QCOMPARE(r.text, text);
    // The page found by the read goes back into the write. With the locale's page instead, the
    // Windows-1252 file in a UTF-8 locale would come back with other bytes.
    QCOMPARE(encodeText(r.text, r.encoding, r.page).toHex(' '), file.toHex(' '));
    QCOMPARE(encodeText(r.text + QStringLiteral("ß€"), r.encoding, r.page).toHex(' '),
             edited.toHex(' '));
    // A new document is written as the locale's files are.
    QCOMPARE(defaultAnsiCodePage(), utf8Locale ? AnsiCodePage::Utf8 : AnsiCodePage::System);
}

void TestText::localeFromEnvironment_data() {
    QTest::addColumn<QStringList>("variables"); // NAME=value; the others are unset
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("utf8File");
    QTest::addColumn<QString>("cp1252File");

    // The exact line that the helper's decode command prints: the encoding's name, a comma and the
    // code page's name.
    const QString asUtf8 = QStringLiteral("ANSI, UTF-8 without mark");
    const QString as1252 = QStringLiteral("ANSI, Windows-1252");
    QTest::newRow("C.UTF-8") << QStringList{"LC_ALL=C.UTF-8"} << "UTF-8" << asUtf8 << as1252;
    QTest::newRow("C") << QStringList{"LC_ALL=C"} << "other" << as1252 << as1252;
    QTest::newRow("POSIX in LANG") << QStringList{"LANG=POSIX"} << "other" << as1252 << as1252;
    QTest::newRow("nothing set") << QStringList{} << "other" << as1252 << as1252;
    // Precedence as POSIX has it: LC_ALL, then LC_CTYPE, then LANG. This row and the next set two
    // variables that disagree, so that taking the wrong one gives the other answer.
    QTest::newRow("LC_CTYPE before LANG")
        << QStringList{"LC_CTYPE=C.UTF-8", "LANG=C"} << "UTF-8" << asUtf8 << as1252;
    QTest::newRow("LC_ALL before LC_CTYPE")
        << QStringList{"LC_ALL=C", "LC_CTYPE=C.UTF-8"} << "other" << as1252 << as1252;
    // No such locale is installed, so the system can't load it. The code set in its name must
    // count all the same, here in lower case and without the hyphen.
    QTest::newRow("named but not installed: utf8")
        << QStringList{"LANG=xx_YY.utf8"} << "UTF-8" << asUtf8 << as1252;
    QTest::newRow("named but not installed: with modifier")
        << QStringList{"LANG=xx_YY.UTF-8@euro"} << "UTF-8" << asUtf8 << as1252;
    QTest::newRow("named but not installed: Latin-9")
        << QStringList{"LANG=xx_YY.ISO-8859-15"} << "other" << as1252 << as1252;
}

// The real question to the system, in a process of its own for each environment.
void TestText::localeFromEnvironment() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: on Windows the ANSI code page is the system's, not the locale's");
#endif
    QFETCH(QStringList, variables);
    QFETCH(QString, locale);
    QFETCH(QString, utf8File);
    QFETCH(QString, cp1252File);

    // Starts from the real environment, since the helper may need other variables from it to run,
    // and takes out whatever could bring in the machine's own locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    // The first section is the name and everything behind the first '=' the value, so a value
    // could hold '=' itself.
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    const QString utf8 = m_dir.filePath(QStringLiteral("utf8.txt"));
    const QString cp1252 = m_dir.filePath(QStringLiteral("cp1252.txt"));
    writeAll(utf8, "Gr\xC3\xB6\xC3\x9F"
                   "e");
    writeAll(cp1252, "Gr\xF6\xDF"
                     "e");
    // A new process for each question, because the variables are given to the helper at its start.
    // The second file is not valid UTF-8, so it is Windows-1252 in all rows.
    QCOMPARE(runHelper({"locale"}, false, environment), locale);
    QCOMPARE(runHelper({"decode", utf8}, false, environment), utf8File);
    QCOMPARE(runHelper({"decode", cp1252}, false, environment), cp1252File);
}

// A row here must not be valid UTF-8, must not begin with a mark and must hold no lone CR or LF:
// invalidUtf8 expects an ANSI file with the same bytes when written back. The streaming test puts
// the rows behind long valid text as well.
void TestText::invalidUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lone continuation") << hex("80");
    QTest::newRow("continuation after ASCII") << QByteArray("abc\xBF");
    // Overlong forms write a character in more bytes than it needs: C0 80 would be NUL, C1 BF
    // U+007F, E0 9F BF U+07FF and F0 8F BF BF U+FFFF. The decoder must refuse them although lead
    // and continuation bytes fit together.
    QTest::newRow("overlong C0") << hex("C080");
    QTest::newRow("overlong C1") << hex("C1BF");
    QTest::newRow("overlong E0") << hex("E09FBF");
    QTest::newRow("overlong F0") << hex("F08FBFBF");
    QTest::newRow("surrogate D800") << hex("EDA080");
    QTest::newRow("surrogate DFFF") << hex("EDBFBF");
    QTest::newRow("above U+10FFFF") << hex("F4908080");
    QTest::newRow("F5") << hex("F5808080");
    QTest::newRow("FE") << hex("FE");
    QTest::newRow("FF") << hex("FF");
    QTest::newRow("cut short 2") << hex("61C3");
    QTest::newRow("cut short 3") << hex("E282");
    QTest::newRow("cut short 4") << hex("F09F98");
    // The lead byte is followed by an ASCII letter instead of a continuation. In the two rows
    // after it the sequence breaks off one byte later each time.
    QTest::newRow("missing continuation") << hex("C341");
    QTest::newRow("missing third byte") << hex("E28241");
    QTest::newRow("missing fourth byte") << hex("F09F9841");
    // Long ASCII around the fault leads a decoder that takes ASCII in blocks past many good bytes
    // first; the fault must still be seen.
    QTest::newRow("bad byte deep in ASCII")
        << QByteArray(100, 'x') + hex("80") + QByteArray(50, 'y');
    // Fifteen letters put C0 at index 15, the last byte of the first sixteen.
    QTest::newRow("bad byte at a 16-byte edge")
        << QByteArray(15, 'x') + hex("C0") + QByteArray(32, 'y');
    QTest::newRow("cut short after long ASCII") << QByteArray(64, 'x') + hex("E282");
}

void TestText::invalidUtf8() {
    QFETCH(QByteArray, bytes);
    // The UTF-8 locale is needed for the second half: in another locale a file without a mark
    // would be Windows-1252 from the start, and the fallback would not be tested.
    const Locale locale(true);
    const Read r = readBytes(hex("EFBBBF") + bytes);
    QCOMPARE(r.encoding, TextEncoding::Utf8);
    QCOMPARE(r.error, DecodingMessage);
    // Without the mark the same bytes are ANSI in Windows-1252, which takes every byte.
    const Read ansi = readBytes(bytes);
    QCOMPARE(ansi.encoding, TextEncoding::Ansi);
    QCOMPARE(ansi.page, AnsiCodePage::System);
    QVERIFY(ansi.error.isEmpty());
    // The fallback must lose nothing: bytes that were refused behind a mark come back unchanged
    // from their Windows-1252 reading.
    QCOMPARE(encodeText(ansi.text, TextEncoding::Ansi, ansi.page), bytes);
    // Read as UTF-8 in so many words, they are refused.
    QVERIFY_THROWS_EXCEPTION(DecodingError,
                             decodeText(bytes, TextEncoding::Ansi, AnsiCodePage::Utf8));
}

void TestText::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<AnsiCodePage>("page");
    QTest::addColumn<QByteArray>("bytes");
    using E = TextEncoding;
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    // A text that was never read from a file is written as ANSI, without a mark, in the given
    // page.
    QTest::newRow("before any read: ANSI") << QStringLiteral("ä€") << E::None << S << hex("E480");
    QTest::newRow("ANSI code page letters") << QStringLiteral("ŠŽšžŸ‚„…‰Œœ\u00A0ÿ") << E::Ansi << S
                                            << hex("8A8E9A9E9F82848589 8C9C A0FF");
    // Windows-1252 gives these five bytes no character. They are paired with the code points of
    // the same number, so that every byte has a character and can be written back.
    QTest::newRow("ANSI undefined bytes")
        << units({0x81, 0x8D, 0x8F, 0x90, 0x9D}) << E::Ansi << S << hex("818D8F909D");
#ifdef Q_OS_WIN
    // The system's conversion: a similar letter where it knows one, and a pair's halves alone.
    const QByteArray substitutes("?Oa??"), pair("??x");
#else
    const QByteArray substitutes("??a??"), pair("?x");
#endif
    // U+0080 has no byte of its own, as 80 is the euro sign. Outside Windows each of the four
    // missing characters becomes one '?' and the "a" stays.
    QTest::newRow("ANSI substitutes")
        << units({0x80, 0x3A9, 'a', 0x4E2D, 0x2028}) << E::Ansi << S << substitutes;
    QTest::newRow("ANSI pair is one character")
        << units({0xD83D, 0xDE00, 'x'}) << E::Ansi << S << pair;
    QTest::newRow("ANSI unpaired surrogates")
        << units({0xDC00, 0xD800}) << E::Ansi << S << QByteArray("??");
    // EF BF BD is U+FFFD, the replacement character. UTF-8 can't hold a lone surrogate, so each
    // one becomes these three bytes.
    QTest::newRow("UTF-8 unpaired high")
        << units({'a', 0xD800, 'b'}) << E::Utf8 << S << hex("EFBBBF 61 EFBFBD 62");
    QTest::newRow("UTF-8 unpaired low") << units({0xDC00}) << E::Utf8 << S << hex("EFBBBF EFBFBD");
    // Four ASCII letters come first and nothing follows the high surrogate, so the encoder must
    // not look for its other half behind the end of the text.
    QTest::newRow("UTF-8 high at the end")
        << units({'a', 'b', 'c', 'd', 0xDBFF}) << E::Utf8 << S << hex("EFBBBF 61626364 EFBFBD");
    // A low surrogate before a high one is no pair, hence two replacements and not one four-byte
    // sequence.
    QTest::newRow("UTF-8 reversed pair")
        << units({0xDC00, 0xD800}) << E::Utf8 << S << hex("EFBBBF EFBFBD EFBFBD");
    QTest::newRow("UTF-8 pair") << units({0xD83D, 0xDE00}) << E::Utf8 << S
                                << hex("EFBBBF F09F9880");
    QTest::newRow("UTF-8 NBSP and line separator")
        << units({0xA0, 0x2028}) << E::Utf8 << S << hex("EFBBBF C2A0 E280A8");
    QTest::newRow("UTF-16 BE") << QStringLiteral("ä€") << E::Utf16BE << S << hex("FEFF 00E4 20AC");
    QTest::newRow("UTF-16 LE unpaired")
        << units({0xDC00, 'a'}) << E::Utf16LE << S << hex("FFFE 00DC 6100");
    QTest::newRow("empty UTF-8") << QString() << E::Utf8 << S << hex("EFBBBF");
    QTest::newRow("empty ANSI") << QString() << E::Ansi << S << QByteArray();
    // With the UTF-8 page the mark is left out. It belongs to the encoding Utf8 and not to ANSI
    // that happens to be UTF-8.
    QTest::newRow("before any read, UTF-8 locale")
        << QStringLiteral("ä€") << E::None << U << hex("C3A4 E282AC");
    QTest::newRow("ANSI as UTF-8: no mark")
        << QStringLiteral("Łódź") << E::Ansi << U << hex("C581 C3B3 64 C5BA");
    QTest::newRow("ANSI as UTF-8: unpaired surrogate")
        << units({'a', 0xD800}) << E::Ansi << U << hex("61 EFBFBD");
    QTest::newRow("empty ANSI as UTF-8") << QString() << E::Ansi << U << QByteArray();
    // Saving such a document as UTF-8 puts the mark first.
    QTest::newRow("UTF-8 after ANSI as UTF-8")
        << QStringLiteral("Łódź") << E::Utf8 << U << hex("EFBBBF C581 C3B3 64 C5BA");
}

void TestText::encode() {
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeText(text, encoding, page).toHex(' '), bytes.toHex(' '));
}

void TestText::substitutes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<AnsiCodePage>("page");
    QTest::addColumn<bool>("substitutes");
    using E = TextEncoding;
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    const QString polish = QStringLiteral("Łódź");
    QTest::newRow("Windows-1252: Polish") << polish << E::Ansi << S << true;
    QTest::newRow("Windows-1252: not equal") << QStringLiteral("a ≠ b") << E::Ansi << S << true;
    QTest::newRow("Windows-1252: emoji") << QStringLiteral("ok 😀") << E::Ansi << S << true;
    QTest::newRow("Windows-1252: unpaired surrogate")
        << units({'a', 0xDC00}) << E::Ansi << S << true;
    // The byte 80 means the euro sign, so the control character U+0080 would need a substitute,
    // unlike U+0081 in the row with the five undefined bytes.
    QTest::newRow("Windows-1252: U+0080 has no byte") << units({0x80}) << E::Ansi << S << true;
    QTest::newRow("Windows-1252: line separator") << units({0x2028}) << E::Ansi << S << true;
    // Includes a real '?', which must not be taken for a substitute.
    QTest::newRow("Windows-1252: German and its letters")
        << QStringLiteral("Größe: 5 € „gut“ – Œuvre ŠŽšžŸ…‰ ÿ\u00A0?\r\n\t") << E::Ansi << S
        << false;
    QTest::newRow("Windows-1252: its five undefined bytes")
        << units({0x81, 0x8D, 0x8F, 0x90, 0x9D}) << E::Ansi << S << false;
    QTest::newRow("Windows-1252: NUL") << units({'a', 0}) << E::Ansi << S << false;
    QTest::newRow("Windows-1252: empty") << QString() << E::Ansi << S << false;
    QTest::newRow("before any read, Windows-1252") << polish << E::None << S << true;
    QTest::newRow("before any read, UTF-8 locale") << polish << E::None << U << false;
    QTest::newRow("ANSI as UTF-8") << polish << E::Ansi << U << false;
    QTest::newRow("UTF-8") << polish << E::Utf8 << S << false;
    QTest::newRow("UTF-16 LE") << polish << E::Utf16LE << S << false;
    QTest::newRow("UTF-16 BE") << QStringLiteral("😀") << E::Utf16BE << S << false;
}

// Agrees with what a write really does: a substitute is exactly a character that does not read
// back as itself.
void TestText::substitutes() {
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QFETCH(bool, substitutes);
    using E = TextEncoding;
    QCOMPARE(needsSubstitutes(text, encoding, page), substitutes);
    const QByteArray bytes = encodeText(text, encoding, page);
    // Needed for the length of the mark, which must come off before decoding. ANSI bytes have
    // none, so nothing is cut there.
    const DetectedEncoding detected = detectEncoding(bytes);
    // None is a state before any read and is written as ANSI, so the bytes are read back as ANSI.
    const QString back = decodeText(QByteArrayView(bytes).sliced(detected.markLength),
                                    encoding == E::None ? E::Ansi : encoding, page);
    QCOMPARE(back != text, substitutes);
}

// The scan looks at four units at a time: one missing character at any position, beside
// characters of every kind, must be found.
void TestText::substitutesAtEveryPosition() {
    // Mixes characters that have a byte in Windows-1252 with some that don't (0x80, 0x0141, 0x2260
    // and the surrogates). '?' is among them because it looks like a substitute but is not one.
    const char16_t alphabet[] = {u'a',   u'?',   0x7F,   0x80,   0x81,   0xA0,   0xFF,
                                 0x20AC, 0x0141, 0x2260, 0xD83D, 0xDE00, 0x0178, 0};
    // A fixed seed, so a failing text comes again in the next run.
    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(1, 30));
        for (int i = 0; i < length; ++i)
            text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
        // The expected answer is not worked out by rule but by doing it: what doesn't read back as
        // itself needed a substitute.
        const QString back = decodeText(encodeText(text, TextEncoding::Ansi), TextEncoding::Ansi);
        QCOMPARE(needsSubstitutes(text, TextEncoding::Ansi, AnsiCodePage::System), back != text);
    }
    QString longText(1000, u'x');
    QVERIFY(!needsSubstitutes(longText, TextEncoding::Ansi, AnsiCodePage::System));
    // The four places of the first block, the start of the second, and the last three of 1000
    // units, where a scan in fours may have to finish singly.
    for (int at : {0, 1, 2, 3, 4, 997, 998, 999}) {
        QString missing = longText;
        // U+0142 has no byte in Windows-1252; the other 999 units have one, so the result hangs on
        // this unit alone.
        missing[at] = QChar(0x0142);
        QVERIFY2(needsSubstitutes(missing, TextEncoding::Ansi, AnsiCodePage::System),
                 qPrintable(QString::number(at)));
    }
}

void TestText::allAnsiBytes() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = decodeText(all, TextEncoding::Ansi);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x41), QChar(u'A'));
    // 80 and 9F have characters far from their own number, while 81 is one of the undefined bytes
    // and keeps its number.
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x81), QChar(0x81));
    QCOMPARE(text.at(0x9F), QChar(0x178));
    QCOMPARE(text.at(0xE4), QChar(0xE4));
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256); // no two bytes share a character
    QCOMPARE(encodeText(text, TextEncoding::Ansi), all);

    // Through a whole read and write only the lone LF and the lone CR change.
    const Read r = readBytes(all);
    QByteArray expected = all;
    // In the row of bytes 0A stands behind 09 and 0D before 0E, so each is a lone break and grows
    // to 0D 0A. The longer patterns keep the second replacement from touching the CR that the
    // first one put in.
    expected.replace("\x09\x0A", "\x09\x0D\x0A").replace("\x0D\x0E", "\x0D\x0A\x0E");
    QCOMPARE(encodeText(r.text, r.encoding), expected);
    // A second round trip changes nothing more, since the breaks are CR LF by now.
    QCOMPARE(encodeText(readBytes(expected).text, TextEncoding::Ansi), expected);
}

// The fast scan looks at four units at a time: breaks at every position and beside units of
// every range must still be found.
void TestText::normaliseAtEveryPosition() {
    // The plain rule, one unit at a time: CR with the LF behind it is one break, any other CR or
    // LF is one by itself. It is slow but easy to check, which makes it fit to judge the fast
    // scan.
    auto reference = [](const QString& in) {
        QString out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            if (in[i] == u'\r') {
                out += QStringLiteral("\r\n");
                if (i + 1 < in.size() && in[i + 1] == u'\n')
                    ++i;
            } else if (in[i] == u'\n') {
                out += QStringLiteral("\r\n");
            } else {
                out += in[i];
            }
        }
        return out;
    };
    // Beside the breaks stand their neighbours 0C and 0E, and 0x0D0A, which holds both byte values
    // in one unit. They catch a scan that compares ranges loosely or looks at bytes instead of
    // units.
    const char16_t alphabet[] = {u'\r', u'\n', u'a', 0x0C, 0x0E, 0x0D0A, 0x8000, 0xFFFF, 0xD800, 0};
    QRandomGenerator random(42);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random.bounded(1, 40));
        for (int i = 0; i < length; ++i)
            text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
        QCOMPARE(normaliseLineBreaks(text), reference(text));
        // The engine's form: the same breaks, each one '\n'.
        QCOMPARE(lineBreaksAsNewlines(text),
                 reference(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

void TestText::randomTextRoundTrip_data() {
    QTest::addColumn<int>("nonAsciiPercent");
    QTest::newRow("mostly ASCII") << 2;
    QTest::newRow("mixed") << 40;
    QTest::newRow("no ASCII") << 100;
}

// Long texts exercise the fast paths at every alignment; valid text must agree with Qt's own
// UTF-8 codec.
void TestText::randomTextRoundTrip() {
    QFETCH(int, nonAsciiPercent);
    // Derived from the percentage so that each row has a text of its own that stays the same from
    // run to run.
    QRandomGenerator random(quint32(nonAsciiPercent) * 7919u);
    QString text;
    for (int i = 0; i < 20000; ++i) {
        // The draw is from 0 to 99, so 100 percent never takes this branch and 2 percent takes it
        // for about 98 of 100 characters.
        if (int(random.bounded(100)) >= nonAsciiPercent) {
            text.append(QChar(char16_t(random.bounded(32, 127))));
            continue;
        }
        char32_t cp;
        // Two bytes in UTF-8, three bytes below the surrogates, three bytes above them, and four
        // bytes. D800 to DFFF is left out because Qt's codec is a fair reference for valid text
        // alone.
        switch (random.bounded(4)) {
        case 0:
            cp = random.bounded(0x80, 0x800);
            break;
        case 1:
            cp = random.bounded(0x800, 0xD800);
            break;
        case 2:
            cp = random.bounded(0xE000, 0x10000);
            break;
        default:
            cp = random.bounded(0x10000, 0x110000);
            break;
        }
        // A character above U+FFFF adds two units, so the text is longer than 20000 units. The
        // size check below counts units for that reason.
        text.append(QString::fromUcs4(&cp, 1));
    }
    const QByteArray utf8 = encodeText(text, TextEncoding::Utf8);
    // The first three bytes are the mark, which toUtf8 does not write.
    QCOMPARE(utf8.sliced(3), text.toUtf8());
    QCOMPARE(decodeText(QByteArrayView(utf8).sliced(3), TextEncoding::Utf8), text);
    for (TextEncoding e : {TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const QByteArray bytes = encodeText(text, e);
        QCOMPARE(bytes.size(), 2 + text.size() * 2);
        QCOMPARE(decodeText(QByteArrayView(bytes).sliced(2), e), text);
    }
}

// ---- Decoding while reading, encoding piece by piece ----

void TestText::streamedAsWhole_data() {
    readAndWriteBack_data();
}

// Takes just the file from the table. What is expected comes from the whole-file path, which the
// table's other columns check in readAndWriteBack.
void TestText::streamedAsWhole() {
    QFETCH(QByteArray, file);
    compareStreamed(file);
}

void TestText::streamedWithoutMark_data() {
    withoutMark_data();
}

void TestText::streamedWithoutMark() {
    QFETCH(QByteArray, file);
    compareStreamed(file);
}

void TestText::streamedInvalidUtf8_data() {
    invalidUtf8_data();
}

// Behind a mark an error; without one, in the UTF-8 locale, the decode starts again in
// Windows-1252, also when the fault comes far behind the first chunk.
void TestText::streamedInvalidUtf8() {
    QFETCH(QByteArray, bytes);
    compareStreamed(bytes);
    compareStreamed(hex("EFBBBF") + bytes);
    // Seven bytes with two sequences and a lone CR. Ending in CR makes the break meet whatever
    // comes next, the next line or the first byte of the fault.
    const QByteArray line("Gr\xC3\xBC\xC3\x9F\r");
    compareStreamed(line.repeated(300) + bytes);
    compareStreamed(hex("EFBBBF") + line.repeated(300) + bytes);

    // Many chunks of valid UTF-8 before the fault.
    const QByteArray late = line.repeated(200000) + bytes;
    const Locale locale(true);
    QString failure;
    const Read r = readStreamed(late, {1 << 16, 0}, &failure);
    // Would also hold the message about a second restart: the fallback has to take every byte, so
    // one restart must do.
    QCOMPARE(failure, QString());
    QCOMPARE(r.encoding, TextEncoding::Ansi);
    QCOMPARE(r.page, AnsiCodePage::System);
    QCOMPARE(r.text, readBytes(late).text);
    // The very first line shows the Windows-1252 reading of C3 BC C3 9F, which proves that the
    // text was decoded again from the beginning and not from the fault onwards.
    QVERIFY(r.text.startsWith(QStringLiteral("GrÃ¼ÃŸ\r\n")));
}

// Random bytes, rich in breaks, marks and the bytes of longer sequences, so that every cut of a
// sequence, a unit, a mark or a CR LF by a chunk's end is met.
void TestText::streamedRandomBytes() {
    const uchar alphabet[] = {'a',  ' ',  '\r', '\n', 0x00, 0xC3, 0xA4, 0xE2, 0x82,
                              0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0, 0xEF, 0xBB,
                              0xBF, 0xFF, 0xFE, 0x0D, 0xC0, 0x85, 0xF4, 0x90, 0x9D};
    // The empty entry stands twice, so two files in five have no mark and go through the guess
    // between UTF-8 and Windows-1252.
    const QByteArray marks[] = {"", "", hex("EFBBBF"), hex("FFFE"), hex("FEFF")};
    QRandomGenerator random(2024);
    for (int round = 0; round < 400; ++round) {
        QByteArray file = marks[random.bounded(int(std::size(marks)))];
        const int length = int(random.bounded(0, 48));
        // Random bytes are soon invalid, which would leave valid UTF-8 without a mark nearly
        // untested. In half of the rounds the body is put together from whole sequences.
        const bool utf8Only = random.bounded(2) == 0; // valid UTF-8 more often than by chance
        for (int i = 0; i < length; ++i) {
            if (utf8Only) {
                static const char* const pieces[] = {
                    "a", "\r", "\n", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r\n"};
                file += pieces[random.bounded(int(std::size(pieces)))];
            } else {
                file += char(alphabet[random.bounded(int(std::size(alphabet)))]);
            }
        }
        compareStreamed(file);
        // compareStreamed can leave only itself when a check fails. Without this the loop would go
        // on and report the rounds after it too.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestText::streamedBreakAcrossChunks_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("text"); // breaks as '\n'
    QTest::newRow("ANSI CR | LF") << QByteArray("a\r") << QByteArray("\nb") << "a\nb";
    // The CR at the end of the first chunk is a break by itself, because a CR follows and not an
    // LF. The second CR and its LF are the other break.
    QTest::newRow("ANSI CR | CR LF") << QByteArray("a\r") << QByteArray("\r\nb") << "a\n\nb";
    QTest::newRow("ANSI LF | CR") << QByteArray("a\n") << QByteArray("\rb") << "a\n\nb";
    QTest::newRow("ANSI CR | b") << QByteArray("a\r") << QByteArray("b") << "a\nb";
    QTest::newRow("UTF-8 CR | LF") << hex("EFBBBF C3A4 0D") << hex("0A 62") << "ä\nb";
    QTest::newRow("UTF-8 CR | sequence") << hex("EFBBBF 61 0D") << hex("C3A4") << "a\nä";
    // Two things are open at the cut: whether an LF follows the CR, and the rest of the sequence
    // E2 82 AC. Both must be kept for the next call.
    QTest::newRow("UTF-8 CR, half a sequence | rest")
        << hex("EFBBBF 0D E2") << hex("82AC 0A") << "\n€\n";
    QTest::newRow("UTF-16 LE CR | LF") << hex("FFFE 6100 0D00") << hex("0A00 6200") << "a\nb";
    // The cut falls inside the two bytes of the CR, so the decoder has to join the unit before it
    // can see that an LF follows.
    QTest::newRow("UTF-16 LE within CR") << hex("FFFE 6100 0D") << hex("00 0A00 6200") << "a\nb";
    QTest::newRow("UTF-16 BE within LF") << hex("FEFF 0061 000D 00") << hex("0A 0062") << "a\nb";
    QTest::newRow("UTF-16 BE pair | pair")
        << hex("FEFF D83D") << hex("DE00 000D") << QStringLiteral("😀\n");
}

void TestText::streamedBreakAcrossChunks() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, text);
    for (const bool utf8 : {true, false}) {
        const Locale locale(utf8);
        StreamDecoder decoder;
        // The room for all three calls is reserved before the first one, since the buffer must not
        // move while d points into it.
        QString out(decoder.room(first) + decoder.room(second) + decoder.room({}), u' ');
        auto* d = reinterpret_cast<char16_t*>(out.data());
        // The results are added up without a test for Restart, so a row here has to decode in one
        // pass in both locales. The rows without a mark are plain ASCII for that reason.
        qsizetype used = decoder.feed(first, d);
        used += decoder.feed(second, d + used);
        used += decoder.finish(d + used);
        QCOMPARE(out.left(used), text);
    }
}

void TestText::encodedInPieces_data() {
    encode_data();
}

// Cut at every position, with and without empty pieces between, the pieces give the bytes of
// the whole text: a pair that two pieces share is still one character.
void TestText::encodedInPieces() {
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    // Three texts from each row: as it is, twice with a break between, and with a break at either
    // end. So a break also stands directly beside the row's special characters and at the edges of
    // pieces.
    for (const QString& withBreaks : {text, text + u'\n' + text, u'\n' + text + u'\n'}) {
        QString crLf = withBreaks;
        crLf.replace(u'\n', QStringLiteral("\r\n"));
        // encodeText writes breaks as they stand, encodePieces turns '\n' into CR LF. Expected is
        // therefore the whole text with its breaks already widened.
        const QByteArray expected = encodeText(crLf, encoding, page);
        QCOMPARE(encodePieces(piecesAt(withBreaks, {}, false), encoding, page), expected);
        // The cuts at 0 and at the text's size count too: they make an empty first or last piece.
        for (qsizetype cut = 0; cut <= withBreaks.size(); ++cut)
            for (const bool empties : {false, true})
                QCOMPARE(encodePieces(piecesAt(withBreaks, {cut}, empties), encoding, page),
                         expected);
    }
}

// Long texts of every kind of unit in random pieces, through the fast paths at every alignment.
void TestText::randomTextInPieces() {
    // 0x0A0A and 0xFF0A contain the byte of an LF but are no breaks. A '\r' is no break here
    // either: both sides write it as it is.
    const char16_t alphabet[] = {u'a',   u'\n',  u'\r',  0,      0x7F,   0x80,   0x9F,
                                 0xA0,   0xE4,   0xFF,   0x100,  0x7FF,  0x800,  0x20AC,
                                 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0xFFFF, 0x0A0A, 0xFF0A};
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    const QList<std::pair<TextEncoding, AnsiCodePage>> encodings = {
        {TextEncoding::Ansi, S}, {TextEncoding::Ansi, U},    {TextEncoding::None, S},
        {TextEncoding::Utf8, S}, {TextEncoding::Utf16LE, S}, {TextEncoding::Utf16BE, S}};
    QRandomGenerator random(99);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random.bounded(0, 200));
        // Drawn for each text, so that some are nearly pure ASCII with long fast runs and others
        // have hardly any.
        const int plain = int(random.bounded(0, 100)); // percent of ASCII letters
        for (int i = 0; i < length; ++i)
            text.append(int(random.bounded(100)) < plain
                            ? QChar(u'a' + random.bounded(26))
                            : QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
        QList<qsizetype> cuts;
        // Up to five cuts, which may fall on the same place or on either end. piecesAt sorts them.
        for (int c = int(random.bounded(0, 6)); c > 0; --c)
            cuts.append(random.bounded(length + 1));
        QString crLf = text;
        crLf.replace(u'\n', QStringLiteral("\r\n"));
        for (const auto& [encoding, page] : encodings) {
            QCOMPARE(encodePieces(piecesAt(text, cuts, round % 2 == 0), encoding, page),
                     encodeText(crLf, encoding, page));
            // Judged on the text without widened breaks, which makes no difference, as CR and LF
            // have a byte in every encoding.
            QCOMPARE(piecesNeedSubstitutes(piecesAt(text, cuts, false), encoding, page),
                     needsSubstitutes(text, encoding, page));
        }
    }
}

void TestText::mixedTextInPieces_data() {
    QTest::addColumn<LineBreak>("lineBreak");
    QTest::newRow("CR LF") << LineBreak::CrLf;
    QTest::newRow("LF") << LineBreak::Lf;
    QTest::newRow("CR") << LineBreak::Cr;
}

// Texts that mix breaks and characters of one, two and more bytes in runs (German text with
// umlauts, but also the edges of each kind and lone surrogates), cut anywhere, a surrogate pair
// included, and written with each kind of break: the same bytes as the whole text with its
// breaks written out. Long enough for the encoders' blocks to start at every alignment and end
// at every distance from a piece's end.
void TestText::mixedTextInPieces() {
    QFETCH(LineBreak, lineBreak);
    // The order counts: index 0 gets the greater weight below, and index 5 is the kind that can
    // add true surrogate pairs.
    const QList<QList<char16_t>> kinds = {
        {u'e', u'n', u' ', 0, 0x7F},                 // ASCII
        {u'\n'},                                     // the breaks to write
        {u'\r', 0x0A0A, 0xFF0A, 0x0D0A},             // units that look like breaks in part
        {0xE4, 0xF6, 0xFC, 0xDF, 0x80, 0x9F, 0x7FF}, // two bytes in UTF-8
        {0x800, 0x20AC, 0xFFFF, 0x100, 0xFF00},      // three bytes
        {0xD83D, 0xDE00, 0xDBFF, 0xDFFF},            // surrogates, paired or not
    };
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    const QList<std::pair<TextEncoding, AnsiCodePage>> encodings = {
        {TextEncoding::Utf8, S}, {TextEncoding::Ansi, U},    {TextEncoding::Ansi, S},
        {TextEncoding::None, S}, {TextEncoding::Utf16LE, S}, {TextEncoding::Utf16BE, S}};
    QRandomGenerator random(2022);
    for (int round = 0; round < 200; ++round) {
        // Each kind's weight for this text, so that some texts have long runs of one kind.
        QList<int> weights;
        // Up to 19 for ASCII and up to 7 for the others, and about one time in three zero, which
        // leaves the kind out of this text.
        for (qsizetype k = 0; k < kinds.size(); ++k)
            weights.append(int(random.bounded(k == 0 ? 20 : 8)) * (random.bounded(3) == 0 ? 0 : 1));
        // Keeps the sum above zero. If every weight were 0 there would be nothing to draw from,
        // and the search below would run past the end of the list.
        weights[0] += 1;
        const int total = std::accumulate(weights.begin(), weights.end(), 0);
        QString text;
        const int length = int(random.bounded(0, 600));
        while (text.size() < length) {
            // A weighted draw: the number is reduced by each weight until it falls inside one.
            // With weights 3, 0, 2 a draw of 3 leaves 0, passes the kind of weight 0 and ends at
            // the third.
            int pick = int(random.bounded(total));
            qsizetype kind = 0;
            while (pick >= weights[kind])
                pick -= weights[kind++];
            const QList<char16_t>& units = kinds[kind];
            const int run = int(random.bounded(1, 12));
            for (int r = 0; r < run; ++r) {
                // Half of the time a valid pair, otherwise one unit from the list, which may be
                // left alone or happen to pair with its neighbour.
                if (kind == 5 && random.bounded(2) == 0) {
                    text.append(QChar(char16_t(0xD800 + random.bounded(0x400))));
                    text.append(QChar(char16_t(0xDC00 + random.bounded(0x400))));
                } else {
                    text.append(QChar(units[random.bounded(int(units.size()))]));
                }
            }
        }
        QList<qsizetype> cuts;
        for (int c = int(random.bounded(0, 5)); c > 0; --c)
            cuts.append(random.bounded(text.size() + 1));
        // Random cuts seldom fall inside a pair, so the first one in the text gets a cut of its
        // own.
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
                cuts.append(i + 1); // between the halves of the first pair
                break;
            }
        // The reference has the chosen break written out, so encodeText has nothing to convert,
        // while encodePieces gets '\n' and the kind of break.
        QString written = text;
        written.replace(u'\n', lineBreakUnits(lineBreak).toString());
        for (const auto& [encoding, page] : encodings) {
            // Every third round goes without a mark. encodeText has no such switch, so the mark is
            // cut off its result; where the encoding has none, nothing is removed.
            const bool withMark = round % 3 != 0;
            QByteArray expected = encodeText(written, encoding, page);
            if (!withMark)
                expected.remove(0, byteOrderMark(encoding, page).size());
            QCOMPARE(encodePieces(piecesAt(text, cuts, round % 2 == 0), encoding, page, withMark,
                                  lineBreak),
                     expected);
        }
    }
}

void TestText::substitutesInPieces_data() {
    substitutes_data();
}

void TestText::substitutesInPieces() {
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QFETCH(bool, substitutes);
    // Each cut also hands over an empty piece. Neither the cut nor the empty piece may change the
    // answer for the whole text.
    for (qsizetype cut = 0; cut <= text.size(); ++cut)
        QCOMPARE(piecesNeedSubstitutes(piecesAt(text, {cut}, true), encoding, page), substitutes);
}

// ---- Real files ----

void TestText::errorReasons_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason"); // empty: the system's own text
    QTest::newRow("ENOSPC") << ENOSPC << "Auf dem Datenträger ist kein Speicherplatz mehr frei";
    QTest::newRow("EROFS") << EROFS << "Das Dateisystem ist schreibgeschützt";
    // EACCES and EPERM share one text, since the difference between them tells the user nothing
    // more.
    QTest::newRow("EACCES") << EACCES << "Zugriff verweigert";
    QTest::newRow("EPERM") << EPERM << "Zugriff verweigert";
    QTest::newRow("ENOENT") << ENOENT << "Datei oder Ordner nicht gefunden";
    QTest::newRow("EISDIR") << EISDIR << "Ist ein Ordner";
    QTest::newRow("ENOTDIR") << ENOTDIR << "Ein Teil des Pfades ist kein Ordner";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "Der Dateiname ist zu lang";
    QTest::newRow("ELOOP") << ELOOP << "Zu viele Ebenen symbolischer Verknüpfungen";
    QTest::newRow("EIO") << EIO << "Ein-/Ausgabefehler";
    QTest::newRow("EBADF: the system's") << EBADF << QString();
    QTest::newRow("EMFILE: the system's") << EMFILE << QString();
}

// German whatever the locale (the suite runs under C.UTF-8, where the system's texts are
// English); the system's text, without its trailing period, for the rest.
void TestText::errorReasons() {
    QFETCH(int, code);
    QFETCH(QString, reason);
    if (reason.isEmpty()) {
        reason = QString::fromLocal8Bit(std::strerror(code));
        while (reason.endsWith(u'.') || reason.endsWith(u' '))
            reason.chop(1);
    }
    QCOMPARE(papyrant::systemErrorText(code), reason);
}

void TestText::readErrors() {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The files are opened by relative name, while the messages must show the absolute path. The
    // current folder has to be a known one for that.
    QDir::setCurrent(dir.path());
    // Runs on every way out, also when a check fails and returns early. Being declared after dir,
    // it is undone first, so the process has left the folder before that is deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    // Gives the message, or "<read>" when nothing was thrown, so a read that succeeds by mistake
    // shows up in the comparison.
    auto openMessage = [](const QString& relative) {
        try {
            readFileBytes(relative);
        } catch (const FileOpenError& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<read>");
    };
    QCOMPARE(openMessage(QStringLiteral("fehlt.txt")),
             QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                 .arg(QDir::toNativeSeparators(QDir(dir.path()).filePath("fehlt.txt")),
                      strerrorText(ENOENT)));
    QVERIFY(QDir().mkdir(QStringLiteral("ordner")));
    // A folder must be refused with its own reason and not be read as an empty file.
    QCOMPARE(openMessage(QStringLiteral("ordner")),
             QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                 .arg(QDir::toNativeSeparators(dir.filePath("ordner")), strerrorText(EISDIR)));
    QVERIFY(!strerrorText(ENOENT).endsWith(u'.') && !strerrorText(ENOENT).isEmpty());

    writeAll(dir.filePath("a.txt"), QByteArray(100000, 'z'));
    QCOMPARE(readFileBytes(QStringLiteral("a.txt")), QByteArray(100000, 'z'));
    writeAll(dir.filePath("leer.txt"), QByteArray());
    // An empty file is a success with no bytes, not an error.
    QCOMPARE(readFileBytes(QStringLiteral("leer.txt")), QByteArray());
}

void TestText::onlyRegularFilesRead_data() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: FIFOs, sockets, devices and symbolic links");
#else
    QTest::addColumn<QString>("name"); // in the case's folder, or an absolute path
    QTest::addColumn<QString>("read"); // %1: the path
    QTest::addColumn<QString>("write");

    const QString notRegular = QStringLiteral("Keine reguläre Datei");
    const QString cannotOpen = QStringLiteral("Datei %1 kann nicht geöffnet werden. ") + notRegular;
    const QString cannotCreate =
        QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ") + notRegular;
    QTest::newRow("FIFO") << "fifo" << cannotOpen << cannotCreate;
    QTest::newRow("link to a FIFO") << "link-to-fifo" << cannotOpen << cannotCreate;
    QTest::newRow("socket") << "socket" << cannotOpen << cannotCreate;
    // An empty write column leaves the write out: the device belongs to the system, and the test
    // must not try to replace it.
    QTest::newRow("/dev/zero") << "/dev/zero" << cannotOpen << QString();
    QTest::newRow("/dev/null") << "/dev/null" << cannotOpen << QString();
    // A folder is no regular file either, but it is reported with the more exact reason of the
    // system error.
    QTest::newRow("folder") << "folder"
                            << QStringLiteral("Datei %1 kann nicht geöffnet werden. ") +
                                   strerrorText(EISDIR)
                            << QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ") +
                                   strerrorText(EISDIR);
    // The link is followed: five bytes are those of "echt\n" in its target.
    QTest::newRow("link to a regular file") << "link-to-file"
                                            << "ok 5"
                                            << "ok";
#endif
}

// A pipe would block the open or the read, a device never end it, and a write would put a
// file in its place. In a process of its own, with its memory bounded, so that a fault fails
// the case instead of hanging the tests or taking the machine's memory.
void TestText::onlyRegularFilesRead() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: FIFOs, sockets, devices and symbolic links");
#else
    QFETCH(QString, name);
    QFETCH(QString, read);
    QFETCH(QString, write);

    // Counts the rows, as each one needs a fresh folder inside the shared m_dir.
    static int caseNumber = 0;
    const QString folder = m_dir.filePath(QStringLiteral("special%1").arg(++caseNumber));
    QVERIFY(QDir().mkdir(folder));
    const QString path = QDir::isAbsolutePath(name) ? name : QDir(folder).filePath(name);
    const QByteArray local = QFile::encodeName(path);
    testfiles::SpecialFile special;
    // For the two devices this makes nothing and succeeds, because neither "zero" nor "null" is a
    // name it knows.
    QVERIFY(special.make(path));
    struct stat before;
    // lstat looks at the entry itself. With stat, a link replaced by a regular file would look the
    // same as a link to one.
    QVERIFY(::lstat(local.constData(), &before) == 0);

    // Fills in the path where the text has a place for it. "ok" and "ok 5" have none, and arg()
    // would warn about that.
    auto withPath = [&](const QString& text) {
        return text.contains(QLatin1String("%1")) ? text.arg(path) : text;
    };
    const QStringList memory{"--memory", QString::number(qint64(1) << 30)};
    // Ten seconds instead of the usual thirty: an open that blocks on a FIFO comes back as
    // "<helper crashed or hung…>" and fails the comparison. The memory cap is 1 GiB.
    QCOMPARE(runHelper(memory + QStringList{"read", path}, false, {}, 10000), withPath(read));
    if (write.isEmpty())
        return;
    // Eight bytes are "new\n" twice, which is checked below for the one case that may be written.
    QCOMPARE(runHelper(memory + QStringList{"write", path, "8"}, false, {}, 10000),
             withPath(write));
    struct stat after;
    QVERIFY(::lstat(local.constData(), &after) == 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT); // still what it was
    // The new bytes must be in the target, not in a file that took the link's place.
    if (name == QLatin1String("link-to-file"))
        QCOMPARE(readAll(QDir(folder).filePath("echt.txt")), QByteArray("new\nnew\n"));
#endif
}

// A file too large is refused by its size, before a byte is read: a sparse file of 64 GiB
// would otherwise take the memory.
void TestText::sizeLimit() {
    const QString path = m_dir.filePath(QStringLiteral("zehn.txt"));
    writeAll(path, "0123456789");
    const QString capacity = QStringLiteral("Text überschreitet Memo-Kapazität");
    // The limit is inclusive: ten bytes pass at 10 and fail at 9. Without a limit the helper
    // passes -1, and any size is read.
    QCOMPARE(runHelper({"read", path, "10"}, false), QStringLiteral("ok 10"));
    QCOMPARE(runHelper({"read", path, "9"}, false), capacity);
    QCOMPARE(runHelper({"read", path}, false), QStringLiteral("ok 10"));

#ifndef Q_OS_WIN // a memory cap for the helper process is a POSIX resource limit
    const QString huge = m_dir.filePath(QStringLiteral("riesig.txt"));
    {
        // resize makes a hole, so the 64 GiB take up next to no disk space. The braces close the
        // file before the helper opens it.
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(64) << 30));
    }
    const auto remove = qScopeGuard([&] { QFile::remove(huge); });
    // The helper may use 1 GiB. If it began to read before it looked at the size, it would run out
    // of memory and give another answer.
    QCOMPARE(runHelper({"--memory", QString::number(qint64(1) << 30), "read", huge, "1000000"},
                       false, {}, 10000),
             capacity);
#endif

    // The bound for six units: a UTF-8 mark and six characters of three bytes each.
    QCOMPARE(largestFileForUnits(6), 21);
    // Three bytes for one unit is the worst case: a four-byte sequence makes two units, and UTF-16
    // needs two bytes each, 14 for six units with the mark.
    const QByteArray sixEuros = hex("EFBBBF") + hex("E282AC").repeated(6);
    QCOMPARE(sixEuros.size(), 21);
    QCOMPARE(decodeFile(sixEuros).text, QString(6, QChar(0x20AC)));
}

void TestText::writeKeepsModeAndFollowsLinks() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: permission bits and symbolic links");
#else
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    writeAll(file, "old\n");
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    writeFileBytes(file, "neu\r\n");
    QCOMPARE(readAll(file), QByteArray("neu\r\n"));
    // Qt reports the rights of the owner and, separately, those of the current user. The mask
    // leaves the latter out, because they depend on who runs the tests.
    QCOMPARE(QFile::permissions(file) & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A link stays a link; its target gets the new content.
    QVERIFY(QDir(dir.path()).mkdir("ziel"));
    const QString target = dir.filePath("ziel/echt.txt");
    writeAll(target, "old\n");
    const QString link = dir.filePath("link.txt");
    // The target is given relative to the link's folder. A write that resolved it from the current
    // folder would miss it.
    QVERIFY(QFile::link("ziel/echt.txt", link));
    writeFileBytes(link, "durch\r\n");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), QByteArray("durch\r\n"));
    // Nothing may be left over in the target's folder, nor in the link's, which is listed next.
    QCOMPARE(entries(dir.filePath("ziel")), QStringList{"echt.txt"});
    QCOMPARE(entries(dir.path()), (QStringList{"a.txt", "link.txt", "ziel"}));

    // A dangling link creates its target.
    QVERIFY(QFile::link("ziel/neu.txt", dir.filePath("lose.txt")));
    writeFileBytes(dir.filePath("lose.txt"), "x");
    QVERIFY(QFileInfo(dir.filePath("lose.txt")).isSymLink());
    QCOMPARE(readAll(dir.filePath("ziel/neu.txt")), QByteArray("x"));
#endif
}

// Gives what the helper printed, without the final newline, or a text in angle brackets when it
// could not run, hung, crashed or returned an error code. Nothing fails in here, so callers
// compare one string. An error message of the text module is normal output: the helper prints it
// and still exits with 0.
QString TestText::runHelper(const QStringList& args, bool unprivileged,
                            const QProcessEnvironment& environment, int timeoutMs) {
    if (m_helper.isEmpty()) {
        // The world may enter the folder and run a copy of the helper from there.
        // Under its own name, so that Windows still sees a program (".exe").
        m_helper = m_dir.filePath(QStringLiteral("helper/") +
                                  QFileInfo(QStringLiteral(TEXTFILE_HELPER)).fileName());
        QDir(m_dir.path()).mkdir("helper");
        QFile::copy(QStringLiteral(TEXTFILE_HELPER), m_helper);
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0777);
        ::chmod(QFile::encodeName(m_dir.filePath("helper")).constData(), 0755);
    }
    QProcess process;
    // An empty environment means the caller has no wish, and the helper inherits that of the
    // tests.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    bool asOtherUser = false;
#ifdef Q_OS_WIN
    Q_UNUSED(unprivileged); // one user: Windows has no setpriv
#else
    // Without root there is no way to change the user, and none is needed: the permission bits
    // already count for the one running the tests.
    asOtherUser = unprivileged && ::geteuid() == 0;
#endif
    if (asOtherUser) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            return QStringLiteral("<setpriv missing: cannot run as an unprivileged user>");
        // User, group and the supplementary groups are all given up. Left-over groups of root
        // could still grant access through a file's group bits.
        process.start(setpriv,
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", m_helper} +
                          args);
    } else {
        process.start(m_helper, args);
    }
    // Also reached when the program did not start. A helper that is still running is killed when
    // process goes out of scope.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("<helper crashed or hung: %1>").arg(process.exitStatus());
    if (process.exitCode() != 0)
        return QStringLiteral("<helper exit %1: %2>")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestText::writeFaults_data() {
    QTest::addColumn<QString>("name");       // the file written, inside the case's folder
    QTest::addColumn<bool>("exists");        // the file exists before
    QTest::addColumn<int>("fileMode");       // its permission bits
    QTest::addColumn<int>("folderMode");     // the permission bits of the case's folder
    QTest::addColumn<QString>("command");    // write or read
    QTest::addColumn<QString>("message");    // %1: the absolute path; empty: success
    QTest::addColumn<QByteArray>("content"); // the file afterwards

    const QByteArray old("old content\n");
    const QByteArray written("new\nnew\n");
    const QString create = QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ");
    // The folder would allow the file to be replaced by a new one, but a file without write
    // permission is to be refused even so.
    QTest::newRow("read-only file")
        << "a.txt" << true << 0444 << 0777 << "write" << create + strerrorText(EACCES) << old;
    // The file belongs to the user running the tests, while the helper runs as another one, to
    // whom 0644 gives reading only.
    QTest::newRow("file of someone else")
        << "a.txt" << true << 0644 << 0777 << "write" << create + strerrorText(EACCES) << old;
    QTest::newRow("missing folder") << "fehlt/a.txt" << false << 0 << 0777 << "write"
                                    << create + strerrorText(ENOENT) << QByteArray("<missing>");
    QTest::newRow("folder without write right")
        << "a.txt" << false << 0 << 0755 << "write" << create + strerrorText(EACCES)
        << QByteArray("<missing>");
    // No new file can be made in a folder with 0755 by someone else, so a save that needs one
    // beside the old file would fail here. Writing in place still works.
    QTest::newRow("writable file in a locked folder is written in place")
        << "a.txt" << true << 0666 << 0755 << "write" << QString() << written;
    QTest::newRow("writable file")
        << "a.txt" << true << 0666 << 0777 << "write" << QString() << written;
    QTest::newRow("unreadable file")
        << "a.txt" << true << 0600 << 0777 << "read"
        << QStringLiteral("Datei %1 kann nicht geöffnet werden. ") + strerrorText(EACCES) << old;
}

// As an unprivileged user, so that permission bits count even where the suite runs as root.
void TestText::writeFaults() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: permission bits, checked as another user");
#else
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(QByteArray, content);

    // These cases refuse another user what the owner may do: without root there is no other
    // user to run the helper as.
    static const QStringList needOtherUser{"file of someone else", "folder without write right",
                                           "unreadable file"};
    if (::geteuid() != 0 && needOtherUser.contains(QString::fromUtf8(QTest::currentDataTag())))
        QSKIP("needs root, so that the case runs as another user");

    static int caseNumber = 0;
    const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++caseNumber));
    QVERIFY(QDir().mkdir(folder));
    const QString path = QDir(folder).filePath(name);
    if (exists) {
        writeAll(path, "old content\n");
        // After writing, as 0444 would keep the test itself from filling the file when it doesn't
        // run as root.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
    }
    // Set last, since the file has to be created in the folder first. chmod is not narrowed by the
    // umask, so the bits are those of the row.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    const QStringList before = entries(folder);

    QStringList args{command, path};
    if (command == QLatin1String("write"))
        args << QStringLiteral("8");
    const QString result = runHelper(args, true);
    // A successful read would give twelve bytes, the length of "old content\n". An empty message
    // stands for success.
    QCOMPARE(result, message.isEmpty()
                         ? (command == "read" ? QStringLiteral("ok 12") : QStringLiteral("ok"))
                         : message.arg(path));
    QCOMPARE(readAll(path), content);
    QCOMPARE(entries(folder), before); // no temporary file left behind
#endif
}

// Bytes that come in pieces land as one file; pieces that stop with an exception (no memory
// for the next one) leave the old file and no temporary file, and the exception goes on.
void TestText::writeInPieces() {
    const QString path = m_dir.filePath(QStringLiteral("stuecke.txt"));
    writeAll(path, "old content\n");
    const QStringList before = entries(m_dir.path());
    const QByteArray piece(300000, 'x');
    // The callback gets the sink and calls it once for each piece. QVERIFY in it returns from the
    // callback alone, so the content is compared afterwards as well.
    papyrant::writeFileBytes(path, [&](const papyrant::ByteSink& sink) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(sink(piece));
        // An empty piece in the middle must neither end the file nor count as a failure: "ende"
        // still has to follow.
        sink({});
        sink("ende");
    });
    QCOMPARE(readAll(path), piece + piece + piece + "ende");
    QCOMPARE(entries(m_dir.path()), before);

    writeAll(path, "old content\n");
    bool thrown = false;
    try {
        // Throws after a large piece has been handed over, when new bytes may already be on the
        // disk. The old file must not show any of them.
        papyrant::writeFileBytes(path, [&](const papyrant::ByteSink& sink) {
            sink(piece);
            throw std::bad_alloc();
        });
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(readAll(path), QByteArray("old content\n"));
    QCOMPARE(entries(m_dir.path()), before);
}

// A large file written over in pieces: the new bytes land whole,
// and the old file, let go of behind the write, leaves no descriptor open.
void TestText::writeOverALargeFile() {
#ifndef Q_OS_LINUX
    QSKIP("counts the process's descriptors in /proc");
#else
    const QString path = m_dir.filePath(QStringLiteral("gross.txt"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.resize(qint64(80) << 20)); // a hole: large, yet nothing to write
    }
    // Each entry in this folder is one open descriptor of the process, so equal counts before and
    // after mean that none was left open.
    const auto descriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype before = descriptors();
    // Twelve pieces of 7 MiB make 84 MiB, a little more than the old file of 80 MiB.
    QByteArray piece(7 << 20, 'a');
    // Newlines at an odd distance of 4099 bytes keep the piece from being uniform, so a block
    // written at a shifted place is noticed.
    for (qsizetype i = 0; i < piece.size(); i += 4099)
        piece[i] = '\n';
    // The first round replaces the file with the hole, the second the file that the first round
    // wrote, which has real data in it.
    for (int round = 0; round < 2; ++round) {
        papyrant::writeFileBytes(path, [&](const papyrant::ByteSink& sink) {
            for (int i = 0; i < 12; ++i) {
                // The first byte tells the pieces apart, from '0' up to ';' for the twelfth.
                // Pieces swapped, lost or doubled would otherwise look alike.
                piece[0] = char('0' + i);
                QVERIFY(sink(piece));
            }
        });
        const QByteArray back = readAll(path);
        QCOMPARE(back.size(), 12 * piece.size());
        for (int i = 0; i < 12; ++i) {
            piece[0] = char('0' + i);
            QVERIFY(back.mid(i * piece.size(), piece.size()) == piece);
        }
    }
    // Waits for the count to fall back, since the old file may be let go a little after the write
    // has returned.
    QTRY_COMPARE(descriptors(), before);
    QFile::remove(path);
#endif
}

void TestText::deadSavesLeaveNoFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("age");     // seconds since it was last written to
    QTest::addColumn<bool>("locked"); // by a save that still runs
    QTest::addColumn<bool>("removed");
    const QString dead = QStringLiteral(".papyrant-new-a1B2c3");
    // An hour without a write and no lock: no save is working on it.
    QTest::newRow("a dead save's") << dead << 3600 << false << true;
    // Also without a lock, but fresh: a save that has just made its file may not have locked it
    // yet, so age has to protect it.
    QTest::newRow("just made by a running save") << dead << 0 << false << false;
    QTest::newRow("a long save still running") << dead << 3600 << true << false;
    // Differs from the names above just by the missing "new-". It holds the user's old text, which
    // may be the last good copy, so it stays however old it is.
    QTest::newRow("the old text kept beside a file written in place")
        << QStringLiteral(".papyrant-a1B2c3") << 3600 << false << false;
    // The name must match to its end. The same beginning is not enough for a file to be deleted.
    QTest::newRow("another name") << QStringLiteral(".papyrant-new-a1B2c3.txt") << 3600 << false
                                  << false;
}

// A save killed half-way leaves its new text beside the file, as large as the text: the next
// save in that folder removes it, and only it.
void TestText::deadSavesLeaveNoFiles() {
#ifndef Q_OS_UNIX
    QSKIP("the new text's file is named and locked so on Unix");
#else
    QFETCH(QString, name);
    QFETCH(int, age);
    QFETCH(bool, locked);
    QFETCH(bool, removed);
    const QTemporaryDir dir;
    const QString left = dir.filePath(name);
    writeAll(left, QByteArray(4096, 'x'));
    const QByteArray leftName = QFile::encodeName(left);
    const timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    // Comes after writing, since a write would set the time to now again. Access and modification
    // time are both moved back by the row's age.
    QCOMPARE(::utimensat(AT_FDCWD, leftName.constData(), times, 0), 0);
    // Open in all rows, so that a file being merely open does not protect it; the lock has to.
    const int holder = ::open(leftName.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const auto close = qScopeGuard([holder] { ::close(holder); });
    // flock ties the lock to this one open, so another open of the same file in this same process
    // finds it taken. It is freed when holder is closed at the end.
    if (locked)
        QCOMPARE(::flock(holder, LOCK_EX), 0);

    const QString path = dir.filePath(QStringLiteral("brief.txt"));
    QCOMPARE(writeFileSafely(path, QByteArray("neu\n")).outcome, SafeWriteResult::Ok);
    QCOMPARE(readAll(path), QByteArray("neu\n"));
    // The listing is sorted by name and the leftover starts with a dot, so it comes before
    // "brief.txt".
    QStringList expected{QStringLiteral("brief.txt")};
    if (!removed)
        expected.prepend(name);
    QCOMPARE(entries(dir.path()), expected);
#endif
}

void TestText::hardLinksKeepTheNewText_data() {
    QTest::addColumn<bool>("fails"); // the pieces throw part-way, as running out of memory does
    QTest::newRow("written") << false;
    QTest::newRow("fails part-way") << true;
}

// A file with a second name is written in place, so that both names show the new text (or,
// when the write fails, both the old one); no copy is left behind.
void TestText::hardLinksKeepTheNewText() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: a second name made with link()");
#else
    QFETCH(bool, fails);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brief.txt"));
    const QString other = dir.filePath(QStringLiteral("zweitname.txt"));
    // 240,000 bytes. The first piece below is longer than that, so when the write fails after it
    // the whole old text may have been written over and has to be put back.
    const QByteArray old = QByteArray("old content\n").repeated(20000); // several reads' worth
    writeAll(path, old);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    // Two names for one file. Replacing the file under the first name would leave the second one
    // with the old text.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    const QByteArray piece(300000, 'n');
    bool thrown = false;
    try {
        papyrant::writeFileBytes(path, [&](const papyrant::ByteSink& sink) {
            QVERIFY(sink(piece));
            if (fails)
                throw std::bad_alloc();
            QVERIFY(sink("ende"));
        });
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    QCOMPARE(thrown, fails);
    const QByteArray expected = fails ? old : piece + "ende";
    QVERIFY(readAll(path) == expected);
    QVERIFY(readAll(other) == expected);
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    // The same inode with still two links shows that the file was written in place and not
    // replaced.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    // The copy of the old text, needed while the write could still fail, must be gone in both
    // rows.
    QCOMPARE(entries(dir.path()), (QStringList{"brief.txt", "zweitname.txt"}));
#endif
}

// Root ignores permission bits, but a file without any write bit is still read-only.
void TestText::readOnlyFileRefusedForEveryUser() {
    const QString path = m_dir.filePath(QStringLiteral("readonly.txt"));
    writeAll(path, "old content\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const QStringList before = entries(m_dir.path());
    // Called in this process and not through the helper, so when the suite runs as root it is root
    // that is refused. This function reports by its result instead of throwing.
    const papyrant::SafeWriteResult result = papyrant::writeFileSafely(path, "new\n");
    QCOMPARE(result.outcome, papyrant::SafeWriteResult::CannotCreate);
    QCOMPARE(result.systemMessage, strerrorText(EACCES));
    QCOMPARE(readAll(path), QByteArray("old content\n"));
    QCOMPARE(entries(m_dir.path()), before);
}

// A name at the system's limit of 255 bytes is saved like any other.
void TestText::longestFileName() {
    // All ASCII, so 255 characters are 255 bytes. A temporary name made by adding to this one
    // would be too long for the system.
    const QString path = m_dir.filePath(QString(255, u'n'));
    writeAll(path, "old");
    const papyrant::SafeWriteResult result = papyrant::writeFileSafely(path, "new");
    QVERIFY2(result.ok(), qPrintable(result.systemMessage));
    QCOMPARE(readAll(path), QByteArray("new"));
    QVERIFY(QFile::remove(path));
}

void TestText::fullDisk_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("linked"); // the file has a second name (a hard link)
    QTest::newRow("SIGXFSZ ignored, limit mid-write")
        << QStringList{"--ignore-sigxfsz", "--fsize", "4096"} << 100000 << false;
    // SIGXFSZ ends a process by default. The same message is expected without the helper ignoring
    // the signal, so the write itself must keep it from being fatal.
    QTest::newRow("SIGXFSZ at its default") << QStringList{"--fsize", "4096"} << 100000 << false;
    // Not a single byte can be written, so the failure comes before any part of the new text is
    // stored.
    QTest::newRow("limit at the first byte") << QStringList{"--fsize", "0"} << 10 << false;
    // A file with a second name is written in place, so here the limit strikes while the old text
    // itself is at stake.
    QTest::newRow("hard link, limit mid-write") << QStringList{"--fsize", "4096"} << 100000 << true;
    QTest::newRow("hard link, limit at the first byte")
        << QStringList{"--fsize", "0"} << 10 << true;
}

// A file-size limit fails the write like a full disk: the old file stays byte-identical.
void TestText::fullDisk() {
#ifdef Q_OS_WIN
    QSKIP("a POSIX case: a file-size limit stands in for the full disk");
#else
    QFETCH(QStringList, options);
    QFETCH(int, size);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString path = dir.filePath("voll.txt");
    const QString other = dir.filePath("zweit.txt");
    QByteArray old;
    // Every byte value once, so that a restored file with converted breaks or characters would
    // show.
    for (int i = 0; i < 256; ++i)
        old.append(char(i));
    writeAll(path, old);
    if (linked)
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) ==
                0);
    const QStringList names =
        linked ? QStringList{"voll.txt", "zweit.txt"} : QStringList{"voll.txt"};
    // The helper prints the write error and still exits with 0. Had the signal killed it,
    // runHelper would give its text for a crash instead.
    QCOMPARE(runHelper(options + QStringList{"write", path, QString::number(size)}, false),
             QStringLiteral("Stream-Schreibfehler"));
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir.path()), names);
    if (linked)
        QCOMPARE(readAll(other), old);
    // Without the limit the same write succeeds.
    QCOMPARE(runHelper({"write", path, QString::number(size)}, false), QStringLiteral("ok"));
    // The successful write proves that the limit was the cause of the failure and that the failed
    // save left nothing behind that blocks the next one.
    QCOMPARE(readAll(path).size(), size);
    if (linked)
        QCOMPARE(readAll(other).size(), size);
#endif
}

// Makes a main() with a QCoreApplication and no window system, so the tests run without a display.
// The generated file is included after it because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
