/*
 * Checks the Info dialog TFRM_about and the two parsers that read a system's and a processor's
 * name out of text. Tests of the dialog alone build one on the stack; where they choose the facts,
 * they hand a FakeInformation to setInformation() and only then call FormCreate(), which reads it.
 * Tests of the dialog inside the program first make a Started, then let withAboutDialog() trigger
 * the menu command and act on the modal dialog. That helper goes through FRM_main, so the Started
 * has to live as long as the test uses it.
 */
#include "editor/apptest.h"

#include "about/aboutdialog.h"
#include "about/systeminfo.h"

#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>

#include <memory>

using apptest::Started;
using papyrant::SystemInformation;

namespace {

// The prefixes are padded so that the colon is at index 15: "Computername" has 12 letters and 3
// spaces, "Betriebssystem" has 14 and 1. The value follows the colon without a space, so a line
// whose value is unknown equals its prefix.
const QString ComputerPrefix = QStringLiteral("Computername   :");
const QString CompanyPrefix = QStringLiteral("Hersteller     :");
const QString UserPrefix = QStringLiteral("Username       :");
const QString ProcessorPrefix = QStringLiteral("Prozessor      :");
const QString SystemPrefix = QStringLiteral("Betriebssystem :");

// Facts that a test chooses, counting how often they are asked for.
class FakeInformation : public SystemInformation {
public:
    QString computer, company, user, processor, product;
    // One counter shared by the five getters, so a full round of questions adds 5. It is mutable
    // because the getters are const.
    mutable int asked = 0;

    // The comma operator counts the question first and then returns the fact, here and in the
    // getters below.
    QString localComputerName() const override { return ++asked, computer; }
    QString registeredCompany() const override { return ++asked, company; }
    QString localUserName() const override { return ++asked, user; }
    QString processorName() const override { return ++asked, processor; }
    QString productName() const override { return ++asked, product; }
};

// The order is that of the rows in linesFromFakedFacts_data(), and realFactsOfThisMachine() relies
// on it by index: 0 computer, 1 company, 2 user, 3 processor, 4 operating system.
QStringList factLines(const TFRM_about& dlg) {
    return {dlg.LBL_Compiname->text(), dlg.LBL_Hersteller->text(), dlg.LBL_Benutzer->text(),
            dlg.LBL_Prozessor->text(), dlg.LBL_Betriebssystem->text()};
}

// Opens the About dialog through the main window's command, as the menu does, and hands the
// modal dialog to `act`; closes it afterwards if `act` left it open, so a fault cannot hang.
// Returns whether `act` had closed it.
bool withAboutDialog(const std::function<void(TFRM_about*)>& act) {
    bool closedByAct = false;
    // The driver has to exist before the command is triggered, because the modal dialog is handled
    // while trigger() is still running.
    dialogs::Driver answer([&](QWidget* modal) {
        auto* dlg = qobject_cast<TFRM_about*>(modal);
        // If some other modal window appears, `act` is not run. The window is still hidden below,
        // and the result is false because nothing had closed it.
        if (dlg)
            act(dlg);
        // Read before the clean-up hides the window; afterwards a dialog that `act` left open
        // would look the same as one it closed.
        closedByAct = !modal->isVisible();
        if (modal->isVisible())
            modal->hide();
    });
    FRM_main->HilfeUeber->trigger();
    return answer.seen() && closedByAct;
}

// The name the dialog should show, obtained without the code under test. It is empty when `id`
// cannot be started or takes longer than 5 seconds, and realFactsOfThisMachine() fails on an empty
// name instead of comparing with it.
QString effectiveUser() {
#ifdef Q_OS_WIN
    // The system sets it for every logged-on user, from the same account the dialog asks for.
    return qEnvironmentVariable("USERNAME");
#else
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    if (!id.waitForFinished(5000))
        return {};
    // The output of id ends in a newline, which trimmed() takes off.
    return QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
#endif
}

// Both pictures of a comparison are brought to one format, since QImage treats images of different
// formats as unequal.
QImage rendered(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row with fresh local
// objects.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void frameAndFonts();
    void linesFromFakedFacts_data();
    void linesFromFakedFacts();
    void longValueIsCutAtTheEdge();
    void factsGatheredOnceAtCreation();
    void realFactsOfThisMachine();
    void versionLineAfterMainWindow();
    void keys_data();
    void keys();
    void titleBarCloseHidesIt();
    void firstShowingCentredLaterAtLastPlace();
    void firstShowingKeptInsideWorkArea_data();
    void firstShowingKeptInsideWorkArea();
    void commentsOpensWebAddress();
    void osReleaseNames_data();
    void osReleaseNames();
    void cpuInfoModelName_data();
    void cpuInfoModelName();
};

// Bounds are relative to the named parent, not to the dialog. Panel1 ends at x = 8 + 475 = 483,
// and so does the OK button with 408 + 75; inside the panel the texts end at 88 + 377 = 465 and
// the fact lines at 8 + 457 = 465.
void TestAbout::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    QTest::newRow("Panel1") << "Panel1"
                            << "FRM_about" << QRect(8, 7, 475, 234);
    QTest::newRow("ProgramIcon") << "ProgramIcon"
                                 << "Panel1" << QRect(8, 8, 65, 57);
    QTest::newRow("ProductName") << "ProductName"
                                 << "Panel1" << QRect(88, 16, 377, 13);
    QTest::newRow("LBL_Version") << "LBL_Version"
                                 << "Panel1" << QRect(88, 40, 377, 13);
    QTest::newRow("Copyright") << "Copyright"
                               << "Panel1" << QRect(88, 72, 377, 13);
    QTest::newRow("LBL_Compiname") << "LBL_Compiname"
                                   << "Panel1" << QRect(8, 121, 457, 15);
    QTest::newRow("LBL_Hersteller") << "LBL_Hersteller"
                                    << "Panel1" << QRect(8, 142, 457, 15);
    QTest::newRow("LBL_Benutzer") << "LBL_Benutzer"
                                  << "Panel1" << QRect(8, 163, 457, 15);
    QTest::newRow("LBL_Prozessor") << "LBL_Prozessor"
                                   << "Panel1" << QRect(8, 182, 457, 15);
    QTest::newRow("LBL_Betriebssystem") << "LBL_Betriebssystem"
                                        << "Panel1" << QRect(8, 201, 457, 15);
    QTest::newRow("OKButton") << "OKButton"
                              << "FRM_about" << QRect(408, 254, 75, 25);
}

void TestAbout::layout() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    TFRM_about dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* w = dlg.findChild<QWidget*>(name);
    QVERIFY(w);
    // geometry() counts from the parent's corner, so the right numbers under the wrong parent
    // would be another place on the screen.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), bounds);
}

void TestAbout::frameAndFonts() {
    TFRM_about dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(dlg.size(), QSize(497, 295));
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    QCOMPARE(dlg.minimumSize(), QSize(497, 295));
    QCOMPARE(dlg.maximumSize(), QSize(497, 295));
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(dlg.ProductName->text(), QStringLiteral("Papyrant"));
    QVERIFY(dlg.ProductName->font().bold());
    QCOMPARE(dlg.Copyright->text(), TFRM_about::copyrightLine());
    // The comparison above takes both sides from the dialog's own class and would also hold if
    // both were empty.
    QVERIFY(!dlg.Copyright->text().isEmpty());
    QCOMPARE(dlg.OKButton->text(), QStringLiteral("OK"));
    QVERIFY(dlg.OKButton->isDefault());
    QVERIFY(!dlg.ProgramIcon->pixmap().isNull());

    // The values after the prefixes begin in one column only in a fixed-pitch face.
    for (QLabel* fact : {dlg.LBL_Compiname, dlg.LBL_Hersteller, dlg.LBL_Benutzer, dlg.LBL_Prozessor,
                         dlg.LBL_Betriebssystem}) {
        // QFontInfo describes the font really in use, while QFont only repeats what was asked for.
        // A missing face replaced by a proportional one is therefore noticed here.
        const QFontInfo info(fact->font());
        QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
        QVERIFY(info.italic());
        QCOMPARE(info.pixelSize(), 11);
        QVERIFY(!fact->wordWrap());
        // With QLabel's default format a value that looks like HTML would be interpreted; plain
        // text shows its characters.
        QCOMPARE(fact->textFormat(), Qt::PlainText);
    }
}

void TestAbout::linesFromFakedFacts_data() {
    QTest::addColumn<QStringList>("facts"); // computer, company, user, processor, product
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("all known") << QStringList{"werkbank", "Papyrus AG", "anna",
                                              "AMD Ryzen 5 3600 6-Core Processor",
                                              "Debian GNU/Linux 12 (bookworm)"}
                               << QStringList{ComputerPrefix + "werkbank",
                                              CompanyPrefix + "Papyrus AG", UserPrefix + "anna",
                                              ProcessorPrefix + "AMD Ryzen 5 3600 6-Core Processor",
                                              SystemPrefix + "Debian GNU/Linux 12 (bookworm)"};
    // Unknown facts arrive as empty strings, and no placeholder may be put in their place.
    QTest::newRow("nothing known leaves the prefixes alone")
        << QStringList{"", "", "", "", ""}
        << QStringList{ComputerPrefix, CompanyPrefix, UserPrefix, ProcessorPrefix, SystemPrefix};
    QTest::newRow("markup is shown as it stands")
        << QStringList{"<b>host</b>", "A & B", "x", "Unknown", "<i>os</i>"}
        << QStringList{ComputerPrefix + "<b>host</b>", CompanyPrefix + "A & B", UserPrefix + "x",
                       ProcessorPrefix + "Unknown", SystemPrefix + "<i>os</i>"};
}

void TestAbout::linesFromFakedFacts() {
    QFETCH(QStringList, facts);
    QFETCH(QStringList, lines);
    auto fake = std::make_shared<FakeInformation>();
    fake->computer = facts[0];
    fake->company = facts[1];
    fake->user = facts[2];
    fake->processor = facts[3];
    fake->product = facts[4];
    TFRM_about dlg;
    // The source has to be set first, because FormCreate() fills the labels from whatever source
    // the dialog has at that moment.
    dlg.setInformation(fake);
    dlg.FormCreate(&dlg);
    QCOMPARE(factLines(dlg), lines);
    // indexOf() finds the first colon, so a colon inside a value cannot disturb this check of the
    // common column.
    for (const QString& line : factLines(dlg))
        QCOMPARE(line.indexOf(QLatin1Char(':')), 15);
}

void TestAbout::longValueIsCutAtTheEdge() {
    auto fake = std::make_shared<FakeInformation>();
    fake->processor =
        QStringLiteral("Intel(R) Xeon(R) Platinum 8380 CPU @ 2.30GHz with a very long "
                       "name that runs far past the right edge of its line END");
    TFRM_about dlg;
    dlg.setInformation(fake);
    dlg.FormCreate(&dlg);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLabel* line = dlg.LBL_Prozessor;
    QCOMPARE(line->text(), ProcessorPrefix + fake->processor);
    // The label must keep its size however long its text is; a label that grew would cut nothing.
    QCOMPARE(line->size(), QSize(457, 15));
    // Makes sure the sample is long enough to test anything: the whole line, 132 characters with
    // the prefix, has to be wider than 457 + 100 = 557 pixels.
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) > line->width() + 100);

    // The visible part is exactly the start of the whole line drawn without a limit: not
    // wrapped, not shortened with dots, just cut at the right edge.
    QLabel unlimited;
    // Font, alignment, palette and height are taken from the real label, so that the width is the
    // only thing that can make the two pictures differ.
    unlimited.setFont(line->font());
    unlimited.setAlignment(line->alignment());
    unlimited.setTextFormat(Qt::PlainText);
    unlimited.setText(line->text());
    unlimited.setFixedSize(2000, line->height());
    unlimited.setPalette(line->palette());
    const QImage cut = rendered(line);
    // Only the left 457 by 15 pixels of the wide picture are kept, the same area that the real
    // label shows.
    const QImage whole = rendered(&unlimited).copy(0, 0, line->width(), line->height());
    QCOMPARE(cut, whole);
    // Ink reaches the last columns: the text runs on past the edge.
    bool inkAtEdge = false;
    // The top left pixel serves as the background colour. In a label 457 pixels wide the loop
    // looks at columns 451 to 456; several columns are needed because a single one may fall into
    // the gap between two letters.
    const QRgb background = cut.pixel(0, 0);
    for (int y = 0; y < cut.height(); ++y)
        for (int x = cut.width() - 6; x < cut.width(); ++x)
            inkAtEdge = inkAtEdge || cut.pixel(x, y) != background;
    QVERIFY(inkAtEdge);
}

void TestAbout::factsGatheredOnceAtCreation() {
    auto fake = std::make_shared<FakeInformation>();
    fake->computer = QStringLiteral("alt");
    TFRM_about dlg;
    dlg.setInformation(fake);
    dlg.FormCreate(&dlg);
    QCOMPARE(fake->asked, 5);
    // The source now answers differently. If showing the dialog read the facts again, the label
    // would change to "neu" and the counter would pass 5.
    fake->computer = QStringLiteral("neu");
    // Shown twice, so that reading again at the first showing and at a later one would both be
    // noticed.
    for (int i = 0; i < 2; ++i) {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.hide();
    }
    QCOMPARE(fake->asked, 5);
    QCOMPARE(dlg.LBL_Compiname->text(), ComputerPrefix + "alt");
}

void TestAbout::realFactsOfThisMachine() {
    // Before the test's own user name is set for the settings.
    const QString user = effectiveUser();
    Started app;
    // Read from the program's own dialog without opening it: the lines have to be filled once the
    // program has started.
    const QStringList lines = factLines(*FRM_about);
#ifdef Q_OS_WIN
    // The short (NetBIOS) name, as the system also gives it to every program's environment;
    // the host name that Qt reports may be longer and in other case.
    QCOMPARE(lines[0], ComputerPrefix + qEnvironmentVariable("COMPUTERNAME"));
    QVERIFY(lines[0].size() > ComputerPrefix.size());
#else
    QCOMPARE(lines[0], ComputerPrefix + QSysInfo::machineHostName());
#endif
#ifndef Q_OS_WIN
    // Outside Windows the company stays unknown, which leaves the bare prefix.
    QCOMPARE(lines[1], CompanyPrefix);
#endif
    QVERIFY(!user.isEmpty());
    QCOMPARE(lines[2], UserPrefix + user);
    QVERIFY(lines[3].size() > ProcessorPrefix.size());
#if defined(__x86_64__) || defined(__i386__)
    // Elsewhere "Unknown" is accepted as the processor's name; on x86 a real one has to be found,
    // without blanks at its ends.
    QVERIFY2(lines[3] != ProcessorPrefix + "Unknown", qPrintable(lines[3]));
    QCOMPARE(lines[3], lines[3].trimmed());
#endif
    QVERIFY(lines[4].size() > SystemPrefix.size());
    for (const QString& line : lines)
        QVERIFY(!line.contains(QChar(0)));
    // Puts the real values into the test log, where a person can compare them with the machine.
    qInfo().noquote() << lines.join(QLatin1Char('\n'));
}

void TestAbout::versionLineAfterMainWindow() {
    Started app;
    QCOMPARE(FRM_about->LBL_Version->text(), QStringLiteral("2020.08"));
    bool shown = false;
    QVERIFY(withAboutDialog([&](TFRM_about* dlg) {
        // Kept in a variable because withAboutDialog() only tells whether the dialog was closed.
        // The pointer comparison proves that the menu shows the same object that was checked
        // above, not a second dialog.
        shown = dlg == FRM_about && dlg->LBL_Version->text() == QStringLiteral("2020.08");
        dlg->accept();
    }));
    QVERIFY(shown);
}

void TestAbout::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    // Space presses the button that has the focus, while Return can also work through the default
    // button, so this row depends on the focus being on OK.
    QTest::newRow("Space on OK") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
}

void TestAbout::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    Started app;
    bool focusOnOk = false;
    bool closedByKey = false;
    // Neither Accepted (1) nor Rejected (0), so a callback that never ran cannot pass for a
    // result.
    int result = -1;
    // The return value is ignored on purpose: in the Escape rows the dialog stays open, the helper
    // hides it and returns false. What happened is noted in variables and checked after the dialog
    // is gone.
    withAboutDialog([&](TFRM_about* dlg) {
        QApplication::processEvents();
        focusOnOk = dlg->focusWidget() == dlg->OKButton;
        QTest::keyClick(dlg->focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QApplication::processEvents();
        closedByKey = !dlg->isVisible();
        result = dlg->result();
    });
    QVERIFY(focusOnOk);
    QCOMPARE(closedByKey, closes);
    if (closes)
        QCOMPARE(result, int(QDialog::Accepted));
    // The main window must be usable again after the modal dialog, whichever way that ended.
    QVERIFY(FRM_main->isEnabled());
}

void TestAbout::titleBarCloseHidesIt() {
    Started app;
    // A QVERIFY inside the lambda leaves only the lambda. If close() is refused, the dialog is
    // still open, the helper returns false and the outer QVERIFY stops the test.
    QVERIFY(withAboutDialog([](TFRM_about* dlg) { QVERIFY(dlg->close()); }));
    // The pointer is checked as well: closing may hide the dialog but not destroy it, since the
    // next call shows the same one.
    QVERIFY(FRM_about && !FRM_about->isVisible());
    // It can be shown again after that.
    QVERIFY(withAboutDialog([](TFRM_about* dlg) { dlg->OKButton->click(); }));
}

void TestAbout::firstShowingCentredLaterAtLastPlace() {
    Started app;
    TFRM_main* main = app.window();
    main->setGeometry(40, 50, 700, 450);
    QApplication::processEvents();
    QRect first;
    QVERIFY(withAboutDialog([&](TFRM_about* dlg) {
        first = dlg->frameGeometry();
        QTest::keyClick(dlg->OKButton, Qt::Key_Return);
    }));
    const QPoint offset = first.center() - main->frameGeometry().center();
    // One pixel of tolerance, because whole pixels cannot always centre exactly: leaving the
    // frames aside, (700 - 497) / 2 is 101.5.
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));

    // The main window moves while the dialog is hidden. A dialog centred anew at each showing
    // would follow it, and `second` would differ from `first`.
    main->move(200, 130);
    QApplication::processEvents();
    QRect second;
    QVERIFY(withAboutDialog([&](TFRM_about* dlg) {
        second = dlg->frameGeometry();
        dlg->move(15, 25); // the user drags it away
        QApplication::processEvents();
        QTest::keyClick(dlg->OKButton, Qt::Key_Return);
    }));
    QCOMPARE(second, first);

    QPoint third;
    QVERIFY(withAboutDialog([&](TFRM_about* dlg) {
        // pos() and move() both count from the corner of the frame, so the place can be compared
        // directly with the one set in the previous showing.
        third = dlg->pos();
        QTest::keyClick(dlg->OKButton, Qt::Key_Return);
    }));
    QCOMPARE(third, QPoint(15, 25));
}

// In the first two rows centring alone would put the dialog partly off the screen. At the right
// edge, for example, the main window's centre lies about 100 pixels outside, so a dialog 497
// pixels wide would reach some 350 pixels past the edge.
void TestAbout::firstShowingKeptInsideWorkArea_data() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QRect>("mainBounds");
    QTest::newRow("main window past the top left")
        << QRect(area.left() - 400, area.top() - 250, 600, 400);
    QTest::newRow("main window past the bottom right")
        << QRect(area.right() - 200, area.bottom() - 150, 600, 400);
    QTest::newRow("main window inside") << QRect(area.left() + 10, area.top() + 10, 600, 400);
}

void TestAbout::firstShowingKeptInsideWorkArea() {
    QFETCH(QRect, mainBounds);
    QWidget main;
    main.setGeometry(mainBounds);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TFRM_about dlg;
    // Any widget will do as the main window here, so the test gets by without starting the
    // program.
    dlg.setMainWindow(&main);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QRect area = main.screen()->availableGeometry();
    QVERIFY2(area.contains(dlg.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(dlg.x()).arg(dlg.y())));
    // Staying inside must not cost the centring where there is room for both. On a work area too
    // small for the main window this check is skipped.
    if (area.contains(mainBounds))
        QCOMPARE(dlg.frameGeometry().center(), main.frameGeometry().center());
}

void TestAbout::commentsOpensWebAddress() {
    TFRM_about dlg;
    QList<QUrl> opened;
    // Takes the place of the real opener, so the test starts no browser and can see which
    // addresses were requested.
    dlg.setUrlOpener([&](const QUrl& url) { opened << url; });
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.Comments->text(), TFRM_about::webAddress());
    // At least its classic size, at most up to the OK button, and the whole address on one line.
    const QRect link = dlg.Comments->geometry();
    QCOMPARE(link.topLeft(), QPoint(8, 257));
    QCOMPARE(link.height(), 16);
    // The link starts at x = 8 and the button at 408, and right() is the last column inside, so
    // the width may be 161 to 400 pixels.
    QVERIFY(link.width() >= 161 && link.right() < dlg.OKButton->x());
    QVERIFY(!dlg.Comments->wordWrap());
    QVERIFY(dlg.Comments->fontMetrics().horizontalAdvance(dlg.Comments->text()) <= link.width());
    QCOMPARE(dlg.Comments->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(dlg.Comments, Qt::RightButton);
    QVERIFY(opened.isEmpty());
    QTest::mouseClick(dlg.Comments, Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the address once.
    QCOMPARE(opened, QList<QUrl>{QUrl(TFRM_about::webAddress())});
    QVERIFY(opened[0].isValid());
    // QUrl accepts an address without a scheme as valid, as a relative one, so the scheme is
    // checked separately.
    QVERIFY(!opened[0].scheme().isEmpty());
    QVERIFY(dlg.isVisible());
}

void TestAbout::osReleaseNames_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("Debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                            << "Debian GNU/Linux 12 (bookworm)";
    // PRETTY_NAME wins even when NAME comes first; NAME alone counts only when there is nothing
    // better, as in the row "only NAME".
    QTest::newRow("unquoted, NAME first")
        << QByteArray("NAME=Fedora\nPRETTY_NAME=Fedora Linux 39\n") << "Fedora Linux 39";
    QTest::newRow("single quotes") << QByteArray("PRETTY_NAME='Arch Linux'\n") << "Arch Linux";
    QTest::newRow("escapes") << QByteArray("PRETTY_NAME=\"My \\\"OS\\\" \\\\ 1\"\n")
                             << "My \"OS\" \\ 1";
    QTest::newRow("only NAME") << QByteArray("NAME=\"Linux\"\n") << "Linux";
    QTest::newRow("CRLF and a comment")
        << QByteArray("# built\r\nPRETTY_NAME=\"X 1\"\r\n") << "X 1";
    // The length is given because QByteArray would otherwise stop at the NUL itself, and the
    // parser would never see what follows it.
    QTest::newRow("cut at NUL") << QByteArray("PRETTY_NAME=\"Abc\0def\"\n", 23) << "Abc";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestAbout::osReleaseNames() {
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QCOMPARE(papyrant::sysinfo::prettyNameFromOsRelease(text), name);
}

void TestAbout::cpuInfoModelName_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    // Two traps in one text: "model" with the value 85 must not be taken for "model name", and of
    // the two processors the first one's name counts.
    QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
                                       "model name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\n\n"
                                       "processor\t: 1\nmodel name\t: Other\n")
                         << "Intel(R) Xeon(R) CPU @ 2.00GHz";
    QTest::newRow("no model name") << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\n") << "";
    QTest::newRow("cut at NUL") << QByteArray("model name\t: ARM\0junk\n", 22) << "ARM";
}

void TestAbout::cpuInfoModelName() {
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QCOMPARE(papyrant::sysinfo::modelNameFromCpuInfo(text), name);
}

PAPYRANT_APP_TEST_MAIN(TestAbout)

#include "tst_about.moc"
