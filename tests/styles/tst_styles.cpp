/*
 * Runs the program's main window and checks that the style box, the style manager and the settings
 * file stay in step. A test typically writes a settings file with a style index, starts the
 * program on it, waits until the box shows that entry, then switches by click, key or direct call
 * and looks at palettes, stilindex and the stored Color. The box is refilled after a switch, not
 * during it, hence the many waiting comparisons. The style manager is one object shared by the
 * tests, so it is reset after each of them. Dialog drivers are set up before the step that may
 * open a box.
 */
#include "editor/apptest.h"

#include "about/aboutdialog.h"
#include "core/errorreport.h"
#include "editor/styleboxfit.h"
#include "editor/textarea.h"
#include "report/printform.h"
#include "styles/stylefile.h"
#include "styles/stylemanager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QResource>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

using apptest::Started;
using papyrant::StyleManager;

namespace {

// The program is started as this user and the settings are written to the section of this name;
// the two must agree.
const QString User = QStringLiteral("tester");

// The shipped style of that display name, as its file describes it.
papyrant::StyleFile shipped(const QString& name) {
    // Goes by the name inside each file, since the file name differs from it: WINDOWS holds
    // "Windows10". Files that do not parse are passed over. If two files carry the same name, the
    // first in the folder listing is taken.
    for (const QString& entry : QDir(StyleManager::ResourceFolder).entryList(QDir::Files)) {
        QFile f(StyleManager::ResourceFolder + u'/' + entry);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (auto style = papyrant::parseStyleFile(f.readAll()); style && style->name == name)
            return *style;
    }
    // Ends the whole run, so no value is returned here. The native look "Windows" has no file and
    // must not be asked for.
    qFatal("no style %s", qPrintable(name));
}

// A null colour writes no file at all, which gives the program a first start without settings.
void writeSettings(const QString& folder, const QByteArray& color) {
    if (color.isNull())
        return;
    QFile f(QDir(folder).filePath(QStringLiteral("Papyrant.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[" + User.toUtf8() +
            "]\nLeft  :=10\nTop   :=10\nHeight:=400\nWidth :=600\nColor :=" + color + "\n");
}

// Reads the Color text as the program left it. A missing file or key comes back as a text of its
// own, so the failed comparison says which of the two it was.
QString storedColor(const QString& folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("Papyrant.ini")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no file)");
    // The dot does not match a line break, so the capture ends with the line even though more
    // lines follow.
    const auto match =
        QRegularExpression(QStringLiteral("Color :=(.*)\n")).match(QString::fromUtf8(f.readAll()));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("(no key)");
}

// Clicks the entry in the box's drop-down list, as a person would.
void choose(QComboBox* box, const QString& name) {
    // The list is opened first, because its rows have to be laid out before their places can be
    // asked for.
    box->showPopup();
    QAbstractItemView* view = box->view();
    const int row = box->findText(name);
    QVERIFY2(row >= 0, qPrintable(name));
    // The list shows eight entries; scrolled like a person would.
    view->scrollTo(view->model()->index(row, 0));
    // Taken after the scrolling, since the rectangle is relative to the visible part of the list
    // and moves with it.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // A click outside the viewport would hit no entry, and the test would then fail later for an
    // unclear reason.
    QVERIFY(view->viewport()->rect().contains(rect.center()));
    // An item view receives its mouse events through the viewport, so the click goes there and not
    // to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// The rightmost column of the edit field where text is drawn, or -1: any pixel off the field's
// background colour.
int lastTextColumn(QLineEdit* edit) {
    const QImage shot = edit->grab().toImage();
    // The bottom left pixel stands for the background, so no text or frame may be drawn there.
    const QRgb background = shot.pixel(0, shot.height() - 1);
    // Goes from right to left, so the first pixel that differs already gives the answer.
    for (int x = shot.width() - 1; x >= 0; --x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) != background)
                return x;
    return -1;
}

// How strongly a tool button's glyph stands out from the bar behind it: the largest contrast of
// any pixel against the bar's colour in the same row, at the button's left edge.
double glyphContrast(QWidget* button) {
    const QImage shot = button->grab().toImage();
    // 1.0 is the ratio of two equal colours, and therefore the result for a button that shows no
    // glyph.
    double strongest = 1.0;
    // Each pixel is compared with the left edge of its own row. A bar shaded from top to bottom
    // thus does not count as part of the glyph.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            strongest = std::max(strongest, papyrant::contrastRatio(QColor(shot.pixel(x, y)),
                                                                    QColor(shot.pixel(0, y))));
    return strongest;
}

// Counts the re-skins a widget sees.
class SkinCounter : public QObject {
public:
    // Qt drops the filter when either object is destroyed, so the counter can simply be a local
    // variable.
    explicit SkinCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // One switch can raise several of these events, so the count is not the number of
        // switches. It is meaningful for telling none from some.
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            ++count;
            break;
        default:
            break;
        }
        // Passes the event on, so the watched widget still takes the new look.
        return false;
    }
};

} // namespace

class TestStyles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void styleNames();
    void startSequence_data();
    void startSequence();
    void activeStyleAgainChangesNothing();
    void windowsReturnsToNativeLook();
    void repaintsNeverSwitchAgain();
    void everyWindowTakesTheStyle();
    void typedLetterSelectsAndApplies();
    void editedTextSelectsNothing_data();
    void editedTextSelectsNothing();
    void unknownNameShowsErrorBox();
    void styleBoxShowsWholeNames_data();
    void darkStylesShowDisabledGlyphsAndMenuEdges_data();
    void darkStylesShowDisabledGlyphsAndMenuEdges();
    void styleBoxShowsWholeNames();
    void brokenResources_data();
    void brokenResources();

private:
    // Recorded once before the first test and not changed afterwards. Tests that go back to
    // "Windows" compare with these.
    QPalette m_nativePalette;
    QPalette m_nativeToolTipPalette;
    QString m_nativeStyle;
};

void TestStyles::initTestCase() {
    // The native look as the program finds it at start, before any switch.
    m_nativePalette = QApplication::palette();
    m_nativeToolTipPalette = QToolTip::palette();
    m_nativeStyle = QApplication::style()->name();
}

void TestStyles::cleanup() {
    // Runs after each data row as well, also when a check left the test early, so a style from one
    // row does not reach the next.
    StyleManager::instance().reset();
}

void TestStyles::styleNames() {
    const QStringList names = StyleManager::instance().styleNames();
    // The manager puts the native look first, while the box is in alphabetical order. The settings
    // file stores the index in the box, so the two orders must not be mixed up.
    QCOMPARE(names.first(), QStringLiteral("Windows"));
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    // These places are the indexes used in the tests below: Amethyst Kamri is 0, Luna 4, Windows
    // 10 and Windows10 Dark 12.
    QCOMPARE(sorted,
             QStringList({"Amethyst Kamri", "Aqua Light Slate", "Cyan Night", "Lavender Classico",
                          "Luna", "Obsidian", "Sapphire Kamri", "Silver", "Slate Classico",
                          "Smokey Quartz Kamri", "Windows", "Windows10", "Windows10 Dark"}));
    QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Windows"));
}

void TestStyles::startSequence_data() {
    QTest::addColumn<QByteArray>("color"); // null: no settings file
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("stilindexAfter");
    // Without a file the settings default to Color 0, so a first start applies Amethyst Kamri, not
    // the native look.
    QTest::newRow("no settings file") << QByteArray() << "Amethyst Kamri" << 0 << 0;
    QTest::newRow("0") << QByteArray("0") << "Amethyst Kamri" << 0 << 0;
    QTest::newRow("10 stays native") << QByteArray("10") << "Windows" << 10 << 10;
    QTest::newRow("12") << QByteArray("12") << "Windows10 Dark" << 12 << 12;
    // -1 and 99 lie outside the 13 entries 0 to 12, so no style is asked for. The box then shows
    // the active style at 10 while stilindex still holds the stored number. On closing, the box's
    // index is saved, so the file ends up with 10.
    QTest::newRow("-1 asks for nothing") << QByteArray("-1") << "Windows" << 10 << -1;
    QTest::newRow("99 asks for nothing") << QByteArray("99") << "Windows" << 10 << 99;
}

void TestStyles::startSequence() {
    QFETCH(QByteArray, color);
    QFETCH(QString, style);
    QFETCH(int, index);
    QFETCH(int, stilindexAfter);
    QTemporaryDir dir;
    writeSettings(dir.path(), color);
    // Set up before the program starts, so an error box during the start is answered and logged
    // and does not block the test.
    dialogs::Driver errors(dialogs::pressFirst());
    {
        Started app(User, dir.path());
        TFRM_main* w = app.window();
        QTRY_COMPARE(StyleManager::instance().activeStyleName(), style);
        // The re-selection after the switch has run: the box names the active style.
        QTRY_COMPARE(w->CBX_Styles->currentIndex(), index);
        QCOMPARE(w->CBX_Styles->currentText(), style);
        // The twelve shipped styles and the native look.
        QCOMPARE(w->CBX_Styles->count(), 13);
        QCOMPARE(stilindex, stilindexAfter);
        // shipped() would end the run for "Windows", so the recorded native palette is used for
        // it.
        const QPalette expected = style == u"Windows" ? m_nativePalette : shipped(style).palette;
        QCOMPARE(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window));
        QCOMPARE(w->EDI_text->palette().color(QPalette::Base), expected.color(QPalette::Base));
        // Gives a late second switch the time to happen; the style must still be the same
        // afterwards.
        QTest::qWait(100);
        QCOMPARE(StyleManager::instance().activeStyleName(), style);
        w->close();
    }
    QVERIFY2(!errors.seen(), qPrintable(errors.log().join(u'\n')));
    // Read after the block, when the window has closed and the program has been taken down.
    QCOMPARE(storedColor(dir.path()), QString::number(index));
}

void TestStyles::activeStyleAgainChangesNothing() {
    QTemporaryDir dir;
    writeSettings(dir.path(), "12");
    Started app(User, dir.path());
    TFRM_main* w = app.window();
    QTRY_COMPARE(w->CBX_Styles->currentIndex(), 12);
    // Lets the events of the start run out, so the spies made next see only what this test causes.
    QTest::qWait(50);
    StyleManager& styles = StyleManager::instance();
    QSignalSpy switches(&styles, &StyleManager::activeStyleChanged);
    // Rows being removed is the sign that the box is being refilled.
    QSignalSpy refills(w->CBX_Styles->model(), &QAbstractItemModel::rowsRemoved);
    SkinCounter mainSkins(w), textSkins(w->EDI_text);
    dialogs::Driver errors(dialogs::pressFirst());

    // Calls the handler directly, because setting the index the box already has would not raise a
    // change.
    w->CBX_StylesChange(w->CBX_Styles);
    // The name matches in another case, so the call succeeds, but as this style is already active
    // nothing may be switched.
    QVERIFY(styles.TrySetStyle(QStringLiteral("windows10 DARK"), true));
    QTest::qWait(100);
    QCOMPARE(switches.count(), 0);
    QCOMPARE(refills.count(), 0);
    QCOMPARE(mainSkins.count, 0);
    QCOMPARE(textSkins.count, 0);
    QVERIFY(!errors.seen());
    QCOMPARE(styles.activeStyleName(), QStringLiteral("Windows10 Dark"));
    QCOMPARE(stilindex, 12);
}

void TestStyles::windowsReturnsToNativeLook() {
    Started app(User);
    TFRM_main* w = app.window();
    QTRY_COMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Amethyst Kamri"));
    QTRY_COMPARE(w->CBX_Styles->currentIndex(), 0);
    // Makes sure the first style did change the look. Otherwise the comparisons with the native
    // look below would hold without any switch back.
    QVERIFY(QApplication::palette() != m_nativePalette);
    QVERIFY(!qApp->styleSheet().isEmpty());

    choose(w->CBX_Styles, QStringLiteral("Windows"));
    QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Windows"));
    QCOMPARE(stilindex, 10);
    // Compares the whole palette, since a single colour left over from the style would be a
    // mistake.
    QCOMPARE(QApplication::palette(), m_nativePalette);
    QCOMPARE(QToolTip::palette(), m_nativeToolTipPalette);
    QCOMPARE(QApplication::style()->name(), m_nativeStyle);
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(w->palette().color(QPalette::Window), m_nativePalette.color(QPalette::Window));
    QCOMPARE(w->EDI_text->palette().color(QPalette::Active, QPalette::Text),
             m_nativePalette.color(QPalette::Text));
    // The box may still be refilling, so its text is waited for. The look itself was compared at
    // once, without a wait.
    QTRY_COMPARE(w->CBX_Styles->currentText(), QStringLiteral("Windows"));
    QCOMPARE(w->CBX_Styles->currentIndex(), 10);

    // And back again: a style used once is ready at once.
    choose(w->CBX_Styles, QStringLiteral("Amethyst Kamri"));
    QCOMPARE(QApplication::palette().color(QPalette::Window),
             shipped(QStringLiteral("Amethyst Kamri")).palette.color(QPalette::Window));
    QCOMPARE(qApp->styleSheet(), shipped(QStringLiteral("Amethyst Kamri")).styleSheet);
}

void TestStyles::repaintsNeverSwitchAgain() {
    Started app(User);
    TFRM_main* w = app.window();
    QTRY_COMPARE(w->CBX_Styles->currentIndex(), 0);
    // The start has to be finished before the spy is made, or its own switch could be counted.
    QTest::qWait(50);
    QSignalSpy switches(&StyleManager::instance(), &StyleManager::activeStyleChanged);
    dialogs::Driver errors(dialogs::pressFirst());
    for (const QSize size : {QSize(500, 300), QSize(900, 600), QSize(640, 480)}) {
        w->resize(size);
        w->repaint();
        QTest::qWait(20);
    }
    // Showing the window again repeats its show and paint events, which must not ask for the start
    // style a second time.
    w->hide();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->repaint();
    QTest::qWait(50);
    QCOMPARE(switches.count(), 0);
    QVERIFY(!errors.seen());
    QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Amethyst Kamri"));
    QCOMPARE(w->CBX_Styles->currentIndex(), 0);
}

// Hidden windows, windows made later and message boxes all take the active style.
void TestStyles::everyWindowTakesTheStyle() {
    QTemporaryDir dir;
    writeSettings(dir.path(), "10");
    Started app(User, dir.path());
    TFRM_main* w = app.window();
    QTRY_COMPARE(w->CBX_Styles->currentIndex(), 10);
    QVERIFY(!FRM_about->isVisible());
    const QColor obsidian = shipped(QStringLiteral("Obsidian")).palette.color(QPalette::Window);

    choose(w->CBX_Styles, QStringLiteral("Obsidian"));
    // Checked straight after the click, without a wait: the switch has to reach windows that exist
    // but are hidden.
    QCOMPARE(FRM_about->palette().color(QPalette::Window), obsidian);
    QCOMPARE(FRM_drucken->palette().color(QPalette::Window), obsidian);
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase),
             shipped(QStringLiteral("Obsidian")).palette.color(QPalette::ToolTipBase));

    // The About dialog when it is next opened, and a message box made now.
    QColor aboutShown, boxShown;
    // The driver's function runs while the modal dialog is open. It only notes the colours, and
    // the comparisons come after trigger() has returned, where a failure leaves the test itself.
    dialogs::Driver about([&](QWidget* dialog) {
        aboutShown = dialog->palette().color(QPalette::Window);
        // The box is made but not shown; it already has its palette then.
        QMessageBox box(QMessageBox::Information, QStringLiteral("x"), QStringLiteral("y"));
        boxShown = box.palette().color(QPalette::Window);
        // Without this the dialog would stay open and trigger() would not return.
        dialog->close();
    });
    w->HilfeUeber->trigger();
    QVERIFY(about.seen());
    QCOMPARE(aboutShown, obsidian);
    QCOMPARE(boxShown, obsidian);

    // Shown once and hidden again, it follows the next switch too.
    choose(w->CBX_Styles, QStringLiteral("Silver"));
    QCOMPARE(FRM_about->palette().color(QPalette::Window),
             shipped(QStringLiteral("Silver")).palette.color(QPalette::Window));
    QTRY_COMPARE(w->CBX_Styles->currentText(), QStringLiteral("Silver"));
}

void TestStyles::typedLetterSelectsAndApplies() {
    QTemporaryDir dir;
    writeSettings(dir.path(), "10");
    {
        Started app(User, dir.path());
        TFRM_main* w = app.window();
        QTRY_COMPARE(w->CBX_Styles->currentIndex(), 10);
        w->CBX_Styles->setFocus();
        // Selects the name in the field so that the typed letter replaces it and is not added to
        // it.
        w->CBX_Styles->lineEdit()->selectAll();

        QTest::keyClicks(w->CBX_Styles, QStringLiteral("L"));
        // Lavender Classico at 3 comes before Luna at 4, so "L" alone stops at the first entry
        // that begins with it.
        QCOMPARE(w->CBX_Styles->currentIndex(), 3);
        QCOMPARE(w->CBX_Styles->currentText(), QStringLiteral("Lavender Classico"));
        // The part added by the completion stays selected behind the typed letter, so the next key
        // overwrites it.
        QCOMPARE(w->CBX_Styles->lineEdit()->selectedText(), QStringLiteral("avender Classico"));
        QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Lavender Classico"));
        QCOMPARE(stilindex, 3);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 shipped(QStringLiteral("Lavender Classico")).palette.color(QPalette::Window));

        // Typing on replaces the completed part: "Lu" is Luna.
        QTest::keyClicks(w->CBX_Styles, QStringLiteral("u"));
        QTRY_COMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Luna"));
        QTRY_COMPARE(w->CBX_Styles->currentIndex(), 4);
        QCOMPARE(stilindex, 4);
        w->close();
    }
    QCOMPARE(storedColor(dir.path()), QStringLiteral("4"));
}

// Each row gives what is typed, how often Backspace follows, the text that must remain and the
// style that must be active at the end.
void TestStyles::editedTextSelectsNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("deletions"); // Backspace presses after typing
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    // No entry begins with "x", so no switch takes place at all.
    QTest::newRow("no entry begins so") << "x" << 0 << "x"
                                        << "Windows";
    // "W" alone completes to Windows, which is already active. The "x" then takes the text away
    // from every entry, and the style stays.
    QTest::newRow("begins an entry, then not") << "Wx" << 0 << "Wx"
                                               << "Windows";
    // "Si" completes to Silver and switches to it. One Backspace removes the selected "lver" and
    // leaves "Si", which must not be completed again, or the user could not delete.
    QTest::newRow("completed, then deleted") << "Si" << 1 << "Si"
                                             << "Silver";
    // With the name typed to its end nothing is left selected, so two presses take one letter
    // each: Luna, Lun, Lu.
    QTest::newRow("deleted to an entry's whole name") << "Luna" << 2 << "Lu"
                                                      << "Luna";
}

// Text that selects no entry keeps the text, selects nothing, asks for no style and shows no
// error, neither now nor at the following paints; the close stores -1.
void TestStyles::editedTextSelectsNothing() {
    QFETCH(QString, typed);
    QFETCH(int, deletions);
    QFETCH(QString, text);
    QFETCH(QString, style);
    QTemporaryDir dir;
    writeSettings(dir.path(), "10");
    dialogs::Driver errors(dialogs::pressFirst());
    {
        Started app(User, dir.path());
        TFRM_main* w = app.window();
        QTRY_COMPARE(w->CBX_Styles->currentIndex(), 10);
        w->CBX_Styles->setFocus();
        w->CBX_Styles->lineEdit()->selectAll();
        // Typed key by key, because each letter can switch the style and have the box refilled
        // before the next one comes.
        for (const QChar c : typed) {
            QTest::keyClicks(w->CBX_Styles, QString(c));
            QTest::qWait(20); // the refill after a switch
        }
        for (int i = 0; i < deletions; ++i)
            QTest::keyClick(w->CBX_Styles, Qt::Key_Backspace);
        // No entry is selected, although the last style that was applied stays active.
        QCOMPARE(w->CBX_Styles->currentIndex(), -1);
        QCOMPARE(w->CBX_Styles->currentText(), text);
        QCOMPARE(stilindex, -1);
        QCOMPARE(StyleManager::instance().activeStyleName(), style);
        // Resizing and repainting give the program an occasion to put the active style's name back
        // into the field, which would wipe out the user's text.
        w->resize(700, 450);
        w->repaint();
        QTest::qWait(50);
        QCOMPARE(StyleManager::instance().activeStyleName(), style);
        QCOMPARE(w->CBX_Styles->currentText(), text);
        w->close();
    }
    QVERIFY2(!errors.seen(), qPrintable(errors.log().join(u'\n')));
    // At the next start -1 asks for no style, as the rows of startSequence show.
    QCOMPARE(storedColor(dir.path()), QStringLiteral("-1"));
}

void TestStyles::unknownNameShowsErrorBox() {
    QTemporaryDir dir;
    writeSettings(dir.path(), "5");
    Started app(User, dir.path());
    QTRY_COMPARE(app.window()->CBX_Styles->currentIndex(), 5);
    // Kept to prove that a failed request leaves every colour as it was.
    const QPalette before = QApplication::palette();
    QSignalSpy switches(&StyleManager::instance(), &StyleManager::activeStyleChanged);
    QStringList buttons;
    dialogs::Driver answer([&buttons](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        // The texts are collected first, as the key press below closes the box.
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        // Alt+S, the button's accelerator, closes it.
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
    });
    // Comes back only after the box has been answered, so its result and the driver's notes are
    // both complete.
    QVERIFY(!StyleManager::instance().TrySetStyle(QStringLiteral("Marmor"), true));
    QVERIFY(answer.seen());
    QCOMPARE(answer.first().title, QStringLiteral("Fehler"));
    QCOMPARE(answer.first().text, QStringLiteral("Stil 'Marmor' nicht gefunden"));
    QCOMPARE(answer.first().icon, QMessageBox::Critical);
    QCOMPARE(buttons, QStringList{QStringLiteral("&Schließen")});
    // No modal window is left, so the accelerator did close the box.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Obsidian"));
    QCOMPARE(QApplication::palette(), before);
    QCOMPARE(switches.count(), 0);

    // Without the flag: no box at all.
    dialogs::Driver none(dialogs::pressFirst());
    QVERIFY(!StyleManager::instance().TrySetStyle(QStringLiteral("Marmor"), false));
    // Gives a box that opens late the time to appear before its absence is checked.
    QTest::qWait(60);
    QVERIFY(!none.seen());

    // Case does not matter; the style keeps its own spelling.
    QVERIFY(StyleManager::instance().TrySetStyle(QStringLiteral("sMOKEY quartz kamri"), true));
    QCOMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Smokey Quartz Kamri"));
    // The native look has no style file, yet it can be asked for by name under the same rule.
    QVERIFY(StyleManager::instance().TrySetStyle(QStringLiteral("WINDOWS"), true));
    QCOMPARE(QApplication::palette(), m_nativePalette);
    QTRY_COMPARE(app.window()->CBX_Styles->currentText(), QStringLiteral("Windows"));
}

void TestStyles::styleBoxShowsWholeNames_data() {
    QTest::addColumn<QByteArray>("color");
    QTest::newRow("native look") << QByteArray("10");
    QTest::newRow("colour style") << QByteArray("9");
}

// The box keeps its size on the tool bar; its list shows every name whole, and so does its edit
// field, drawing a long name narrower where it must.
void TestStyles::styleBoxShowsWholeNames() {
    QFETCH(QByteArray, color);
    QTemporaryDir dir;
    writeSettings(dir.path(), color);
    Started app(User, dir.path());
    QComboBox* box = app.window()->CBX_Styles;
    QTRY_COMPARE(box->currentIndex(), color.toInt());
    QTest::qWait(50);
    // The size is checked here and again after all styles have been applied, because a style's own
    // margins could make the box grow.
    QCOMPARE(box->size(), QSize(130, 21));

    box->showPopup();
    QAbstractItemView* list = box->view();
    // The width of the list is only worth measuring once it is on the screen.
    QTRY_VERIFY(list->isVisible());
    // The list's items draw their text inside a margin on either side, and cut what is wider.
    const int margins =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int row = 0; row < box->count(); ++row) {
        const QString name = box->itemText(row);
        // Measured with the list's font, which need not be that of the box. The margins count on
        // both sides: a frame margin of 2 gives 2 * (2 + 1) = 6 pixels.
        const int needed = QFontMetrics(list->font()).horizontalAdvance(name) + margins;
        QVERIFY2(list->viewport()->width() >= needed, qPrintable(QStringLiteral("%1: %2 < %3")
                                                                     .arg(name)
                                                                     .arg(list->viewport()->width())
                                                                     .arg(needed)));
    }
    // The list opens wider than the box, because 130 pixels are not enough for the long names.
    QVERIFY(list->window()->width() > box->width());
    box->hidePopup();

    QLineEdit* edit = box->lineEdit();
    for (int row = 0; row < box->count(); ++row) {
        const QString name = box->itemText(row);
        box->setCurrentIndex(row); // as the list does
        QTRY_COMPARE(StyleManager::instance().activeStyleName(), name);
        QTRY_COMPARE(box->currentText(), name);
        QTest::qWait(20);
        // With the cursor at the start the field shows the beginning of the name. At the end it
        // would scroll a long name and hide its first letters.
        QCOMPARE(edit->cursorPosition(), 0);
        // Drawn whole: the text ends before the edge where Qt cuts it.
        const int last = lastTextColumn(edit);
        // last > 0 makes sure that something was drawn at all, since an empty field gives -1. The
        // two columns at the right edge have to stay free.
        QVERIFY2(last > 0 && last < edit->width() - 2,
                 qPrintable(
                     QStringLiteral("%1 ends at %2 of %3").arg(name).arg(last).arg(edit->width())));
        // Drawn narrower only where the box's own font would cut it, and not much narrower.
        const QFont drawn = edit->font();
        // Where the field has a font of its own, the box's font is put in for a moment. If the
        // name then reaches the right edge, narrowing was needed.
        if (drawn != box->font()) {
            QCOMPARE(drawn.family(), box->font().family());
            QVERIFY(drawn.stretch() >= papyrant::StyleBoxFit::MinimumStretch);
            edit->setFont(box->font());
            QVERIFY2(lastTextColumn(edit) >= edit->width() - 2, qPrintable(name));
            // Puts the field's font back, so the next name is judged on what the program set.
            edit->setFont(drawn);
        }
    }
    QCOMPARE(box->size(), QSize(130, 21));
}

void TestStyles::darkStylesShowDisabledGlyphsAndMenuEdges_data() {
    QTest::addColumn<QByteArray>("color");
    // The row names are also the expected style names, compared through currentDataTag(), so they
    // must be spelled exactly as the styles are. The numbers are their places in the box.
    QTest::newRow("Cyan Night") << QByteArray("2");
    QTest::newRow("Obsidian") << QByteArray("5");
    QTest::newRow("Sapphire Kamri") << QByteArray("6");
    QTest::newRow("Smokey Quartz Kamri") << QByteArray("9");
    QTest::newRow("Windows10 Dark") << QByteArray("12");
}

// On a dark style a disabled tool button is clearly dimmer than the same button enabled, yet
// still seen; an open menu has an edge that stands out from the text area and the window.
void TestStyles::darkStylesShowDisabledGlyphsAndMenuEdges() {
    QFETCH(QByteArray, color);
    QTemporaryDir dir;
    writeSettings(dir.path(), color);
    Started app(User, dir.path());
    TFRM_main* w = app.window();
    QTRY_COMPARE(w->CBX_Styles->currentIndex(), color.toInt());
    QTRY_COMPARE(StyleManager::instance().activeStyleName(),
                 QString::fromLatin1(QTest::currentDataTag()));
    QTest::qWait(50);

    w->EDI_text->setText(QStringLiteral("Hallo Welt"));
    // An empty selection leaves nothing to copy and so disables the button.
    w->EDI_text->select(0, 0);
    QVERIFY(!w->BTN_copy->isEnabled());
    const double disabled = glyphContrast(w->BTN_copy);
    // The end is exclusive: "Welt" takes the places 6 to 9, after "Hallo" and the blank at 5.
    w->EDI_text->select(6, 10); // "Welt"
    QVERIFY(w->BTN_copy->isEnabled());
    const double enabled = glyphContrast(w->BTN_copy);
    // With an enabled contrast of 10 the disabled one must lie between 1.5 and just under 5.
    QVERIFY2(disabled < enabled * 0.5 && disabled >= 1.5,
             qPrintable(QStringLiteral("disabled %1, enabled %2").arg(disabled).arg(enabled)));

    const QRect item = w->MNU_Main->actionGeometry(w->Bearbeiten1->menuAction());
    w->Bearbeiten1->popup(w->MNU_Main->mapToGlobal(item.bottomLeft()));
    // The menu has to be on the screen before it is grabbed, so that it is laid out at its final
    // size.
    QVERIFY(QTest::qWaitForWindowExposed(w->Bearbeiten1));
    const QImage menu = w->Bearbeiten1->grab().toImage();
    w->Bearbeiten1->hide();
    const QPalette palette = w->EDI_text->palette();
    // Takes the middle of each side, away from the corners, where an edge may be rounded.
    for (const QPoint edge :
         {QPoint(0, menu.height() / 2), QPoint(menu.width() - 1, menu.height() / 2),
          QPoint(menu.width() / 2, 0), QPoint(menu.width() / 2, menu.height() - 1)}) {
        // Each of the four edge pixels must stand out from both backgrounds, because an open menu
        // can lie over either.
        const QColor line = menu.pixel(edge);
        for (const QColor& behind :
             {palette.color(QPalette::Base), palette.color(QPalette::Window)})
            QVERIFY2(papyrant::contrastRatio(line, behind) >= 3.0,
                     qPrintable(QStringLiteral("%1 on %2").arg(line.name(), behind.name())));
    }
}

void TestStyles::brokenResources_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("message");
    // The message names the resource in its own spelling, not by a display name, since a file that
    // cannot be read may have none.
    QTest::newRow("broken") << QStringList{"broken"} << "Stil 'BROKEN' kann nicht geladen werden.";
    QTest::newRow("duplicate name")
        << QStringList{"duplicate"} << "Stil 'ZZLUNA' kann nicht geladen werden.";
    // Two failures share one message, in the plural and in alphabetical order, so the user has one
    // box to close.
    QTest::newRow("both") << QStringList{"broken", "duplicate"}
                          << "Stile BROKEN, ZZLUNA können nicht geladen werden.";
}

// Resources that cannot be loaded are named in one error at the first use; the others work.
void TestStyles::brokenResources() {
    QFETCH(QStringList, added);
    QFETCH(QString, message);
    QStringList files;
    // BAD_STYLES_DIR must be a string literal given by the build, as it is joined to the text at
    // compile time.
    for (const QString& name : added)
        files << QStringLiteral(BAD_STYLES_DIR "/%1.rcc").arg(name);
    // Registered before the program starts, because the styles are searched at their first use and
    // files added later would go unseen.
    for (const QString& file : files)
        QVERIFY2(QResource::registerResource(file), qPrintable(file));
    // Takes the files out again even if a check leaves the test early, or later starts would
    // report them too. It is declared after files, which it refers to, and before the block, so it
    // runs when the program has ended.
    const auto unregister = qScopeGuard([&files] {
        for (const QString& file : files)
            QResource::unregisterResource(file);
    });
    QTemporaryDir dir;
    dialogs::Driver error(dialogs::pressFirst());
    {
        Started app(User, dir.path());
        TFRM_main* w = app.window();
        QTRY_VERIFY(error.seen());
        QCOMPARE(error.first().text, message);
        QCOMPARE(error.first().title, papyrant::ErrorReport::applicationTitle());
        QCOMPARE(error.first().icon, QMessageBox::Critical);
        // The styles that loaded fill the box and the stored style is applied.
        QTRY_COMPARE(StyleManager::instance().activeStyleName(), QStringLiteral("Amethyst Kamri"));
        QTRY_COMPARE(w->CBX_Styles->currentIndex(), 0);
        // Neither bad file adds an entry, and no shipped style is lost because of them.
        QCOMPARE(w->CBX_Styles->count(), 13);
        QCOMPARE(StyleManager::instance().styleNames().size(), 13);
        choose(w->CBX_Styles, QStringLiteral("Luna"));
        // The palette is that of the shipped Luna, so a second file with a name already taken has
        // not replaced it.
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 shipped(QStringLiteral("Luna")).palette.color(QPalette::Window));
        // The search is not repeated, so neither is the error.
        dialogs::Driver again(dialogs::pressFirst());
        // Showing the window again is an occasion on which a repeated search would bring the error
        // back.
        w->hide();
        w->show();
        QTest::qWait(100);
        QVERIFY(!again.seen());
        QTRY_COMPARE(w->CBX_Styles->currentText(), QStringLiteral("Luna"));
        w->close();
    }
    // Luna is still at 4, so bad files do not shift the indexes that are stored.
    QCOMPARE(storedColor(dir.path()), QStringLiteral("4"));
}

PAPYRANT_APP_TEST_MAIN(TestStyles)
#include "tst_styles.moc"
