/*
 * Hands lines to a print form, prepares its report and checks the page at three levels: the lines
 * and positions in the page store, the page file written from it, and the ink of rendered
 * pictures. Lines go in through printed(), which returns the first page's lines and leaves the
 * store inside the form, so the form has to outlive a reference to that store. Bitmaps and PDFs
 * are reduced to bands of ink rows and compared with small tolerances, because their pixels
 * differ. Expected widths come from the measure of the form's own memo font.
 */
#include "tst_layout.h"

#include "reporttesthelpers.h"

#include "report/pagefile.h"
#include "report/pagerenderer.h"
#include "report/pageview.h"
#include "report/previewwindow.h"
#include "report/printform.h"
#include "report/textblocklayout.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrant::report;

namespace {

// Distance in design units from the top of one line to the next: line k starts at 41 + 15 * k, so
// the third line (k = 2) is at 71.
constexpr int Pitch = 15;
constexpr int Left = 41 + 2; // block edge plus half a space (4 units)

// Prepares the real print form's page from the handed-over lines.
QList<PageLine> printed(TFRM_drucken& form, const QStringList& lines) {
    // The new lines replace those of an earlier call, so a test can prepare several pages with one
    // form.
    form.RLMemo1->Lines = lines;
    // When Prepare() returns false the list is empty, the same result as for an empty text; a
    // caller that expects lines then fails on the count.
    if (!form.RPT_Drucken->Prepare())
        return {};
    return form.RPT_Drucken->pages().page(0).lines;
}

// The form is made on the first call and not at program start, because fonts can be measured only
// once the application object exists. Later calls reuse it.
TextMeasure reportMeasure() {
    static TFRM_drucken form;
    return TextMeasure(form.RLMemo1->font());
}

// Words that measure exactly 712 units together, found by a small search over the last word.
QString exactly712() {
    // The string is searched for rather than written down, so that it fits the measured font. It
    // has to hit 712 exactly, because one unit more would test the other side of the limit.
    const TextMeasure m = reportMeasure();
    const QString letters = QStringLiteral("xnilm.W,:");
    // Each round adds a word of six letters and a blank. The result therefore has a blank before
    // its last word, which breaking_data() needs when it swaps that blank for a tab.
    for (int words = 1; words < 40; ++words) {
        QString base;
        for (int i = 0; i < words; ++i)
            base += QStringLiteral("xxxxxx ");
        // Longer bases are wider still, so the search can end here.
        if (m.width(base) > 712)
            break;
        QString word;
        // A W is added only while the line including it stays below 700. Unless the base alone is
        // wider, more than 12 units are left for the letters tried next.
        while (m.width(QString(base + word + u'W')) < 700)
            word += u'W';
        // Up to three more letters to make up the rest.
        for (QChar a : letters) {
            for (QChar b : letters) {
                for (QChar c : letters) {
                    for (const QString& tail : {QString(a), QString(a) + b, QString(a) + b + c}) {
                        const QString line = base + word + tail;
                        if (m.width(line) == 712)
                            return line;
                    }
                }
            }
        }
    }
    // An empty string means that no combination measured 712. breaking_data() then stops at its
    // check for a last blank.
    return {};
}

// Takes the picture through the view's own copy action, so the way to the clipboard is tested
// along with the drawing. The view is not shown for this, and what the clipboard held before is
// lost.
QImage clipboardBitmapOf(const PageStore& store) {
    PageView view(store);
    view.copyBitmapAction()->trigger();
    return QApplication::clipboard()->image();
}

// Same lines at the same places: the ink bands of both pictures agree within a pixel or two.
void compareInk(const QImage& expected, const QImage& actual) {
    const auto want = reporttest::inkBands(expected);
    const auto got = reporttest::inkBands(actual);
    // The counts come first because the loop reads both lists with the same index. A check that
    // fails in this helper leaves only the helper: the calling test is marked as failed but goes
    // on.
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        QVERIFY2(qAbs(got[i].first - want[i].first) <= 2 &&
                     qAbs(got[i].second - want[i].second) <= 2,
                 qPrintable(QStringLiteral("band %1: %2-%3 against %4-%5")
                                .arg(i)
                                .arg(got[i].first)
                                .arg(got[i].second)
                                .arg(want[i].first)
                                .arg(want[i].second)));
        // Each picture is measured within its own band, so a line that sits a row lower in one of
        // them is still measured whole.
        const auto wantCols = reporttest::inkColumns(expected, want[i].first, want[i].second);
        const auto gotCols = reporttest::inkColumns(actual, got[i].first, got[i].second);
        QVERIFY2(qAbs(gotCols.first - wantCols.first) <= 2, qPrintable(QString::number(i)));
        // Hinting differs between screen and PDF; long lines may end a few pixels apart.
        QVERIFY2(qAbs(gotCols.second - wantCols.second) <= 8, qPrintable(QString::number(i)));
    }
}

// Six lines that print as seven, because the run of W leaves no room for the word behind it. The
// empty line leaves no ink, so a picture of the page shows six bands.
const QStringList KnownText = {
    QStringLiteral("Papyrant druckt diese Seite."),
    QStringLiteral("    eingerückt um vier Leerzeichen"),
    QString(),
    QStringLiteral("Seite {PageNo} von {LastPageNumber}"),
    QStringLiteral(
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW danach"),
    QStringLiteral("Ende."),
};

} // namespace

// The positions and breaks expected by the other tests rest on these values. A substitute font
// with other metrics shows up here first, as the slots run in the order of their declaration.
void LayoutTest::fontMetrics() {
    // fonts-liberation stands in for Arial with the same metrics.
    const TextMeasure m = reportMeasure();
    QCOMPARE(m.pitch(), Pitch);
    // This is an integer division: a space of 4 or 5 units gives the 2 that Left adds to the
    // block's edge.
    QCOMPARE(m.spaceWidth() / 2, 2);
    QCOMPARE(m.width(exactly712()), 712);
}

// The rows describe one rule. A line breaks at a blank, the first blank at the break stays at the
// end of the upper line, further blanks there are dropped, and the next word starts the new line.
// Indentation is kept.
void LayoutTest::breaking_data() {
    QTest::addColumn<QStringList>("handed");
    QTest::addColumn<QStringList>("expected");
    const QString exact = exactly712();
    const QString wide = QString(60, u'W');

    QTest::newRow("indentation kept")
        << QStringList{QStringLiteral("    eingerückt"), QStringLiteral("\tTab")}
        << QStringList{QStringLiteral("    eingerückt"), QStringLiteral("\tTab")};
    QTest::newRow("exactly 712 stays whole") << QStringList{exact} << QStringList{exact};
    // The blank that stays behind hangs over the 712 units; it does not count when the line is
    // measured against the block.
    QTest::newRow("next word breaks, blank kept")
        << QStringList{exact + QStringLiteral(" Wort")}
        << QStringList{exact + u' ', QStringLiteral("Wort")};
    QTest::newRow("blanks at the break skipped")
        << QStringList{exact + QStringLiteral("    \t  Wort")}
        << QStringList{exact + u' ', QStringLiteral("Wort")};
    // The blank that is kept is the character from the text, here the tab itself, and not a space
    // put in its place.
    QTest::newRow("tab is a blank, not a stop")
        << QStringList{exact + QStringLiteral("\tWort")}
        << QStringList{exact + u'\t', QStringLiteral("Wort")};
    // With tab stops every 80 units, twenty tabs alone would be wider than the block.
    QString tabbed;
    // Twenty stops would end at 20 * 80 = 1600 units. With a tab as wide as four spaces the whole
    // line fits into 712.
    for (int i = 0; i < 20; ++i)
        tabbed += QStringLiteral("x\t");
    tabbed += u'x';
    QTest::newRow("tabs are no tab stops") << QStringList{tabbed} << QStringList{tabbed};
    // The exact line with a tab for its last blank: four spaces wide, it pushes the last word on.
    const qsizetype lastBlank = exact.lastIndexOf(u' ');
    // Leaves the function when exactly712() found nothing, before the index -1 is used to write
    // into the string.
    QVERIFY(lastBlank > 0);
    QString tabInside = exact;
    tabInside[lastBlank] = u'\t';
    QTest::newRow("a tab is wider than a space")
        << QStringList{tabInside}
        << QStringList{tabInside.left(lastBlank + 1), tabInside.mid(lastBlank + 1)};
    // Four of the five blanks are dropped at the break, and since no word follows them no second
    // line is begun.
    QTest::newRow("trailing blanks leave no empty line")
        << QStringList{exact + QStringLiteral("     ")} << QStringList{exact + u' '};
    // Behind a word wider than the block both blanks are dropped, so its line ends without one,
    // whereas "kurz " keeps its blank.
    QTest::newRow("over-wide word alone")
        << QStringList{QStringLiteral("kurz ") + wide + QStringLiteral("  danach")}
        << QStringList{QStringLiteral("kurz "), wide, QStringLiteral("danach")};
    // A break behind the indentation would print a line of nothing but blanks, so the word stays
    // with its indentation although it is too wide.
    QTest::newRow("indented over-wide word stays whole")
        << QStringList{QStringLiteral("  ") + wide} << QStringList{QStringLiteral("  ") + wide};
    QTest::newRow("empty line is one line")
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("only blanks") << QStringList{QStringLiteral("   ")}
                                 << QStringList{QStringLiteral("   ")};
}

void LayoutTest::breaking() {
    QFETCH(QStringList, handed);
    QFETCH(QStringList, expected);
    TFRM_drucken form;
    const QList<PageLine> lines = printed(form, handed);
    QStringList texts;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        texts << lines[k].text;
        // Tops count printed lines, not lines handed over: the second half of a broken first line
        // is expected at 41 + 15 = 56.
        QCOMPARE(lines[k].top, 41 + int(k) * Pitch);
        QCOMPARE(lines[k].x, Left);
    }
    QCOMPARE(texts, expected);
}

void LayoutTest::pageHoldsSeventyLines_data() {
    QTest::addColumn<bool>("colourStyle");
    QTest::newRow("native look") << false;
    // A colour style changes the application's style and style sheet after the print form was
    // made; the page keeps its own font.
    QTest::newRow("colour style") << true;
}

void LayoutTest::pageHoldsSeventyLines() {
    QFETCH(bool, colourStyle);
    // The form has to exist before the style changes. Made afterwards, it would not show whether a
    // later change reaches the page's font.
    TFRM_drucken form;
    // The style's name is kept instead of a pointer to it, because setStyle() deletes the style it
    // replaces.
    const QString nativeStyle = QApplication::style()->name();
    if (colourStyle) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        qApp->setStyleSheet(QStringLiteral("QToolBar { border: none; }"));
    }
    // The guard also runs when a failed check returns early, so the colour style does not leak
    // into the tests that follow.
    const auto restore = qScopeGuard([nativeStyle] {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(nativeStyle);
    });
    QStringList handed;
    for (int i = 1; i <= 75; ++i)
        handed << QStringLiteral("Zeile %1").arg(i);
    const QList<PageLine> lines = printed(form, handed);
    QCOMPARE(lines.size(), 70);
    QVERIFY(form.RPT_Drucken->pages().isCut());
    QCOMPARE(lines.last().text, QStringLiteral("Zeile 70"));
    QCOMPARE(lines.last().top, 41 + 1035); // drawn whole, below the block's bottom at 1082
    QCOMPARE(form.RPT_Drucken->pages().pageCount(), 1);

    // One long paragraph that breaks into more lines than fit: the page still ends at 70.
    QString paragraph;
    for (int i = 0; i < 2000; ++i)
        paragraph += QStringLiteral("Wort%1 ").arg(i);
    // The first line takes one place, so the paragraph fills the other 69.
    const QList<PageLine> wrapped = printed(form, {QStringLiteral("erste"), paragraph});
    QCOMPARE(wrapped.size(), 70);
    QCOMPARE(wrapped.first().text, QStringLiteral("erste"));
}

void LayoutTest::oneMoreLineTellsTheTextIsCut_data() {
    QTest::addColumn<QStringList>("handed");
    QTest::addColumn<int>("printedLines");
    QTest::addColumn<bool>("cut");
    auto numbered = [](int count) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        return lines;
    };
    const QString breaksInTwo = QString(60, u'W') + QStringLiteral(" zwei");
    QTest::newRow("empty") << QStringList{} << 0 << false;
    QTest::newRow("70 lines fit") << numbered(70) << 70 << false;
    QTest::newRow("a 71st line") << numbered(71) << 70 << true;
    QTest::newRow("70 printed lines, one broken")
        << numbered(68) + QStringList{breaksInTwo} << 70 << false;
    QTest::newRow("71 printed lines, the last broken")
        << numbered(69) + QStringList{breaksInTwo} << 70 << true;
    // An empty line takes a place like a line with text, so it alone is enough for a cut.
    QTest::newRow("empty 71st line") << numbered(70) + QStringList{QString()} << 70 << true;
}

void LayoutTest::oneMoreLineTellsTheTextIsCut() {
    QFETCH(QStringList, handed);
    QFETCH(int, printedLines);
    QFETCH(bool, cut);
    TFRM_drucken form;
    QCOMPARE(printed(form, handed).size(), printedLines);
    // A reference into the form, not a copy, so the last check below sees the state after the
    // second Prepare().
    const PageStore& store = form.RPT_Drucken->pages();
    QCOMPARE(store.isCut(), cut);
    // The count is -1 when nothing was cut, even if exactly 70 lines were printed.
    QCOMPARE(store.linesBeforeCut(), cut ? 70 : -1);
    // A new Print starts without the old cut.
    printed(form, {QStringLiteral("kurz")});
    QVERIFY(!store.isCut());
}

// Each line with tabs is followed by the same line with four spaces in their place: a tab is a
// gap as wide as four spaces wherever the page is drawn.
void LayoutTest::tabsDrawnAsFixedGaps_data() {
    QTest::addColumn<QString>("output");
    QTest::newRow("preview pane") << QStringLiteral("screen");
    QTest::newRow("preview's PDF") << QStringLiteral("pdf");
    QTest::newRow("PDF printer") << QStringLiteral("printer");
}

void LayoutTest::tabsDrawnAsFixedGaps() {
    QFETCH(QString, output);
    // Only the two PDF rows need the outside program; the screen row runs without it.
    if (output != QLatin1String("screen"))
        SKIP_WITHOUT_PDFTOPPM();
    // Lines at even positions have tabs, and the one behind each has spaces instead. The loop
    // below goes in steps of two and compares these neighbours.
    const QStringList handed = {
        QStringLiteral("\tEingerückt"),  QStringLiteral("    Eingerückt"),
        QStringLiteral("a\tb\tc"),       QStringLiteral("a    b    c"),
        QStringLiteral("Name:\t\tWert"), QStringLiteral("Name:        Wert"),
    };
    TFRM_drucken form;
    QCOMPARE(printed(form, handed).size(), handed.size());
    const PageStore& store = form.RPT_Drucken->pages();
    QTemporaryDir dir;
    QImage image;
    int origin = 0; // where the page's left edge is in the picture
    if (output == QLatin1String("screen")) {
        PageView view(store);
        view.resize(1000, 1300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // At 100 percent a design unit is one pixel, so the widths of the measure can be compared
        // with columns of the picture directly.
        QCOMPARE(view.effectivePercent(), 100);
        // Inside the page's frame line.
        const QRect page = view.pageRect(0).adjusted(2, 2, -2, -2);
        // The frame would count as ink and join the lines into one band, so it is cut away.
        image = view.viewport()->grab().toImage().copy(page);
        // The cut took two pixels off the left side: a line that starts at 43 on the page starts
        // at 41 in the picture.
        origin = -2;
    } else if (output == QLatin1String("pdf")) {
        const QString pdf = dir.filePath(QStringLiteral("seite.pdf"));
        PreviewWindow(store).saveTo(pdf);
        image = reporttest::pdfToImage(pdf, dir.filePath(QStringLiteral("seite")));
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("drucker.pdf"));
        printer.setOutputFileName(pdf);
        QVERIFY(PageRenderer(store).print(printer));
        image = reporttest::pdfToImage(pdf, dir.filePath(QStringLiteral("drucker")));
    }
    QVERIFY(!image.isNull());
    const auto bands = reporttest::inkBands(image);
    // One band for each line is needed before the loop, which takes bands[i] as the ink of
    // handed[i].
    QCOMPARE(bands.size(), handed.size());
    const TextMeasure m(form.RLMemo1->font());
    for (qsizetype i = 0; i < handed.size(); i += 2) {
        const auto tabbed = reporttest::inkColumns(image, bands[i].first, bands[i].second);
        const auto spaced = reporttest::inkColumns(image, bands[i + 1].first, bands[i + 1].second);
        QVERIFY2(qAbs(tabbed.first - spaced.first) <= 2 && qAbs(tabbed.second - spaced.second) <= 2,
                 qPrintable(QStringLiteral("%1: ink %2-%3, with spaces %4-%5")
                                .arg(handed[i])
                                .arg(tabbed.first)
                                .arg(tabbed.second)
                                .arg(spaced.first)
                                .arg(spaced.second)));
        // The ink ends where the measure that broke the line says the line ends.
        const int end = origin + Left + m.width(handed[i]);
        // The measure includes the space around the last letter, while its ink may stop a little
        // earlier; hence three pixels of room.
        QVERIFY2(qAbs(tabbed.second - end) <= 3, qPrintable(handed[i]));
    }
    // The indented line's first letter stands one tab right of the line's start.
    const auto indented = reporttest::inkColumns(image, bands[0].first, bands[0].second);
    QVERIFY(qAbs(indented.first - (origin + Left + m.tabWidth())) <= 2);
    QCOMPARE(m.tabWidth(), m.width(QStringLiteral("    ")));
}

void LayoutTest::emptyDocumentGivesOneBlankPage() {
    TFRM_drucken form;
    // An empty list alone would also come from a failed Prepare(); the page count below tells the
    // two apart.
    QVERIFY(printed(form, {}).isEmpty());
    const PageStore& store = form.RPT_Drucken->pages();
    QCOMPARE(store.pageCount(), 1);
    // A4 at 96 units an inch: 210 mm / 25.4 * 96 = 793.7 and 297 mm / 25.4 * 96 = 1122.5, rounded
    // to 794 and 1123.
    QCOMPARE(store.page(0).size, QSize(794, 1123));
    const QImage image = PageRenderer(store).image(0);
    QCOMPARE(image.size(), QSize(794, 1123));
    QVERIFY(reporttest::inkBands(image).isEmpty());
}

void LayoutTest::charactersPrintAsTheyAre() {
    TFRM_drucken form;
    // Polish, Greek and Chinese characters lie outside Latin-1, so a detour through 8-bit text of
    // that kind would change them.
    const QString text = QStringLiteral("Grüße € \u0141\u00f3d\u017a \u03a9 \u4e2d");
    // value(0) gives an empty line when nothing was printed, so the test fails with a message
    // instead of reading past the list.
    QCOMPARE(printed(form, {text}).value(0).text, text);
    QCOMPARE(form.RPT_Drucken->pages().drawnText(0, 0), text);
}

void LayoutTest::pageFields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("drawn");
    const QString job =
        QCoreApplication::applicationFilePath() + QStringLiteral(": FRM_drucken.RPT_Drucken");
    QTest::newRow("page number, any case") << "{PageNo} {pageno} {PAGENO} {pAgEnO}"
                                           << "1 1 1 1";
    QTest::newRow("last page") << "Seite {PageNo} von {lastPageNumber}"
                               << "Seite 1 von 1";
    QTest::newRow("first page, composite index") << "{FirstPageNumber}/{compositeindex}"
                                                 << "1/0";
    QTest::newRow("paper") << "{Orientation} {PaperWidth} x {paperheight}"
                           << "1 210.0000 x 297.0000";
    QTest::newRow("job title") << "[{JobTitle}]" << u'[' + job + u']';
    QTest::newRow("unknown name stays") << "{Seite} {Datum}"
                                        << "{Seite} {Datum}";
    // JobTitle is a field but Title is not, so it is treated like an unknown name.
    QTest::newRow("title stays") << "{Title} {title}"
                                 << "{Title} {title}";
    QTest::newRow("unclosed brace stays") << "{PageNo"
                                          << "{PageNo";
    QTest::newRow("empty braces stay") << "{}"
                                       << "{}";
    // The outer brace belongs to no known name and stays as text, yet the field inside it is still
    // found: "{x", then 1, then "}".
    QTest::newRow("brace inside unknown name") << "{x{PageNo}}"
                                               << "{x1}";
    // Only the middle part is a complete pair; the braces before and behind it are plain text.
    QTest::newRow("closing brace alone") << "PageNo} }{PageNo}{"
                                         << "PageNo} }1{";
}

void LayoutTest::pageFields() {
    QFETCH(QString, line);
    QFETCH(QString, drawn);
    TFRM_drucken form;
    const QList<PageLine> lines = printed(form, {line});
    QCOMPARE(lines.value(0).text, line); // the page keeps the names; they are replaced when drawn
    QCOMPARE(form.RPT_Drucken->pages().drawnText(0, 0), drawn);
}

void LayoutTest::pageFileRoundTrip() {
    TFRM_drucken form;
    // The literal keeps its length, so the NUL stands inside the text and has to come back from
    // the file, where a C string would end at it.
    printed(form, KnownText + QStringList{QStringLiteral("Nul \u0000 und \u00e9\u4e2d")});
    const PageStore& store = form.RPT_Drucken->pages();
    const QByteArray bytes = PageFile::write(store.pages(), store.fields());
    const auto back = PageFile::read(bytes);
    QVERIFY(back.has_value());
    QCOMPARE(back->pages, store.pages());
    QCOMPARE(back->storeFields, store.fields());
    // Valid JSON with a foreign format name, and text that is no JSON at all, both give no value
    // instead of an empty list of pages.
    QVERIFY(!PageFile::read("{\"format\":\"something else\"}").has_value());
    QVERIFY(!PageFile::read("not json").has_value());
}

void LayoutTest::pdfMatchesBitmap() {
    SKIP_WITHOUT_PDFTOPPM();
    QTemporaryDir dir;
    TFRM_drucken form;
    printed(form, KnownText);
    const PageStore& store = form.RPT_Drucken->pages();

    const QImage bitmap = clipboardBitmapOf(store);
    QCOMPARE(bitmap.size(), QSize(794, 1123));
    // The corner lies outside the text, so it shows that the page's background is painted and not
    // left transparent or black.
    QCOMPARE(QColor(bitmap.pixel(0, 0)), QColor(Qt::white));
    QCOMPARE(reporttest::inkBands(bitmap).size(),
             KnownText.size() - 1 + 1); // the wide word breaks once
    // The first line's ink starts where the line starts: half a space right of the block.
    const auto firstBand = reporttest::inkBands(bitmap).first();
    QVERIFY(firstBand.first >= 41 && firstBand.second <= 41 + Pitch);
    QVERIFY(qAbs(reporttest::inkColumns(bitmap, firstBand.first, firstBand.second).first - Left) <=
            1);

    PreviewWindow window(store);
    const QString pdf = dir.filePath(QStringLiteral("seite.pdf"));
    window.saveTo(pdf);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    const QImage rendered = reporttest::pdfToImage(pdf, dir.filePath(QStringLiteral("page")));
    QVERIFY(!rendered.isNull());
    // A PDF gives its page size in points of 1/72 inch, so rounding to pixels may be off by one.
    QVERIFY(qAbs(rendered.width() - 794) <= 1 && qAbs(rendered.height() - 1123) <= 1);
    compareInk(bitmap, rendered);
}

void LayoutTest::printerOutputMatchesBitmap() {
    SKIP_WITHOUT_PDFTOPPM();
    QTemporaryDir dir;
    TFRM_drucken form;
    printed(form, KnownText);
    const PageStore& store = form.RPT_Drucken->pages();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("drucker.pdf"));
    printer.setOutputFileName(pdf);
    // A printer left with margins and another paper: printing sets A4 from the corner.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // If these margins stayed, the ink would move by 20 / 25.4 * 96 = 76 pixels, far more than
    // compareInk() allows.
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QVERIFY(PageRenderer(store).print(printer));
    // A PDF that cannot be rendered gives an image without bands, so compareInk() fails on the
    // count.
    compareInk(clipboardBitmapOf(store),
               reporttest::pdfToImage(pdf, dir.filePath(QStringLiteral("page"))));
}
