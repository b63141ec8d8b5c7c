#include "journal/crc32.h"
#include "journal/journalformat.h"
#include "journal/journalstore.h"
#include "journal/journalwriter.h"
#include "testfiles.h"
#include "textview/textdocument.h"
#include "textview/textsearch.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace papyrant;
using namespace papyrant::journal;

namespace {

using testfiles::readAll;
using testfiles::writeAll;

// The text a journal gives back: its base text with every intact edit applied.
QString recovered(QByteArrayView bytes) {
    std::optional<Contents> contents = read(bytes);
    if (!contents)
        return QStringLiteral("<unreadable>");
    const qsizetype applied = replay(contents->text, contents->edits);
    if (applied != qsizetype(contents->edits.size()))
        return QStringLiteral("<edit %1 does not fit>").arg(applied);
    return contents->text.text();
}

Base untitledBase() {
    return Base{};
}

Base namedBase() {
    Base base;
    base.path = QStringLiteral("/home/anna/Briefe/Mieter-\u00fcberweisung \U0001F600.txt");
    base.encoding = 4;
    base.codePage = 1;
    base.lineBreak = 2;
    return base;
}

struct Step {
    qsizetype from, removed;
    QString inserted;
};

// A base and edits; every prefix of the edits as text, for the torn-tail and damage tables.
struct Sample {
    QByteArray bytes;
    QList<qsizetype> recordEnds; // the journal's length after the base and after each edit
    QStringList texts;           // the text after the base and after each edit
};

Sample makeSample() {
    Sample sample;
    const QString start = QStringLiteral("Erste Zeile\nzweite Zeile mit \u00e4\u00f6\u00fc\n");
    TextBuffer text = TextBuffer::fromText(start);
    sample.bytes = encodeBase(namedBase(), &text);
    sample.recordEnds << sample.bytes.size();
    sample.texts << start;
    const Step steps[] = {
        {0, 0, QStringLiteral("A")},
        {1, 0, QStringLiteral("bc\n")},
        {3, 5, QString()},
        {text.length(), 0, QStringLiteral("\U0001F600 Ende")},
        {2, 1, QString(QChar(0)) + u'x'},
    };
    QString plain = start;
    for (const Step& step : steps) {
        const qsizetype from = std::min(step.from, plain.size());
        plain.replace(from, step.removed, step.inserted);
        sample.bytes += encodeEdit(from, step.removed, step.inserted);
        sample.recordEnds << sample.bytes.size();
        sample.texts << plain;
    }
    return sample;
}

// A text of `lines` lines whose words "Fehler" come in three spellings and whose numbers differ,
// with filler between them: a record that held the text would be far larger than one per match.
QString logText(int lines) {
    QString text;
    const QString filler(120, u'.');
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("%1 Fehler in Zeile %2 %3 FEHLER fehler\n")
                    .arg(i % 7 ? QStringLiteral("a") : QStringLiteral("\U0001F600"))
                    .arg(i)
                    .arg(filler);
    return text;
}

// Every match replaced at once, as Alle ersetzen does: how many.
qsizetype replaceAll(TextDocument& document, const QString& pattern, SearchOptions options,
                     const QString& replacement) {
    const TextSearch search(pattern, options);
    std::optional<TextSearch::Replaced> replaced =
        search.replaceAll(document.buffer(), replacement);
    if (!replaced)
        return 0;
    document.replace(std::move(replaced->edit));
    return replaced->replacements;
}

// The journal of a document as the writer makes it from the document's change signal: many
// replacements from the edit that undoes them and the text after them. The bytes after the
// base and after each change, and the text then.
struct Recorder {
    QByteArray bytes;
    QList<qsizetype> ends;
    QStringList texts;
    qsizetype scattered = 0;
    QMetaObject::Connection connection;
    explicit Recorder(TextDocument& document) {
        TextBuffer base = document.buffer().snapshot();
        bytes = encodeBase(untitledBase(), &base);
        mark(document);
        connection = QObject::connect(
            &document, &TextDocument::contentsChange,
            [this, &document](qsizetype from, qsizetype removed, qsizetype added) {
                if (const ScatteredEdit* undoing = document.scatteredChange()) {
                    ++scattered;
                    QVERIFY(writeScatteredMade(*undoing, document.buffer(),
                                               [this](QByteArrayView more) {
                                                   bytes += more;
                                                   return true;
                                               }));
                } else {
                    appendEdit(bytes, from, removed, document.buffer().text(from, added));
                }
            });
    }
    ~Recorder() { QObject::disconnect(connection); }
    void mark(const TextDocument& document) {
        ends << bytes.size();
        texts << document.buffer().text();
    }
};

} // namespace

Q_DECLARE_METATYPE(papyrant::journal::Base)
Q_DECLARE_METATYPE(papyrant::SearchOptions)

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void crcMatchesTheKnownValue();
    void crcOfAnyLengthAndStart();
    void roundTrip_data();
    void roundTrip();
    void longInsertionsGoInPieces();
    void tornTailGivesTheTextBeforeTheLastRecord();
    void damagedByteStopsTheReplayThere_data();
    void damagedByteStopsTheReplayThere();
    void editBeyondTheTextStopsTheReplay();
    void writerFollowsADocument_data();
    void writerFollowsADocument();
    void rebaseKeepsTheOldJournalUntilTheNewIsComplete();
    void baseWithoutTextOnlyForTheUnchangedFile();
    void checksumHandedOverIsTrustedForTheUnchangedFile_data();
    void checksumHandedOverIsTrustedForTheUnchangedFile();
    void takeOverKeepsALeftJournalsIntactRecords();
    void removeLeavesNoFile();
    void removalStopsALargeEditHalfWay();
    void savedMarkCountsOnlyAtTheEnd_data();
    void savedMarkCountsOnlyAtTheEnd();
    void removalAndSavedMarkDoNotWaitForMoreEdits();
    void unwritableFolderIsReported();
    void storeOffersOnlyDeadInstancesJournals();
    void replaceAllGoesInCompactRecords_data();
    void replaceAllGoesInCompactRecords();
    void replacementsCountOnlyWhole_data();
    void replacementsCountOnlyWhole();
    void longReplacementGoesInPieces();
    void replaceAllAfterABaseWithoutText();
    void storeRemovesLocksOfInstancesThatNeverWrote_data();
    void storeRemovesLocksOfInstancesThatNeverWrote();
};

void TestJournal::crcMatchesTheKnownValue() {
    QCOMPARE(crc32("123456789"), 0xCBF43926u);
    QCOMPARE(crc32("6789", crc32("12345")), 0xCBF43926u);
    QCOMPARE(crc32(""), 0u);
    QCOMPARE(crc32Combine(crc32("12345"), crc32("6789"), 4), 0xCBF43926u);
    // A second part as long as that of a large file: every bit of its length counts.
    const QByteArray second(5 * 1024 * 1024 + 3, 'x');
    QCOMPARE(crc32Combine(crc32("12345"), crc32(second), second.size()),
             crc32(QByteArray("12345") + second));
}

// Every length around the sizes the fast paths take in steps of, from every start within a
// block, whole and cut in two, against one bit at a time.
void TestJournal::crcOfAnyLengthAndStart() {
    const auto bitwise = [](QByteArrayView bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char b : bytes) {
            c ^= quint8(b);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    QRandomGenerator random(20261218);
    QByteArray bytes(4096 + 64, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    std::vector<qsizetype> lengths;
    for (qsizetype n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (const qsizetype n : {1023, 1024, 1025, 4095, 4096})
        lengths.push_back(n);
    for (qsizetype start = 0; start < 16; ++start) {
        for (const qsizetype n : lengths) {
            const QByteArrayView piece = QByteArrayView(bytes).sliced(start, n);
            const quint32 expected = bitwise(piece);
            QCOMPARE(crc32(piece), expected);
            const qsizetype cut = n == 0 ? 0 : qsizetype(random.bounded(int(n)));
            QCOMPARE(crc32(piece.sliced(cut), crc32(piece.first(cut))), expected);
            QCOMPARE(crc32Combine(crc32(piece.first(cut)), crc32(piece.sliced(cut)), n - cut),
                     expected);
        }
    }
}

void TestJournal::roundTrip_data() {
    QTest::addColumn<Base>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("edits"); // from, removed, inserted
    QTest::addColumn<QString>("expected");
    QTest::newRow("untitled, empty, no edits") << untitledBase() << QString() << QList<QStringList>{}
                                               << QString();
    QTest::newRow("untitled, typing and a deletion")
        << untitledBase() << QString()
        << QList<QStringList>{{"0", "0", "Hallo"}, {"5", "0", "\nWelt"}, {"0", "1", "h"}}
        << QStringLiteral("hallo\nWelt");
    QTest::newRow("named, text with NUL, surrogates and U+2028")
        << namedBase() << QString::fromUtf16(u"a\u2028b\0c\U0001F600", 7)
        << QList<QStringList>{{"7", "0", "!"}, {"1", "1", ""}}
        << QString::fromUtf16(u"ab\0c\U0001F600!", 7);
    Base withoutText = namedBase();
    withoutText.hasText = false;
    withoutText.fileSize = 123456789012;
    withoutText.fileChecksum = 0xDEADBEEF;
    QTest::newRow("named, checksum only") << withoutText << QString()
                                          << QList<QStringList>{{"0", "0", "x"}}
                                          << QStringLiteral("x");
}

void TestJournal::roundTrip() {
    QFETCH(Base, base);
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, edits);
    QFETCH(QString, expected);
    TextBuffer buffer = TextBuffer::fromText(text);
    QByteArray bytes = encodeBase(base, &buffer);
    for (const QStringList& e : edits)
        bytes += encodeEdit(e[0].toLongLong(), e[1].toLongLong(), e[2]);
    std::optional<Contents> contents = read(bytes);
    QVERIFY(contents);
    QCOMPARE(contents->base, base);
    QVERIFY(!contents->damaged);
    QCOMPARE(contents->intactBytes, bytes.size());
    QCOMPARE(qsizetype(contents->edits.size()), edits.size());
    QCOMPARE(replay(contents->text, contents->edits), edits.size());
    QCOMPARE(contents->text.text(), expected);
}

void TestJournal::longInsertionsGoInPieces() {
    QString big(TextPieceUnits * 2 + 17, QChar(u'x'));
    for (qsizetype i = 0; i < big.size(); i += 1000)
        big[i] = QChar(u'\n');
    TextBuffer base = TextBuffer::fromText(QStringLiteral("ab"));
    QByteArray bytes = encodeBase(untitledBase(), &base);
    bytes += encodeEdit(1, 1, big);
    std::optional<Contents> contents = read(bytes);
    QVERIFY(contents);
    QCOMPARE(contents->edits.size(), size_t(3));
    replay(contents->text, contents->edits);
    QCOMPARE(contents->text.text(), u'a' + big);
    // A base text larger than a record.
    TextBuffer large = TextBuffer::fromText(big);
    contents = read(encodeBase(untitledBase(), &large));
    QVERIFY(contents);
    QCOMPARE(contents->text.text(), big);
}

void TestJournal::tornTailGivesTheTextBeforeTheLastRecord() {
    const Sample sample = makeSample();
    QCOMPARE(recovered(sample.bytes), sample.texts.last());
    const qsizetype lastStart = sample.recordEnds[sample.recordEnds.size() - 2];
    for (qsizetype cut = lastStart; cut < sample.bytes.size(); ++cut) {
        const QByteArrayView torn = QByteArrayView(sample.bytes).first(cut);
        QCOMPARE(recovered(torn), sample.texts[sample.texts.size() - 2]);
        QCOMPARE(read(torn)->damaged, cut != lastStart);
        QCOMPARE(read(torn)->intactBytes, lastStart);
    }
    // A base cut anywhere cannot be used at all.
    for (qsizetype cut = 0; cut < sample.recordEnds.first(); ++cut)
        QVERIFY(!read(QByteArrayView(sample.bytes).first(cut)));
}

void TestJournal::damagedByteStopsTheReplayThere_data() {
    QTest::addColumn<int>("record"); // 0: the base, k: the k-th edit
    QTest::addColumn<int>("bit");
    for (int record = 0; record <= 5; ++record)
        for (int bit : {0, 7}) {
            const QByteArray name = (record ? "edit " + QByteArray::number(record) : "base") +
                                    ", bit " + QByteArray::number(bit);
            QTest::newRow(name.constData()) << record << bit;
        }
}

void TestJournal::damagedByteStopsTheReplayThere() {
    QFETCH(int, record);
    QFETCH(int, bit);
    const Sample sample = makeSample();
    const qsizetype from = record ? sample.recordEnds[record - 1] : 0;
    const qsizetype to = sample.recordEnds[record];
    for (qsizetype at = from; at < to; ++at) {
        QByteArray bytes = sample.bytes;
        bytes[at] = char(bytes[at] ^ (1 << bit));
        if (record == 0) {
            QVERIFY2(!read(bytes), qPrintable(QString::number(at)));
            continue;
        }
        const std::optional<Contents> contents = read(bytes);
        QVERIFY(contents);
        QVERIFY(contents->damaged);
        QCOMPARE(qsizetype(contents->edits.size()), record - 1);
        QCOMPARE(recovered(bytes), sample.texts[record - 1]);
    }
}

void TestJournal::editBeyondTheTextStopsTheReplay() {
    TextBuffer text = TextBuffer::fromText(QStringLiteral("abc"));
    std::vector<Edit> edits{{3, 0, QStringLiteral("d")}, {2, 3, QString()}, {0, 0, QStringLiteral("x")}};
    QCOMPARE(replay(text, edits), qsizetype(1));
    QCOMPARE(text.text(), QStringLiteral("abcd"));
}

void TestJournal::writerFollowsADocument_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("delay");
    for (int seed : {1, 2, 3})
        for (int delay : {0, 5}) {
            const QByteArray name =
                "seed " + QByteArray::number(seed) + ", delay " + QByteArray::number(delay);
            QTest::newRow(name.constData()) << seed << delay;
        }
}

// Typing runs, Backspace, pastes large and small, undo and redo, through the document's own
// change signal as the editor wires it; what the journal gives back is the document's text.
void TestJournal::writerFollowsADocument() {
    QFETCH(int, seed);
    QFETCH(int, delay);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    TextBuffer::setBlockSizeForTesting(64);
    auto restoreBlocks = qScopeGuard([] { TextBuffer::setBlockSizeForTesting(0); });
    TextDocument document;
    document.setText(QStringLiteral("Anfang\nder Text\n"));
    Writer writer(path);
    writer.setDelay(std::chrono::milliseconds(delay));
    QStringList errors;
    writer.setErrorHandler([&](const QString& why) { errors << why; });
    writer.start({namedBase(), document.buffer().snapshot(), std::nullopt, std::nullopt, 0, {}});
    QObject::connect(&document, &TextDocument::contentsChange,
                     [&](qsizetype from, qsizetype removed, qsizetype added) {
                         if (added > 200)
                             writer.append(from, removed, document.buffer().snapshot(), added);
                         else
                             writer.append(from, removed, document.buffer().text(from, added));
                     });
    QRandomGenerator random(seed);
    qsizetype caret = 3;
    for (int i = 0; i < 400; ++i) {
        const int what = random.bounded(100);
        caret = std::min(caret, document.length());
        if (what < 60) {
            const QChar c = random.bounded(10) ? QChar(u'a' + random.bounded(26)) : QChar(u'\n');
            document.replace(caret, 0, QString(c), TextDocument::EditKind::Typing);
            ++caret;
        } else if (what < 75 && caret > 0) {
            document.replace(caret - 1, 1, QString(), TextDocument::EditKind::Deleting);
            --caret;
        } else if (what < 80) {
            document.replace(caret, std::min<qsizetype>(random.bounded(5), document.length() - caret),
                             QString(random.bounded(500), QChar(u'p')));
        } else if (what < 90) {
            document.undo();
        } else if (what < 95) {
            document.redo();
        } else {
            caret = random.bounded(int(document.length() + 1));
        }
        if (i % 97 == 0)
            writer.flush();
    }
    writer.flush();
    QVERIFY(errors.isEmpty());
    QCOMPARE(recovered(readAll(path)), document.buffer().text());
    QVERIFY(writer.bytesSinceBase() > 0);
}

void TestJournal::rebaseKeepsTheOldJournalUntilTheNewIsComplete() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    const QString dead = dir.filePath(QStringLiteral("dead.journal"));
    writeAll(dead, "x");
    Writer writer(path);
    writer.setDelay(std::chrono::milliseconds(0));
    TextBuffer text = TextBuffer::fromText(QStringLiteral("eins"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, dead});
    writer.append(4, 0, QStringLiteral(" zwei"));
    writer.flush();
    QVERIFY(!QFile::exists(dead));
    QCOMPARE(recovered(readAll(path)), QStringLiteral("eins zwei"));
    text = TextBuffer::fromText(QStringLiteral("eins zwei drei"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, {}});
    writer.append(0, 5, QString());
    writer.flush();
    QCOMPARE(recovered(readAll(path)), QStringLiteral("zwei drei"));
    QCOMPARE(writer.bytesSinceBase(), qint64(encodeEdit(0, 5, {}).size()));
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                         QFile::WriteOther),
             QFile::Permissions());
}

// A file's checksum stands in for its text only while the file is the one that was read.
void TestJournal::baseWithoutTextOnlyForTheUnchangedFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gross.txt"));
    writeAll(file, "Inhalt der Datei");
    const std::optional<FileStamp> stamp = FileStamp::of(file);
    QVERIFY(stamp);
    for (bool changed : {false, true}) {
        const QString path = dir.filePath(QStringLiteral("j%1.journal").arg(changed));
        if (changed) {
            QTest::qWait(20);
            writeAll(file, "Inhalt der Datei, fremd");
        }
        Writer writer(path);
        Base base = namedBase();
        base.path = file;
        base.hasText = false;
        // The document after its first change: "X" typed at 0.
        TextBuffer text = TextBuffer::fromText(QStringLiteral("XInhalt der Datei"));
        writer.start({base, text.snapshot(), stamp, Edit{0, 0, {}}, 1, {}});
        writer.append(17, 0, QStringLiteral("!"));
        writer.flush();
        std::optional<Contents> contents = read(readAll(path));
        QVERIFY(contents);
        QCOMPARE(contents->base.hasText, changed);
        if (changed) {
            QCOMPARE(contents->text.text(), QStringLiteral("XInhalt der Datei"));
            QCOMPARE(contents->edits.size(), size_t(1));
        } else {
            QCOMPARE(contents->base.fileSize, qint64(16));
            QCOMPARE(contents->base.fileChecksum, crc32("Inhalt der Datei"));
            TextBuffer fromFile = TextBuffer::fromText(QStringLiteral("Inhalt der Datei"));
            QCOMPARE(replay(fromFile, contents->edits), qsizetype(2));
            QCOMPARE(fromFile.text(), QStringLiteral("XInhalt der Datei!"));
        }
    }
}

// The checksum that the loader took while it read the file is the one the base gets: the writer
// reads the file again only when it was handed none (after a save), and takes the text instead
// when the file is no longer the one that was read. The handed-over value differs from the
// file's own, so that a checksum computed here would show.
void TestJournal::checksumHandedOverIsTrustedForTheUnchangedFile_data() {
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<quint32>("checksum");
    QTest::addColumn<qint64>("size");
    const quint32 loaders = 0x5eed1234;
    QTest::newRow("handed over, file unchanged") << true << false << false << loaders << qint64(99);
    QTest::newRow("handed over, file changed") << true << true << true << quint32(0) << qint64(-1);
    QTest::newRow("none (after a save)")
        << false << false << false << crc32("Inhalt der Datei") << qint64(16);
    QTest::newRow("none, file changed") << false << true << true << quint32(0) << qint64(-1);
}

void TestJournal::checksumHandedOverIsTrustedForTheUnchangedFile() {
    QFETCH(bool, handedOver);
    QFETCH(bool, changed);
    QFETCH(bool, withText);
    QFETCH(quint32, checksum);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gross.txt"));
    writeAll(file, "Inhalt der Datei");
    const std::optional<FileStamp> stamp = FileStamp::of(file);
    QVERIFY(stamp);
    if (changed) {
        QTest::qWait(20);
        writeAll(file, "Inhalt der Datei, fremd");
    }
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    Base base = namedBase();
    base.path = file;
    base.hasText = false;
    if (handedOver) {
        base.fileSize = 99;
        base.fileChecksum = 0x5eed1234;
    }
    TextBuffer text = TextBuffer::fromText(QStringLiteral("XInhalt der Datei"));
    writer.start({base, text.snapshot(), stamp, Edit{0, 0, {}}, 1, {}});
    writer.flush();
    const std::optional<Contents> contents = read(readAll(path));
    QVERIFY(contents);
    QCOMPARE(contents->base.hasText, withText);
    QCOMPARE(contents->base.fileChecksum, checksum);
    QCOMPARE(contents->base.fileSize, size);
    QCOMPARE(contents->text.text(), withText ? QStringLiteral("XInhalt der Datei") : QString());
    QCOMPARE(contents->edits.size(), size_t(withText ? 0 : 1));
}

// A journal that a dead instance left goes on as this writer's own: cut after its last intact
// record and renamed, not written again; what is appended follows its records.
void TestJournal::takeOverKeepsALeftJournalsIntactRecords() {
    QTemporaryDir dir;
    const Sample sample = makeSample();
    const QString left = dir.filePath(QStringLiteral("left.journal"));
    const qsizetype intact = sample.recordEnds[3];
    // Torn in the middle of the record after.
    writeAll(left, sample.bytes.first(intact + 11));
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    writer.setDelay(std::chrono::milliseconds(0));
    writer.takeOver(left, intact, intact - sample.recordEnds[0]);
    writer.append(0, 0, QStringLiteral("neu "));
    writer.flush();
    QVERIFY(!QFile::exists(left));
    const QByteArray bytes = readAll(path);
    QCOMPARE(bytes.first(intact), sample.bytes.first(intact));
    QCOMPARE(bytes.sliced(intact), encodeEdit(0, 0, QStringLiteral("neu ")));
    QCOMPARE(recovered(bytes), QStringLiteral("neu ") + sample.texts[3]);
    QCOMPARE(writer.bytesSinceBase(), bytes.size() - sample.recordEnds[0]);

    // A journal that cannot be taken over stays where it is, and the failure is told.
    QStringList errors;
    writer.setErrorHandler([&](const QString& why) { errors << why; });
    writer.takeOver(dir.filePath(QStringLiteral("gone.journal")), 10, 0);
    writer.flush();
    QCOMPARE(errors.size(), 1);
}

void TestJournal::removeLeavesNoFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    writer.setDelay(std::chrono::milliseconds(50));
    TextBuffer text = TextBuffer::fromText(QStringLiteral("a"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, {}});
    writer.flush();
    QVERIFY(QFile::exists(path));
    writer.append(1, 0, QStringLiteral("b"));
    writer.remove();
    writer.append(0, 0, QStringLiteral("c")); // no base: nothing to append to
    writer.flush();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A large paste is written a piece at a time; a removal asked for meanwhile (the document closed
// without saving) stops it after the piece at hand instead of writing the rest first.
void TestJournal::removalStopsALargeEditHalfWay() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    TextBuffer text = TextBuffer::fromText(QStringLiteral("a"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, {}});
    writer.flush();
    const qsizetype units = 6 * MaxPayload; // a dozen pieces
    text.insert(1, QString(units, u'x'));

    QSemaphore writing, removed;
    int writes = 0;
    Writer::setWriteHookForTesting([&] {
        if (++writes == 1) {
            writing.release();
            removed.acquire();
        }
    });
    const auto unhook = qScopeGuard([] { Writer::setWriteHookForTesting({}); });
    writer.append(1, 0, text.snapshot(), units);
    QVERIFY(writing.tryAcquire(1, 10000));
    writer.remove();
    removed.release();
    writer.flush();
    QCOMPARE(writes, 1);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A journal ends with the mark of a save only when no change followed it; a torn change after
// it is no change. The mark never alters the text the journal gives back.
void TestJournal::savedMarkCountsOnlyAtTheEnd_data() {
    QTest::addColumn<QString>("records"); // e: an edit, m: a mark, t: a torn edit, c: a torn mark
    QTest::addColumn<int>("marked");      // which mark holds (1: the first), 0: none
    QTest::addColumn<bool>("damaged");
    QTest::newRow("edit, mark") << "em" << 1 << false;
    QTest::newRow("mark, edit") << "me" << 0 << false;
    QTest::newRow("edit, mark, torn edit") << "emt" << 1 << true;
    QTest::newRow("edit, torn mark") << "ec" << 0 << true;
    QTest::newRow("mark, edit, mark") << "mem" << 2 << false;
    QTest::newRow("edit, mark, edit, torn mark") << "emec" << 0 << true;
    QTest::newRow("no mark") << "ee" << 0 << false;
}

void TestJournal::savedMarkCountsOnlyAtTheEnd() {
    QFETCH(QString, records);
    QFETCH(int, marked);
    QFETCH(bool, damaged);
    TextBuffer base = TextBuffer::fromText(QStringLiteral("abc"));
    QByteArray bytes = encodeBase(untitledBase(), &base);
    QByteArray unmarked = bytes;
    QList<Saved> marks;
    for (const QChar record : records) {
        const Saved saved{QStringLiteral("/tmp/ä %1.txt").arg(marks.size() + 1),
                          {qint64(1000 + marks.size()), quint32(0xC0FFEE00u + marks.size())}};
        QByteArray mark;
        appendSaved(mark, saved);
        const QByteArray edit = encodeEdit(1, 1, QStringLiteral("xy"));
        switch (record.unicode()) {
        case 'e':
            bytes += edit;
            unmarked += edit;
            break;
        case 'm':
            bytes += mark;
            marks << saved;
            break;
        case 't':
            bytes += edit.chopped(1);
            unmarked += edit.chopped(1);
            break;
        case 'c':
            bytes += mark.chopped(3);
            break;
        }
    }
    const std::optional<Contents> contents = read(bytes);
    QVERIFY(contents);
    QCOMPARE(contents->damaged, damaged);
    QCOMPARE(contents->saved.has_value(), marked > 0);
    if (marked > 0)
        QCOMPARE(*contents->saved, marks[marked - 1]);
    QCOMPARE(recovered(bytes), recovered(unmarked));
}

// A removal and the mark of a save go out at once, not after the wait that lets typing gather:
// a crash right after a save must not find the journal still there, nor without its mark.
void TestJournal::removalAndSavedMarkDoNotWaitForMoreEdits() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    writer.setDelay(std::chrono::hours(1));
    TextBuffer text = TextBuffer::fromText(QStringLiteral("a"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, {}});
    writer.flush();
    writer.append(1, 0, QStringLiteral("b"));
    const Saved saved{dir.filePath(QStringLiteral("a.txt")), {2, crc32("ab")}};
    writer.markSaved(saved, writer.queuedCount()); // returns once it is on the disk
    std::optional<Contents> contents = read(readAll(path));
    QVERIFY(contents);
    QCOMPARE(contents->saved, std::optional<Saved>(saved));
    QCOMPARE(recovered(readAll(path)), QStringLiteral("ab"));

    // Typed after the save's snapshot: the file lacks it, so no mark.
    const quint64 snapshot = writer.queuedCount();
    writer.append(2, 0, QStringLiteral("c"));
    writer.markSaved(Saved{saved.path, {3, crc32("abc")}}, snapshot);
    writer.flush();
    contents = read(readAll(path));
    QVERIFY(contents);
    QVERIFY(!contents->saved);
    QCOMPARE(recovered(readAll(path)), QStringLiteral("abc"));

    writer.append(3, 0, QStringLiteral("d"));
    writer.remove();
    QTRY_VERIFY(!QFile::exists(path));
}

void TestJournal::unwritableFolderIsReported() {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("blocked")), "a file where the folder should be");
    Writer writer(dir.filePath(QStringLiteral("blocked/j.journal")));
    QStringList errors;
    writer.setErrorHandler([&](const QString& why) { errors << why; });
    TextBuffer text = TextBuffer::fromText(QStringLiteral("a"));
    writer.start({untitledBase(), text.snapshot(), std::nullopt, std::nullopt, 0, {}});
    writer.append(1, 0, QStringLiteral("b"));
    writer.flush();
    QCOMPARE(errors.size(), 1);
    QVERIFY(!errors.first().isEmpty());
}

void TestJournal::storeOffersOnlyDeadInstancesJournals() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/journal"));
    Store live(folder);
    QVERIFY(live.lockOwn());
    writeAll(live.ownJournal(), "live");
    QVERIFY(QFileInfo(folder).permissions() & QFile::ExeOwner);
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    // One killed: its lock names a process that is gone. One whose lock went with a clean end.
    const QString killed = folder + QStringLiteral("/1-999999.journal");
    writeAll(killed, "killed");
    writeAll(Store::lockPathFor(killed),
             "999999\npapyrant\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    const QString unlocked = folder + QStringLiteral("/2-1.journal");
    writeAll(unlocked, "unlocked");
    {
        QFile file(unlocked);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    }

    Store starting(folder);
    QVERIFY(starting.lockOwn());
    const std::vector<Store::Dead> dead = starting.claimDead();
    QCOMPARE(dead.size(), size_t(2));
    QCOMPARE(dead[0].path, killed); // newest first
    QCOMPARE(dead[1].path, unlocked);
    // While one start holds them, another is not offered them.
    Store third(folder);
    QVERIFY(third.lockOwn());
    QCOMPARE(third.claimDead().size(), size_t(0));
    starting.removeJournal(killed);
    starting.release(unlocked);
    QVERIFY(!QFile::exists(killed));
    QVERIFY(!QFile::exists(Store::lockPathFor(killed)));
    QCOMPARE(third.claimDead().size(), size_t(1));
}

// Alle ersetzen, its undo and redo as records of their own: each costs a few bytes a match (what
// a match puts in, where it differs from the matches before), not the document; replayed, they
// give the engine's own text at every step.
void TestJournal::replaceAllGoesInCompactRecords_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("blockSize"); // small: inserted units lie across the buffer's pieces
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<SearchOptions>("options");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("perMatch");     // bytes at most, replacing
    QTest::addColumn<int>("perMatchBack"); // and undoing
    const SearchOptions none, matchCase{true, false, false}, expression{false, false, true};
    // Without case the undo puts three spellings back.
    QTest::newRow("word without case") << 300 << 0 << "fehler" << none << "Störung" << 5 << 5;
    QTest::newRow("word with case, small blocks")
        << 300 << 64 << "Fehler" << matchCase << "St\u00f6rung \U0001F600" << 5 << 5;
    QTest::newRow("replaced by nothing") << 300 << 0 << "fehler" << none << "" << 4 << 5;
    QTest::newRow("expression, a group, small blocks")
        << 300 << 64 << "Zeile (\\d+)" << expression << "Nr. \\1" << 24 << 24;
    // The undo puts whole lines back: as many bytes as they have.
    QTest::newRow("whole lines") << 300 << 0 << "^.*$" << expression << "-" << 5 << 340;
    // Several records for one replacement, each direction.
    QTest::newRow("many records") << 30000 << 0 << "Zeile (\\d+)" << expression
                                  << "Zeile \\1 Nummer \\1 (gepr\u00fcft)" << 80 << 30;
}

void TestJournal::replaceAllGoesInCompactRecords() {
    QFETCH(int, lines);
    QFETCH(int, blockSize);
    QFETCH(QString, pattern);
    QFETCH(SearchOptions, options);
    QFETCH(QString, replacement);
    QFETCH(int, perMatch);
    QFETCH(int, perMatchBack);
    TextBuffer::setBlockSizeForTesting(blockSize);
    auto restoreBlocks = qScopeGuard([] { TextBuffer::setBlockSizeForTesting(0); });
    TextDocument document;
    document.setText(logText(lines));
    Recorder journal(document);
    const qsizetype matches = replaceAll(document, pattern, options, replacement);
    QVERIFY(matches >= lines);
    journal.mark(document);
    document.undo();
    journal.mark(document);
    document.redo();
    journal.mark(document);
    document.replace(0, 0, QStringLiteral("x"), TextDocument::EditKind::Typing);
    journal.mark(document);
    document.undo();
    document.undo();
    journal.mark(document);
    QCOMPARE(journal.scattered, qsizetype(4));

    for (qsizetype k = 0; k < journal.ends.size(); ++k) {
        const QByteArrayView bytes = QByteArrayView(journal.bytes).first(journal.ends[k]);
        QCOMPARE(read(bytes)->intactBytes, bytes.size());
        QVERIFY2(recovered(bytes) == journal.texts[k], qPrintable(QString::number(k)));
    }
    const qsizetype replacing = journal.ends[1] - journal.ends[0];
    const qsizetype undoing = journal.ends[2] - journal.ends[1];
    QVERIFY2(replacing <= 64 + matches * perMatch, qPrintable(QString::number(replacing)));
    QVERIFY2(undoing <= 64 + matches * perMatchBack, qPrintable(QString::number(undoing)));
    QCOMPARE(journal.ends[3] - journal.ends[2], replacing);
}

namespace {

// Alle ersetzen of 30,000 matches whose records fill several: the journal, where the replacement
// starts and ends, and where each of its records starts.
struct ManyRecords {
    QByteArray bytes;
    qsizetype start = 0, end = 0;
    QList<qsizetype> records;
    QString before, after;
};

const ManyRecords& manyRecords() {
    static const ManyRecords sample = [] {
        ManyRecords sample;
        TextDocument document;
        document.setText(logText(30000));
        Recorder journal(document);
        replaceAll(document, QStringLiteral("Zeile (\\d+)"), {false, false, true},
                   QStringLiteral("Zeile \\1 Nummer \\1 (gepr\u00fcft)"));
        journal.mark(document);
        document.replace(0, 0, QStringLiteral("y"));
        journal.mark(document);
        sample.bytes = journal.bytes;
        sample.start = journal.ends[0];
        sample.end = journal.ends[1];
        sample.before = journal.texts[0];
        sample.after = journal.texts[1];
        for (qsizetype at = sample.start; at < sample.end;) {
            sample.records << at;
            at += RecordOverhead + qFromLittleEndian<quint32>(sample.bytes.constData() + at);
        }
        return sample;
    }();
    return sample;
}

} // namespace

// A torn tail or a flipped byte anywhere among the records of one Alle ersetzen loses all of its
// replacements, never some: the text is the one before it.
void TestJournal::replacementsCountOnlyWhole_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("damage");
    const ManyRecords& sample = manyRecords();
    QVERIFY(sample.records.size() >= 3);
    for (int record = 0; record < sample.records.size(); ++record)
        for (const char* damage : {"cut at its start", "cut inside", "cut before its last byte",
                                   "flipped length", "flipped byte inside"}) {
            if (record == 0 && QByteArrayView(damage) == "cut at its start")
                continue; // the text before, whole: the case of a clean end
            const QByteArray name = "record " + QByteArray::number(record) + ", " + damage;
            QTest::newRow(name.constData()) << record << QString::fromLatin1(damage);
        }
}

void TestJournal::replacementsCountOnlyWhole() {
    QFETCH(int, record);
    QFETCH(QString, damage);
    const ManyRecords& sample = manyRecords();
    QCOMPARE(recovered(sample.bytes).mid(1), sample.after);
    const qsizetype start = sample.records[record];
    const qsizetype end = record + 1 < sample.records.size() ? sample.records[record + 1] : sample.end;
    QByteArray bytes = sample.bytes;
    if (damage == u"cut at its start")
        bytes.truncate(start);
    else if (damage == u"cut inside")
        bytes.truncate((start + end) / 2);
    else if (damage == u"cut before its last byte")
        bytes.truncate(end - 1);
    else if (damage == u"flipped length")
        bytes[start + 1] = char(bytes[start + 1] ^ 0x01);
    else
        bytes[(start + end) / 2] = char(bytes[(start + end) / 2] ^ 0x40);
    const std::optional<Contents> contents = read(bytes);
    QVERIFY(contents);
    QVERIFY(contents->damaged);
    QCOMPARE(contents->intactBytes, sample.start);
    QCOMPARE(contents->edits.size(), size_t(0));
    QCOMPARE(recovered(bytes), sample.before);
}

// A replacement that puts in more units than a record holds goes on in pieces right after it;
// the replay gives what the engine makes of the same edit.
void TestJournal::longReplacementGoesInPieces() {
    const QString start = QStringLiteral("Anfang, Mitte und Ende\n");
    QString big(TextPieceUnits * 2 + 5, QChar(u'y'));
    for (qsizetype i = 0; i < big.size(); i += 777)
        big[i] = QChar(u'\n');
    ScatteredEdit edit;
    edit.add(0, 6, QStringLiteral("Beginn"));
    edit.add(8, 5, big);
    edit.add(18, 4, QStringLiteral("Beginn")); // the first one's units again
    edit.add(23, 0, big);
    TextBuffer engine = TextBuffer::fromText(start);
    ScatteredEdit copy = edit;
    engine.apply(copy);

    TextBuffer base = TextBuffer::fromText(start);
    QByteArray bytes = encodeBase(untitledBase(), &base);
    const qsizetype baseBytes = bytes.size();
    appendScattered(bytes, edit);
    QVERIFY(bytes.size() - baseBytes < 2 * 2 * big.size() + 1000);
    std::optional<Contents> contents = read(bytes);
    QVERIFY(contents);
    QVERIFY(!contents->damaged);
    QCOMPARE(contents->edits.size(), size_t(1));
    QCOMPARE(replay(contents->text, contents->edits), qsizetype(1));
    QCOMPARE(contents->text.length(), engine.length());
    QVERIFY(contents->text.text() == engine.text());
}

// The first change of a large file is Alle ersetzen: the base is the file's checksum and the
// replacements follow it as they are, as does their undo; nothing holds the text.
void TestJournal::replaceAllAfterABaseWithoutText() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("protokoll.log"));
    const QString text = logText(2000);
    writeAll(file, text.toUtf8());
    const std::optional<FileStamp> stamp = FileStamp::of(file);
    QVERIFY(stamp);
    TextDocument document;
    document.setText(text);
    const QString path = dir.filePath(QStringLiteral("j.journal"));
    Writer writer(path);
    writer.setDelay(std::chrono::milliseconds(0));
    QStringList errors;
    writer.setErrorHandler([&](const QString& why) { errors << why; });
    bool started = false;
    QObject::connect(&document, &TextDocument::contentsChange,
                     [&](qsizetype from, qsizetype removed, qsizetype added) {
                         const ScatteredEdit* undoing = document.scatteredChange();
                         QVERIFY(undoing);
                         auto copy = std::make_shared<ScatteredEdit>(*undoing);
                         if (started) {
                             writer.append(std::move(copy), document.buffer().snapshot());
                             return;
                         }
                         Base base = namedBase();
                         base.path = file;
                         base.hasText = false;
                         Edit edit{from, removed, {}};
                         edit.scattered = std::move(copy);
                         writer.start({base, document.buffer().snapshot(), stamp, edit, added, {}});
                         started = true;
                     });
    const qsizetype matches =
        replaceAll(document, QStringLiteral("fehler"), {}, QStringLiteral("St\u00f6rung"));
    QCOMPARE(matches, qsizetype(3 * 2000));
    writer.flush();
    const QString replaced = document.buffer().text();
    const qint64 size = QFileInfo(path).size();
    QVERIFY2(size < 5 * matches + 1000, qPrintable(QString::number(size)));
    document.undo();
    writer.flush();
    QVERIFY(errors.isEmpty());

    std::optional<Contents> contents = read(readAll(path));
    QVERIFY(contents);
    QVERIFY(!contents->base.hasText);
    QCOMPARE(contents->base.fileChecksum, crc32(text.toUtf8()));
    QCOMPARE(contents->edits.size(), size_t(2));
    TextBuffer fromFile = TextBuffer::fromText(text);
    std::vector<Edit> first{contents->edits[0]};
    QCOMPARE(replay(fromFile, first), qsizetype(1));
    QVERIFY(fromFile.text() == replaced);
    contents = read(readAll(path));
    fromFile = TextBuffer::fromText(text);
    QCOMPARE(replay(fromFile, contents->edits), qsizetype(2));
    QVERIFY(fromFile.text() == text);
}

// At a start, the lock of an instance that ended before it wrote a journal goes; a live
// instance's lock stays, written or not, and a dead instance's journal is offered with its lock.
void TestJournal::storeRemovesLocksOfInstancesThatNeverWrote_data() {
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("withJournal");
    QTest::addColumn<bool>("lockStays");
    QTest::addColumn<bool>("offered");
    QTest::newRow("killed before its first write") << false << false << false << false;
    QTest::newRow("killed, its journal left") << false << true << true << true;
    QTest::newRow("live, nothing written yet") << true << false << true << false;
    QTest::newRow("live, its journal written") << true << true << true << false;
}

void TestJournal::storeRemovesLocksOfInstancesThatNeverWrote() {
    QFETCH(bool, live);
    QFETCH(bool, withJournal);
    QFETCH(bool, lockStays);
    QFETCH(bool, offered);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    QDir().mkpath(folder);
    Store other(folder);
    QString journal;
    if (live) {
        QVERIFY(other.lockOwn());
        journal = other.ownJournal();
    } else {
        // Its lock names a process that is gone.
        journal = folder + QStringLiteral("/1-999999.journal");
        writeAll(Store::lockPathFor(journal),
                 "999999\npapyrant\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    if (withJournal)
        writeAll(journal, "Inhalt");

    Store starting(folder);
    const std::vector<Store::Dead> dead = starting.claimDead();
    QCOMPARE(dead.size(), size_t(offered ? 1 : 0));
    QCOMPARE(QFile::exists(Store::lockPathFor(journal)), lockStays);
    QCOMPARE(QFile::exists(journal), withJournal);
    // Only the lock the scan could take went: this start's own comes later.
    QVERIFY(starting.lockOwn());
    QVERIFY(QFile::exists(Store::lockPathFor(starting.ownJournal())));
    QCOMPARE(starting.claimDead().size(), size_t(offered ? 1 : 0));
    QVERIFY(QFile::exists(Store::lockPathFor(starting.ownJournal())));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
