// The text view against Qt's own plain text field, which is the reference for every caret move,
// every screen line and every edit made by keys.
#include "text/textcodec.h"
#include "textview/pastedecoder.h"
#include "textview/textmimedata.h"
#include "textview/textview.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <atomic>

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
    void deletingKeysSignalAsThePlainTextField_data();
    void deletingKeysSignalAsThePlainTextField();
    void readOnlyRefusesEdits();
    void mouseSelects();
    void largeDocumentScrollsToItsEnds();
    void longParagraphIsLaidOutInPieces();
    void cutsKeepCharactersWhole();
    void inputMethodLikeThePlainTextField();
    void contextMenuLikeThePlainTextField_data();
    void contextMenuLikeThePlainTextField();
    void contextMenuActs();
    void dropsLikeThePlainTextField();
    void dragsTheSelection_data();
    void dragsTheSelection();
    void accessibleLikeThePlainTextField();
    void accessibleEventsFollowEdits();
    void readOnlyScrollsLikeThePlainTextField();
    void copiesUnitForUnit_data();
    void copiesUnitForUnit();
    void clipboardKeepsTheCopiedText();
    void clipboardTextIsMadeWhileTheLoopRuns();
    void largePasteIsOneStep();
    void largePasteWaitsWhileTheLoopRuns();
    void largePasteKeepsEveryBreak_data();
    void largePasteKeepsEveryBreak();
    void pastedBytesGiveWhatQtGives_data();
    void pastedBytesGiveWhatQtGives();
    void keysThatBreakOrIndent_data();
    void keysThatBreakOrIndent();
    void layoutDirectionChangeRelayouts();
};

void TestTextView::movesLikeThePlainTextField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<Qt::LayoutDirection>("direction"); // of the widgets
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
            QTest::addRow("%s, %s", textName, keysName) << text << keys << Qt::LeftToRight;
}

// From every caret position, each key gives the caret and the anchor that Qt's field gives.
void TestTextView::movesLikeThePlainTextField() {
    QFETCH(QString, text);
    QFETCH(Keys, keys);
    QFETCH(Qt::LayoutDirection, direction);
    Pair pair(220, 300);
    pair.edit->setLayoutDirection(direction);
    pair.view->setLayoutDirection(direction);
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

// The Windows build under Wine rounds the end of a selection one pixel column apart from the
// plain text field; nowhere else do the two differ.
#ifdef Q_OS_WIN
#define COMPARE_PAINTED(difference) QVERIFY((difference).width() <= 1)
#else
#define COMPARE_PAINTED(difference) QCOMPARE(difference, QRect())
#endif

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
    // Without focus: the selection in the inactive colours, no caret. Neither has it, also where
    // the platform gives a shown window's first field the focus.
    pair.edit->clearFocus();
    pair.view->clearFocus();
    COMPARE_PAINTED(differences(picture(pair.view), picture(pair.edit)));
    // With focus: the active colours and the caret, just shown.
    pair.edit->setFocus();
    const QImage focusedEdit = picture(pair.edit);
    pair.view->setFocus();
    COMPARE_PAINTED(differences(picture(pair.view), focusedEdit));
    // Scrolled by two lines.
    pair.view->clearFocus();
    pair.edit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.edit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pair.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    COMPARE_PAINTED(differences(picture(pair.view), picture(pair.edit)));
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
    QTest::newRow("Shift+Enter breaks as Enter")
        << QStringLiteral("one two") << 3
        << QStringList{"[ShiftEnter]", "x", "[ShiftEnter]", "[Enter]", "[Backspace]", "[Undo]"};
    QTest::newRow("a run of deleting keys undone at once")
        << QStringLiteral("alpha beta\ngamma") << 8
        << QStringList{"[Backspace]", "[Backspace]", "[Delete]", "[Undo]",   "[Redo]",
                       "[Undo]",      "[End]",       "[Delete]", "[Delete]", "[Undo]"};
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
            else if (key == "ShiftEnter")
                // Qt's field puts a line separator there; the view breaks the line as Enter.
                QTest::keyClick(widget, Qt::Key_Return,
                                widget == pair.view ? Qt::ShiftModifier : Qt::NoModifier);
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

void TestTextView::deletingKeysSignalAsThePlainTextField_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("anchor"); // the caret is at 5
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 5;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 5;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << 5;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << 5;
    QTest::newRow("Backspace on a selection") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 2;
    QTest::newRow("Delete on a selection") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 7;
}

// A deleting key tells of a selection only where there was one, as Qt's field does.
void TestTextView::deletingKeysSignalAsThePlainTextField() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, anchor);
    Pair pair(300, 200);
    pair.setText(QStringLiteral("abc def ghi"));
    QTextCursor cursor = pair.edit->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    pair.edit->setTextCursor(cursor);
    pair.view->setSelection(anchor, 5);
    QList<QList<QVariant>> seen;
    for (QWidget* widget : {static_cast<QWidget*>(pair.edit), static_cast<QWidget*>(pair.view)}) {
        QSignalSpy copy(widget, SIGNAL(copyAvailable(bool)));
        QSignalSpy selection(widget, SIGNAL(selectionChanged()));
        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        seen.append(
            {copy.size(), copy.isEmpty() ? QVariant() : copy.last().at(0), selection.size()});
    }
    QCOMPARE(pair.view->text(), plain(*pair.edit));
    QCOMPARE(seen.at(1), seen.at(0));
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
    // No caret to move by keys; everything can still be selected.
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), QString());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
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

namespace {

void sendInputMethod(QWidget* widget, const QString& preedit, const QString& commit,
                     const QList<QInputMethodEvent::Attribute>& attributes = {}) {
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isEmpty())
        event.setCommitString(commit);
    QApplication::sendEvent(widget, &event);
}

QVariantList inputMethodAnswers(QWidget* widget) {
    QVariantList answers;
    for (Qt::InputMethodQuery query :
         {Qt::ImEnabled, Qt::ImHints, Qt::ImCursorRectangle, Qt::ImAnchorRectangle,
          Qt::ImCursorPosition, Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImAnchorPosition,
          Qt::ImAbsolutePosition, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor, Qt::ImReadOnly,
          Qt::ImMaximumTextLength})
        answers.append(widget->inputMethodQuery(query));
    answers.append(widget->inputMethodQuery(Qt::ImFont).value<QFont>().toString());
    answers.append(widget->testAttribute(Qt::WA_InputMethodEnabled));
    return answers;
}

void select(QPlainTextEdit* edit, int anchor, int position) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

struct MenuEntry {
    QString text;
    bool enabled;
    bool separator;
    bool operator==(const MenuEntry&) const = default;
};

QList<MenuEntry> entries(QMenu* menu) {
    QList<MenuEntry> list;
    for (QAction* action : menu->actions())
        list.append({action->text(), action->isEnabled(), action->isSeparator()});
    delete menu;
    return list;
}

char* toString(const QList<MenuEntry>& list) {
    QStringList parts;
    for (const MenuEntry& entry : list)
        parts.append(entry.separator ? QStringLiteral("---")
                                     : entry.text + (entry.enabled ? "" : " (off)"));
    return qstrdup(qPrintable(parts.join(QStringLiteral(" | "))));
}

// Delivers a drag to a widget's viewport the way the window system would, and says what the
// drop did.
Qt::DropAction dragOnto(QWidget* viewport, const QMimeData* data, QPoint point,
                        Qt::KeyboardModifiers modifiers = {}) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(point, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(point, actions, data, Qt::LeftButton, modifiers);
    drop.setDropAction(modifiers & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A view whose drags land where the test says instead of going to the window system.
class DraggingView : public TextView {
public:
    QPoint target{-1, -1};
    Qt::KeyboardModifiers modifiers;
    QStringList offered;
    QString offeredText;

protected:
    Qt::DropAction runDrag(QDrag* drag, Qt::DropActions, Qt::DropAction) override {
        offered = drag->mimeData()->formats();
        offeredText = drag->mimeData()->text();
        if (target.x() < 0)
            return Qt::MoveAction; // taken by another program
        return dragOnto(viewport(), drag->mimeData(), target, modifiers);
    }
};

} // namespace

// Composing with an input method: nothing enters the text until the commit, which replaces
// the selection as one undo step; every answer to the input method is the reference's.
void TestTextView::inputMethodLikeThePlainTextField() {
    Pair pair(300, 200);
    const QString text = QStringLiteral("first line\nzweite Zeile mit W\u00F6rtern\n\ndritte");
    pair.setText(text);
    for (auto [anchor, position] : {std::pair(0, 0), std::pair(14, 14), std::pair(13, 18),
                                    std::pair(30, 8), std::pair(int(text.size()), 41)}) {
        select(pair.edit, anchor, position);
        pair.view->setSelection(anchor, position);
        QCOMPARE(inputMethodAnswers(pair.view), inputMethodAnswers(pair.edit));
    }
    select(pair.edit, 17, 22);
    pair.view->setSelection(17, 22);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    const QList<QInputMethodEvent::Attribute> looks = {
        {QInputMethodEvent::TextFormat, 0, 1, underline}, {QInputMethodEvent::Cursor, 1, 1, {}}};
    for (QWidget* widget : {static_cast<QWidget*>(pair.edit), static_cast<QWidget*>(pair.view)})
        sendInputMethod(widget, QStringLiteral("^"), {}, looks);
    QCOMPARE(pair.view->preeditText(), QStringLiteral("^"));
    QCOMPARE(pair.view->text(), plain(*pair.edit));
    QCOMPARE(inputMethodAnswers(pair.view), inputMethodAnswers(pair.edit));
    // The composed text is drawn, underlined, with the caret after it.
    pair.edit->setFocus();
    const QImage composing = picture(pair.edit);
    pair.view->setFocus();
    QCOMPARE(differences(picture(pair.view), composing), QRect());

    for (QWidget* widget : {static_cast<QWidget*>(pair.edit), static_cast<QWidget*>(pair.view)})
        sendInputMethod(widget, {}, QStringLiteral("\u00EA"));
    QCOMPARE(pair.view->preeditText(), QString());
    QCOMPARE(pair.view->text(), plain(*pair.edit));
    QCOMPARE(pair.view->cursorPosition(), pair.edit->textCursor().position());
    QCOMPARE(inputMethodAnswers(pair.view), inputMethodAnswers(pair.edit));
    // One undo step brings the replaced selection back (Qt's field needs two).
    pair.view->undo();
    QCOMPARE(pair.view->text(), text);
    pair.edit->undo();
    pair.edit->undo();

    // Read-only: the input method is told so and its text is refused.
    pair.edit->setReadOnly(true);
    pair.view->setReadOnly(true);
    QCOMPARE(inputMethodAnswers(pair.view), inputMethodAnswers(pair.edit));
    sendInputMethod(pair.view, {}, QStringLiteral("x"));
    QCOMPARE(pair.view->text(), text);
}

void TestTextView::contextMenuLikeThePlainTextField_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("empty, nothing to paste") << false << QString() << 0 << 0 << false << QString();
    QTest::newRow("text, caret, clipboard")
        << false << QStringLiteral("abc def") << 2 << 2 << false << QStringLiteral("x");
    QTest::newRow("selection after typing")
        << false << QStringLiteral("abc def") << 1 << 5 << true << QString();
    QTest::newRow("read-only with selection")
        << true << QStringLiteral("abc def") << 1 << 5 << false << QStringLiteral("x");
    QTest::newRow("read-only, caret")
        << true << QStringLiteral("abc") << 0 << 0 << false << QString();
}

// The same entries, German texts, shortcuts and enabled states as Qt's own field shows.
void TestTextView::contextMenuLikeThePlainTextField() {
    QFETCH(bool, readOnly);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(bool, typed);
    QFETCH(QString, clipboard);
    QTranslator translator;
    QVERIFY(translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&translator);
    const auto removeTranslator =
        qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    Pair pair(300, 200);
    pair.setText(text);
    if (typed) {
        QTest::keyClick(pair.edit, Qt::Key_Q);
        QTest::keyClick(pair.view, Qt::Key_Q);
    }
    select(pair.edit, anchor, position);
    pair.view->setSelection(anchor, position);
    pair.edit->setReadOnly(readOnly);
    pair.view->setReadOnly(readOnly);
    if (clipboard.isEmpty())
        QApplication::clipboard()->clear();
    else
        QApplication::clipboard()->setText(clipboard);
    const QList<MenuEntry> expected = entries(pair.edit->createStandardContextMenu());
    QVERIFY(expected.first().text.contains(readOnly ? QStringLiteral("&Kopieren")
                                                    : QStringLiteral("&R\u00FCckg\u00E4ngig")));
    QCOMPARE(entries(pair.view->createStandardContextMenu()), expected);
}

// Each entry does what it says.
void TestTextView::contextMenuActs() {
    TextView view;
    view.setText(u"alpha beta");
    view.setSelection(0, 6);
    const auto trigger = [&view](const QString& name) {
        std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
        QAction* action = menu->findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        action->trigger();
    };
    trigger(QStringLiteral("edit-cut"));
    QCOMPARE(view.text(), QStringLiteral("beta"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha "));
    trigger(QStringLiteral("edit-paste"));
    trigger(QStringLiteral("edit-paste"));
    QCOMPARE(view.text(), QStringLiteral("alpha alpha beta"));
    trigger(QStringLiteral("edit-undo"));
    QCOMPARE(view.text(), QStringLiteral("alpha beta"));
    trigger(QStringLiteral("edit-redo"));
    trigger(QStringLiteral("select-all"));
    QCOMPARE(view.selectedText(), QStringLiteral("alpha alpha beta"));
    trigger(QStringLiteral("edit-delete"));
    QCOMPARE(view.text(), QString());
}

// Text dropped from elsewhere goes where Qt's field puts it; the drop caret shows while it hovers.
void TestTextView::dropsLikeThePlainTextField() {
    Pair pair(300, 200);
    pair.setText(QStringLiteral("alpha beta gamma\nsecond line here\nthird"));
    const int lineHeight = QFontMetrics(pair.view->font()).height();
    const QPoint point(40, 4 + lineHeight + lineHeight / 2);
    QMimeData data;
    data.setText(QStringLiteral("dropped\r\ntext"));
    select(pair.edit, 0, 5);
    pair.view->setSelection(0, 5);
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(pair.edit),
                                      static_cast<QAbstractScrollArea*>(pair.view)}) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(area->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(point, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(area->viewport(), &move);
        QVERIFY(move.isAccepted());
    }
    QCOMPARE(differences(picture(pair.view), picture(pair.edit)), QRect());
    // The drop: the text goes where the drop caret was, breaks as one unit each, one undo step.
    const QString before = pair.view->text();
    const qsizetype at = pair.view->positionAt(point);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(pair.view->viewport(), &drop);
    QCOMPARE(pair.view->text(), QString(before).insert(at, QStringLiteral("dropped\ntext")));
    QCOMPARE(pair.view->cursorPosition(), at + 12);
    pair.view->undo();
    QCOMPARE(pair.view->text(), before);

    // A read-only view takes nothing.
    pair.view->setReadOnly(true);
    QCOMPARE(dragOnto(pair.view->viewport(), &data, point), Qt::IgnoreAction);
    QCOMPARE(pair.view->text(), before);
}

void TestTextView::dragsTheSelection_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Where it is dropped: before "four", on the selection itself, or in another program.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected");
    const QString below = QStringLiteral("below"), itself = QStringLiteral("itself");
    QTest::newRow("move") << Qt::KeyboardModifiers() << below
                          << QStringLiteral("one three\ntwo four");
    QTest::newRow("copy with Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << below
                                    << QStringLiteral("one two three\ntwo four");
    QTest::newRow("moved out") << Qt::KeyboardModifiers() << QStringLiteral("out")
                               << QStringLiteral("one three\nfour");
    QTest::newRow("moved onto itself")
        << Qt::KeyboardModifiers() << itself << QStringLiteral("one two three\nfour");
}

// Dragging the selection moves it (Ctrl copies), one undo step; out of the view it goes as
// plain text.
void TestTextView::dragsTheSelection() {
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, where);
    QFETCH(QString, expected);
    DraggingView view;
    view.setFont(testFont());
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString text = QStringLiteral("one two three\nfour");
    view.setText(text);
    view.setSelection(4, 8); // "two "
    const int lineHeight = QFontMetrics(view.font()).height();
    const QPoint second(4, 4 + lineHeight + lineHeight / 2); // before "four"
    view.modifiers = modifiers;
    const QPoint on = view.cursorRect().center() - QPoint(8, 0);
    view.target = where == QLatin1String("below")    ? second
                  : where == QLatin1String("itself") ? on + QPoint(2, 0)
                                                     : QPoint(-1, -1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, on);
    QMouseEvent move(QEvent::MouseMove, QPointF(on + QPoint(30, 0)),
                     view.viewport()->mapToGlobal(QPointF(on + QPoint(30, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, on + QPoint(30, 0));
    QCOMPARE(view.offered, QStringList{QStringLiteral("text/plain")});
    QCOMPARE(view.offeredText, QStringLiteral("two "));
    QCOMPARE(view.text(), expected);
    if (where == QLatin1String("itself")) {
        // Nothing moved: the selection stays, and there is nothing to undo.
        QCOMPARE(view.selectionStart(), 4);
        QCOMPARE(view.selectionEnd(), 8);
        QVERIFY(!view.document()->canUndo());
    }
    view.undo();
    QCOMPARE(view.text(), text);

    // A click on the selection without a drag places the caret there.
    view.setSelection(4, 8);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, on);
    QVERIFY(!view.hasSelection());
    QVERIFY(view.cursorPosition() >= 4 && view.cursorPosition() <= 8);
}

namespace {

struct AccessibleText {
    QAccessibleInterface* iface;
    QAccessibleTextInterface* text;
    explicit AccessibleText(QWidget* widget)
        : iface(QAccessible::queryAccessibleInterface(widget)),
          text(iface ? iface->textInterface() : nullptr) {}
};

QStringList boundaryAnswers(QAccessibleTextInterface* text, QAccessible::TextBoundaryType type) {
    QStringList answers;
    for (int offset = 0; offset <= text->characterCount(); ++offset) {
        int start = 0, end = 0;
        QString at = text->textAtOffset(offset, type, &start, &end);
        answers.append(QStringLiteral("%1: [%2] %3-%4").arg(offset).arg(at).arg(start).arg(end));
    }
    for (int offset : {0, 5, text->characterCount()}) {
        int start = 0, end = 0;
        const QString before = text->textBeforeOffset(offset, type, &start, &end);
        answers.append(
            QStringLiteral("before %1: [%2] %3-%4").arg(offset).arg(before).arg(start).arg(end));
        const QString after = text->textAfterOffset(offset, type, &start, &end);
        answers.append(
            QStringLiteral("after %1: [%2] %3-%4").arg(offset).arg(after).arg(start).arg(end));
    }
    return answers;
}

QString stateOf(QAccessibleInterface* iface) {
    const QAccessible::State state = iface->state();
    return QStringLiteral("editable %1 readOnly %2 multiLine %3 focusable %4 selectableText %5")
        .arg(state.editable)
        .arg(state.readOnly)
        .arg(state.multiLine)
        .arg(state.focusable)
        .arg(state.selectableText);
}

} // namespace

// Screen readers get the text, caret, selection and pieces by character, word and line as
// Qt's own field gives them, and may edit it.
void TestTextView::accessibleLikeThePlainTextField() {
    Pair pair(160, 200);
    const QString text = QStringLiteral(
        "Hello, wide world! Words wrap here at the narrow width.\n\n  spaced (x) a-b end.\nlast");
    pair.setText(text);
    select(pair.edit, 3, 12);
    pair.view->setSelection(3, 12);
    AccessibleText view(pair.view), edit(pair.edit);
    QVERIFY(view.text && edit.text);
    QVERIFY(view.iface->editableTextInterface());
    QCOMPARE(view.iface->role(), edit.iface->role());
    QCOMPARE(stateOf(view.iface), stateOf(edit.iface));
    QCOMPARE(view.iface->text(QAccessible::Value), edit.iface->text(QAccessible::Value));
    QCOMPARE(view.text->characterCount(), edit.text->characterCount());
    QCOMPARE(view.text->cursorPosition(), edit.text->cursorPosition());
    QCOMPARE(view.text->selectionCount(), edit.text->selectionCount());
    int a = 0, b = 0, c = 0, d = 0;
    view.text->selection(0, &a, &b);
    edit.text->selection(0, &c, &d);
    QCOMPARE(std::pair(a, b), std::pair(c, d));
    QCOMPARE(view.text->text(0, text.size()), edit.text->text(0, text.size()));
    for (auto type :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary})
        QCOMPARE(boundaryAnswers(view.text, type), boundaryAnswers(edit.text, type));

    // Every character on screen is found again at its own rectangle.
    for (int offset = 0; offset < 30; ++offset) {
        const QRect rect = view.text->characterRect(offset);
        QVERIFY(!rect.isEmpty());
        QCOMPARE(view.text->offsetAtPoint(rect.center()), offset);
    }
    QCOMPARE(view.text->offsetAtPoint(pair.view->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

    // Edits as Qt's field makes them.
    for (AccessibleText* side : {&view, &edit}) {
        auto* editable = side->iface->editableTextInterface();
        editable->insertText(0, QStringLiteral(">> "));
        editable->deleteText(10, 14);
        editable->replaceText(20, 25, QStringLiteral("XY"));
        side->text->setCursorPosition(7);
        side->text->setSelection(0, 2, 9);
    }
    QCOMPARE(view.iface->text(QAccessible::Value), edit.iface->text(QAccessible::Value));
    QCOMPARE(view.text->cursorPosition(), edit.text->cursorPosition());
    pair.view->setReadOnly(true);
    pair.edit->setReadOnly(true);
    QCOMPARE(stateOf(view.iface), stateOf(edit.iface));
}

namespace {
QList<QAccessibleEvent*>* g_events = nullptr;
QString describe(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        return QStringLiteral("insert %1 [%2]").arg(e->changePosition()).arg(e->textInserted());
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return QStringLiteral("remove %1 %2").arg(e->changePosition()).arg(e->textRemoved().size());
    }
    case QAccessible::TextCaretMoved:
        return QStringLiteral("caret %1")
            .arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
    default:
        return {};
    }
}
} // namespace

// Typing and caret moves are told to screen readers.
void TestTextView::accessibleEventsFollowEdits() {
    QStringList seen;
    static QStringList* s_seen = nullptr;
    s_seen = &seen;
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        const QString what = describe(event);
        if (!what.isEmpty() && qobject_cast<TextView*>(event->object()))
            s_seen->append(what);
    });
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    const auto restore = qScopeGuard([&] {
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(wasActive);
    });
    if (!QAccessible::isActive())
        QSKIP("this platform keeps accessibility off");
    TextView view;
    view.setText(u"abc");
    seen.clear();
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(seen, (QStringList{"caret 3", "insert 3 [x]", "caret 4", "remove 3 1", "caret 3"}));
}

// Read-only: keys scroll the text instead of moving a caret, and none is drawn, as in Qt's field.
void TestTextView::readOnlyScrollsLikeThePlainTextField() {
    Pair pair(260, 160);
    pair.setText(prose().repeated(6));
    pair.edit->setReadOnly(true);
    pair.view->setReadOnly(true);
    pair.edit->setFocus();
    pair.view->setFocus();
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Down, {}}, {Qt::Key_Down, {}},   {Qt::Key_PageDown, {}},
        {Qt::Key_Up, {}},   {Qt::Key_Space, {}},  {Qt::Key_Space, Qt::ShiftModifier},
        {Qt::Key_End, {}},  {Qt::Key_PageUp, {}}, {Qt::Key_Right, {}},
        {Qt::Key_Home, {}}, {Qt::Key_Down, {}},
    };
    for (const auto& [key, modifiers] : keys) {
        const LineRef top = pair.view->topLine();
        QTest::keyClick(pair.edit, key, modifiers);
        QTest::keyClick(pair.view, key, modifiers);
        QCOMPARE(pair.view->cursorPosition(), pair.edit->textCursor().position());
        // Scrolled exactly when Qt's field scrolled.
        QCOMPARE(pair.view->topLine() != top, pair.edit->verticalScrollBar()->value() !=
                                                  pair.edit->property("lastValue").toInt());
        pair.edit->setProperty("lastValue", pair.edit->verticalScrollBar()->value());
    }
    // Selected by the mouse and copied.
    const int lineHeight = QFontMetrics(pair.view->font()).height();
    QTest::mouseDClick(pair.view->viewport(), Qt::LeftButton, {}, QPoint(20, 4 + lineHeight / 2));
    QVERIFY(pair.view->hasSelection());
    QTest::keyClick(pair.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), pair.view->selectedText());
}

void TestTextView::copiesUnitForUnit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const QString special = QStringLiteral("a\u00A0b\u2028c\nd\u2029e\uFDD0f\uFDD1\n\ng\u00A0");
    QTest::newRow("special spaces and breaks, all") << special << 0 << int(special.size());
    QTest::newRow("a line separator alone") << special << 3 << 4;
    QTest::newRow("from a no-break space over breaks") << special << 1 << 11;
    QTest::newRow("frame marks at the end") << QStringLiteral("x\uFDD0\uFDD1") << 1 << 3;
    QTest::newRow("a paragraph separator and a break")
        << QStringLiteral("\u2029\n\u2029") << 0 << 3;
    QTest::newRow("a surrogate pair and a NUL")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("\U0001F600b") << 0 << 5;
}

// Copy and Cut give the selection as it is stored, so Cut and Paste put back the same text.
void TestTextView::copiesUnitForUnit() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    TextView view;
    view.setText(text);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    view.setSelection(from, to);
    view.copy();
    QCOMPARE(clipboard->mimeData()->text(), text.mid(from, to - from));
    clipboard->clear();
    view.setSelection(from, to);
    view.cut();
    QCOMPARE(clipboard->mimeData()->text(), text.mid(from, to - from));
    QCOMPARE(view.text(), text.left(from) + text.mid(to));
    view.paste();
    QCOMPARE(view.text(), text);
    QCOMPARE(view.cursorPosition(), to);
}

// The clipboard holds the selection's blocks, not a copy: what it gives out is the selection as
// it was at Copy or Cut, however the text is edited after, as text and as the bytes another
// program asks for; a paste into another view gets the same, and Cut is one undo step.
void TestTextView::clipboardKeepsTheCopiedText() {
    TextBuffer::setBlockSizeForTesting(8);
    const auto restore = qScopeGuard([] { TextBuffer::setBlockSizeForTesting(0); });
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Zeile %1 mit \u00e4\U0001F600\n").arg(i);
    TextView view;
    view.setText(text);
    QClipboard* clipboard = QApplication::clipboard();
    view.setSelection(13, 301);
    view.copy();
    const QString copied = text.mid(13, 288);
    // Edits inside, before and after the copied stretch, and their undo.
    view.setSelection(100, 120);
    QTest::keyClicks(&view, "neu");
    view.setSelection(0, 20);
    QTest::keyClick(&view, Qt::Key_Delete);
    view.setCursorPosition(view.text().size());
    QTest::keyClicks(&view, "ende");
    view.undo();
    QCOMPARE(clipboard->text(), copied);
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("text/plain")), copied.toUtf8());
    QVERIFY(clipboard->mimeData()->hasText());

    // Pasted into another view: the same text, which stays when the first view changes on.
    TextView other;
    other.setText(QStringLiteral("ab"));
    other.setCursorPosition(1);
    other.paste();
    QCOMPARE(other.text(), QStringLiteral("a") + copied + QStringLiteral("b"));
    view.selectAll();
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(other.text(), QStringLiteral("a") + copied + QStringLiteral("b"));
    other.undo();
    QCOMPARE(other.text(), QStringLiteral("ab"));

    // Cut of everything: the text leaves at once and comes back in one undo step.
    view.setText(text);
    view.selectAll();
    view.cut();
    QCOMPARE(view.text(), QString());
    view.setText(QStringLiteral("danach"));
    QCOMPARE(clipboard->text(), text);
    view.setText(text);
    view.selectAll();
    view.cut();
    view.undo();
    QCOMPARE(view.text(), text);
    QVERIFY(!view.document()->canUndo());
}

// A large copied text is made on a thread while the event loop goes on: the requests that come
// meanwhile get the text as it was copied, as a string or as the bytes QString::toUtf8 gives (a
// lone surrogate as '?'), and a clipboard that lets the text go meanwhile gets an empty one.
void TestTextView::clipboardTextIsMadeWhileTheLoopRuns() {
    TextBuffer::setBlockSizeForTesting(8);
    TextMimeData::setThreadedFromForTesting(16);
    // The thread waits before its first piece until the loop has run the test's timer or the
    // making is stopped (at most ten seconds: a loop that does not run shows as the timer's flag
    // not set).
    std::atomic<bool> released{false};
    TextMimeData::setPieceHookForTesting([&released](const std::atomic<bool>& stopped) {
        for (int i = 0; i < 10000 && !released && !stopped; ++i)
            QThread::msleep(1);
    });
    const auto restore = qScopeGuard([] {
        TextBuffer::setBlockSizeForTesting(0);
        TextMimeData::setThreadedFromForTesting(0);
        TextMimeData::setPieceHookForTesting({});
    });
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Zeile %1 \u00e4\u00df\U0001F600\u20ac\n").arg(i);
    text.insert(50, QChar(0xD800)); // lone surrogates, which go out as '?'
    text.insert(400, QChar(0xDC01));
    text.append(QChar(0xD83D));
    TextView view;
    view.setText(text);
    view.setSelection(3, text.size());
    view.copy();
    const QString copied = text.mid(3);
    view.selectAll();
    QTest::keyClicks(&view, "neu");
    QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();

    // The loop runs while the bytes are made, and a request for the string then waits for them
    // and gets its own.
    bool ran = false;
    QString inner;
    QTimer::singleShot(0, [&] {
        ran = true;
        released = true;
        inner = data->text();
    });
    QCOMPARE(data->data(QStringLiteral("text/plain")), copied.toUtf8());
    QVERIFY(ran);
    QCOMPARE(inner, copied);

    // The same the other way round, and twice the same kind.
    released = false;
    ran = false;
    QByteArray innerBytes;
    QTimer::singleShot(0, [&] {
        ran = true;
        released = true;
        innerBytes = data->data(QStringLiteral("text/plain"));
    });
    QCOMPARE(data->text(), copied);
    QVERIFY(ran);
    QCOMPARE(innerBytes, copied.toUtf8());
    released = false;
    ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        released = true;
        innerBytes = data->data(QStringLiteral("text/plain"));
    });
    QCOMPARE(data->data(QStringLiteral("text/plain")), copied.toUtf8());
    QVERIFY(ran);
    QCOMPARE(innerBytes, copied.toUtf8());

    // Another text put on the clipboard while the copied one is made: the request that waited
    // gets an empty text, and the new text is there.
    released = false;
    QTimer::singleShot(0, [&] { clipboard->setText(QStringLiteral("danach")); });
    QCOMPARE(data->data(QStringLiteral("text/plain")), QByteArray());
    QCOMPARE(clipboard->text(), QStringLiteral("danach"));
}

// Another program's large text goes into the engine's blocks at once: every break one unit, one
// undo step, and the busy cursor gone after.
void TestTextView::largePasteIsOneStep() {
    QString pasted;
    for (int i = 0; pasted.size() < (3 << 20) / 2; ++i)
        pasted += QStringLiteral("eingefügte Zeile %1\r\n").arg(i);
    pasted += QStringLiteral("letzte\rZeile");
    QString expected = pasted;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TextView view;
    view.setText(QStringLiteral("vorher nachher"));
    auto* data = new QMimeData; // as another program's text arrives: a plain QMimeData
    data->setText(pasted);
    QApplication::clipboard()->setMimeData(data);
    view.setCursorPosition(7);
    view.paste();
    QCOMPARE(view.text(), QStringLiteral("vorher ") + expected + QStringLiteral("nachher"));
    QCOMPARE(view.cursorPosition(), 7 + expected.size());
    QVERIFY(!QApplication::overrideCursor());
    view.undo();
    QCOMPARE(view.text(), QStringLiteral("vorher nachher"));
    QVERIFY(!view.document()->canUndo());
}

// Another program's large text is converted on a thread while the event loop goes on: the text
// stays as it was until the paste ends, a close asked for meanwhile waits for the paste, the busy
// cursor shows once it takes a while, and the pasted text is the clipboard's, one undo step.
void TestTextView::largePasteWaitsWhileTheLoopRuns() {
    QString pasted;
    for (int i = 0; pasted.size() < (5 << 20) / 2; ++i)
        pasted += QStringLiteral("eingefügte Zeile %1 \u00e4\U0001F600\r\n").arg(i);
    QString expected = pasted;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The thread waits before each piece until the test lets it go on (at most ten seconds: a
    // loop that does not run shows as the timer's flag not set).
    std::atomic<bool> released{false};
    std::atomic<int> pieces{0};
    TextView::setPastePieceHookForTesting([&] {
        ++pieces;
        for (int i = 0; i < 10000 && !released; ++i)
            QThread::msleep(1);
    });
    const auto restore = qScopeGuard([] { TextView::setPastePieceHookForTesting({}); });
    const QString before = QStringLiteral("vorher nachher");
    TextView view;
    view.setText(before);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* data = new QMimeData;
    data->setText(pasted);
    QApplication::clipboard()->setMimeData(data);
    view.setCursorPosition(7);

    bool ran = false, busy = false, visibleAfterClose = false;
    QString during;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ran) {
            ran = true;
            during = view.text();
            view.close();
            visibleAfterClose = view.isVisible();
        }
        // Held until the busy cursor shows.
        if (QApplication::overrideCursor() &&
            QApplication::overrideCursor()->shape() == Qt::BusyCursor) {
            busy = true;
            released = true;
        }
    });
    poll.start(20);
    view.paste();
    poll.stop();
    QVERIFY(ran);
    QCOMPARE(during, before);
    QVERIFY(visibleAfterClose);
    QVERIFY(busy);
    QVERIFY(pieces > 1);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(view.text(), QStringLiteral("vorher ") + expected + QStringLiteral("nachher"));
    QCOMPARE(view.cursorPosition(), 7 + expected.size());
    // The close asked for during the paste comes after it.
    QTRY_VERIFY(!view.isVisible());
    view.undo();
    QCOMPARE(view.text(), before);
    QVERIFY(!view.document()->canUndo());
}

// The text is converted in pieces of about a million units; a break that a piece's end would cut
// is still one break (CR LF) or two (CR CR LF), wherever it lies.
void TestTextView::largePasteKeepsEveryBreak_data() {
    QTest::addColumn<QString>("breaks");
    QTest::addColumn<int>("before"); // units of it before each multiple of 2^20
    QTest::newRow("CR LF cut after CR") << QStringLiteral("\r\n") << 1;
    QTest::newRow("CR LF whole before") << QStringLiteral("\r\n") << 2;
    QTest::newRow("CR CR LF cut after the first CR") << QStringLiteral("\r\r\n") << 1;
    QTest::newRow("CR CR LF cut after the second CR") << QStringLiteral("\r\r\n") << 2;
    QTest::newRow("lone CR, LF, CR") << QStringLiteral("\r\n\r") << 1;
    QTest::newRow("CRs in a row") << QStringLiteral("\r\r\r\r\r") << 3;
}

void TestTextView::largePasteKeepsEveryBreak() {
    QFETCH(QString, breaks);
    QFETCH(int, before);
    QString pasted;
    for (int i = 0; pasted.size() < (7 << 20) / 2; ++i)
        pasted += QStringLiteral("Zeile %1 mit \u00fc\n").arg(i);
    for (qsizetype at = qsizetype(1) << 20; at + breaks.size() < pasted.size(); at += 1 << 20)
        pasted.replace(at - before, breaks.size(), breaks);
    pasted += breaks.left(1); // and at the very end
    QString expected = pasted;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TextView view;
    auto* data = new QMimeData;
    data->setText(pasted);
    QApplication::clipboard()->setMimeData(data);
    view.paste();
    QCOMPARE(view.document()->buffer().length(), expected.size());
    QVERIFY(view.text() == expected);
}

// Another program's bytes, however they are cut into pieces, become what Qt makes of them whole
// (without one closing NUL, as its X11 clipboard drops it), with every break as one unit.
void TestTextView::pastedBytesGiveWhatQtGives_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("leer") << QByteArray();
    QTest::newRow("Umlaute, Emoji, €") << QByteArray("Grüße \xf0\x9f\x98\x80 für 5 €\n");
    QTest::newRow("CR LF, CR, LF, LF CR") << QByteArray("a\r\nb\rc\nd\n\re\r\r\nf\r");
    QTest::newRow("NUL mitten und zwei am Ende") << QByteArray("a\0b\0\0", 5);
    QTest::newRow("NUL nach abgebrochener Folge") << QByteArray("a\xe2\x82\0", 4);
    QTest::newRow("BOM am Anfang und mitten") << QByteArray("\xef\xbb\xbf" "a\xef\xbb\xbf b");
    QTest::newRow("ungültig: lose Folgebytes")
        << QByteArray("a\x80\xbf\x80\x80\x80\x80\x80" "b\xc3\xa4\x80\x80\x80\x80\x80");
    QTest::newRow("ungültig: abgebrochen, auch am Ende")
        << QByteArray("\xe2\x82 \xf0\x9f\x98 \xc3\r\n\xe2\x82\xac\xf0\x9f\x98");
    QTest::newRow("ungültig: überlang, Ersatzwerte, zu groß")
        << QByteArray("\xc0\x80 \xe0\x80\x80 \xed\xa0\x80 \xf4\x90\x80\x80 \xf5\xff\xfe");
}

void TestTextView::pastedBytesGiveWhatQtGives() {
    QFETCH(QByteArray, bytes);
    QByteArray whole = bytes;
    if (whole.endsWith('\0'))
        whole.chop(1);
    const QString expected = lineBreaksAsNewlines(QString::fromUtf8(whole));
    const auto decode = [](const QList<QByteArrayView>& pieces, qsizetype expect) {
        PasteDecoder decoder;
        if (expect >= 0)
            decoder.expect(expect);
        for (const QByteArrayView piece : pieces) {
            decoder.feed(piece);
            while (decoder.prepare()) {
            }
        }
        return decoder.finish().text();
    };
    // Whole, cut once anywhere, cut into single bytes, and each with a size told that is too
    // small, right or unknown.
    QCOMPARE(decode({bytes}, -1), expected);
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const QByteArrayView all(bytes);
        const QString got = decode({all.first(cut), all.sliced(cut)}, cut % 2 ? bytes.size() : 1);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.toHtmlEscaped())));
    }
    QList<QByteArrayView> single;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        single.append(QByteArrayView(bytes).sliced(i, 1));
    QCOMPARE(decode(single, bytes.size()), expected);
}

void TestTextView::keysThatBreakOrIndent_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed"); // what lands at the caret
    QTest::addColumn<bool>("keepsFocus");
    // Whether the view takes the key before a window shortcut bound to it.
    QTest::addColumn<bool>("beforeShortcut");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << "\n" << true << true;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "\n"
                                 << true << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\n"
                                  << true << true;
    QTest::newRow("Shift+keypad Enter")
        << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << "\n"
        << true << false;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "\t" << true
                              << true;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "" << false << false;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << false
                               << false;
}

// Enter and Shift+Enter give the same break; Tab leaves the view, Ctrl+Tab types a tab. A line
// separator read from a file stays one.
void TestTextView::keysThatBreakOrIndent() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);
    QFETCH(bool, keepsFocus);
    QFETCH(bool, beforeShortcut);
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new TextView(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* widget :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(view), static_cast<QWidget*>(after)})
        layout->addWidget(widget);
    // A window shortcut on the same key does not take it from the view.
    QShortcut* shortcut = nullptr;
    if (beforeShortcut)
        shortcut = new QShortcut(QKeySequence(key | modifiers), &window);
    QSignalSpy shortcutSpy(shortcut ? shortcut : new QShortcut(&window), &QShortcut::activated);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString text = QStringLiteral("ab\u2028cd");
    view->setText(text);
    view->setCursorPosition(4);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(view->text(), text.left(4) + typed + text.mid(4));
    QCOMPARE(view->hasFocus(), keepsFocus);
    QCOMPARE(shortcutSpy.count(), 0);
    if (!keepsFocus)
        QVERIFY((modifiers & Qt::ShiftModifier ? before : after)->hasFocus());
}

// A change of the view's direction lays the text out again: the same lines as Qt's field.
void TestTextView::layoutDirectionChangeRelayouts() {
    Pair pair(260, 160);
    pair.setText(prose() +
                 QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc\nabc \u05E9\u05DC\u05D5\u05DD"));
    for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        pair.edit->setLayoutDirection(direction);
        pair.view->setLayoutDirection(direction);
        QCOMPARE(pair.view->displayedLines(), referenceLines(*pair.edit));
    }
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
