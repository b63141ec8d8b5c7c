// The text engine's model: the block storage and its builder against a plain QString, the undo
// history against a reference and against Qt's own QPlainTextEdit, and the signals.
#include "reference/textmodel.h"
#include "textview/textbuffer.h"
#include "textview/textdocument.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <random>

using namespace papyrant;
using namespace modelcheck;

namespace {

// The test's random choices: seeded, so a failure comes back the same way.
struct RandomSource {
    explicit RandomSource(quint64 seed) : engine(seed) {}
    qsizetype below(qsizetype n) { return qsizetype(engine() % quint64(n)); }
    std::mt19937_64 engine;
};

QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t c : list)
        s.append(QChar(c));
    return s;
}

// Lines of a few words, as a file would have.
QString lines(qsizetype size, quint64 seed) {
    RandomSource random(seed);
    QString text;
    text.reserve(size);
    while (text.size() < size) {
        const qsizetype n = random.below(12);
        text.append(n == 0 ? u'\n' : n == 1 ? u' ' : QChar(char16_t(u'a' + n)));
    }
    return text;
}

// Keys for the undo comparison with QPlainTextEdit: '\b' Backspace, '#' Delete, '\n' Return,
// '<' and '>' the arrows, '{' Shift+Left; anything else is typed.
void pressKeys(QWidget* edit, const QString& keys) {
    for (QChar c : keys) {
        switch (c.unicode()) {
        case u'\n':
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case u'\b':
            QTest::keyClick(edit, Qt::Key_Backspace);
            break;
        case u'#':
            QTest::keyClick(edit, Qt::Key_Delete);
            break;
        case u'<':
            QTest::keyClick(edit, Qt::Key_Left);
            break;
        case u'>':
            QTest::keyClick(edit, Qt::Key_Right);
            break;
        case u'{':
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            break;
        default:
            QTest::keyClicks(edit, QString(c));
        }
    }
}

// The same keys as a text field built on the document would turn them into edits.
struct KeyEditor {
    TextDocument document;
    qsizetype caret = 0;
    qsizetype anchor = 0;

    qsizetype selectionStart() const { return std::min(caret, anchor); }
    qsizetype selected() const { return std::abs(caret - anchor); }
    void replaceSelection(const QString& text, TextDocument::EditKind kind) {
        document.replace(selectionStart(), selected(), text, kind);
        caret = anchor = selectionStart() + text.size();
    }
    void press(const QString& keys) {
        using Kind = TextDocument::EditKind;
        for (QChar c : keys) {
            switch (c.unicode()) {
            case u'\b':
            case u'#':
                if (selected() > 0) {
                    replaceSelection(QString(), Kind::Other);
                } else if (c == u'\b' && caret > 0) {
                    document.replace(--caret, 1, QString(), Kind::Deleting);
                    anchor = caret;
                } else if (c == u'#' && caret < document.length()) {
                    document.replace(caret, 1, QString(), Kind::Deleting);
                }
                break;
            case u'<':
            case u'>':
                if (selected() > 0)
                    caret = c == u'<' ? selectionStart() : selectionStart() + selected();
                else
                    caret =
                        std::clamp<qsizetype>(caret + (c == u'<' ? -1 : 1), 0, document.length());
                anchor = caret;
                break;
            case u'{':
                caret = std::max<qsizetype>(caret - 1, 0);
                break;
            default:
                replaceSelection(QString(c), Kind::Typing);
            }
        }
    }
};

// The texts and carets that undo and then redo pass through, each text once.
QStringList undoRedoTrail(const std::function<bool()>& undo, const std::function<bool()>& redo,
                          const std::function<QString()>& state) {
    QStringList trail{state()};
    const auto textOf = [](QString entry) {
        if (entry.startsWith(QStringLiteral("R ")))
            entry.remove(0, 2);
        return entry.section(u'@', 0, 0);
    };
    // Qt has undo steps that change nothing visible (after a second break typed): they count for
    // nothing here.
    const auto record = [&](const QString& prefix) {
        const QString now = state();
        if (textOf(now) != textOf(trail.last()))
            trail << prefix + now;
    };
    while (undo())
        record(QString());
    trail << QStringLiteral("--");
    trail << state();
    while (redo())
        record(QStringLiteral("R "));
    return trail;
}

} // namespace

class TestTextModel : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void edits_data();
    void edits();
    void builder_data();
    void builder();
    void differential_data();
    void differential();
    void largeText();
    void undoLikePlainTextEdit_data();
    void undoLikePlainTextEdit();
    void wholeTextEdits_data();
    void wholeTextEdits();
    void copyKeepsItsText();
    void savedState();
    void signalSequence();
};

void TestTextModel::cleanup() {
    TextBuffer::setBlockSizeForTesting(0);
}

// One replace on a buffer built through the builder, whose blocks are cut every `block` units.
void TestTextModel::edits_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("inserted");

    const QString forty = lines(40, 1);
    const QString eighty = lines(80, 2);
    QTest::newRow("empty text") << QString() << 8 << 0 << 0 << QString();
    QTest::newRow("empty text, insert") << QString() << 8 << 0 << 0 << QStringLiteral("ab\ncd");
    QTest::newRow("text ending in a break")
        << QStringLiteral("ab\ncd\n") << 8 << 0 << 0 << QString();
    QTest::newRow("break added at the end") << forty << 8 << 40 << 0 << QStringLiteral("\n");
    QTest::newRow("only breaks") << QString(30, u'\n') << 4 << 5 << 11 << QStringLiteral("\n\n");
    QTest::newRow("insert at 0") << forty << 8 << 0 << 0 << QStringLiteral("xy\n");
    QTest::newRow("insert at the end") << forty << 8 << 40 << 0 << QStringLiteral("\nxy");
    QTest::newRow("insert at a block edge") << forty << 8 << 16 << 0 << QStringLiteral("z");
    QTest::newRow("remove across block edges") << eighty << 8 << 13 << 45 << QString();
    QTest::newRow("replace across block edges") << eighty << 8 << 5 << 60 << QStringLiteral("x\ny");
    QTest::newRow("a block emptied entirely") << forty << 8 << 8 << 8 << QString();
    QTest::newRow("the first block emptied") << forty << 8 << 0 << 8 << QString();
    QTest::newRow("the last block emptied") << forty << 8 << 32 << 8 << QString();
    QTest::newRow("two blocks emptied") << forty << 8 << 8 << 16 << QString();
    QTest::newRow("everything removed") << forty << 8 << 0 << 40 << QString();
    QTest::newRow("everything replaced") << forty << 8 << 0 << 40 << QStringLiteral("new");
    QTest::newRow("the first unit removed") << forty << 8 << 0 << 1 << QString();
    QTest::newRow("the last unit removed") << forty << 8 << 39 << 1 << QString();
    QTest::newRow("a break removed") << QStringLiteral("ab\ncd") << 8 << 2 << 1 << QString();
    QTest::newRow("a large insert in the middle") << forty << 8 << 20 << 0 << lines(300, 3);
    QTest::newRow("a large insert in an empty text") << QString() << 8 << 0 << 0 << lines(300, 4);
    // A high surrogate typed before a block that starts with a low one makes a pair across the
    // edge; a remove brings the two halves of a pair together across blocks.
    QTest::newRow("a pair made across a block edge")
        << QStringLiteral("abcdefgh") + units({0xDC00}) + QStringLiteral("ijklmnop") << 8 << 7 << 1
        << units({0xD83D});
    QTest::newRow("a pair joined by a remove")
        << QStringLiteral("abcdefg") + units({0xD83D}) + QStringLiteral("12345678") +
               units({0xDE00}) + QStringLiteral("xyz\nabcdefgh")
        << 8 << 8 << 8 << QString();
    QTest::newRow("the builder keeps pairs whole")
        << QStringLiteral("abcdefg") + units({0xD83D, 0xDE00, 0xD83D, 0xDE00}) + lines(30, 5) << 8
        << 3 << 1 << QString();
    // Only '\n' breaks a paragraph; everything else is kept as it is.
    QTest::newRow("units that are no breaks")
        << units({0x2029, 0x2028, 0xFDD0, 0xFDD1, 0x0000, 0x00A0, u'\r', 0xD800, u'a', 0xDC00,
                  u'\n', 0xFFFF, 0xFEFF})
        << 4 << 3 << 0 << units({0x2029, 0x0000, u'\r'});
    QTest::newRow("real block size") << lines(100000, 6) << 0 << 30000 << 50000 << lines(40000, 7);
}

void TestTextModel::edits() {
    QFETCH(QString, initial);
    QFETCH(int, block);
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(QString, inserted);
    TextBuffer::setBlockSizeForTesting(block);
    const qsizetype blockSize = block ? block : 32768;

    TextBuffer buffer = TextBuffer::fromText(initial);
    RandomSource random(1);
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    QString error = compareBuffer(buffer, initial, blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("as built: ") + error));

    // Cut out and put in again as blocks, the way the undo history does it.
    QString expected = initial;
    expected.replace(from, count, inserted);
    TextBuffer removed = buffer.cut(from, count);
    error = compareBuffer(removed, initial.mid(from, count), blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("cut out: ") + error));
    buffer.insert(from, inserted);
    error = compareBuffer(buffer, expected, blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    TextBuffer added = buffer.cut(from, inserted.size());
    buffer.insert(from, std::move(removed));
    QCOMPARE(removed.length(), 0);
    error = compareBuffer(buffer, initial, blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("put back: ") + error));

    // The same by remove and insert of units.
    buffer.remove(from, count);
    buffer.insert(from, inserted);
    error = compareBuffer(buffer, expected, blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("replaced: ") + error));
    buffer.remove(from, inserted.size());
    buffer.insert(from, QStringView(initial).sliced(from, count));
    error = compareBuffer(buffer, initial, blockSize, true, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("restored: ") + error));

    buffer.clear();
    QCOMPARE(buffer.length(), 0);
    QCOMPARE(buffer.paragraphCount(), 1);
    QCOMPARE(buffer.paragraphLength(0), 0);
    QCOMPARE(buffer.paragraphAt(0), 0);
}

// The builder fed as a decoder feeds it, with its one allocation reserved right, too small (it
// grows, past the size where it becomes a mapping of its own) or too large (the rest goes back).
void TestTextModel::builder_data() {
    QTest::addColumn<qsizetype>("reserve");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("maxPiece");

    QTest::newRow("a few units") << qsizetype(0) << qsizetype(0) << qsizetype(1);
    QTest::newRow("no reserve, small pieces")
        << qsizetype(0) << qsizetype(100000) << qsizetype(100);
    QTest::newRow("reserved exactly") << qsizetype(300000) << qsizetype(300000) << qsizetype(70000);
    QTest::newRow("reserved too little, grown large")
        << qsizetype(1000) << qsizetype(6000000) << qsizetype(1000000);
    QTest::newRow("reserved large, grown larger")
        << qsizetype(4500000) << qsizetype(6000000) << qsizetype(500000);
    QTest::newRow("reserved too much, large")
        << qsizetype(7000000) << qsizetype(5000000) << qsizetype(65536);
    QTest::newRow("reserved too much, small")
        << qsizetype(100000) << qsizetype(1000) << qsizetype(100);
}

void TestTextModel::builder() {
    QFETCH(qsizetype, reserve);
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, maxPiece);
    const QString text = lines(size, 9) + units({0xD83D, 0xDE00, 0x2029, 0x0000});
    RandomSource random(size);
    TextBufferBuilder builder;
    if (reserve > 0)
        builder.reserve(reserve);
    qsizetype done = 0;
    while (done < text.size()) {
        const qsizetype piece = std::min(text.size() - done, 1 + random.below(maxPiece));
        // A decoder asks for more room than it fills.
        char16_t* space = builder.space(piece + random.below(16));
        std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()) + done, piece, space);
        builder.commit(piece);
        done += piece;
        QCOMPARE(builder.length(), done);
    }
    TextBuffer buffer = builder.take();
    QCOMPARE(builder.length(), 0);
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    QString error = compareBuffer(buffer, text, 32768, text.size() < 400000, below);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QCOMPARE(TextBufferBuilder().take().paragraphCount(), 1);
    // The builder starts afresh after take(), and the buffer taken stays as it was.
    builder.append(QStringLiteral("again\n"));
    QCOMPARE(builder.take().text(), QStringLiteral("again\n"));
    QCOMPARE(buffer.length(), text.size());
    buffer.insert(buffer.length() / 2, QStringLiteral("\nmiddle\n"));
    QString expected = text;
    expected.insert(text.size() / 2, QStringLiteral("\nmiddle\n"));
    error = compareBuffer(buffer, expected, 32768, false, below);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Random scripts against the document and the reference, compared after every step. Small
// blocks make splits and merges happen all the time.
void TestTextModel::differential_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("maxLength");

    QTest::newRow("blocks of 4") << 4 << quint64(1) << 6000 << 600;
    QTest::newRow("blocks of 4, again") << 4 << quint64(7) << 6000 << 600;
    QTest::newRow("blocks of 5") << 5 << quint64(2) << 5000 << 1500;
    QTest::newRow("blocks of 7") << 7 << quint64(8) << 5000 << 1500;
    QTest::newRow("blocks of 16") << 16 << quint64(4) << 4000 << 3000;
    QTest::newRow("blocks of 64") << 64 << quint64(5) << 3000 << 4000;
    QTest::newRow("blocks of 1000") << 1000 << quint64(6) << 800 << 40000;
}

void TestTextModel::differential() {
    QFETCH(int, block);
    QFETCH(quint64, seed);
    QFETCH(int, steps);
    QFETCH(int, maxLength);
    TextBuffer::setBlockSizeForTesting(block);

    RandomSource random(seed);
    TextDocument document;
    Announced announced;
    announced.follow(document);
    Reference reference;
    Script<RandomSource> script(random, {block, maxLength});
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    QStringList recent;
    for (int i = 0; i < steps; ++i) {
        recent << script.step(document, reference);
        if (recent.size() > 12)
            recent.removeFirst();
        QString error = script.failure;
        if (error.isEmpty())
            error = compare(document, reference, announced, block, true, below);
        if (!error.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2\nafter:\n  %3")
                                 .arg(i)
                                 .arg(error, recent.join(QStringLiteral("\n  ")))));
    }
}

// The real block size on a text of some megabytes: loaded as a decoder would, then edited.
void TestTextModel::largeText() {
    const QString text = lines(3000000, 11);
    RandomSource random(12);
    TextBufferBuilder builder;
    builder.reserve(text.size() + 100000);
    for (qsizetype done = 0; done < text.size();) {
        const qsizetype piece = std::min<qsizetype>(text.size() - done, 65536);
        builder.append(QStringView(text).sliced(done, piece));
        done += piece;
    }
    TextDocument document;
    Announced announced;
    announced.follow(document);
    document.setBuffer(builder.take());
    Reference reference;
    reference.load(text);
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    QString error = compare(document, reference, announced, 32768, false, below);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Script<RandomSource> script(random, {32768, 6000000});
    for (int i = 0; i < 100; ++i) {
        const QString step = script.step(document, reference);
        error = script.failure;
        if (error.isEmpty())
            error = compare(document, reference, announced, 32768, false, below);
        QVERIFY2(error.isEmpty(),
                 qPrintable(QStringLiteral("step %1 (%2): %3").arg(i).arg(step, error)));
    }
}

// Typed keys, then undo and redo all the way: the texts and carets they pass through are those
// of Qt's own QPlainTextEdit for the same keys.
void TestTextModel::undoLikePlainTextEdit_data() {
    QTest::addColumn<QString>("keys");

    QTest::newRow("hello world") << QStringLiteral("hello world");
    QTest::newRow("words and a break") << QStringLiteral("ab cd\nef");
    QTest::newRow("breaks") << QStringLiteral("ab\ncd\n\nef");
    QTest::newRow("backspaces, then typing") << QStringLiteral("hello\b\bxy");
    QTest::newRow("typing, then backspaces") << QStringLiteral("hello world\b\b\b\b\b\b\b");
    QTest::newRow("deletes") << QStringLiteral("abcd<<<##");
    QTest::newRow("deletes and backspaces mixed") << QStringLiteral("abcdef<<<#\b#\b");
    QTest::newRow("backspace over a break") << QStringLiteral("ab\ncd\b\b\b\b");
    QTest::newRow("delete over a break") << QStringLiteral("ab\ncd<<<##");
    QTest::newRow("typing elsewhere") << QStringLiteral("abc<<x");
    QTest::newRow("typing on after moving back") << QStringLiteral("abc<>xy");
    QTest::newRow("backspace elsewhere") << QStringLiteral("ab<\bx");
    QTest::newRow("typing over a selection") << QStringLiteral("abcd{{xy");
    QTest::newRow("selection replaced twice") << QStringLiteral("abc{x{y");
    QTest::newRow("selection removed, then backspace") << QStringLiteral("abcd{{\b\b");
    QTest::newRow("backspace, then selection removed") << QStringLiteral("abc\b{\b");
    QTest::newRow("break typed, then removed") << QStringLiteral("ab\n\bcd");
}

void TestTextModel::undoLikePlainTextEdit() {
    QFETCH(QString, keys);

    QPlainTextEdit edit;
    edit.show();
    pressKeys(&edit, keys);
    const QStringList expected = undoRedoTrail(
        [&edit] {
            if (!edit.document()->isUndoAvailable())
                return false;
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            return true;
        },
        [&edit] {
            if (!edit.document()->isRedoAvailable())
                return false;
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            return true;
        },
        [&edit] {
            return edit.toPlainText() + QStringLiteral("@%1").arg(edit.textCursor().position());
        });

    KeyEditor editor;
    editor.press(keys);
    const auto moveTo = [&editor](qsizetype caret) {
        if (caret < 0)
            return false;
        editor.caret = editor.anchor = caret;
        return true;
    };
    const QStringList trail = undoRedoTrail([&] { return moveTo(editor.document.undo()); },
                                            [&] { return moveTo(editor.document.redo()); },
                                            [&editor] {
                                                return editor.document.buffer().text() +
                                                       QStringLiteral("@%1").arg(editor.caret);
                                            });
    QCOMPARE(trail, expected);
}

// The whole text removed or replaced, as Select all followed by Delete, a key or a paste does,
// then undone and redone: each time the text and its block boundaries are sound, the removed
// blocks come back as they were, and the document announces each swap as one change.
void TestTextModel::wholeTextEdits_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("edit");

    for (int block : {4, 7, 0}) {
        const QByteArray size = block ? QByteArray::number(block) : QByteArray("real");
        for (const char* edit : {"delete", "type", "type twice", "paste", "delete, then type"})
            QTest::addRow("%s, blocks of %s", edit, size.constData()) << block << QString(edit);
    }
}

void TestTextModel::wholeTextEdits() {
    QFETCH(int, block);
    QFETCH(QString, edit);
    TextBuffer::setBlockSizeForTesting(block);
    const qsizetype blockSize = block ? block : 32768;
    // Pairs of surrogates where the builder cuts blocks, breaks, and enough for many blocks.
    QString initial = lines(block ? 200 : 200000, 21);
    for (qsizetype at = 3; at + 1 < initial.size(); at += 11)
        initial.replace(at, 2, units({0xD83D, 0xDE00}));
    const QString pasted = lines(block ? 90 : 90000, 22);

    TextDocument document;
    Announced announced;
    announced.follow(document);
    document.setBuffer(TextBuffer::fromText(initial));
    QStringList heard;
    connect(&document, &TextDocument::contentsChange, this,
            [&heard](qsizetype from, qsizetype removed, qsizetype added) {
                heard << QStringLiteral("%1 %2 %3").arg(from).arg(removed).arg(added);
            });
    const qsizetype all = initial.size();
    QString expected;
    if (edit == QLatin1String("delete")) {
        document.replace(0, all, QString(), TextDocument::EditKind::Other);
    } else if (edit == QLatin1String("type")) {
        document.replace(0, all, u"x", TextDocument::EditKind::Typing);
        expected = QStringLiteral("x");
    } else if (edit == QLatin1String("type twice")) {
        // The key after the first joins its step.
        document.replace(0, all, u"x", TextDocument::EditKind::Typing);
        document.replace(1, 0, u"y", TextDocument::EditKind::Typing);
        expected = QStringLiteral("xy");
    } else if (edit == QLatin1String("paste")) {
        document.replace(0, all, TextBuffer::fromText(pasted));
        expected = pasted;
    } else {
        document.replace(0, all, QString(), TextDocument::EditKind::Other);
        document.replace(0, 0, u"z", TextDocument::EditKind::Typing);
        expected = QStringLiteral("z");
    }
    RandomSource random(23);
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    const bool full = block != 0;
    QString error = compareBuffer(document.buffer(), expected, blockSize, full, below);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("edited: ") + error));

    for (int round = 0; round < 2; ++round) {
        heard.clear();
        while (document.canUndo())
            document.undo();
        error = compareBuffer(document.buffer(), initial, blockSize, full, below);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("undone: ") + error));
        QVERIFY(!document.isModified());
        // The whole text came back in one change (the step that deleted it first).
        QVERIFY2(heard.last() == QStringLiteral("0 0 %1").arg(all) ||
                     heard.last().endsWith(QStringLiteral(" %1").arg(all)),
                 qPrintable(heard.join(u',')));
        heard.clear();
        while (document.canRedo())
            document.redo();
        error = compareBuffer(document.buffer(), expected, blockSize, full, below);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("redone: ") + error));
        QVERIFY(heard.first().startsWith(QStringLiteral("0 %1 ").arg(all)));
        QVERIFY(document.isModified());
    }
    // What a view followed of the changes adds up to the text.
    QCOMPARE(announced.length, expected.size());
    QVERIFY(announced.modified && announced.undo && !announced.redo);
}

// A copy of a stretch shares the blocks and keeps its text whatever happens to either side
// after: the clipboard's text is the selection as it was copied.
void TestTextModel::copyKeepsItsText() {
    TextBuffer::setBlockSizeForTesting(5);
    const QString initial = lines(300, 31);
    TextBuffer buffer = TextBuffer::fromText(initial);
    buffer.insert(100, QStringLiteral("owned units"));
    QString text = initial;
    text.insert(100, QStringLiteral("owned units"));
    RandomSource random(32);
    const auto below = [&random](qsizetype n) { return n <= 1 ? 0 : random.below(n); };
    for (const auto& [from, count] : {std::pair<qsizetype, qsizetype>{0, text.size()},
                                      {97, 40},
                                      {3, 1},
                                      {0, 0},
                                      {150, text.size() - 150}}) {
        TextBuffer copy = buffer.copy(from, count);
        // The source edited over and around the copied stretch, and the copy edited too.
        TextBuffer source = buffer.snapshot();
        source.remove(0, source.length() / 2);
        source.insert(0, QStringLiteral("vorne\n"));
        source.insert(source.length(), QStringLiteral("hinten"));
        buffer.insert(from + count / 2, QStringLiteral("neu"));
        buffer.remove(from, std::min<qsizetype>(count / 2, 4));
        QString error = compareBuffer(copy, text.mid(from, count), 5, true, below);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("copy %1+%2: ").arg(from).arg(count) +
                                             error));
        copy.insert(0, QStringLiteral("x"));
        text.insert(from + count / 2, QStringLiteral("neu"));
        text.remove(from, std::min<qsizetype>(count / 2, 4));
        error = compareBuffer(buffer, text, 5, true, below);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("source: ") + error));
    }
}

// Undoing back to the saved text clears the modified state; once an edit replaces the steps
// that led back to it, that state cannot come back.
void TestTextModel::savedState() {
    TextDocument document;
    document.setText(u"ab");
    QVERIFY(!document.isModified());
    document.replace(2, 0, u"c", TextDocument::EditKind::Typing);
    document.setModified(false);
    // Typing on after the save is a step of its own, so that undo stops at the saved text.
    document.replace(3, 0, u"d", TextDocument::EditKind::Typing);
    QVERIFY(document.isModified());
    document.undo();
    QCOMPARE(document.buffer().text(), QStringLiteral("abc"));
    QVERIFY(!document.isModified());
    document.undo();
    QCOMPARE(document.buffer().text(), QStringLiteral("ab"));
    QVERIFY(document.isModified());
    document.redo();
    QVERIFY(!document.isModified());

    // Saved with a step still to redo, then an edit: the saved state is where it was.
    document.undo();
    document.setModified(false);
    document.replace(0, 0, u"x");
    QVERIFY(!document.canRedo());
    document.undo();
    QVERIFY(!document.isModified());

    // Undone past the saved state and edited: the saved text is gone from the history.
    document.redo();
    QCOMPARE(document.buffer().text(), QStringLiteral("xab"));
    document.setModified(false);
    document.undo();
    QVERIFY(document.isModified());
    document.replace(0, 0, u"y");
    QVERIFY(!document.canRedo());
    while (document.undo() >= 0)
        QVERIFY(document.isModified());
    while (document.redo() >= 0)
        QVERIFY(document.isModified());

    // Marked modified between two keys: the typing after it is a step of its own.
    document.setText(u"");
    document.replace(0, 0, u"a", TextDocument::EditKind::Typing);
    document.setModified(true);
    document.replace(1, 0, u"b", TextDocument::EditKind::Typing);
    QCOMPARE(document.undo(), 1);
    QCOMPARE(document.buffer().text(), QStringLiteral("a"));

    // A save inside an edit group ends the step there.
    document.setText(u"");
    document.beginEditGroup();
    document.replace(0, 0, u"one");
    document.setModified(false);
    document.replace(3, 0, u"two");
    document.endEditGroup();
    document.undo();
    QCOMPARE(document.buffer().text(), QStringLiteral("one"));
    QVERIFY(!document.isModified());
}

// What a view and the window hear for a short script.
void TestTextModel::signalSequence() {
    TextDocument document;
    QStringList heard;
    connect(&document, &TextDocument::contentsChange, this,
            [&heard](qsizetype from, qsizetype removed, qsizetype added) {
                heard << QStringLiteral("change %1 %2 %3").arg(from).arg(removed).arg(added);
            });
    connect(&document, &TextDocument::modificationChanged, this,
            [&heard](bool on) { heard << QStringLiteral("modified %1").arg(on); });
    connect(&document, &TextDocument::undoAvailable, this,
            [&heard](bool on) { heard << QStringLiteral("undo %1").arg(on); });
    connect(&document, &TextDocument::redoAvailable, this,
            [&heard](bool on) { heard << QStringLiteral("redo %1").arg(on); });
    const auto expect = [&heard](const QStringList& expected) {
        const QStringList got = std::exchange(heard, {});
        return got == expected ? QString() : got.join(u", ");
    };
    const auto typing = TextDocument::EditKind::Typing;

    document.setText(u"ab");
    QCOMPARE(expect({"change 0 0 2"}), QString());
    document.replace(2, 0, u"c", typing);
    QCOMPARE(expect({"change 2 0 1", "modified 1", "undo 1"}), QString());
    document.replace(3, 0, u"d", typing);
    QCOMPARE(expect({"change 3 0 1"}), QString());
    document.setModified(false);
    QCOMPARE(expect({"modified 0"}), QString());
    document.setModified(false);
    QCOMPARE(expect({}), QString());
    document.replace(4, 0, u"e", typing);
    QCOMPARE(expect({"change 4 0 1", "modified 1"}), QString());
    QCOMPARE(document.undo(), 4);
    QCOMPARE(expect({"change 4 1 0", "modified 0", "redo 1"}), QString());
    QCOMPARE(document.undo(), 2);
    QCOMPARE(expect({"change 2 2 0", "modified 1", "undo 0"}), QString());
    QCOMPARE(document.undo(), -1);
    QCOMPARE(expect({}), QString());
    QCOMPARE(document.redo(), 4);
    QCOMPARE(expect({"change 2 0 2", "modified 0", "undo 1"}), QString());
    // An edit group: its edits announced one by one, undone in reverse as one step.
    document.beginEditGroup();
    document.replace(0, 1, u"XY");
    document.replace(5, 0, u"!");
    document.endEditGroup();
    QCOMPARE(expect({"change 0 1 2", "modified 1", "redo 0", "change 5 0 1"}), QString());
    QCOMPARE(document.undo(), 1);
    QCOMPARE(expect({"change 5 1 0", "change 0 2 1", "modified 0", "redo 1"}), QString());
    QCOMPARE(document.buffer().text(), QStringLiteral("abcd"));
    // An edit that changes nothing is no step.
    document.replace(1, 0, QString());
    QCOMPARE(expect({}), QString());
    // A new text: no history, unmodified, the whole text announced.
    document.setText(u"new");
    QCOMPARE(expect({"undo 0", "redo 0", "change 0 4 3"}), QString());
    document.setModified(true);
    QCOMPARE(expect({"modified 1"}), QString());
    document.setText(u"");
    QCOMPARE(expect({"modified 0", "change 0 3 0"}), QString());
}

QTEST_MAIN(TestTextModel)
#include "tst_textmodel.moc"
