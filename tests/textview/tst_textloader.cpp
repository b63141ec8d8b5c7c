// Files into the text engine's buffer and back, on real files: the same text, encoding and
// errors as the whole-file path that Open takes, on the calling thread and on a thread of its
// own, and the same bytes when written.
#include "testfiles.h"
#include "text/textcodec.h"
#include "text/textfile.h"
#include "text/textfileerror.h"
#include "textlocale.h"
#include "textview/textloader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <unistd.h>

using namespace papyrant;

Q_DECLARE_METATYPE(papyrant::TextEncoding)
Q_DECLARE_METATYPE(papyrant::AnsiCodePage)

using testfiles::Locale;
using testfiles::writeAll;

namespace {

constexpr qsizetype AnyCapacity = qsizetype(1) << 40;
constexpr qsizetype Chunk = qsizetype(4) << 20; // the loader's chunk

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// What a load ends with: the text with breaks as '\n', or the error's type and message.
struct Outcome {
    QString text;
    TextEncoding encoding = TextEncoding::None;
    AnsiCodePage page = AnsiCodePage::System;
    QString lineBreak; // the kind of the first break
    QString error;
};

QString nameOf(std::optional<LineBreak> kind) {
    return kind ? QString::fromLatin1(lineBreakName(*kind)) : QStringLiteral("none");
}

QString errorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileOpenError& e) {
        return QStringLiteral("FileOpenError: ") + QString::fromUtf8(e.what());
    } catch (const DecodingError& e) {
        return QStringLiteral("DecodingError: ") + QString::fromUtf8(e.what());
    } catch (const CapacityError& e) {
        return QStringLiteral("CapacityError: ") + QString::fromUtf8(e.what());
    }
}

// The whole-file path: all bytes, decoded, breaks normalised, the capacity checked.
Outcome wholeFile(const QString& path, qsizetype capacity) {
    Outcome o;
    try {
        const DecodedFile file = decodeFile(readFileBytes(path, largestFileForUnits(capacity)));
        o.text =
            normaliseLineBreaks(file.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (o.text.size() > capacity)
            throw CapacityError();
        o.encoding = file.encoding;
        o.page = file.codePage;
        o.lineBreak = nameOf(firstLineBreak(file.text));
    } catch (...) {
        o = {};
        o.error = errorOf(std::current_exception());
    }
    return o;
}

Outcome outcomeOf(const std::function<LoadedText()>& load) {
    Outcome o;
    try {
        LoadedText loaded = load();
        o.text = loaded.buffer.text();
        o.encoding = loaded.encoding;
        o.page = loaded.codePage;
        o.lineBreak = nameOf(loaded.lineBreak);
    } catch (...) {
        o.error = errorOf(std::current_exception());
    }
    return o;
}

Outcome loadedHere(const QString& path, qsizetype capacity) {
    return outcomeOf([&] {
        std::optional<LoadedText> loaded = loadTextFile(path, capacity);
        if (!loaded)
            throw std::logic_error("stopped");
        return std::move(*loaded);
    });
}

// Through the thread; a load that does not end in time fails instead of hanging.
Outcome loadedOnThread(const QString& path, qsizetype capacity) {
    TextLoader loader;
    QSignalSpy finished(&loader, &TextLoader::finished);
    QSignalSpy progress(&loader, &TextLoader::progress);
    loader.start(path, capacity);
    if (!finished.wait(20000)) {
#ifdef Q_OS_UNIX
        // A reader blocked on a pipe gets its end from a writer that comes and goes.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
#endif
        loader.cancel();
        Outcome o;
        o.error = QStringLiteral("<no end>");
        return o;
    }
    for (const QList<QVariant>& p : progress) {
        const qint64 done = p.at(0).toLongLong(), total = p.at(1).toLongLong();
        if (done <= 0 || done > total || total != QFileInfo(path).size()) {
            Outcome o;
            o.error = QStringLiteral("<progress %1 of %2>").arg(done).arg(total);
            return o;
        }
    }
    return outcomeOf([&] { return loader.takeResult(); });
}

// German text with every kind of break, `lines` lines long.
QString germanText(int lines) {
    static const char16_t* const words[] = {u"Größe", u"über", u"und", u"Straße", u"schön",
                                            u"€",     u"Text", u"ÄÖÜ", u"😀",      u"ein"};
    static const char16_t* const breaks[] = {u"\n", u"\r\n", u"\r", u"\n\r"};
    QString text;
    for (int i = 0; i < lines; ++i) {
        for (int w = 0; w < 1 + i % 9; ++w)
            text += QString::fromUtf16(words[(i * 7 + w) % 10]) + u' ';
        text += QString::fromUtf16(breaks[i % 4]);
    }
    return text;
}

} // namespace

class TestTextLoader : public QObject {
    Q_OBJECT
private slots:
    void loadsAsOpenDoes_data();
    void loadsAsOpenDoes();
    void partsMeetAsOneText_data();
    void partsMeetAsOneText();
    void refusedAsOpenRefuses_data();
    void refusedAsOpenRefuses();
    void writesAsEncodeText_data();
    void writesAsEncodeText();
    void cancelLeavesNoResult();
    void stoppedByProgress();
    void memoryComesAsItFills();

private:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        writeAll(path, bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

void TestTextLoader::loadsAsOpenDoes_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = germanText(300);
    const QByteArray utf8 = text.toUtf8();
    const QByteArray cp1252 = encodeText(text, TextEncoding::Ansi); // 😀 as '?'
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("UTF-8 with mark") << hex("EFBBBF") + utf8;
    QTest::newRow("UTF-8 without mark") << utf8;
    QTest::newRow("Windows-1252") << cp1252;
    QTest::newRow("UTF-16 LE") << encodeText(text, TextEncoding::Utf16LE);
    QTest::newRow("UTF-16 BE") << encodeText(text, TextEncoding::Utf16BE);
    QTest::newRow("UTF-16 LE odd length") << encodeText(text, TextEncoding::Utf16LE) + 'x';
    // Across the chunks of the read: a CR LF, a sequence and a unit cut by a chunk's end, and a
    // file that is not UTF-8 only in its last chunk.
    QByteArray crLf(Chunk - 1, 'a');
    crLf += "\r\nb\r";
    QTest::newRow("CR LF across chunks") << crLf + crLf;
    QTest::newRow("sequence across chunks")
        << QByteArray(Chunk - 2, 'a') + utf8 + QByteArray(Chunk - 1, 'b') + utf8;
    QTest::newRow("unit across chunks")
        << hex("FFFE") + QByteArray(Chunk - 3, 'a') + encodeText(text, TextEncoding::Utf16LE);
    QTest::newRow("Windows-1252 after two chunks of UTF-8")
        << utf8.repeated(int(2 * Chunk / utf8.size() + 1)) + cp1252;
    // The first break decides how the file is written: found while decoding, also where a fast
    // path passes over plain ASCII or a chunk ends between CR and LF.
    QTest::newRow("first break CR LF at a chunk's end") << QByteArray(Chunk - 1, 'a') + "\r\nb\n";
    QTest::newRow("first break CR at a chunk's end") << QByteArray(Chunk - 1, 'a') + "\rb\r\n";
    QTest::newRow("first break CR at the end") << QByteArray("ab\r");
    QTest::newRow("first break LF after plain ASCII") << QByteArray(100, 'a') + "\nb\r\n";
    QTest::newRow("first break CR before a sequence") << QByteArray("ab\r\xC3\xA4\r\n");
    QTest::newRow("first break CR before a Windows-1252 byte") << QByteArray("ab\r\xE4\r\n");
    QTest::newRow("first break CR LF in UTF-16 BE")
        << encodeText(QString(40, u'a') + QStringLiteral("\r\n\r"), TextEncoding::Utf16BE);
    QTest::newRow("first break CR in UTF-16 LE")
        << encodeText(QString(40, u'a') + QStringLiteral("\rb\r\n"), TextEncoding::Utf16LE);
    QTest::newRow("first break LF in UTF-8 that turns out Windows-1252")
        << QByteArray(40, 'a') + "\n\r\xE4";
    QTest::newRow("first break CR before CR LF") << QByteArray("ab\r\r\nc\n");
}

// In both locales, on this thread and on a thread of its own.
void TestTextLoader::loadsAsOpenDoes() {
    QFETCH(QByteArray, bytes);
    const QString path = file(QStringLiteral("datei.txt"), bytes);
    for (const bool utf8 : {true, false}) {
        const Locale locale(utf8);
        const Outcome whole = wholeFile(path, AnyCapacity);
        QCOMPARE(whole.error, QString());
        for (const Outcome& loaded :
             {loadedHere(path, AnyCapacity), loadedOnThread(path, AnyCapacity)}) {
            QCOMPARE(loaded.error, QString());
            QCOMPARE(loaded.encoding, whole.encoding);
            QCOMPARE(loaded.page, whole.page);
            QCOMPARE(loaded.lineBreak, whole.lineBreak);
            QVERIFY(loaded.text == whole.text); // no 8 MB of text in a message
        }
    }
}

void TestTextLoader::partsMeetAsOneText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("split"); // whether it is read in two parts (in the UTF-8 locale)

    // Three chunks of German text around what lies at the middle: the first part ends after the
    // first line feed from there on.
    // Cut after a whole line, and filled up to `size`: no sequence cut short anywhere.
    const auto cut = [](const QByteArray& text, qsizetype size) {
        QByteArray bytes = text.left(size);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
        return bytes + QByteArray(size - bytes.size(), 'x');
    };
    const QByteArray lines = germanText(3000).toUtf8();
    const QByteArray half =
        cut(lines.repeated(int((Chunk + Chunk / 2) / lines.size() + 1)), Chunk + Chunk / 2);
    const QByteArray noBreaks = QByteArray(half.size(), 'x');
    const auto around = [&](const QByteArray& before, const QByteArray& middle,
                            const QByteArray& after) {
        return before + middle + cut(after, before.size() - middle.size());
    };
    const QByteArray cp1252 = encodeText(germanText(300), TextEncoding::Ansi);
    QTest::newRow("CR LF at the middle") << around(half, "\r\n", half) << true;
    QTest::newRow("the first break at the middle, CR LF")
        << around(noBreaks, "\r\nx\n", half) << true;
    QTest::newRow("the first break at the middle, a lone CR")
        << around(noBreaks, "\rx\n", half) << true;
    QTest::newRow("LF, then CR LF") << around(half, "\n\r\n", half) << true;
    QTest::newRow("CR just before the middle, LF after") << around(half + "\r", "\n", half) << true;
    QTest::newRow("a sequence at the middle")
        << around(half, "\xC3\xA4\xE2\x82\xAC\n", half) << true;
    QTest::newRow("UTF-8 with mark") << hex("EFBBBF") + around(half, "\n", half) << true;
    // Found by the second part, and by the first once the second has begun.
    QTest::newRow("Windows-1252 only in the second part")
        << around(half, "\n", cp1252 + half) << true;
    QTest::newRow("Windows-1252 only in the first part")
        << around(half.left(half.size() - cp1252.size()) + cp1252, "\n", half) << true;
    QTest::newRow("no line feed past the middle")
        << half + QByteArray(half).replace('\n', '\r') << false;
    QTest::newRow("UTF-16 LE") << encodeText(QString::fromUtf8(around(half, "\n", half)),
                                             TextEncoding::Utf16LE)
                               << false;
}

// A large file is read in two parts at once: the text that one part gives (as a whole read
// does, see above), and every byte handed on once, each part's in order.
void TestTextLoader::partsMeetAsOneText() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, split);
    const QString path = file(QStringLiteral("teile.txt"), bytes);
    const auto restore = qScopeGuard([] { setSplitSizeForTesting(0); });
    for (const bool utf8 : {true, false}) {
        const Locale locale(utf8);
        setSplitSizeForTesting(std::numeric_limits<qint64>::max());
        const Outcome whole = loadedHere(path, AnyCapacity);
        QCOMPARE(whole.error, QString());
        setSplitSizeForTesting(Chunk);
        // As the window keeps them: a run of bytes for each part, begun anew with the file.
        QByteArray runs[2];
        qint64 secondFrom = -1;
        bool inOrder = true;
        const ReadBytes readBytes = [&](int part, QByteArrayView piece, qint64 at, qint64 total) {
            if (part == 0 && at == 0)
                runs[0].clear(), runs[1].clear(), secondFrom = -1;
            if (part == 1 && runs[1].isEmpty())
                secondFrom = at;
            inOrder = inOrder && total == bytes.size() &&
                      at == (part == 0 ? 0 : secondFrom) + runs[part].size();
            runs[part] += piece;
        };
        const Outcome loaded =
            outcomeOf([&] { return *loadTextFile(path, AnyCapacity, {}, readBytes); });
        QCOMPARE(loaded.error, QString());
        QCOMPARE(loaded.encoding, whole.encoding);
        QCOMPARE(loaded.page, whole.page);
        QCOMPARE(loaded.lineBreak, whole.lineBreak);
        QVERIFY(loaded.text == whole.text);
        QVERIFY(inOrder);
        QVERIFY(runs[0] + runs[1] == bytes);
        if (utf8)
            QCOMPARE(secondFrom > 0, split);
        if (secondFrom > 0)
            QCOMPARE(bytes.at(secondFrom - 1), '\n');
    }
}

void TestTextLoader::refusedAsOpenRefuses_data() {
    QTest::addColumn<QString>("name"); // a file made by testfiles::SpecialFile, or one of bytes
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<QString>("error"); // the type of error; its message as the whole path's

    const QByteArray ten("0123456789");
    QTest::newRow("missing") << "fehlt.txt" << QByteArray() << AnyCapacity << "FileOpenError";
    QTest::newRow("folder") << "folder" << QByteArray() << AnyCapacity << "FileOpenError";
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << "fifo" << QByteArray() << AnyCapacity << "FileOpenError";
    QTest::newRow("link to a FIFO")
        << "link-to-fifo" << QByteArray() << AnyCapacity << "FileOpenError";
    QTest::newRow("socket") << "socket" << QByteArray() << AnyCapacity << "FileOpenError";
#endif
    // The size limit for a capacity of 2 units is 9 bytes.
    QTest::newRow("larger than the size limit")
        << "a.txt" << ten << qsizetype(2) << "CapacityError";
    QTest::newRow("more units than the capacity")
        << "a.txt" << ten << qsizetype(9) << "CapacityError";
    QTest::newRow("units just within") << "a.txt" << ten << qsizetype(10) << QString();
    QTest::newRow("CR LF within, one unit each")
        << "a.txt" << QByteArray("\r\n\r\n") << qsizetype(2) << QString();
    QTest::newRow("invalid UTF-8 behind the mark")
        << "a.txt" << hex("EFBBBF 61 C3") << AnyCapacity << "DecodingError";
    QTest::newRow("one byte of UTF-16")
        << "a.txt" << hex("FEFF 00") << AnyCapacity << "DecodingError";
    // Too long a text is found before the bad byte, but the decoding error is what a whole
    // read reports.
    QTest::newRow("too long and invalid behind the mark")
        << "a.txt" << hex("EFBBBF") + QByteArray(Chunk + 100, 'x') + hex("FF") << qsizetype(2000000)
        << "DecodingError";
    // Read in two parts: the second part's error is the file's.
    QTest::newRow("invalid UTF-8 behind the mark in the second part")
        << "a.txt" << hex("EFBBBF") + QByteArray("abc\n").repeated(int(Chunk)) + hex("FF")
        << AnyCapacity << "DecodingError";
}

void TestTextLoader::refusedAsOpenRefuses() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, capacity);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
#ifdef Q_OS_UNIX
    testfiles::SpecialFile special;
    QVERIFY(special.make(path));
#else
    if (name == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
#endif
    if (!bytes.isEmpty())
        writeAll(path, bytes);
    setSplitSizeForTesting(Chunk);
    const auto restore = qScopeGuard([] { setSplitSizeForTesting(0); });

    for (const bool utf8 : {true, false}) {
        const Locale locale(utf8);
        const Outcome whole = wholeFile(path, capacity);
        QVERIFY2(whole.error.startsWith(error), qPrintable(whole.error));
        if (!error.isEmpty())
            QCOMPARE(whole.text, QString());
        QCOMPARE(loadedOnThread(path, capacity).error, whole.error);
        // Only after the thread has shown that it ends: a fault here would hang the test.
        QCOMPARE(loadedHere(path, capacity).error, whole.error);
    }
}

void TestTextLoader::writesAsEncodeText_data() {
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<AnsiCodePage>("page");
    const AnsiCodePage S = AnsiCodePage::System, U = AnsiCodePage::Utf8;
    QTest::newRow("none") << TextEncoding::None << S;
    QTest::newRow("ANSI") << TextEncoding::Ansi << S;
    QTest::newRow("ANSI as UTF-8") << TextEncoding::Ansi << U;
    QTest::newRow("UTF-8") << TextEncoding::Utf8 << S;
    QTest::newRow("UTF-16 LE") << TextEncoding::Utf16LE << S;
    QTest::newRow("UTF-16 BE") << TextEncoding::Utf16BE << S;
}

// The buffer's text written with each kind of break, and the same file read back again.
void TestTextLoader::writesAsEncodeText() {
    QFETCH(TextEncoding, encoding);
    QFETCH(AnsiCodePage, page);
    QString text = germanText(2000);
    text += QChar(0xD83D); // a high surrogate without its low one at the very end
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const char16_t kept[] = {0x2028, 0x2029, 0xFDD0, 0xA0, 0, 0x81, 0x142};
    text.insert(10, QStringView(kept, qsizetype(std::size(kept))));
    const TextBuffer buffer = TextBuffer::fromText(text);
    QString crLf = text;
    crLf.replace(u'\n', QStringLiteral("\r\n"));

    const QByteArray bytes = encodeBuffer(buffer, encoding, page);
    QVERIFY(bytes == encodeText(crLf, encoding, page));
    // In the other kinds of break: each '\n' as that break, nothing else different.
    for (const LineBreak kind : {LineBreak::Lf, LineBreak::Cr}) {
        const QString units = lineBreakUnits(kind).toString();
        QVERIFY(encodeBuffer(buffer, encoding, page, kind) ==
                encodeText(QString(text).replace(u'\n', units), encoding, page));
    }

    // Piece by piece, a megabyte of text at a time: the same bytes, the mark once, and an
    // emoji across the first cut still one character.
    QString longText = QString((1 << 20) - 1, u'a') + QStringLiteral("\U0001F600\nä") + text;
    QByteArray pieces;
    int count = 0;
    encodeBuffer(TextBuffer::fromText(longText), encoding, page, [&](QByteArrayView piece) {
        pieces += piece;
        ++count;
        return true;
    });
    QVERIFY(count > 1);
    // Encoded ahead on a thread: the same pieces; a sink that refuses or throws stops it.
    const TextBuffer longBuffer = TextBuffer::fromText(longText);
    QByteArray ahead;
    qsizetype done = 0;
    encodeBufferAhead(
        longBuffer, encoding, page,
        [&](QByteArrayView piece) {
            ahead += piece;
            return true;
        },
        LineBreak::CrLf, [&done](qsizetype units) { done = units; });
    QVERIFY(ahead == pieces);
    QCOMPARE(done, longText.size());
    const TextBuffer longer = TextBuffer::fromText(longText.repeated(3)); // four pieces
    count = 0;
    encodeBufferAhead(longer, encoding, page, [&](QByteArrayView) { return ++count < 2; });
    QCOMPARE(count, 2);
    count = 0;
    bool thrown = false;
    try {
        encodeBufferAhead(longer, encoding, page, [&](QByteArrayView) -> bool {
            if (++count == 2)
                throw std::runtime_error("voll");
            return true;
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(count, 2);
    QVERIFY(pieces == encodeText(longText.replace(u'\n', QStringLiteral("\r\n")), encoding, page));
    QCOMPARE(bufferNeedsSubstitutes(buffer, encoding, page),
             needsSubstitutes(crLf, encoding, page));

    const QString path = m_dir.filePath(QStringLiteral("geschrieben.txt"));
    writeFileBytes(path, bytes);
    const Locale locale(page == AnsiCodePage::Utf8);
    const Outcome back = loadedHere(path, AnyCapacity);
    QCOMPARE(back.error, QString());
    QVERIFY(back.text == wholeFile(path, AnyCapacity).text);
#ifdef Q_OS_WIN
    // Windows reads a file without a mark in its ANSI code page, whatever the file holds.
    QCOMPARE(back.page, AnsiCodePage::System);
#else
    QCOMPARE(back.page, page);
#endif
}

// A cancelled load gives neither a result nor finished(), also when the next load starts at
// once; that one gives its own.
void TestTextLoader::cancelLeavesNoResult() {
    const QString large =
        file(QStringLiteral("gross.txt"), germanText(200).toUtf8().repeated(2000)); // ~30 MB
    const QString small = file(QStringLiteral("klein.txt"), "klein\r\n");
    TextLoader loader;
    QSignalSpy finished(&loader, &TextLoader::finished);
    loader.start(large, AnyCapacity);
    QVERIFY(loader.isLoading());
    loader.cancel();
    QVERIFY(!loader.isLoading());
    loader.start(small, AnyCapacity);
    QVERIFY(finished.wait(20000));
    QCOMPARE(loader.takeResult().buffer.text(), QStringLiteral("klein\n"));
    QVERIFY(!loader.isLoading());

    // Cancelled and left: nothing comes, and the loader ends without waiting for a whole load.
    loader.start(large, AnyCapacity);
    loader.cancel();
    loader.start(small, AnyCapacity);
    loader.cancel();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
}

void TestTextLoader::stoppedByProgress() {
    const QByteArray bytes = QByteArray("abc\n").repeated(int(Chunk / 2)); // two chunks
    const QString path = file(QStringLiteral("zwei.txt"), bytes);
    QList<qint64> seen;
    const auto stopAfterFirst = [&](qint64 done, qint64 total) {
        seen << done << total;
        return false;
    };
    QVERIFY(!loadTextFile(path, AnyCapacity, stopAfterFirst).has_value());
    QCOMPARE(seen, (QList<qint64>{Chunk, bytes.size()}));
}

namespace {

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

} // namespace

// The buffer's pages are taken as the text fills it, not all before the first chunk, so that a
// large load reports progress and can be stopped from its start.
void TestTextLoader::memoryComesAsItFills() {
#ifndef Q_OS_LINUX
    QSKIP("resident memory is read from /proc");
#endif
    const QByteArray bytes = QByteArray(63, 'a').append('\n').repeated(1 << 20); // 64 MB
    const QString path = file(QStringLiteral("gross.txt"), bytes);
    const qint64 before = residentBytes();
    qint64 atFirstChunk = -1;
    QVERIFY(!loadTextFile(path, AnyCapacity, [&](qint64, qint64) {
                 atFirstChunk = residentBytes();
                 return false;
             }).has_value());
    // The whole text would take 128 MB; a chunk, its units and a step ahead take far less.
    QVERIFY2(atFirstChunk - before < (48 << 20),
             qPrintable(QString::number((atFirstChunk - before) >> 20) + " MB"));
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(TestTextLoader)
#include "tst_textloader.moc"
