// The text view against Qt's own plain text field, which is the reference for every caret move,
// every screen line and every edit made by keys.
#include "textview/textview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace papyrant;

namespace {

using Keys = QList<QKeySequence::StandardKey>;

QFont testFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

// The reference field, set up as the program's text area is.
void setUpReference(QPlainTextEdit& edit) {
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setTabChangesFocus(true);
}

// The screen lines of the reference, gathered the way the program's text area does.
QStringList referenceLines(const QPlainTextEdit& edit) {
    QStringList lines;
    QTextDocument* document = edit.document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout* textLayout = block.layout();
        const int count = textLayout ? textLayout->lineCount() : 0;
        if (count == 0) {
            lines.append(text);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const QTextLine line = textLayout->lineAt(i);
            QString piece = text.mid(line.textStart(), line.textLength());
            if (piece.endsWith(QChar::LineSeparator))
                piece.chop(1);
            lines.append(piece);
        }
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void press(QWidget* widget, QKeySequence::StandardKey key) {
    const QKeyCombination combination = QKeySequence::keyBindings(key).value(0)[0];
    QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
}

QString prose() {
    return QStringLiteral(
        "The quick brown fox jumps over the lazy dog, again and again. Pack my box with five "
        "dozen liquor jugs.\n\nShort\nA somewhat longer line that wraps once or twice at this "
        "width, with words.\n");
}

// A view and a reference of the same size and font, side by side.
struct Pair {
    QWidget window;
    QPlainTextEdit* edit;
    TextView* view;
    Pair(int width, int height) {
        edit = new QPlainTextEdit(&window);
        view = new TextView(&window);
        setUpReference(*edit);
        window.setFont(testFont());
        edit->setGeometry(0, 0, width, height);
        view->setGeometry(width + 10, 0, width, height);
        window.resize(2 * width + 20, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void setText(const QString& text) {
        edit->setPlainText(text);
        view->setText(text);
    }
    void setCursor(int position) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
        view->setCursorPosition(position);
    }
};

// Where two widgets' pictures differ; empty when they are the same.
QRect differences(const QImage& a, const QImage& b) {
    const QImage one = a.convertToFormat(QImage::Format_RGB32);
    const QImage two = b.convertToFormat(QImage::Format_RGB32);
    if (one.size() != two.size())
        return QRect(QPoint(-1, -1), one.size());
    QRect rect;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            if (one.pixel(x, y) != two.pixel(x, y))
                rect |= QRect(x, y, 1, 1);
    return rect;
}

QImage picture(QAbstractScrollArea* area) {
    return area->viewport()->grab().toImage();
}

QString plain(const QPlainTextEdit& edit) {
    return edit.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

} // namespace

class TestTextView : public QObject {
    Q_OBJECT
private slots:
    void init() { TextLayoutCache::setSegmentSize(4096); }

    void movesLikeThePlainTextField_data();
    void movesLikeThePlainTextField();
    void screenLinesLikeThePlainTextField_data();
    void screenLinesLikeThePlainTextField();
    void paintsLikeThePlainTextField();
    void editsLikeThePlainTextField_data();
    void editsLikeThePlainTextField();
    void clipboardLikeThePlainTextField();
    void signalsFollowTheSelection();
    void readOnlyRefusesEdits();
    void mouseSelects();
    void largeDocumentScrollsToItsEnds();
    void longParagraphIsLaidOutInPieces();
    void cutsKeepCharactersWhole();
};

void TestTextView::movesLikeThePlainTextField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("keys");
    const QList<std::pair<const char*, QString>> texts = {
        {"wrapped", prose()},
        {"several pages", prose().repeated(4)},
        {"empty", QString()},
        {"empty paragraphs", QStringLiteral("\n\nabc\n\n\ndef gh\n")},
        {"surrogates", QStringLiteral("a\U0001F600b\U0001F600\U0001F600 c d\n\U0001F600 x")},
        {"combining", QStringLiteral("e\u0301e\u0301 n\u0303o\u0308 a\u0308\u0301\nx\u0301 y")},
        {"right to left",
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc\n"
                        "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"
                        "\nabc \u05E9\u05DC\u05D5\u05DD def")},
    };
    using K = QKeySequence;
    const QList<std::pair<const char*, Keys>> programs = {
        {"right", {K::MoveToNextChar, K::MoveToNextChar, K::MoveToNextChar}},
        {"left", {K::MoveToPreviousChar, K::MoveToPreviousChar, K::MoveToPreviousChar}},
        {"shift right", {K::SelectNextChar, K::SelectNextChar, K::MoveToNextChar}},
        {"shift left", {K::SelectPreviousChar, K::SelectPreviousChar, K::MoveToPreviousChar}},
        {"word right", {K::MoveToNextWord, K::MoveToNextWord, K::MoveToNextWord}},
        {"word left", {K::MoveToPreviousWord, K::MoveToPreviousWord, K::MoveToPreviousWord}},
        {"shift word", {K::SelectNextWord, K::SelectNextWord, K::SelectPreviousWord}},
        {"down", {K::MoveToNextLine, K::MoveToNextLine, K::MoveToNextLine, K::MoveToNextLine}},
        {"up", {K::MoveToPreviousLine, K::MoveToPreviousLine, K::MoveToPreviousLine}},
        {"shift down", {K::SelectNextLine, K::SelectNextLine, K::SelectNextLine}},
        {"shift up", {K::SelectPreviousLine, K::SelectPreviousLine, K::SelectPreviousLine}},
        {"down up",
         {K::MoveToNextLine, K::MoveToNextChar, K::MoveToNextLine, K::MoveToPreviousLine}},
        {"home end",
         {K::MoveToStartOfLine, K::MoveToEndOfLine, K::MoveToNextLine, K::MoveToEndOfLine}},
        {"shift home end", {K::SelectEndOfLine, K::SelectStartOfLine, K::SelectNextChar}},
        {"page down", {K::MoveToNextPage, K::MoveToNextPage, K::SelectNextPage}},
        {"page up",
         {K::MoveToEndOfDocument, K::MoveToPreviousPage, K::MoveToPreviousPage,
          K::SelectPreviousPage}},
        {"document",
         {K::MoveToEndOfDocument, K::MoveToStartOfDocument, K::SelectEndOfDocument,
          K::SelectStartOfDocument}},
    };
    for (const auto& [textName, text] : texts)
        for (const auto& [keysName, keys] : programs)
            QTest::addRow("%s, %s", textName, keysName) << text << keys;
}

// From every caret position, each key gives the caret and the anchor that Qt's field gives.
void TestTextView::movesLikeThePlainTextField() {
    QFETCH(QString, text);
    QFETCH(Keys, keys);
    Pair pair(220, 300);
    pair.setText(text);
    const int step = text.size() > 400 ? 17 : text.size() > 100 ? 5 : 1;
    for (int start = 0; start <= text.size(); start += step) {
        const QTextBlock block = pair.edit->document()->findBlock(start);
        if (!block.layout()->isValidCursorPosition(start - block.position()))
            continue;
        pair.setCursor(start);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            press(pair.edit, keys[i]);
            press(pair.view, keys[i]);
            const QTextCursor expected = pair.edit->textCursor();
            const QString where = QStringLiteral("from %1, key %2").arg(start).arg(i);
            QVERIFY2(pair.view->cursorPosition() == expected.position() &&
                         pair.view->anchor() == expected.anchor(),
                     qPrintable(where + QStringLiteral(": %1/%2, expected %3/%4")
                                            .arg(pair.view->cursorPosition())
                                            .arg(pair.view->anchor())
                                            .arg(expected.position())
                                            .arg(expected.anchor())));
        }
    }
}

void TestTextView::screenLinesLikeThePlainTextField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("prose narrow") << prose() << 140;
    QTest::newRow("prose wide") << prose() << 400;
    QTest::newRow("word without spaces")
        << QStringLiteral("x").repeated(300) + QStringLiteral(" end") << 180;
    QTest::newRow("empty paragraphs") << QStringLiteral("\n\na\n\n") << 200;
    QTest::newRow("only a break") << QStringLiteral("\n") << 200;
    QTest::newRow("empty") << QString() << 200;
    QTest::newRow("line separator") << QStringLiteral("ab\u2028cd\nef") << 200;
    QTest::newRow("tabs and spaces")
        << QStringLiteral("a\tb\t\tc    d     e      f       g        h") << 120;
}

void TestTextView::screenLinesLikeThePlainTextField() {
    QFETCH(QString, text);
    QFETCH(int, width);
    Pair pair(width, 200);
    pair.setText(text);
    const QStringList expected = referenceLines(*pair.edit);
    QCOMPARE(pair.view->displayedLines(), expected);
    QCOMPARE(pair.view->displayedLines(2), expected.mid(0, 2));
}

// Same text, same selection, same pixels: the margins, line heights and colours agree.
void TestTextView::paintsLikeThePlainTextField() {
    Pair pair(260, 160);
    pair.setText(prose());
    QTextCursor cursor = pair.edit->textCursor();
    cursor.setPosition(10);
    cursor.setPosition(130, QTextCursor::KeepAnchor);
    pair.edit->setTextCursor(cursor);
    pair.view->setSelection(10, 130);
    pair.edit->verticalScrollBar()->setValue(0);
    QCOMPARE(pair.view->viewport()->size(), pair.edit->viewport()->size());
    // Without focus: the selection in the inactive colours, no caret.
    pair.edit->clearFocus();
    QCOMPARE(differences(picture(pair.view), picture(pair.edit)), QRect());
    // With focus: the active colours and the caret, just shown.
    pair.edit->setFocus();
    const QImage focusedEdit = picture(pair.edit);
    pair.view->setFocus();
    QCOMPARE(differences(picture(pair.view), focusedEdit), QRect());
    // Scrolled by two lines.
    pair.view->clearFocus();
    pair.edit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.edit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(differences(picture(pair.view), picture(pair.edit)), QRect());
}

void TestTextView::editsLikeThePlainTextField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    // Typed text, or a key name in brackets.
    QTest::addColumn<QStringList>("input");
    QTest::newRow("typing and breaks")
        << QString() << 0
        << QStringList{"hello world", "[Enter]", "second", "[Backspace]", "[Backspace]", "nd"};
    QTest::newRow("undo and redo")
        << QStringLiteral("abc\ndef") << 3
        << QStringList{"one",    "[Enter]", "three",  "[Undo]",  "[Undo]", "[Redo]",
                       "[Undo]", "[Undo]",  "[Undo]", "[RedoY]", "[Redo]", "x"};
    QTest::newRow("delete by character and word")
        << QStringLiteral("alpha beta gamma\ndelta e\u0301psilon \U0001F600z") << 6
        << QStringList{"[Delete]", "[CtrlDelete]", "[CtrlBackspace]", "[End]",       "[Delete]",
                       "[Delete]", "[Delete]",     "[Delete]",        "[Backspace]", "[Backspace]"};
    QTest::newRow("selection replaced")
        << QStringLiteral("one two three\nfour") << 4
        << QStringList{"[ShiftWord]", "[ShiftWord]", "X",      "[ShiftDown]", "[Backspace]",
                       "[ShiftEnd]",  "[Enter]",     "[Undo]", "[Undo]"};
    QTest::newRow("backspace at the start")
        << QStringLiteral("ab") << 0 << QStringList{"[Backspace]", "[Delete]", "[End]", "[Delete]"};
}

void TestTextView::editsLikeThePlainTextField() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QStringList, input);
    Pair pair(300, 200);
    pair.setText(text);
    pair.setCursor(start);
    for (QWidget* widget : {static_cast<QWidget*>(pair.edit), static_cast<QWidget*>(pair.view)}) {
        for (const QString& item : input) {
            if (!item.startsWith(u'[')) {
                QTest::keyClicks(widget, item);
                continue;
            }
            const QString key = item.mid(1, item.size() - 2);
            if (key == "Enter")
                QTest::keyClick(widget, Qt::Key_Return);
            else if (key == "Backspace")
                QTest::keyClick(widget, Qt::Key_Backspace);
            else if (key == "Delete")
                QTest::keyClick(widget, Qt::Key_Delete);
            else if (key == "CtrlDelete")
                QTest::keyClick(widget, Qt::Key_Delete, Qt::ControlModifier);
            else if (key == "CtrlBackspace")
                QTest::keyClick(widget, Qt::Key_Backspace, Qt::ControlModifier);
            else if (key == "End")
                QTest::keyClick(widget, Qt::Key_End);
            else if (key == "ShiftEnd")
                QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier);
            else if (key == "ShiftWord")
                QTest::keyClick(widget, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
            else if (key == "ShiftDown")
                QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
            else if (key == "Undo")
                QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
            else if (key == "Redo")
                QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else if (key == "RedoY")
                QTest::keyClick(widget, Qt::Key_Y, Qt::ControlModifier);
            else
                QFAIL(qPrintable("unknown key " + key));
        }
    }
    QCOMPARE(pair.view->text(), plain(*pair.edit));
    QCOMPARE(pair.view->cursorPosition(), pair.edit->textCursor().position());
    QCOMPARE(pair.view->document()->canUndo(), pair.edit->document()->isUndoAvailable());
    QCOMPARE(pair.view->document()->canRedo(), pair.edit->document()->isRedoAvailable());
}

void TestTextView::clipboardLikeThePlainTextField() {
    Pair pair(300, 200);
    const QString text = QStringLiteral("first line\nsecond\n\nfourth");
    pair.setText(text);
    QClipboard* clipboard = QApplication::clipboard();
    // A selection over several lines goes out with the same breaks as Qt's field gives.
    QTextCursor cursor = pair.edit->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(22, QTextCursor::KeepAnchor);
    pair.edit->setTextCursor(cursor);
    pair.edit->copy();
    const QString expected = clipboard->text();
    clipboard->clear();
    pair.view->setSelection(6, 22);
    pair.view->copy();
    QCOMPARE(clipboard->text(), expected);

    // Paste turns every break into one unit; cut takes the selection out.
    clipboard->setText(QStringLiteral("a\r\nb\rc\nd"));
    pair.view->setCursorPosition(0);
    QTest::keyClick(pair.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pair.view->text(), QStringLiteral("a\nb\nc\nd") + text);
    QCOMPARE(pair.view->cursorPosition(), 7);
    pair.view->setSelection(7, 12);
    QTest::keyClick(pair.view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("first"));
    QCOMPARE(pair.view->text(), QStringLiteral("a\nb\nc\nd line\nsecond\n\nfourth"));
    QTest::keyClick(pair.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pair.view->text(), QStringLiteral("a\nb\nc\nd") + text);
}

// The signals the program's clipboard actions listen to come as Qt's field sends them.
void TestTextView::signalsFollowTheSelection() {
    Pair pair(300, 200);
    pair.setText(QStringLiteral("abc def"));
    QList<QList<int>> counts;
    for (QWidget* widget : {static_cast<QWidget*>(pair.edit), static_cast<QWidget*>(pair.view)}) {
        QSignalSpy copy(widget, SIGNAL(copyAvailable(bool)));
        QSignalSpy selection(widget, SIGNAL(selectionChanged()));
        QSignalSpy cursor(widget, SIGNAL(cursorPositionChanged()));
        QSignalSpy text(widget, SIGNAL(textChanged()));
        QSignalSpy undo(widget, SIGNAL(undoAvailable(bool)));
        QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(widget, Qt::Key_Right);
        QTest::keyClick(widget, Qt::Key_X);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        counts.append({int(copy.size()), int(selection.size()), int(cursor.size()),
                       int(text.size()), int(undo.size())});
        QCOMPARE(copy.size(), 3);
        QCOMPARE(copy.last().at(0).toBool(), true);
    }
    QCOMPARE(counts.at(1), counts.at(0));
}

void TestTextView::readOnlyRefusesEdits() {
    TextView view;
    view.setText(u"abc");
    QSignalSpy readOnlyChange(&view, &TextView::textChanged);
    view.setReadOnly(true);
    QTest::keyClicks(&view, QStringLiteral("xy"));
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Return);
    view.paste();
    QCOMPARE(view.text(), QStringLiteral("abc"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), QStringLiteral("abc"));
    view.setReadOnly(false);
    QTest::keyClicks(&view, QStringLiteral("x"));
    QCOMPARE(view.text(), QStringLiteral("x"));
    QCOMPARE(readOnlyChange.size(), 1);
}

void TestTextView::mouseSelects() {
    Pair pair(300, 200);
    pair.setText(QStringLiteral("alpha beta gamma\nsecond line here\nthird"));
    TextView* view = pair.view;
    const int lineHeight = QFontMetrics(view->font()).height();
    const QPoint second(30, 4 + lineHeight + lineHeight / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(3, 4 + lineHeight / 2));
    QCOMPARE(view->cursorPosition(), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, second);
    QCOMPARE(view->anchor(), 0);
    QVERIFY(view->cursorPosition() > 17 && view->cursorPosition() < 24);
    // Double click: the word; a third click: the line with its break.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(view->selectedText(), QStringLiteral("second"));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(view->selectedText(), QStringLiteral("second line here\n"));
    // Dragging from the first line down to the third.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(3, 4 + lineHeight / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 4 + 2 * lineHeight + lineHeight / 2),
                     view->viewport()->mapToGlobal(QPointF(200, 4 + 2 * lineHeight + 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QCOMPARE(view->anchor(), 0);
    QCOMPARE(view->cursorPosition(), view->text().size());
}

// Large text: the caret stays on screen at both ends, and the scroll bar reaches the last line.
void TestTextView::largeDocumentScrollsToItsEnds() {
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("Paragraph %1 with some words\n").arg(i);
    text += QStringLiteral("the end");
    TextView view;
    view.setFont(testFont());
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setText(text);
    const QRect inside = view.viewport()->rect();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.cursorPosition(), text.size());
    QVERIFY(inside.contains(view.cursorRect()));
    QTest::keyClick(&view, Qt::Key_Up);
    QVERIFY(inside.contains(view.cursorRect()));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.cursorPosition(), 0);
    QVERIFY(inside.contains(view.cursorRect()));
    QTest::keyClick(&view, Qt::Key_PageDown);
    QVERIFY(view.cursorPosition() > 0);
    QVERIFY(inside.contains(view.cursorRect()));

    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(250, inside.bottom() - 2));
    QCOMPARE(view.cursorPosition(), text.size());
    const qsizetype bottomTop = view.topLine().paragraph;
    QVERIFY(bottomTop > 199980);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QVERIFY(view.topLine().paragraph < bottomTop);
    QVERIFY(view.topLine().paragraph > bottomTop - 20);
}

// A paragraph of 2 MB without a space is laid out a segment at a time, wherever the caret goes.
void TestTextView::longParagraphIsLaidOutInPieces() {
    QString text(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(u'a' + char16_t(i % 26));
    TextView view;
    view.setFont(testFont());
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setText(text);
    QTest::qWait(1);
    const QRect inside = view.viewport()->rect();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(inside.contains(view.cursorRect()));
    QTest::keyClick(&view, Qt::Key_Z);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QVERIFY(inside.contains(view.cursorRect()));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_Return);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    QCOMPARE(view.text().size(), text.size() + 2);
    QVERIFY(view.layoutCache().largestLayout() > 0);
    QVERIFY(view.layoutCache().largestLayout() <= TextLayoutCache::segmentSize());
    // Every unit is on exactly one screen line.
    const QStringList lines = view.displayedLines(40);
    QCOMPARE(lines.size(), 40);
    QVERIFY(text.startsWith(lines.join(QString())));
}

// Cuts of a long paragraph never fall inside a surrogate pair or after a space's neighbour.
void TestTextView::cutsKeepCharactersWhole() {
    TextLayoutCache::setSegmentSize(101);
    QString text;
    for (int i = 0; i < 300; ++i)
        text += (i % 37 == 36) ? QStringLiteral(" ") : QStringLiteral("\U0001F600");
    text += QStringLiteral("\nnext");
    TextView view;
    view.resize(300, 200);
    view.setText(text);
    // Every step right lands between two characters, across every cut.
    qsizetype position = 0;
    while (position < text.size()) {
        QTest::keyClick(&view, Qt::Key_Right);
        QVERIFY(view.cursorPosition() > position);
        position = view.cursorPosition();
        QVERIFY(position == text.size() || !text.at(position).isLowSurrogate());
    }
    while (position > 0) {
        QTest::keyClick(&view, Qt::Key_Left);
        QVERIFY(view.cursorPosition() < position);
        position = view.cursorPosition();
        QVERIFY(!text.at(position).isLowSurrogate());
    }
    QVERIFY(view.layoutCache().largestLayout() <= 101);
    QCOMPARE(view.displayedLines().join(QString()), QString(text).remove(u'\n'));
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
