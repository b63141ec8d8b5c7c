// Paste of another program's text on a real X server: the owner is a separate process that
// offers its bytes as a bare X program does, or that copied them as Papyrant does. The window goes
// on painting while a large text comes in pieces, and what is inserted is what Qt's own clipboard
// gives, as one undo step.
#include "text/textcodec.h"
#include "textview/textview.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>

using namespace papyrant;

namespace {

// German lines with CR LF, umlauts and a character outside the BMP, up to `bytes` bytes.
QByteArray germanLines(qsizetype bytes) {
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += QStringLiteral("Zeile %1 mit Umlauten äöü, ß und \U0001F600\r\n").arg(i).toUtf8();
    return out;
}

// Those lines with broken and whole sequences, a CR LF and a run of loose continuation bytes
// where the bare owner's pieces of 64 KiB meet.
QByteArray brokenAtPieceEdges() {
    QByteArray out = germanLines(400 << 10);
    const std::pair<qsizetype, QByteArray> edges[] = {
        {65535, "\xc3"
                "a"},
        {2 * 65536 - 1, "\xe2\x82\xac"},
        {3 * 65536 - 1, "\r\n"},
        {4 * 65536 - 3, "\x80\x80\x80\x80\x80\x80"},
        {5 * 65536 - 3, "\xf0\x9f\x98"
                        "b"},
    };
    for (const auto& [at, bytes] : edges)
        out.replace(at, bytes.size(), bytes);
    return out;
}

// Counts the paints of a widget, from any thread's point of view.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestRealPaste : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pastesWhatQtGives_data();
    void pastesWhatQtGives();
    void ownCopyStaysInProcess();
    void giverEndingHalfWayEndsThePaste();

private:
    // Starts the owner of `bytes`; the clipboard has changed hands when this returns.
    bool offer(QProcess& owner, const QByteArray& bytes, const QString& kind, QClipboard::Mode mode,
               const QStringList& more = {});
    QTemporaryDir m_dir;
};

void TestRealPaste::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X server (tests/window/real_paste_test.sh starts one)");
    QVERIFY(m_dir.isValid());
}

bool TestRealPaste::offer(QProcess& owner, const QByteArray& bytes, const QString& kind,
                          QClipboard::Mode mode, const QStringList& more) {
    const QString file = m_dir.filePath(QStringLiteral("angebot.txt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return false;
    out.close();
    QFile::remove(file + QStringLiteral(".gesendet"));
    QClipboard* clipboard = QApplication::clipboard();
    QSignalSpy changed(clipboard, mode == QClipboard::Selection ? &QClipboard::selectionChanged
                                                                : &QClipboard::dataChanged);
    QStringList arguments{file};
    if (kind == QLatin1String("text/plain"))
        arguments << QStringLiteral("--plain-only");
    if (mode == QClipboard::Selection)
        arguments << QStringLiteral("--primary");
    arguments << more;
    if (kind == QLatin1String("papyrant"))
        owner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--copy"), file});
    else
        owner.start(QStringLiteral(PAPYRANT_CLIPBOARD_OWNER), arguments);
    if (!owner.waitForReadyRead(30000) || !owner.readAll().startsWith("bereit"))
        return false;
    // Qt learns of the new owner by an event; its clipboard answers for the old one until then.
    return changed.count() > 0 || changed.wait(30000);
}

void TestRealPaste::pastesWhatQtGives_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Who owns the clipboard: a bare X program offering UTF8_STRING, one offering only
    // text/plain, or another process that copied the text with Papyrant's view.
    QTest::addColumn<QString>("owner");
    // Comes in pieces (INCR).
    QTest::addColumn<bool>("inPieces");
    // Valid UTF-8 without a closing NUL: the text inserted is these bytes, breaks as one unit.
    QTest::addColumn<bool>("exact");
    // The clipboard, pasted with Strg+V, or the mouse's selection, pasted with the middle button.
    QTest::addColumn<QClipboard::Mode>("mode");
    const auto c = QClipboard::Clipboard;
    const QString x = QStringLiteral("x"), plain = QStringLiteral("text/plain"),
                  papyrant = QStringLiteral("papyrant");
    QTest::newRow("kurz") << QByteArray("Grüße aus Köln") << x << false << true << c;
    QTest::newRow("CR LF, CR und LF")
        << QByteArray("eins\r\nzwei\rdrei\nvier\r\n") << x << false << true << c;
    QTest::newRow("NUL mitten und am Ende") << QByteArray("a\0b\0", 4) << x << false << false << c;
    QTest::newRow("ungültiges UTF-8")
        << QByteArray("\xff\xfe a \xc3 b \xed\xa0\x80 c \xf4\x90\x80\x80") << x << false << false
        << c;
    QTest::newRow("mittel, in Stücken") << germanLines(300 << 10) << x << true << true << c;
    QTest::newRow("groß, in Stücken") << germanLines(6 << 20) << x << true << true << c;
    QTest::newRow("nur text/plain") << germanLines(200 << 10) << plain << false << true << c;
    QTest::newRow("Papyrant, kurz")
        << QByteArray("Grüße\r\naus Köln") << papyrant << false << true << c;
    QTest::newRow("Papyrant, groß") << germanLines(6 << 20) << papyrant << false << true << c;
    QTest::newRow("BOM am Anfang") << QByteArray("\xef\xbb\xbf"
                                                 "Grüße\xef\xbb\xbf")
                                   << x << false << false << c;
    QTest::newRow("ungültig an Stückgrenzen") << brokenAtPieceEdges() << x << true << false << c;
    QTest::newRow("Auswahl, kurz")
        << QByteArray("Grüße\r\naus Köln") << x << false << true << QClipboard::Selection;
    QTest::newRow("Auswahl, groß, in Stücken")
        << germanLines(6 << 20) << x << true << true << QClipboard::Selection;
}

void TestRealPaste::pastesWhatQtGives() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, owner);
    const bool plainOnly = owner == QLatin1String("text/plain");
    QFETCH(bool, inPieces);
    QFETCH(bool, exact);
    QFETCH(QClipboard::Mode, mode);
    QProcess process;
    const auto end = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    QVERIFY(offer(process, bytes, owner, mode));

    TextView view;
    const QString before = QStringLiteral("vorher nachher");
    view.setText(before);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Strg+V puts the text at the caret, the middle button where it is pressed: past the end.
    const qsizetype at = mode == QClipboard::Selection ? before.size() : 7;
    view.setCursorPosition(7);
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);

    // The first look at the hook waits until the window has painted once more (at most half a
    // minute: a window that does not paint while the text comes in shows as no paint).
    std::atomic<int> pieces{0};
    std::atomic<bool> paintedDuring{false}, sentBefore{false};
    const QString sentMark = m_dir.filePath(QStringLiteral("angebot.txt.gesendet"));
    TextView::setPastePieceHookForTesting([&] {
        if (pieces++ > 0)
            return;
        sentBefore = QFile::exists(sentMark);
        const int seen = counter.paints;
        QMetaObject::invokeMethod(view.viewport(), [&view] { view.viewport()->update(); });
        for (int i = 0; i < 30000 && counter.paints == seen; ++i)
            QThread::msleep(1);
        paintedDuring = counter.paints > seen;
    });
    const auto restore = qScopeGuard([] { TextView::setPastePieceHookForTesting({}); });
    if (mode == QClipboard::Selection)
        QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, QPoint(390, 290));
    else
        view.paste();
    TextView::setPastePieceHookForTesting({});

    if (plainOnly) {
        QCOMPARE(pieces.load(), 0); // left to Qt
    } else {
        // Taken while the loop runs: the window painted while the paste held.
        QVERIFY(pieces > (inPieces ? 2 : 0));
        QVERIFY(paintedDuring);
        // ... before the text came, not only while it was converted afterwards.
        if (owner == QLatin1String("x"))
            QVERIFY(!sentBefore);
    }
    QVERIFY(!QApplication::overrideCursor());

    // What Qt's own clipboard gives for the same offer.
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    QVERIFY(data);
    const QString qt = data->text();
    const QString expected = before.left(at) + lineBreaksAsNewlines(qt) + before.mid(at);
    QCOMPARE(view.text().size(), expected.size());
    QVERIFY(view.text() == expected);
    if (exact) {
        QByteArray source = bytes;
        source.replace("\r\n", "\n").replace('\r', '\n');
        QVERIFY(view.text().toUtf8() ==
                before.left(at).toUtf8() + source + before.mid(at).toUtf8());
    }
    view.undo();
    QCOMPARE(view.text(), before);
}

// A copy of this process's own stays in it: its blocks move in, nothing goes through X.
void TestRealPaste::ownCopyStaysInProcess() {
    const QString text = QString::fromUtf8(germanLines(3 << 20));
    TextView source;
    source.setText(text);
    source.selectAll();
    source.copy();
    QVERIFY(QApplication::clipboard()->ownsClipboard());
    std::atomic<int> pieces{0};
    TextView::setPastePieceHookForTesting([&] { ++pieces; });
    const auto restore = qScopeGuard([] { TextView::setPastePieceHookForTesting({}); });
    TextView target;
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    target.paste();
    QCOMPARE(pieces.load(), 0);
    QCOMPARE(target.text().size(), source.text().size());
    QVERIFY(target.text() == source.text());
}

// A giver that ends half-way, as a crash would: the paste ends with it, not after the silence
// that stands for a giver hung, and puts nothing in.
void TestRealPaste::giverEndingHalfWayEndsThePaste() {
    QProcess process;
    const auto end = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    QVERIFY(offer(process, germanLines(6 << 20), QStringLiteral("x"), QClipboard::Clipboard,
                  {QStringLiteral("--end-after"), QString::number(1 << 20)}));
    TextView view;
    const QString before = QStringLiteral("vorher nachher");
    view.setText(before);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCursorPosition(7);
    QElapsedTimer clock;
    clock.start();
    view.paste();
    const qint64 took = clock.elapsed();
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 3); // it did end half-way
    QVERIFY2(took < 5000, qPrintable(QStringLiteral("the paste ended after %1 ms").arg(took)));
    QCOMPARE(view.text(), before);
    QVERIFY(!QApplication::overrideCursor());
}

// With --copy FILE: the other program, which copies the file's text as Papyrant does and keeps
// the clipboard until it is ended.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--copy") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        TextView view;
        view.setText(QString::fromUtf8(file.readAll()));
        view.selectAll();
        view.copy();
        std::printf("bereit\n");
        std::fflush(stdout);
        return app.exec();
    }
    TestRealPaste test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_real_paste.moc"
