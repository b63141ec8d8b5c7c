/*
 * Drives the program's real main window and compares its commands, bars, text area, start state
 * and stored settings with literal expected values. A test builds a Started, takes the TFRM_main
 * from window(), acts on it with Qt Test's key and mouse events or direct calls, and reads the
 * result from widgets, from globals such as inipfad and stilindex, or from Papyrant.ini. Order
 * matters with the settings: a prepared file has to be in the folder before Started is built, and
 * the stored result is read only after the window has closed. State that may settle in the event
 * loop is polled with the QTRY macros first, and the values that depend on it are then compared
 * directly.
 */
#include "editor/apptest.h"
#include "testfiles.h"

#include "core/errorreport.h"
#include "editor/pathlabel.h"
#include "editor/textarea.h"
#include "report/printform.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <memory>

using apptest::Started;

using testfiles::readAll;
using testfiles::writeAll;

namespace {

// Turns a separator into "-", so one list comparison pins both the order of the entries and where
// the groups are divided.
QStringList texts(const QList<QAction*>& actions) {
    QStringList list;
    for (QAction* a : actions)
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test itself: it fills the rows for the slot of the same name without the suffix.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commandTable_data();
    void commandTable();
    void menuOrder();
    void toolBarOrderAndTooltips();
    void barSizesInEveryStyle();
    void clipboardStates_data();
    void clipboardStates();
    void editMenuFromKeyboard();
    void textAreaBehaviour();
    void textAreaLook();
    void startState();
    void statusBarShortensLongNames();
    void firstStartAndClose();
    void storedBoundsAppliedAsRead();
    void secondCloseKeepsLines();
    void maximisedCloseStoresNormalBounds();
    void unwritableSettingsStillEnd();
    void errorReportText_data();
    void errorReportText();

private:
    // Built by the first row that needs it and dropped by init() when a different test begins, so
    // it does not live on beside the instances that the other tests start themselves.
    std::unique_ptr<Started> m_commandTableApp; // one start for all rows of the command table
};

// Qt Test calls this before every data row, not just once per function. currentTestFunction()
// gives the name without the row, so the shared instance survives from one commandTable row to the
// next.
void TestMainWindow::init() {
    if (qstrcmp(QTest::currentTestFunction(), "commandTable") != 0)
        m_commandTableApp.reset();
}

void TestMainWindow::commandTable_data() {
    // The columns have to agree in order and type with the values streamed into each row, and in
    // name and type with the QFETCH lines in commandTable().
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<int>("image");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("New") << 0 << "DateiNeu"
                         << "Datei"
                         << "&Neu"
                         << "Neue Textdatei erstellen" << 0 << QKeySequence();
    QTest::newRow("Open") << 1 << "DateiOeffnen"
                          << "Datei"
                          << "Ö&ffnen"
                          << "Textdatei öffnen" << 1 << QKeySequence();
    QTest::newRow("Save") << 2 << "DateiSpeichern"
                          << "Datei"
                          << "&Speichern"
                          << "Textdatei speichern" << 2 << QKeySequence();
    QTest::newRow("Save As") << 3 << "DateiSpeichernAls"
                             << "Datei"
                             << "Speichern &als"
                             << "Textdatei speichern als ..." << 3 << QKeySequence();
    // Position and image are separate numbers: this command is fifth in the list (position 4) but
    // uses image 9, which moves Exit and the ones after it one image behind their position.
    QTest::newRow("Print") << 4 << "DateiDrucken"
                           << "Datei"
                           << "&Drucken"
                           << "Datei ausdrucken" << 9 << QKeySequence();
    QTest::newRow("Exit") << 5 << "DateiBeenden"
                          << "Datei"
                          << "Be&enden"
                          << "Programm beenden" << 4 << QKeySequence();
    QTest::newRow("About") << 6 << "HilfeUeber"
                           << "Hilfe"
                           << "Über Papyrant"
                           << "Infos über dieses Programm" << 5 << QKeySequence();
    QTest::newRow("Cut") << 7 << "EditCut1"
                         << "Bearbeiten"
                         << "&Ausschneiden"
                         << "Ausschneiden" << 6 << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("Copy") << 8 << "EditCopy1"
                          << "Bearbeiten"
                          << "&Kopieren"
                          << "Kopieren" << 7 << QKeySequence(Qt::CTRL | Qt::Key_C);
    QTest::newRow("Paste") << 9 << "EditPaste1"
                           << "Bearbeiten"
                           << "&Einfügen"
                           << "Einfügen" << 8 << QKeySequence(Qt::CTRL | Qt::Key_V);
    // After the three described ones, without glyphs.
    struct Added {
        // Serves twice, as the name of the data row and as the object name expected of the action.
        const char* name;
        const char* caption;
        const char* tooltip;
        QKeySequence shortcut;
    };
    // The order of the entries is part of the expectation, because positions are counted up from
    // 10: Rückgängig is 10, Wiederherstellen 11, and so on to Gehe zu Zeile at 17. An entry
    // inserted in the middle shifts the expected position of all that follow.
    const Added added[] = {
        {"BearbeitenRueckgaengig", "&Rückgängig", "Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"BearbeitenWiederherstellen", "Wieder&herstellen", "Wiederherstellen",
         QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"BearbeitenAllesMarkieren", "Alles &markieren", "Alles markieren",
         QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"BearbeitenSuchen", "&Suchen …", "Suchen", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"BearbeitenWeitersuchen", "&Weitersuchen", "Weitersuchen", QKeySequence(Qt::Key_F3)},
        {"BearbeitenVorherigesSuchen", "&Vorheriges suchen", "Vorheriges suchen",
         QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"BearbeitenErsetzen", "Erse&tzen …", "Ersetzen", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"BearbeitenGeheZuZeile", "&Gehe zu Zeile …", "Gehe zu Zeile",
         QKeySequence(Qt::CTRL | Qt::Key_G)},
    };
    int position = 10;
    // The image of -1 stands for a command without an icon; commandTable() then demands a null
    // icon.
    for (const Added& a : added)
        QTest::newRow(a.name) << position++ << a.name << "Bearbeiten" << a.caption << a.tooltip
                              << -1 << a.shortcut;
}

void TestMainWindow::commandTable() {
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(int, image);
    QFETCH(QKeySequence, shortcut);
    if (!m_commandTableApp)
        m_commandTableApp = std::make_unique<Started>();
    // value() gives a null pointer for a position that does not exist, so a missing command fails
    // at the next check instead of crashing the run.
    QAction* action = m_commandTableApp->window()->ALI_main.value(position);
    QVERIFY(action);
    QCOMPARE(action->objectName(), name);
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->toolTip(), tooltip);
    // A command without a glyph must carry -1 explicitly: a property that was never set would
    // convert to 0, which is a valid image number.
    QCOMPARE(action->property("imageIndex").toInt(), image);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->icon().isNull(), image < 0);
    QVERIFY(action->statusTip().isEmpty()); // hints never go to the status bar
}

void TestMainWindow::menuOrder() {
    Started app;
    QMenuBar* bar = app.window()->MNU_Main;
    // The ampersands belong to the compared text, so a changed mnemonic fails here as well as a
    // changed word or order.
    QCOMPARE(texts(bar->actions()), (QStringList{"&Datei", "&Bearbeiten", "&Hilfe"}));
    QCOMPARE(texts(app.window()->Datei1->actions()),
             (QStringList{"&Neu", "Ö&ffnen", "&Speichern", "Speichern &als", "&Drucken", "-",
                          "Be&enden"}));
    // The menu has its own order, independent of the command table: Kopieren comes first here,
    // while Ausschneiden has the lowest position of the three in the table.
    QCOMPARE(
        texts(app.window()->Bearbeiten1->actions()),
        (QStringList{"&Kopieren", "&Einfügen", "&Ausschneiden", "-", "&Rückgängig",
                     "Wieder&herstellen", "-", "Alles &markieren", "-", "&Suchen …",
                     "&Weitersuchen", "&Vorheriges suchen", "Erse&tzen …", "&Gehe zu Zeile …"}));
    QCOMPARE(texts(app.window()->Hilfe1->actions()), QStringList{"Über Papyrant"});
    // The menu shows Qt's German name of the Ctrl key.
    QCOMPARE(app.window()->EditCut1->shortcut().toString(QKeySequence::NativeText),
             QStringLiteral("Strg+X"));
}

void TestMainWindow::toolBarOrderAndTooltips() {
    Started app;
    TFRM_main* w = app.window();
    QList<QWidget*> items;
    // Widgets placed in a tool bar are represented by actions too, so walking the actions finds
    // the spacers and the style box along with the buttons, in bar order.
    for (QAction* a : w->TBR_main->actions())
        items << w->TBR_main->widgetForAction(a);
    QStringList names;
    for (QWidget* item : items)
        names << item->objectName();
    QCOMPARE(names,
             (QStringList{"BTN_close", "BTN_dummy1", "BTN_new", "BTN_open", "BTN_save",
                          "BTN_save_as", "BTN_Drucken", "BTN_dummy2", "BTN_copy", "BTN_cut",
                          "BTRN_paste", "BTN_dummy3", "BTN_info", "BTN_Dummy4", "CBX_Styles"}));
    // right() is the last pixel inside a widget, so neighbours that touch still pass: a 23 pixel
    // button at 0 has right() 22, and the next one starts at 23. An overlap or a swapped pair
    // fails.
    for (int i = 1; i < items.size(); ++i)
        QVERIFY2(items[i - 1]->geometry().right() < items[i]->geometry().left(),
                 qPrintable(names[i]));
    QCOMPARE(w->BTN_copy->toolTip(), QStringLiteral("Kopieren"));
    QCOMPARE(w->CBX_Styles->toolTip(), QStringLiteral("Farbstyle auswählen"));
    QCOMPARE(w->CBX_Styles->size(), QSize(130, 21));
    QVERIFY(w->CBX_Styles->isEditable());
    QCOMPARE(w->CBX_Styles->maxVisibleItems(), 8);

    // Pointing at the print button shows no tooltip; pointing at the copy button shows one.
    auto pointAt = [](QWidget* button) {
        // Sending the help event directly replaces the mouse resting on the button, so the check
        // depends neither on the hover delay nor on the real pointer. The event carries the same
        // point twice, in the button's coordinates and on the screen.
        QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &tip);
    };
    // The print button is tried first because a tip still showing from the copy button would spoil
    // the check that none is visible.
    QToolTip::hideText();
    pointAt(w->BTN_Drucken);
    QVERIFY(!QToolTip::isVisible());
    pointAt(w->BTN_copy);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Kopieren"));
    QToolTip::hideText();
    // The missing tooltip must not come from a button cut off from its command: it is still bound
    // to the print action.
    QCOMPARE(w->BTN_Drucken->defaultAction(), w->DateiDrucken);
}

// The tool bar's items stand at the left edges and in the sizes of the window's table, the
// bars have their heights, and a colour style brings no spacing or margins of its own.
void TestMainWindow::barSizesInEveryStyle() {
    struct Item {
        const char* name;
        int left;
        QSize size;
    };
    // Each left edge is the sum of the widths before it: 0 + 23 = 23, + 8 = 31, + 23 = 54, up to
    // 254 + 8 = 262 for the style box. Changing one width therefore means changing every left edge
    // after it.
    const Item items[] = {
        {"BTN_close", 0, {23, 22}},   {"BTN_dummy1", 23, {8, 22}},  {"BTN_new", 31, {23, 22}},
        {"BTN_open", 54, {23, 22}},   {"BTN_save", 77, {23, 22}},   {"BTN_save_as", 100, {23, 22}},
        {"BTN_Drucken", 123, {23, 22}}, {"BTN_dummy2", 146, {8, 22}}, {"BTN_copy", 154, {23, 22}},
        {"BTN_cut", 177, {23, 22}},   {"BTRN_paste", 200, {23, 22}}, {"BTN_dummy3", 223, {8, 22}},
        {"BTN_info", 231, {23, 22}},  {"BTN_Dummy4", 254, {8, 22}}, {"CBX_Styles", 262, {130, 21}},
    };
    Started app;
    TFRM_main* w = app.window();
    // With a single entry in the box the loop would never see a change from one style to another.
    QVERIFY(w->CBX_Styles->count() > 1);
    // Round -1 leaves the box alone and measures the window as it came up; the rounds from 0 on
    // select the entry of that index.
    for (int style = -1; style < w->CBX_Styles->count(); ++style) {
        // First as started, then every style chosen through the box.
        if (style >= 0) {
            w->CBX_Styles->setCurrentIndex(style);
            QTRY_COMPARE(papyrant::StyleManager::instance().activeStyleName(),
                         w->CBX_Styles->itemText(style));
        }
        const QString where = style < 0 ? QStringLiteral("at start") : w->CBX_Styles->itemText(style);
        // Only the height is polled. Once the bar has reached it, the layout is taken as settled
        // and the remaining geometry is compared without waiting.
        QTRY_COMPARE(w->TBR_main->height(), 25);
        QCOMPARE(w->TBR_main->x(), 0);
        QCOMPARE(w->TBR_main->width(), w->width());
        QCOMPARE(w->STB_Main->height(), 19);
        QCOMPARE(w->STB_Main->geometry().bottom(), w->rect().bottom());
        QCOMPARE(w->STB_Main->width(), w->width());
        // The text area fills what lies between.
        QCOMPARE(w->EDI_text->y(), w->TBR_main->geometry().bottom() + 1);
        QCOMPARE(w->EDI_text->geometry().bottom() + 1, w->STB_Main->y());
        for (const Item& item : items) {
            auto* widget = w->TBR_main->findChild<QWidget*>(QString::fromLatin1(item.name));
            QVERIFY2(widget, item.name);
            const QRect r = widget->geometry();
            // Holds style, item and measured rectangle, because a failure inside two nested loops
            // would otherwise not tell which combination broke. The named array also keeps the
            // bytes alive that constData() points to.
            const QByteArray what = where.toUtf8() + ": " + item.name + " at " +
                                    QByteArray::number(r.x()) + "," + QByteArray::number(r.y()) +
                                    " " + QByteArray::number(r.width()) + "x" +
                                    QByteArray::number(r.height());
            QVERIFY2(r.left() == item.left && r.size() == item.size, what.constData());
            // The vertical place is left open within the 25 pixel bar: a button 22 high may start
            // at 0 to 3, the 21 pixel style box at 0 to 4.
            QVERIFY2(r.top() >= 0 && r.bottom() < 25, what.constData());
            QVERIFY2(widget->isVisible(), what.constData());
        }
    }
}

// The first four columns describe the situation to set up, the last three the expected state of
// the commands.
void TestMainWindow::clipboardStates_data() {
    QTest::addColumn<bool>("focusOnText");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("clipboardText");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("paste");
    QTest::newRow("text, nothing selected, empty clipboard")
        << true << false << false << false << false << false << false;
    QTest::newRow("text, one character selected")
        << true << true << false << false << true << true << false;
    QTest::newRow("text, clipboard holds text")
        << true << false << true << false << false << false << true;
    // The one row in which both cut and paste are expected, so it is also the one that goes on to
    // the click sequence at the end of clipboardStates().
    QTest::newRow("text, selection and clipboard")
        << true << true << true << false << true << true << true;
    // Read-only text can still be copied but neither cut nor replaced, even with text waiting in
    // the clipboard.
    QTest::newRow("read-only text with selection")
        << true << true << true << true << false << true << false;
    // Selection and clipboard text are both present here, so the focus alone has to account for
    // all three commands being off.
    QTest::newRow("style box focused") << false << true << true << false << false << false << false;
}

void TestMainWindow::clipboardStates() {
    QFETCH(bool, focusOnText);
    QFETCH(bool, selection);
    QFETCH(bool, clipboardText);
    QFETCH(bool, readOnly);
    QFETCH(bool, cut);
    QFETCH(bool, copy);
    QFETCH(bool, paste);
    Started app;
    TFRM_main* w = app.window();
    // The clipboard outlives a single Started, so text left by an earlier row would enable Paste
    // where this row expects it off.
    QApplication::clipboard()->clear();
    if (clipboardText)
        QApplication::clipboard()->setText(QStringLiteral("aus der Ablage"));
    w->EDI_text->setText(QStringLiteral("Hallo Welt"));
    w->EDI_text->setReadOnly(readOnly);
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w);
    w->EDI_text->setFocus();
    if (selection) {
        w->EDI_text->select(0, 1);
    }
    // The focus moves away last, after the text area has had it and the selection has been made,
    // so the row tests leaving the text rather than never having been in it.
    if (!focusOnText)
        w->CBX_Styles->setFocus();
    // Waits for the first state only; the other actions and the buttons must agree by then.
    QTRY_COMPARE(w->EditCut1->isEnabled(), cut);
    QCOMPARE(w->EditCopy1->isEnabled(), copy);
    QCOMPARE(w->EditPaste1->isEnabled(), paste);
    // The tool buttons show the same states.
    QCOMPARE(w->BTN_cut->isEnabled(), cut);
    QCOMPARE(w->BTN_copy->isEnabled(), copy);
    QCOMPARE(w->BTRN_paste->isEnabled(), paste);

    if (cut && paste) {
        // Cut through the tool button moves the selection to the clipboard; paste brings it back.
        QTest::mouseClick(w->BTN_cut, Qt::LeftButton);
        // The selection was select(0, 1), the first letter. Cutting it leaves the caret at the
        // start, which is why the paste below restores the original text exactly.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("H"));
        QCOMPARE(w->EDI_text->text(), QStringLiteral("allo Welt"));
        QTRY_VERIFY(!w->EditCut1->isEnabled());
        QTest::mouseClick(w->BTRN_paste, Qt::LeftButton);
        QCOMPARE(w->EDI_text->text(), QStringLiteral("Hallo Welt"));
        // Paste follows the text area turning read-only at once.
        w->EDI_text->setReadOnly(true);
        // Checked without polling, so the action must already be off when setReadOnly() returns.
        QVERIFY(!w->EditPaste1->isEnabled());
    }
}

// Opening the edit menu with Alt+B keeps the text area as the commands' target.
void TestMainWindow::editMenuFromKeyboard() {
    Started app;
    TFRM_main* w = app.window();
    w->activateWindow();
    // The menu is opened through key input, so the test stops here if the window does not become
    // active.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EDI_text->setText(QStringLiteral("Hallo Welt"));
    w->EDI_text->setFocus();
    w->EDI_text->selectAll();
    QTRY_VERIFY(w->EditCopy1->isEnabled());
    // B is the mnemonic of "&Bearbeiten" in the menu bar; renaming the menu would change the key
    // needed here.
    QTest::keyClick(w, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(w->Bearbeiten1->isVisible());
    QVERIFY(w->EditCopy1->isEnabled());
    QVERIFY(w->EditCut1->isEnabled());
    // Choosing Kopieren from the open menu copies the text area's selection.
    QApplication::clipboard()->clear();
    // The key goes to the open menu itself, where K is the mnemonic of "&Kopieren". The clipboard
    // was emptied just before, so the text found afterwards can only come from this copy.
    QTest::keyClick(w->Bearbeiten1, Qt::Key_K);
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("Hallo Welt"));
    QTRY_VERIFY(!w->Bearbeiten1->isVisible());
}

void TestMainWindow::textAreaBehaviour() {
    Started app;
    TFRM_main* w = app.window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The text area must have the focus right after the start, since nothing here has set it. The
    // cast gives both sides the same type, as QCOMPARE requires.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->EDI_text));
    QCOMPARE(w->EDI_text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTest::keyClicks(w->EDI_text, QStringLiteral("Zeile"));
    QTest::keyClick(w->EDI_text, Qt::Key_Return);
    QTest::keyClicks(w->EDI_text, QStringLiteral("zwei"));
    // A line break typed with Enter is handed out as CR and LF together.
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Zeile\r\nzwei"));
    // Typing can be taken back.
    QTest::keyClick(w->EDI_text, Qt::Key_Z, Qt::ControlModifier);
    // How much one undo takes back is left open; the text only has to differ. The single redo that
    // follows must then restore all of it.
    QVERIFY(w->EDI_text->text() != QStringLiteral("Zeile\r\nzwei"));
    QTest::keyClick(w->EDI_text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Zeile\r\nzwei"));
    // Shift+Enter breaks the line as Enter does; Strg+Tab types a tab.
    QTest::keyClick(w->EDI_text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(w->EDI_text, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Zeile\r\nzwei\r\n\t"));
    QVERIFY(w->EDI_text->hasFocus());
    // Tab is not typed: it moves the focus on to the style box.
    QTest::keyClick(w->EDI_text, Qt::Key_Tab);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Zeile\r\nzwei\r\n\t"));
    QTRY_VERIFY(w->CBX_Styles->hasFocus());

    // A long line wraps at the area's edge, after a space where there is one and anywhere in a
    // word too long for a line; it is handed on as its screen lines.
    w->EDI_text->setText(QString(400, u'x').replace(50, 1, u' '));
    // The text is 50 x, one space and 349 x, 400 characters in all. The first line should end
    // after the space, and more than two lines means that the long run was itself broken at least
    // once.
    const QStringList lines = w->EDI_text->displayedLines();
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.front(), QString(50, u'x') + u' ');
    // Joining without a separator gives 400 again only if wrapping neither lost characters nor
    // added line breaks.
    QCOMPARE(lines.join(QString()).size(), 400);
    // Trailing space is trimmed before measuring, so only the visible part of a line counts
    // against the width of the viewport.
    const QFontMetricsF metrics(w->EDI_text->font());
    for (const QString& line : lines)
        QVERIFY(metrics.horizontalAdvance(line.trimmed()) <= w->EDI_text->viewport()->width());
    // The status bar's panel spans the bar.
    QVERIFY(w->STB_Panel0->width() > w->STB_Main->width() / 2);
}

namespace {

// How many pixels of the area's visible text show the colour.
int pixelsOf(QWidget* viewport, const QColor& colour) {
    // Paints the widget into an image in a format without transparency, so its pixels compare
    // equal to the opaque value of rgb(). Only exact matches count: blended pixels at the edges of
    // letters are left out.
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)).rgb() == colour.rgb();
    return count;
}

} // namespace

// The text area's font, its scroll bars, and a selection seen only while the area has the
// focus, as painted.
void TestMainWindow::textAreaLook() {
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(w->EDI_text->font().family(), QStringLiteral("Tahoma"));
    // pixelSize() is -1 for a font sized in points, so this also pins that the size is given in
    // pixels.
    QCOMPARE(w->EDI_text->font().pixelSize(), 13);
    QCOMPARE(w->EDI_text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w->EDI_text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(w->EDI_text->verticalScrollBar()->isVisible());
    QVERIFY(!w->EDI_text->horizontalScrollBar()->isVisible());

    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EDI_text->setText(QStringLiteral("Markierter Text, recht lang, damit er Fläche hat"));
    w->EDI_text->setFocus();
    w->EDI_text->selectAll();
    // Taken from the Active group, the colours of a window in use, and kept for all three
    // measurements so that they look for the same colour.
    const QColor highlight = w->EDI_text->palette().color(QPalette::Active, QPalette::Highlight);
    QTRY_VERIFY(w->EDI_text->hasFocus());
    QVERIFY(pixelsOf(w->EDI_text->viewport(), highlight) > 100);
    w->CBX_Styles->setFocus();
    QTRY_VERIFY(!w->EDI_text->hasFocus());
    // Not one highlighted pixel may remain, yet the selection itself must still exist: losing the
    // focus changes the painting, not the selected range.
    QCOMPARE(pixelsOf(w->EDI_text->viewport(), highlight), 0);
    QVERIFY(w->EDI_text->hasSelection());
    w->EDI_text->setFocus();
    QTRY_VERIFY(pixelsOf(w->EDI_text->viewport(), highlight) > 100);
}

void TestMainWindow::startState() {
    Started app;
    QCOMPARE(versionstext, QStringLiteral("2020.08"));
    // Started was given no name here, and the user is then "tester"; the settings tests pass
    // "anna" instead, which becomes the name of the section in the file.
    QCOMPARE(benutzer, QStringLiteral("tester"));
    QCOMPARE(startverzeichnis, QDir::toNativeSeparators(app.folder()));
    QCOMPARE(inipfad, startverzeichnis + QDir::separator() + "Papyrant.ini");
    QVERIFY(inidatei == nullptr);
    QCOMPARE(app.window()->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(app.window()->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QVERIFY(app.window()->EDI_text->text().isEmpty());
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("Papyrant"));
    QVERIFY(FRM_about && FRM_drucken);
    // The print form already exists after the start but stays hidden.
    QVERIFY(!FRM_drucken->isVisible());
}

// A path longer than the panel loses its middle, never its end; the panel's text stays whole and
// the window does not grow for it.
void TestMainWindow::statusBarShortensLongNames() {
    Started app;
    TFRM_main* w = app.window();
    w->resize(400, 300);
    QString folder = app.folder();
    // Each round adds 33 characters, 198 in total, which makes the path far too long for a window
    // 400 pixels wide.
    for (int i = 0; i < 6; ++i)
        folder += QStringLiteral("/ein-ziemlich-langer-ordnername-%1").arg(i);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Einkaufsliste.txt");
    writeAll(path, "Brot");
    w->openFile(path);
    QCOMPARE(w->STB_Panel0->text(), path);
    // A label normally asks for room for its whole text, which would push the window wider; the
    // width has to stay as set.
    QTRY_COMPARE(w->width(), 400);
    auto* panel = qobject_cast<papyrant::PathLabel*>(w->STB_Panel0);
    QVERIFY(panel);
    const QString shown = panel->shownText();
    // U+2026 is the ellipsis put in place of the removed middle. The next checks pin what stays
    // around it: the full file name at the end and the first four characters of the path.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral("Einkaufsliste.txt")));
    QVERIFY(shown.startsWith(path.left(4)));
    QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width());
    // With no accessible name set, assistive tools fall back on the label's text; by either way
    // they must get the full path, not the shortened one.
    QCOMPARE(panel->accessibleName().isEmpty() ? panel->text() : panel->accessibleName(), path);

    // Wide enough again, or a short name: shown whole.
    w->resize(4000, 300);
    QTRY_COMPARE(panel->shownText(), path);
    w->resize(400, 300);
    // The opened file was not edited, so New asks nothing and the short default name replaces the
    // path.
    QTest::mouseClick(w->BTN_new, Qt::LeftButton);
    QCOMPARE(panel->shownText(), QStringLiteral("unbenannt.txt"));
}

void TestMainWindow::firstStartAndClose() {
    Started app(QStringLiteral("anna"));
    TFRM_main* w = app.window();
    QCOMPARE(w->frameGeometry(), QRect(5, 5, 870, 580));
    QCOMPARE(stilindex, 0);
    // Starting alone writes no settings; the file appears with the close further down.
    QVERIFY(!QFile::exists(app.path("Papyrant.ini")));
    // The first paint switches to the first style, and the box shows it.
    QTRY_COMPARE(w->CBX_Styles->currentText(), QStringLiteral("Amethyst Kamri"));
    // Text that the user has not changed is closed without a question.
    w->EDI_text->setText(QStringLiteral("geladen"));
    QTest::mouseClick(w->BTN_close, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    // The first start comes up in the first style, "Amethyst Kamri", and stores its position.
    QCOMPARE(
        readAll(app.path("Papyrant.ini")),
        QByteArray("[anna]\nLeft  :=5\nTop   :=5\nHeight:=580\nWidth :=870\nColor :=0\n-=-\n"));
}

void TestMainWindow::storedBoundsAppliedAsRead() {
    QTemporaryDir dir;
    // Values may be decimal or hexadecimal with either prefix: $10 is read as 16 and 0x400 as
    // 1024, as the expected rectangle shows.
    writeAll(dir.filePath("Papyrant.ini"),
             "[anna]\nLeft  :=2\nTop   :=$10\nHeight:=300\nWidth :=0x400\nColor :=12\n");
    Started app(QStringLiteral("anna"), dir.path());
    QCOMPARE(app.window()->frameGeometry(), QRect(2, 16, 1024, 300));
    QCOMPARE(stilindex, 12);
}

void TestMainWindow::secondCloseKeepsLines() {
    QTemporaryDir dir;
    // The section of another user and the line Mine=1 are there to be preserved. Only Width is
    // stored for anna, so the other values have to be added on close.
    writeAll(dir.filePath("Papyrant.ini"), "[ben]\nColor :=10\n[anna]\nWidth :=900\nMine=1\n");
    {
        // The inner block ends the first instance before the second one starts and reads the file
        // it left.
        Started app(QStringLiteral("anna"), dir.path());
        app.window()->move(40, 50);
        app.window()->close();
    }
    const QByteArray first = readAll(dir.filePath("Papyrant.ini"));
    // Width keeps its place and the new lines follow Mine=1. The comparison stops before the
    // colour's value, which this test does not fix.
    QVERIFY2(first.startsWith("[ben]\nColor :=10\n[anna]\nWidth :=900\nMine=1\nLeft  :=40\nTop   "
                              ":=50\nHeight:=580\nColor :="),
             first.constData());
    {
        Started app(QStringLiteral("anna"), dir.path());
        // Position and width come from the file, the height is the 580 stored by the first close.
        QCOMPARE(app.window()->frameGeometry(), QRect(40, 50, 900, 580));
        app.window()->move(41, 50);
        app.window()->close();
    }
    // The second close may change just the moved coordinate. Comparing the whole file shows that
    // lines are updated in place, neither repeated nor reordered.
    QByteArray expected = first;
    expected.replace("Left  :=40", "Left  :=41");
    QCOMPARE(readAll(dir.filePath("Papyrant.ini")), expected);
}

void TestMainWindow::maximisedCloseStoresNormalBounds() {
    Started app(QStringLiteral("anna"));
    TFRM_main* w = app.window();
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    w->close();
    // Closing has to leave the maximised state; the stored numbers are the 5, 5, 870 by 580 of a
    // first start, not the size of the screen.
    QVERIFY(!w->isMaximized());
    const QByteArray ini = readAll(app.path("Papyrant.ini"));
    QVERIFY2(ini.startsWith("[anna]\nLeft  :=5\nTop   :=5\nHeight:=580\nWidth :=870\n"),
             ini.constData());
}

// The settings are lost when they cannot be written, never the program's ability to end.
void TestMainWindow::unwritableSettingsStillEnd() {
    Started app(QStringLiteral("anna"));
    TFRM_main* w = app.window();
    // A folder in the settings file's place cannot be written, not even by root.
    QVERIFY(QDir().mkdir(app.path("Papyrant.ini")));
    // Has to exist before the click, since the box it answers comes up during the click: the count
    // is already expected to be 1 on the line after.
    dialogs::Driver answer(dialogs::pressFirst());
    QTest::mouseClick(w->BTN_close, Qt::LeftButton); // through the event loop, as a person would
    QCOMPARE(answer.answered(), 1);
    QCOMPARE(answer.first().title, papyrant::ErrorReport::applicationTitle());
    QCOMPARE(answer.first().text,
             QStringLiteral("In %1 kann nicht geschrieben werden.").arg(inipfad));
    QCOMPARE(answer.first().icon, QMessageBox::Critical);
    QCOMPARE(answer.first().buttons.size(), 1);
    QVERIFY(!w->isVisible());
    QVERIFY(QFileInfo(app.path("Papyrant.ini")).isDir());
    // The failed write must leave no file object behind in the global pointer.
    QVERIFY(inidatei == nullptr);
}

// Whether a full stop is added depends on the last character. The rows lie close around one
// border: "-" (45) and "." (46) get none, "/" (47) gets one, as do letters including ß, while "!"
// (33) and ")" (41) lie below it.
void TestMainWindow::errorReportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Fehler"
                            << "Fehler.";
    QTest::newRow("full stop") << "Fehler."
                               << "Fehler.";
    QTest::newRow("slash, code 47") << "a/"
                                    << "a/.";
    QTest::newRow("minus, code 45") << "a-"
                                    << "a-";
    QTest::newRow("exclamation") << "Halt!"
                                 << "Halt!";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
    QTest::newRow("umlaut") << "groß"
                            << "groß.";
    // An empty message has no last character to judge and stays empty rather than turning into a
    // lone full stop.
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::errorReportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(papyrant::ErrorReport::displayText(message), shown);
    QCOMPARE(papyrant::ErrorReport::applicationTitle(), QStringLiteral("Tst_mainwindow"));
}

// The moc include that follows has to stay below the class: the Q_OBJECT class is defined in this
// source file, and its generated code needs that definition in view.
PAPYRANT_APP_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
