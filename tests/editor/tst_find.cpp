// Suchen, Ersetzen and Gehe zu Zeile in the main window, driven by keys as a person would.
#include "editor/apptest.h"

#include "editor/searchdialog.h"
#include "editor/textarea.h"
#include "editor/textfinder.h"
#include "styles/stylefile.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using apptest::Started;

namespace {

TFRM_main* ready(Started& app, const QString& text) {
    TFRM_main* w = app.window();
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w);
    w->EDI_text->setText(text);
    w->EDI_text->setFocus();
    w->EDI_text->setCursorPosition(0);
    return w;
}

// Opens the dialog with its key and types the text to find.
papyrant::SearchDialog* openDialog(TFRM_main* w, Qt::Key key, const QString& pattern) {
    QTest::keyClick(w, key, Qt::ControlModifier);
    papyrant::SearchDialog* dialog = w->finder()->dialog();
    if (!QTest::qWaitForWindowActive(dialog))
        return nullptr;
    QLineEdit* edit = dialog->patternEdit();
    edit->selectAll();
    apptest::type(edit, pattern);
    return dialog;
}

// A letter with Alt, as the underlined letter of a button or box: the button answers once its
// short press animation is over.
void mnemonic(QWidget* dialog, char letter) {
    // The offscreen platform does not always hand the activation over to a second window.
    QApplication::setActiveWindow(dialog);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : dialog, Qt::Key(Qt::Key_A + (letter - 'a')), Qt::AltModifier);
    QTest::qWait(150);
    // A mnemonic presses its button at once and clicks it on a timer, which a busy machine may
    // hold back beyond that wait.
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    QVERIFY(QTest::qWaitFor([&buttons] {
        return std::none_of(buttons.begin(), buttons.end(),
                            [](const QAbstractButton* b) { return b->isDown(); });
    }));
}

// A search that outlasts the window's short wait goes on behind the dialog; its result follows.
bool searched(TFRM_main* w) {
    return QTest::qWaitFor([w] { return !w->finder()->isBusy(); });
}

QPair<qsizetype, qsizetype> selection(TFRM_main* w) {
    return {w->EDI_text->selectionStart(), w->EDI_text->selectionEnd()};
}

// How the selection looks as painted: the colour most of its rectangle has, beside the colour of
// the empty area right of its line.
struct Painted {
    QColor selection;
    QColor background;
    bool shown() const { return papyrant::contrastRatio(selection, background) >= 1.5; }
};

Painted paintedSelection(TFRM_main* w) {
    papyrant::TextArea* area = w->EDI_text;
    const QRectF first = area->characterRect(area->selectionStart());
    const QRectF last = area->characterRect(area->selectionEnd() - 1);
    const QRect box = first.united(last).toRect().adjusted(1, 1, -1, -1);
    const QImage image = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> seen;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++seen[image.pixel(x, y)];
    QRgb most = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > seen.value(most))
            most = it.key();
    return {QColor(most), QColor(image.pixel(image.width() - 4, box.center().y()))};
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { papyrant::TextFinder::setProgressDelay(500); }
    void findWithKeys_data();
    void findWithKeys();
    void dialogTexts();
    void selectionFillsThePattern();
    void countAndNotFound();
    void countsAreGrouped_data();
    void countsAreGrouped();
    void matchShowsInEveryStyle_data();
    void matchShowsInEveryStyle();
    void matchComesWithContext();
    void replaceOneAndAll();
    void replaceAllKeepsTheView_data();
    void replaceAllKeepsTheView();
    void invalidExpression();
    void undoAndSelectAllFromTheMenu();
    void goToLine_data();
    void goToLine();
    void goToLineComesWithContext_data();
    void goToLineComesWithContext();
    void escapeStopsALongSearch();
};

// Return presses Weitersuchen; the options are ticked by their letters with Alt.
void TestFind::findWithKeys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("optionKeys");      // the letters pressed with Alt before searching
    QTest::addColumn<QList<qsizetype>>("starts"); // the match selected after each Return
    QTest::addColumn<qsizetype>("length");
    const QString text = QStringLiteral("Haus haus HAUS Hausmeister\nÄrger ärger");
    QTest::newRow("no case, wraps") << text << "haus"
                                    << "" << QList<qsizetype>{0, 5, 10, 15, 0} << qsizetype(4);
    QTest::newRow("case") << text << "haus"
                          << "g" << QList<qsizetype>{5, 5} << qsizetype(4);
    QTest::newRow("whole word") << text << "haus"
                                << "w" << QList<qsizetype>{0, 5, 10, 0} << qsizetype(4);
    QTest::newRow("umlaut folded") << text << "ärger"
                                   << "" << QList<qsizetype>{27, 33, 27} << qsizetype(5);
    QTest::newRow("upward") << text << "haus"
                            << "o" << QList<qsizetype>{15, 10, 5, 0, 15} << qsizetype(4);
    QTest::newRow("no wrap") << text << "ärger"
                             << "v" << QList<qsizetype>{27, 33, 33} << qsizetype(5);
    QTest::newRow("expression") << text << "H\\w+r\\b"
                                << "rg" << QList<qsizetype>{15, 15} << qsizetype(11);
}

void TestFind::findWithKeys() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, optionKeys);
    QFETCH(QList<qsizetype>, starts);
    QFETCH(qsizetype, length);
    Started app;
    TFRM_main* w = ready(app, text);
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, pattern);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Suchen"));
    for (QChar key : optionKeys)
        mnemonic(dialog, char(key.unicode()));
    // The mnemonics move the focus: back to the field before Return.
    dialog->patternEdit()->setFocus();
    for (qsizetype start : starts) {
        QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
        QVERIFY(searched(w));
        QCOMPARE(selection(w), qMakePair(start, start + length));
    }
    // Without wrapping the last Return found nothing and said so.
    if (optionKeys.contains(u'v'))
        QCOMPARE(dialog->message(), QStringLiteral("„%1“ wurde nicht gefunden.").arg(pattern));
    // F3 in the main window goes on downward, Umschalt+F3 back up.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EDI_text->setCursorPosition(0);
    QTest::keyClick(w, Qt::Key_F3);
    QVERIFY(searched(w));
    QCOMPARE(w->EDI_text->selectionEnd() - w->EDI_text->selectionStart(), length);
    const qsizetype first = w->EDI_text->selectionStart();
    QTest::keyClick(w, Qt::Key_F3, Qt::ShiftModifier);
    QVERIFY(searched(w));
    QCOMPARE(w->EDI_text->selectionEnd() - w->EDI_text->selectionStart(), length);
    QVERIFY(w->EDI_text->selectionStart() != first ||
            QSet<qsizetype>(starts.begin(), starts.end()).size() == 1 || optionKeys.contains(u'v'));
}

void TestFind::dialogTexts() {
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("x"));
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_H, QString());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Ersetzen"));
    QStringList buttons, boxes, labels;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible())
            buttons << b->text();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (!qobject_cast<QPushButton*>(b))
            boxes << b->text() + (b->isChecked() ? QStringLiteral("=an") : QString());
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            labels << l->text();
    QCOMPARE(buttons, (QStringList{"Weiter&suchen", "Alle &zählen", "&Ersetzen", "&Alle ersetzen",
                                   "Schließen"}));
    QCOMPARE(boxes, (QStringList{"&Groß-/Kleinschreibung beachten", "Nur ganzes &Wort",
                                 "&Reguläre Ausdrücke", "Am Ende &von vorn beginnen=an",
                                 "Nach &oben", "Nach &unten=an"}));
    QCOMPARE(labels, (QStringList{"Suchen &nach:", "Ersetzen &durch:"}));
    // Weitersuchen is the default button, grey while nothing is to be found.
    QVERIFY(dialog->findButton()->isDefault());
    QVERIFY(!dialog->findButton()->isEnabled());
    QVERIFY(!w->BearbeitenWeitersuchen->isEnabled());
    QTest::keyClicks(dialog->patternEdit(), QStringLiteral("x"));
    QVERIFY(dialog->findButton()->isEnabled());
    QVERIFY(w->BearbeitenWeitersuchen->isEnabled());
    // Suchen shows the same dialog without the replacement; Escape closes it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Suchen"));
    QVERIFY(!dialog->replacementEdit()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(w));
    QVERIFY(!dialog->isModal());
}

void TestFind::selectionFillsThePattern() {
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("eins zwei\ndrei"));
    w->EDI_text->select(5, 9);
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    papyrant::SearchDialog* dialog = w->finder()->dialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(dialog->pattern(), QStringLiteral("zwei"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A selection over a break leaves the field as it was.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EDI_text->select(5, 12);
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(dialog->pattern(), QStringLiteral("zwei"));
}

void TestFind::countAndNotFound() {
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("Ein Hund, ein Hündchen und ein\nHUND."));
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, QStringLiteral("hund"));
    QVERIFY(dialog);
    mnemonic(dialog, 'z');
    QVERIFY(searched(w));
    QCOMPARE(dialog->message(), QStringLiteral("2 Treffer"));
    dialog->patternEdit()->selectAll();
    QTest::keyClicks(dialog->patternEdit(), QStringLiteral("Katze"));
    QVERIFY(dialog->message().isEmpty());
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(searched(w));
    QCOMPARE(dialog->message(), QStringLiteral("„Katze“ wurde nicht gefunden."));
    QCOMPARE(selection(w), qMakePair(qsizetype(0), qsizetype(0)));
    mnemonic(dialog, 'z');
    QVERIFY(searched(w));
    QCOMPARE(dialog->message(), QStringLiteral("„Katze“ wurde nicht gefunden."));
}

// Counts in the dialog have German thousands separators, and one replacement is one Stelle.
void TestFind::countsAreGrouped_data() {
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("999") << 999 << "999";
    QTest::newRow("1000") << 1000 << "1.000";
    QTest::newRow("123456") << 123456 << "123.456";
}

void TestFind::countsAreGrouped() {
    QFETCH(int, matches);
    QFETCH(QString, shown);
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("ab\n").repeated(matches / 2) +
                                  QStringLiteral("ab").repeated(matches % 2) +
                                  QStringLiteral("ab").repeated(matches / 2));
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_H, QStringLiteral("b"));
    QVERIFY(dialog);
    mnemonic(dialog, 'z');
    QTRY_COMPARE(dialog->message(), shown + QStringLiteral(" Treffer"));
    mnemonic(dialog, 'a');
    QTRY_COMPARE(dialog->message(), matches == 1 ? QStringLiteral("1 Stelle ersetzt.")
                                                 : shown + QStringLiteral(" Stellen ersetzt."));
}

void TestFind::replaceOneAndAll() {
    Started app;
    const QString text = QStringLiteral("Meier, Hans\nMeier, Anna\nMaier, Max");
    TFRM_main* w = ready(app, text);
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_H, QStringLiteral("M[ae]ier, (\\w+)"));
    QVERIFY(dialog);
    mnemonic(dialog, 'r'); // Reguläre Ausdrücke
    mnemonic(dialog, 'd'); // Ersetzen durch
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->replacementEdit()));
    QTest::keyClicks(dialog->replacementEdit(), QStringLiteral("\\1 Meyer"));
    // Ersetzen: the first press finds, the second replaces it and finds the next.
    mnemonic(dialog, 'e');
    QVERIFY(searched(w));
    QCOMPARE(w->EDI_text->storedText(0, 5), QStringLiteral("Meier"));
    QCOMPARE(selection(w), qMakePair(qsizetype(0), qsizetype(11)));
    mnemonic(dialog, 'e');
    QVERIFY(searched(w));
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Hans Meyer\r\nMeier, Anna\r\nMaier, Max"));
    QCOMPARE(selection(w), qMakePair(qsizetype(11), qsizetype(22)));
    // Alle ersetzen: one step to undo.
    mnemonic(dialog, 'a');
    QVERIFY(searched(w));
    QCOMPARE(dialog->message(), QStringLiteral("2 Stellen ersetzt."));
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Hans Meyer\r\nAnna Meyer\r\nMax Meyer"));
    QVERIFY(w->EDI_text->isModified());
    QVERIFY(w->BearbeitenRueckgaengig->isEnabled());
    w->BearbeitenRueckgaengig->trigger();
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Hans Meyer\r\nMeier, Anna\r\nMaier, Max"));
    w->BearbeitenRueckgaengig->trigger();
    QCOMPARE(w->EDI_text->text(), QString(text).replace(u'\n', QStringLiteral("\r\n")));
    QVERIFY(!w->EDI_text->isModified());
    QVERIFY(!w->BearbeitenRueckgaengig->isEnabled());
    QVERIFY(w->BearbeitenWiederherstellen->isEnabled());
    w->BearbeitenWiederherstellen->trigger();
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Hans Meyer\r\nMeier, Anna\r\nMaier, Max"));
}

// Alle ersetzen, its undo and its redo leave the view at the lines the user was reading, and
// the caret or selection by its text: a selection that was a match becomes its replacement.
void TestFind::replaceAllKeepsTheView_data() {
    QTest::addColumn<QList<int>>("matchLines"); // the lines that name Meier; the others, Schulz
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("selectMatch"); // the match on the caret's line selected, as found
    QList<int> every;
    for (int line = 0; line < 2000; ++line)
        every << line;
    QTest::newRow("every line, longer") << every << "Meyer-Lüdenscheidt" << false;
    QTest::newRow("every line, shorter") << every << "M." << false;
    QTest::newRow("every line, the match selected") << every << "Mayr" << true;
    // Before this, the view went to the first replacement and undo to the last.
    QTest::newRow("first and last line only") << QList<int>{0, 1999} << "Meyer" << false;
    QTest::newRow("first, caret's and last line, selected")
        << QList<int>{0, 1000, 1999} << "Meyer" << true;
}

void TestFind::replaceAllKeepsTheView() {
    QFETCH(QList<int>, matchLines);
    QFETCH(QString, replacement);
    QFETCH(bool, selectMatch);
    Started app;
    QString text;
    for (int line = 0; line < 2000; ++line)
        text += QStringLiteral("Zeile %1: Herr %2 kam.\n")
                    .arg(line)
                    .arg(matchLines.contains(line) ? "Meier" : "Schulz");
    TFRM_main* w = ready(app, text);
    papyrant::TextArea* area = w->EDI_text;
    // Reading at line 1000, the caret before "kam" or on the match: well away from both ends.
    const qsizetype lineStart = area->buffer().paragraphStart(1000);
    const QString line = area->buffer().paragraphText(1000);
    if (selectMatch)
        area->select(lineStart + line.indexOf(u"Meier"), lineStart + line.indexOf(u" kam"));
    else
        area->setCursorPosition(lineStart + line.indexOf(u"kam"));
    const papyrant::LineRef top = area->topLine();
    QVERIFY(top.paragraph > 900);
    const auto caretText = [area, selectMatch] {
        return selectMatch ? area->storedText(area->selectionStart(), area->selectionEnd())
                           : area->storedText(area->cursorPosition(), area->cursorPosition() + 4);
    };
    const QString before = caretText();
    QCOMPARE(before, selectMatch ? QStringLiteral("Meier") : QStringLiteral("kam."));

    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_H, QStringLiteral("Meier"));
    QVERIFY(dialog);
    mnemonic(dialog, 'd');
    apptest::type(dialog->replacementEdit(), replacement);
    mnemonic(dialog, 'a');
    QVERIFY(searched(w));
    QCOMPARE(dialog->message(),
             QStringLiteral("%1 Stellen ersetzt.").arg(QLocale(QLocale::German).toString(
                 qlonglong(matchLines.size()))));
    QCOMPARE(area->topLine().paragraph, top.paragraph);
    QCOMPARE(caretText(), selectMatch ? replacement : before);
    QCOMPARE(area->buffer().paragraphAt(area->cursorPosition()), qsizetype(1000));

    w->BearbeitenRueckgaengig->trigger();
    QCOMPARE(area->text(), QString(text).replace(u'\n', QStringLiteral("\r\n")));
    QCOMPARE(area->topLine().paragraph, top.paragraph);
    QCOMPARE(caretText(), before);

    w->BearbeitenWiederherstellen->trigger();
    QCOMPARE(area->topLine().paragraph, top.paragraph);
    QCOMPARE(caretText(), selectMatch ? replacement : before);
    QVERIFY(area->storedText(0, area->storedLength()).contains(replacement));
}

// A found match is seen while the dialog keeps the focus, in every colour style; the focus in
// the style box hides the selection as it always does.
void TestFind::matchShowsInEveryStyle_data() {
    QTest::addColumn<QString>("style");
    const QStringList names = papyrant::StyleManager::instance().styleNames();
    QCOMPARE(names.size(), 13);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestFind::matchShowsInEveryStyle() {
    QFETCH(QString, style);
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("Vorne steht etwas.\nDie gesuchte Fläche ist hier."));
    w->CBX_Styles->setCurrentIndex(w->CBX_Styles->findText(style));
    QTRY_COMPARE(papyrant::StyleManager::instance().activeStyleName(), style);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EDI_text->setFocus();
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, QStringLiteral("gesuchte Fläche"));
    QVERIFY(dialog);
    // The offscreen platform does not always hand the activation over to the dialog.
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(searched(w));
    QCOMPARE(selection(w), qMakePair(qsizetype(23), qsizetype(38)));
    QVERIFY(!w->EDI_text->hasFocus());
    Painted painted = paintedSelection(w);
    QVERIFY2(painted.shown(),
             qPrintable(painted.selection.name() + " on " + painted.background.name()));

    QApplication::setActiveWindow(w);
    w->CBX_Styles->setFocus();
    QTRY_VERIFY(w->CBX_Styles->hasFocus());
    painted = paintedSelection(w);
    QCOMPARE(painted.selection.name(), painted.background.name());

    // Back in the dialog, Weitersuchen wraps to the same match, which shows again.
    QApplication::setActiveWindow(dialog);
    dialog->patternEdit()->setFocus();
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(searched(w));
    QCOMPARE(selection(w), qMakePair(qsizetype(23), qsizetype(38)));
    painted = paintedSelection(w);
    QVERIFY2(painted.shown(),
             qPrintable(painted.selection.name() + " on " + painted.background.name()));
}

// A match further down comes into view with lines of text above it and the line after it
// whole; one already in view with that room leaves the view where it is.
void TestFind::matchComesWithContext() {
    Started app;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Zeile %1%2\n").arg(i).arg(i == 150 || i == 153 ? " Ziel" : "");
    TFRM_main* w = ready(app, text);
    papyrant::TextArea* area = w->EDI_text;
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, QStringLiteral("Ziel"));
    QVERIFY(dialog);
    const qreal lineHeight = area->fontMetrics().height();
    for (int line : {150, 153}) {
        const papyrant::LineRef top = area->topLine();
        QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
        QVERIFY(searched(w));
        const qsizetype start = area->buffer().paragraphStart(line) + 10;
        QCOMPARE(selection(w), qMakePair(start, start + 4));
        const QRectF match = area->characterRect(start);
        const QRectF next = area->characterRect(area->buffer().paragraphStart(line + 1));
        QVERIFY2(match.top() >= 3 * lineHeight - 1, qPrintable(QString::number(match.top())));
        QVERIFY(!next.isEmpty());
        QVERIFY(next.bottom() <= area->viewport()->height());
        if (line == 153)
            QCOMPARE(area->topLine(), top);
    }
    // Upward, a match above the view comes with its lines above too.
    area->setCursorPosition(area->buffer().length());
    mnemonic(dialog, 'o');
    dialog->patternEdit()->setFocus();
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(searched(w));
    const qsizetype start = area->buffer().paragraphStart(153) + 10;
    QCOMPARE(selection(w), qMakePair(start, start + 4));
    QVERIFY(area->characterRect(start).top() >= 3 * lineHeight - 1);
}

void TestFind::invalidExpression() {
    Started app;
    TFRM_main* w = ready(app, QStringLiteral("(a"));
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, QStringLiteral("(a"));
    QVERIFY(dialog);
    mnemonic(dialog, 'r');
    dialog->patternEdit()->setFocus();
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(searched(w));
    QVERIFY2(dialog->message().startsWith(QStringLiteral("Ungültiger Ausdruck: ")),
             qPrintable(dialog->message()));
    QVERIFY(!w->EDI_text->hasSelection());
}

void TestFind::undoAndSelectAllFromTheMenu() {
    Started app;
    TFRM_main* w = ready(app, QString());
    QVERIFY(!w->BearbeitenRueckgaengig->isEnabled());
    QVERIFY(!w->BearbeitenWiederherstellen->isEnabled());
    QTest::keyClicks(w->EDI_text, QStringLiteral("abc"));
    QVERIFY(w->BearbeitenRueckgaengig->isEnabled());
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selection(w), qMakePair(qsizetype(0), qsizetype(3)));
    // With the focus in the style box the menu still acts on the text area.
    w->CBX_Styles->setFocus();
    w->BearbeitenRueckgaengig->trigger();
    QCOMPARE(w->EDI_text->text(), QString());
    QVERIFY(w->BearbeitenWiederherstellen->isEnabled());
    w->BearbeitenWiederherstellen->trigger();
    QCOMPARE(w->EDI_text->text(), QStringLiteral("abc"));
}

void TestFind::goToLine_data() {
    QTest::addColumn<int>("lines"); // 5: a short letter; more: lines of "x"
    QTest::addColumn<QStringList>("typed"); // one entry for each Return
    QTest::addColumn<qsizetype>("caret");
    // What the dialog says after each Return while it stays open; then Escape closes it.
    QTest::addColumn<QStringList>("messages");
    const QString refused = QStringLiteral("Diese Zeile gibt es nicht.");
    QTest::newRow("line 3") << 5 << QStringList{"3"} << qsizetype(10) << QStringList{};
    QTest::newRow("first") << 5 << QStringList{"1"} << qsizetype(0) << QStringList{};
    QTest::newRow("last, empty") << 5 << QStringList{"5"} << qsizetype(17) << QStringList{};
    QTest::newRow("out of range") << 5 << QStringList{"6"} << qsizetype(7) << QStringList{refused};
    QTest::newRow("zero") << 5 << QStringList{"0"} << qsizetype(7) << QStringList{refused};
    QTest::newRow("not a number") << 5 << QStringList{"x"} << qsizetype(7) << QStringList{refused};
    QTest::newRow("out of range, then a right one")
        << 5 << QStringList{"6", "4"} << qsizetype(15) << QStringList{refused};
    // Numbers from 1.000 on are shown grouped and taken either way; a group of other than three
    // digits is no number.
    QTest::newRow("grouped") << 12345 << QStringList{"12.000"} << qsizetype(2 * 11999)
                             << QStringList{};
    QTest::newRow("plain") << 12345 << QStringList{"12000"} << qsizetype(2 * 11999)
                           << QStringList{};
    QTest::newRow("the last, grouped") << 12345 << QStringList{"12.345"} << qsizetype(2 * 12344)
                                       << QStringList{};
    QTest::newRow("grouped, out of range")
        << 12345 << QStringList{"12.346"} << qsizetype(2 * 1000 + 1) << QStringList{refused};
    QTest::newRow("badly grouped, then right")
        << 12345 << QStringList{"1.20.00", "1.200"} << qsizetype(2 * 1199) << QStringList{refused};
}

void TestFind::goToLine() {
    QFETCH(int, lines);
    QFETCH(QStringList, typed);
    QFETCH(qsizetype, caret);
    QFETCH(QStringList, messages);
    Started app;
    // Five lines, the caret in the second; or many, the caret in line 1.001.
    TFRM_main* w = ready(app, lines == 5 ? QStringLiteral("eins\nzwei\ndrei\nv\n")
                                         : QStringLiteral("x\n").repeated(lines - 1) + u'x');
    w->EDI_text->setCursorPosition(lines == 5 ? 7 : 2 * 1000 + 1);
    QString prompt;
    QStringList shown;
    QString prefilled;
    dialogs::Step typeLine = [&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        if (prompt.isEmpty()) {
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->buddy() == edit)
                    prompt = modal->windowTitle() + u'|' + l->text();
            prefilled = edit->text();
        }
        const QString line = typed.takeFirst();
        edit->selectAll();
        QTest::keyClicks(edit, line);
        QTest::keyClick(edit, Qt::Key_Return);
        // What a dialog that stayed open says.
        if (modal->isVisible())
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (!l->buddy())
                    shown << l->text();
    };
    QList<dialogs::Step> steps;
    for (qsizetype i = 0; i < typed.size(); ++i)
        steps << dialogs::mayStayOpen(typeLine);
    dialogs::Driver driver(steps);
    QTest::keyClick(w, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(prompt, lines == 5 ? QStringLiteral("Gehe zu Zeile|Zeile (1 bis 5):")
                                : QStringLiteral("Gehe zu Zeile|Zeile (1 bis 12.345):"));
    QCOMPARE(prefilled, lines == 5 ? QStringLiteral("2") : QStringLiteral("1.001"));
    QCOMPARE(shown, messages);
    QVERIFY(driver.done());
    QCOMPARE(w->EDI_text->cursorPosition(), caret);
    QVERIFY(!w->EDI_text->hasSelection());
}

// The line gone to is shown whole with the three lines above it, wherever it lies and whatever
// part of a line the viewport's height leaves over at its bottom.
void TestFind::goToLineComesWithContext_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("taller"); // pixels added to the window's height
    for (int taller : {0, 5, 9})
        for (int line : {2, 5, 6, 1500, 2997, 3000})
            QTest::addRow("line %d, %d px taller", line, taller) << line << taller;
}

void TestFind::goToLineComesWithContext() {
    QFETCH(int, line);
    QFETCH(int, taller);
    Started app;
    QString text;
    for (int i = 1; i <= 3000; ++i)
        text += QStringLiteral("Zeile %1 ÄÖÜ\n").arg(i);
    text.chop(1);
    TFRM_main* w = ready(app, text);
    w->resize(w->width(), w->height() + taller);
    papyrant::TextArea* area = w->EDI_text;
    area->setCursorPosition(area->buffer().paragraphStart(line < 1000 ? 1400 : 100));
    dialogs::Driver driver(dialogs::mayStayOpen([line](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(line));
        QTest::keyClick(edit, Qt::Key_Return);
    }));
    QTest::keyClick(w, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(driver.done());
    QCOMPARE(area->cursorPosition(), area->buffer().paragraphStart(line - 1));
    const int height = area->viewport()->height();
    for (int shown = std::max(1, line - 3); shown <= line; ++shown) {
        const QRectF rect = area->characterRect(area->buffer().paragraphStart(shown - 1));
        QVERIFY2(!rect.isEmpty() && rect.top() >= 0 && rect.bottom() <= height,
                 qPrintable(QStringLiteral("line %1 at %2 to %3 of %4")
                                .arg(shown)
                                .arg(rect.top())
                                .arg(rect.bottom())
                                .arg(height)));
    }
}

// An expression that backtracks until the engine gives up, on each of many lines: the window
// goes on, the dialog shows progress, Escape stops it and the text can be edited again. The
// lines are so many that the search cannot end while a loaded machine keeps this thread waiting.
void TestFind::escapeStopsALongSearch() {
    papyrant::TextFinder::setProgressDelay(0);
    Started app;
    TFRM_main* w = ready(app, (QString(40, u'a') + QStringLiteral("b\n")).repeated(100000));
    papyrant::SearchDialog* dialog = openDialog(w, Qt::Key_F, QStringLiteral("(a+)+$"));
    QVERIFY(dialog);
    mnemonic(dialog, 'r');
    dialog->patternEdit()->setFocus();
    QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
    QVERIFY(w->finder()->isBusy());
    QVERIFY(w->EDI_text->isReadOnly());
    QVERIFY(!dialog->findButton()->isEnabled());
    QTRY_VERIFY(dialog->message().startsWith(QStringLiteral("Suche läuft … ")));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!w->finder()->isBusy());
    QCOMPARE(dialog->message(), QStringLiteral("Suche abgebrochen."));
    QVERIFY(dialog->isVisible());
    QVERIFY(!w->EDI_text->isReadOnly());
    QVERIFY(dialog->findButton()->isEnabled());
    // A second Escape closes the dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
}

PAPYRANT_APP_TEST_MAIN(TestFind)
#include "tst_find.moc"
