/*
 * Drives the print preview with clicks, keys and dialogs, and checks the windows, pages and files
 * that result. Some tests start the main window and print through its menu command, which prepares
 * the page in the global print form; others fill a store of their own and open a window on it. A
 * modal dialog blocks the call that opens it, so its driver or hook has to be in place before the
 * click. What outlives a test, such as the hook, open windows and the remembered window state, is
 * reset in cleanup().
 */
#include "tst_preview.h"

#include "reporttesthelpers.h"

#include "editor/apptest.h"
#include "editor/textarea.h"
#include "report/finddialog.h"
#include "report/pagefile.h"
#include "report/pagerenderer.h"
#include "report/pageview.h"
#include "report/previewwindow.h"
#include "report/printform.h"
#include "styles/stylemanager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>

#include <stdexcept>

using namespace papyrant::report;

namespace {

// Hidden windows are left out, because a closed one stays among Qt's top-level widgets until its
// deferred deletion has run. Qt promises no order for that list, so with several previews open a
// caller has to tell them apart by pointer.
QList<PreviewWindow*> previews() {
    QList<PreviewWindow*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible())
            result.append(p);
    }
    return result;
}

// Clicks the real tool button instead of triggering the action, so an action missing from the tool
// bar is noticed. The check then leaves only this helper, and the calling test runs on.
void click(PreviewWindow& window, QAction* action) {
    QWidget* button = window.toolBar()->widgetForAction(action);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A store of three hand-made pages, each with its number in a field.
void fillThreePages(PageStore& store) {
    // Clearing comes first and finish() after the last page, so a store can be filled again
    // without keeping old pages.
    store.clear();
    // The texts serve the search test: "apfel" occurs on each page when case is ignored, but with
    // a small first letter only on the last one.
    const QStringList texts[3] = {
        {QStringLiteral("Apfel"), QStringLiteral("Birne")},
        {QStringLiteral("Kirsche"), QStringLiteral("Apfelmus")},
        {QStringLiteral("Seite {PageNo}"), QStringLiteral("apfel klein")}};
    for (int i = 0; i < 3; ++i) {
        Page page;
        // 12 + 3 = 15 is the line height, the same step as between the tops below: the two lines
        // start at 41 and 56.
        page.font.ascent = 12;
        page.font.descent = 3;
        for (int k = 0; k < texts[i].size(); ++k)
            page.lines.append(PageLine{43, 41 + 15 * k, texts[i][k]});
        // The value belongs to the page, so "Seite {PageNo}" on the third page is drawn as "Seite
        // 3". Pages count from 0 here, the printed number from 1.
        page.fields.insert(QStringLiteral("PageNo"), QString::number(i + 1));
        store.addPage(page);
    }
    store.finish();
}

// Reads the page made by the main window's last Print. The page has to exist: after a cancelled
// Print the store has none, and page(0) must not be asked for.
QStringList printedTexts() {
    QStringList texts;
    const PageStore& store = FRM_drucken->RPT_Drucken->pages();
    for (const PageLine& line : store.page(0).lines)
        texts << line.text;
    return texts;
}

void chooseZoom(PreviewWindow& window, const QString& entry) {
    QComboBox* box = window.zoomBox();
    const int index = box->findText(entry);
    // findText() gives -1 for an entry that is not in the list.
    QVERIFY(index >= 0);
    // Open the list, move to the entry and press Enter.
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The key below goes to the open list, so the list has to be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(box->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The list may close a moment after the key. Waiting for it makes sure that the choice has
    // been handled before the caller looks at the zoom.
    QTRY_VERIFY(!list->isVisible());
}

// The old text is selected so that the keys replace it; otherwise a 3 typed behind a 1 would ask
// for page 13. Return then hands the entry over.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A shown preview of a store, normal state, at a known size.
std::unique_ptr<PreviewWindow> openWindow(const PageStore& store) {
    // The pointer owns the window, so deletion on close is switched off; a window that deleted
    // itself would be deleted a second time here. Callers declare the store first, so that the
    // window goes before the store it shows.
    auto window = std::make_unique<PreviewWindow>(store);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1000, 800);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    return window;
}

} // namespace

// Qt Test calls this after each test function and each data row, also after a failed one, so the
// tests need not tidy up on their own way out.
void PreviewTest::cleanup() {
    // A hook may hold references to local variables of the test that has just ended, so it is
    // removed before anything else.
    TRLReport::preparingHook = nullptr;
    for (PreviewWindow* w : previews())
        w->close();
    // Closing only posts the deletion of a window. It is carried out here, so that no window lives
    // on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing a preview stores its window state, so the reset has to come after the windows are
    // closed.
    PreviewWindow::resetRememberedState();
}

void PreviewTest::printHandsOverDisplayedLines() {
    apptest::Started app;
    TFRM_main* main = app.window();
    // A first start comes up in a colour style; the page must not take its look.
    QTRY_COMPARE(papyrant::StyleManager::instance().activeStyleName(),
                 QStringLiteral("Amethyst Kamri"));
    // Sixty words are long enough to be broken on the narrow and on the wide screen, and at
    // different places.
    QString paragraph;
    for (int i = 0; i < 60; ++i)
        paragraph += QStringLiteral("Wort%1 ").arg(i);
    main->EDI_text->setText(paragraph + QStringLiteral("\r\n\r\nletzte Zeile\r\n"));

    main->resize(500, 600);
    // The displayed lines depend on the window's width, so they are read only once the new size
    // has arrived.
    QTRY_COMPARE(main->width(), 500);
    // Taken before the Print, as the lines that the form must receive.
    const QStringList narrow = main->EDI_text->displayedLines();
    main->DateiDrucken->trigger();
    QCOMPARE(previews().size(), 1);
    // Owned by the main window, still a window of its own that goes when it is closed.
    PreviewWindow* preview = previews().first();
    QCOMPARE(preview->parentWidget(), static_cast<QWidget*>(main));
    QVERIFY(preview->isWindow());
    QCOMPARE(preview->windowFlags(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The parent would keep a closed preview until the program ends; this attribute lets it go at
    // once.
    QVERIFY(preview->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(FRM_drucken->RLMemo1->Lines, narrow);
    // The document's final line break gives no empty last line; the empty one inside stays.
    QCOMPARE(narrow.last(), QStringLiteral("letzte Zeile"));
    QVERIFY(narrow.contains(QString()));
    // Each narrow screen line fits on the page as it is.
    const QStringList narrowPrinted = printedTexts();
    QCOMPARE(narrowPrinted, narrow);

    main->resize(1500, 600);
    QTRY_COMPARE(main->width(), 1500);
    const QStringList wide = main->EDI_text->displayedLines();
    // Confirms that the wider window really breaks the text elsewhere; otherwise the comparisons
    // that follow would show nothing.
    QVERIFY(wide.size() < narrow.size());
    main->DateiDrucken->trigger();
    const QStringList widePrinted = printedTexts();
    // The wider screen lines are broken again on the page, elsewhere than on the narrow screen.
    QVERIFY(widePrinted.size() > wide.size());
    QVERIFY(widePrinted != narrowPrinted);
    // Both pages have to hold the same text. They are joined and stripped of blanks, because a
    // break may drop blanks and the two pages break at different places.
    QCOMPARE(widePrinted.join(QString()).remove(u' '), narrowPrinted.join(QString()).remove(u' '));
    QCOMPARE(previews().size(), 2);

    // A long document: only the lines that can reach the page are handed over, and one more to
    // tell that the text goes on.
    QStringList many;
    for (int i = 1; i <= 500; ++i)
        many << QStringLiteral("Zeile %1").arg(i);
    main->EDI_text->setText(many.join(QStringLiteral("\r\n")));
    main->DateiDrucken->trigger();
    QCOMPARE(FRM_drucken->RLMemo1->Lines, many.mid(0, 71));
    QCOMPARE(printedTexts(), many.mid(0, 70));
    // The argument limits the number of lines: three of the 500 come back, counted from the start.
    QCOMPARE(main->EDI_text->displayedLines(3), many.mid(0, 3));
    main->EDI_text->setText(QStringLiteral("a\r\n\r\n"));
    // The first break ends "a" and the second ends an empty line. Nothing follows it, so there are
    // two lines and not three, with or without a limit.
    QCOMPARE(main->EDI_text->displayedLines(2), QStringList({"a", ""}));
    QCOMPARE(main->EDI_text->displayedLines(), QStringList({"a", ""}));
    main->EDI_text->setText(QStringLiteral("a\r\n"));
    // A limit above the number of lines is no error, and the list is not filled up to it.
    QCOMPARE(main->EDI_text->displayedLines(5), QStringList({"a"}));
}

void PreviewTest::pageKeepsItsFontAcrossStyles() {
    apptest::Started app;
    TFRM_main* main = app.window();
    QTRY_COMPARE(papyrant::StyleManager::instance().activeStyleName(),
                 QStringLiteral("Amethyst Kamri"));
    // Back to the native look: the colour style's sheet goes, and with it inherited fonts.
    QVERIFY(papyrant::StyleManager::instance().TrySetStyle(QStringLiteral("Windows"), false));
    // A change of style reaches the widgets partly through posted events. They are delivered
    // before the Print, so that a font that changes with the style would show.
    QCoreApplication::sendPostedEvents();
    QStringList lines;
    for (int i = 1; i <= 75; ++i)
        lines << QStringLiteral("Zeile %1 mit einigen Wörtern").arg(i);
    main->EDI_text->setText(lines.join(QStringLiteral("\r\n")));
    main->DateiDrucken->trigger();
    const Page& page = FRM_drucken->RPT_Drucken->pages().page(0);
    QCOMPARE(page.lines.size(), 70);
    // The last of 70 lines has index 69, so its top is 41 + 1035 = 1076.
    QCOMPARE(page.lines.last().top, 41 + 69 * 15);
    // Ascent and descent make up the line height. An inherited font of another height would change
    // this sum, and with it the number of lines on the page.
    QCOMPARE(page.font.ascent + page.font.descent, 15);
}

void PreviewTest::printAgainRefreshesOlderPreview() {
    apptest::Started app;
    TFRM_main* main = app.window();
    main->EDI_text->setText(QStringLiteral("erster Druck"));
    main->DateiDrucken->trigger();
    // The guarded pointer turns null when the window is deleted, so the later check shows that the
    // second Print left the first window alive.
    QPointer<PreviewWindow> first = previews().value(0);
    QVERIFY(first);
    // Mark something in the first window, then print a new text.
    QVERIFY(first->findNext(QStringLiteral("erster"), Qt::CaseSensitive, true));
    main->EDI_text->setText(QStringLiteral("zweiter Druck\r\nmit zwei Zeilen"));
    main->DateiDrucken->trigger();
    QCOMPARE(previews().size(), 2);
    QVERIFY(first);
    // Both windows draw the second page: the same picture at the same zoom.
    PreviewWindow* second =
        previews().value(0) == first ? previews().value(1) : previews().value(0);
    second->resize(first->size());
    first->activePane()->viewport()->repaint();
    // The pictures are compared pixel by pixel, so both views need the same size before they are
    // taken.
    QTRY_COMPARE(second->activePane()->viewport()->size(), first->activePane()->viewport()->size());
    QCOMPARE(first->activePane()->viewport()->grab().toImage(),
             second->activePane()->viewport()->grab().toImage());
    QCOMPARE(first->pageLabel()->text(), QStringLiteral("Seite 1 von 1"));
    // The old mark is gone: searching starts over at the first line.
    QVERIFY(!first->findNext(QStringLiteral("erster"), Qt::CaseSensitive, true));
    QVERIFY(first->findNext(QStringLiteral("zwei"), Qt::CaseSensitive, true));
}

void PreviewTest::longTextShowsCutNote() {
    apptest::Started app;
    TFRM_main* main = app.window();
    // Prints the given number of lines and returns the window which that Print opened: the one
    // that was not in the list before. The result is null when no new window appeared.
    auto print = [main](int lines, const QString& end) {
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("Zeile %1").arg(i);
        main->EDI_text->setText(text.join(QStringLiteral("\r\n")) + end);
        const QList<PreviewWindow*> before = previews();
        main->DateiDrucken->trigger();
        for (PreviewWindow* window : previews()) {
            if (!before.contains(window))
                return window;
        }
        // The cast is needed because a lambda without a written return type must return the same
        // type everywhere, and a bare nullptr has its own.
        return static_cast<PreviewWindow*>(nullptr);
    };
    const QString note = QStringLiteral(
        "Der Text ist länger als eine Seite: nur die ersten 70 Zeilen werden gedruckt.");
    const PageStore& store = FRM_drucken->RPT_Drucken->pages();

    PreviewWindow* fits = print(70, QStringLiteral("\r\n"));
    QVERIFY(fits);
    QVERIFY(!fits->cutNote()->isVisible());
    // The pages and the file are kept by value, since each Print fills the same store again and
    // the reference would show the new page.
    const QList<Page> pageOf70 = store.pages();
    const QByteArray fileOf70 = PageFile::write(store.pages(), store.fields());

    PreviewWindow* cut = print(90, {});
    QVERIFY(cut);
    QVERIFY(cut->cutNote()->isVisible());
    QCOMPARE(cut->cutNote()->text(), note);
    QCOMPARE(cut->pageLabel()->text(), QStringLiteral("Seite 1 von 1"));
    // The page, its page file and so its printout are those of the 70 lines that fit.
    QCOMPARE(store.pages(), pageOf70);
    QCOMPARE(PageFile::write(store.pages(), store.fields()), fileOf70);
    // The window left open shows the new page, and says so too.
    QVERIFY(fits->cutNote()->isVisible());

    // 71 is the smallest number of lines that does not fit.
    QVERIFY(print(71, {})->cutNote()->isVisible());
    // All fits again: no window says otherwise.
    QVERIFY(print(70, {}));
    // Four windows are open by now. All of them show the same store, so the last Print has to take
    // the note from the older ones too.
    for (PreviewWindow* window : previews())
        QVERIFY(!window->cutNote()->isVisible());
}

void PreviewTest::printDialogProposesDocumentName_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("pdf");
    QTest::newRow("opened file") << "/x/brief.txt"
                                 << "brief.pdf";
    QTest::newRow("untitled") << "unbenannt.txt"
                              << "unbenannt.pdf";
    // Only the last suffix is replaced and the folder is dropped, so ".v2" stays in the name.
    QTest::newRow("dots and blanks") << "/x/Bericht 2024.v2.txt"
                                     << "Bericht 2024.v2.pdf";
    // Without a suffix there is nothing to replace, and .pdf is added to the whole name.
    QTest::newRow("no suffix") << "/x/LIESMICH"
                               << "LIESMICH.pdf";
}

void PreviewTest::printDialogProposesDocumentName() {
#ifdef Q_OS_WIN
    QSKIP("Windows prints through the system's own dialog, not a Qt one that a test can drive");
#endif
    QFETCH(QString, document);
    QFETCH(QString, pdf);
    apptest::Started app;
    TFRM_main* main = app.window();
    main->EDI_text->setText(QStringLiteral("Sehr geehrte Damen und Herren,"));
    // The name is set directly, so no such file has to exist for the test.
    main->dateiname = document;
    main->DateiDrucken->trigger();
    PreviewWindow* window = previews().value(0);
    QVERIFY(window);
    QString proposed;
    // The print dialog runs its own event loop inside the click below, so the answer is prepared
    // first. "filename" is the object name of a field in Qt's own dialog; if it is not found,
    // proposed stays empty and the name check fails.
    dialogs::Driver chain({[&proposed](QWidget* w) {
        if (auto* name = w->findChild<QLineEdit*>(QStringLiteral("filename")))
            proposed = name->text();
        // Rejecting ends the dialog's event loop. Without it the click would not return.
        qobject_cast<QDialog*>(w)->reject();
    }});
    click(*window, window->printAction());
    QCOMPARE(chain.kinds(), QStringList{QStringLiteral("QPrintDialog")});
    QCOMPARE(QFileInfo(proposed).fileName(), pdf);
    // A name without a folder would put the file wherever the program's current directory happens
    // to be.
    QVERIFY(QFileInfo(proposed).isAbsolute());
    // The page's job title stays the program's own.
    QCOMPARE(FRM_drucken->RPT_Drucken->pages().fields().value(QStringLiteral("JobTitle")),
             QCoreApplication::applicationFilePath() + QStringLiteral(": FRM_drucken.RPT_Drucken"));
}

void PreviewTest::cancelOpensNoPreview() {
    apptest::Started app;
    app.window()->EDI_text->setText(QStringLiteral("wird nicht gedruckt"));
    bool progressShown = false;
    QString caption;
    // The hook runs while the page is being prepared, which gives the test a moment to press
    // Cancel. It refers to local variables, so it must not be called after this test has ended.
    TRLReport::preparingHook = [&](QProgressDialog* progress) {
        progressShown = progress->isVisible();
        caption = progress->windowTitle();
        // The first push button found in the progress window is its Cancel button.
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    };
    // Looks out for message boxes only and not for the progress window, to show that a cancelled
    // Print is not reported as an error.
    dialogs::Driver watcher(dialogs::pressFirst());
    watcher.boxesOnly();
    app.window()->DateiDrucken->trigger();
    // Leaves time for a late box or preview to appear, as the checks below expect none.
    QTest::qWait(100);
    QVERIFY(progressShown);
    QCOMPARE(caption, QStringLiteral("Druck wird vorbereitet"));
    QCOMPARE(previews().size(), 0);
    QVERIFY(!watcher.seen());
    // A cancelled Print leaves no page at all, unlike an empty text, which gives one blank page.
    QCOMPARE(FRM_drucken->RPT_Drucken->pages().pageCount(), 0);
    // A progress window left open and modal would block the main window.
    QVERIFY(!QApplication::activeModalWidget());

    // Without the hook, the next Print opens the preview again.
    TRLReport::preparingHook = nullptr;
    app.window()->DateiDrucken->trigger();
    QCOMPARE(previews().size(), 1);
}

void PreviewTest::prepareErrorIsReported() {
    apptest::Started app;
    app.window()->EDI_text->setText(QStringLiteral("Text"));
    // An exception out of the hook takes the same way as a failure while the page is being
    // prepared.
    TRLReport::preparingHook = [](QProgressDialog*) {
        throw std::runtime_error("Datenträger voll");
    };
    dialogs::Driver watcher(dialogs::pressFirst());
    watcher.boxesOnly();
    app.window()->DateiDrucken->trigger();
    // The box may come up only after the menu command has returned, so the test waits for it.
    QTRY_VERIFY(watcher.seen());
    // The message names the report, then the type of the exception, then its text. The umlaut
    // shows that the exception's text is read as UTF-8.
    QCOMPARE(watcher.first().text, QStringLiteral("RPT_Drucken: Fehler beim Aufbereiten der Seite\n"
                                                  "std::runtime_error (Datenträger voll)"));
    QCOMPARE(watcher.first().icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.first().buttons.size(), 1);
    QCOMPARE(previews().size(), 0);
    // A failed Print must leave the document as it was.
    QCOMPARE(app.window()->EDI_text->text(), QStringLiteral("Text"));
}

void PreviewTest::navigation() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 1 von 3"));
    // On the first page the two backward buttons have nowhere to go and are disabled; the same
    // holds for Next on the last page.
    QVERIFY(!window->firstAction()->isEnabled());
    QVERIFY(!window->previousAction()->isEnabled());

    click(*window, window->nextAction());
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 2 von 3"));
    QCOMPARE(window->pageBox()->text(), QStringLiteral("2"));
    click(*window, window->lastAction());
    // page() counts from 0 and the label from 1, so page 2 here is "Seite 3 von 3".
    QCOMPARE(window->activePane()->page(), 2);
    QVERIFY(!window->nextAction()->isEnabled());
    click(*window, window->previousAction());
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 2 von 3"));
    click(*window, window->firstAction());
    QCOMPARE(window->activePane()->page(), 0);

    typeInto(window->pageBox(), QStringLiteral("3"));
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 3 von 3"));
    typeInto(window->pageBox(), QStringLiteral("2"));
    QCOMPARE(window->activePane()->page(), 1);
    // A number beyond the end leads to the last page. The box then shows 3, the page reached, and
    // not the 99 typed.
    typeInto(window->pageBox(), QStringLiteral("99"));
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 3 von 3"));
    QCOMPARE(window->pageBox()->text(), QStringLiteral("3"));
}

void PreviewTest::zoom() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    PageView* pane = window->activePane();
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("100 %"));
    // The open list marks the zoom in use.
    QCOMPARE(window->zoomBox()->itemText(window->zoomBox()->currentIndex()),
             QStringLiteral("100 %"));
    // 100 % is one design unit per pixel.
    QCOMPARE(pane->pageRect(0).size(), QSize(794, 1123));

    click(*window, window->zoomInAction());
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("110 %"));
    // 110 % of 794 is 873.4, and half of 1123 further down is 561.5. The expected sizes are these
    // values rounded up: 874 and 562.
    QCOMPARE(pane->pageRect(0).width(), 874);
    click(*window, window->zoomOutAction());
    click(*window, window->zoomOutAction());
    // Two steps down from 110 % pass through 100 % and end at 90 %.
    QCOMPARE(pane->effectivePercent(), 90);

    chooseZoom(*window, QStringLiteral("50 %"));
    QCOMPARE(pane->pageRect(0).size(), QSize(397, 562));
    chooseZoom(*window, QStringLiteral("Seitenbreite"));
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("Seitenbreite"));
    // The page takes the width of the view less 24 pixels; one pixel of difference is left for
    // rounding.
    QVERIFY(qAbs(pane->pageRect(0).width() - (pane->viewport()->width() - 24)) <= 1);
    chooseZoom(*window, QStringLiteral("Ganze Seite"));
    QVERIFY(pane->pageRect(0).height() <= pane->viewport()->height());
    // Together with the check above this holds the height between two limits: the page fits into
    // the view and also fills it up to 26 pixels.
    QVERIFY(pane->pageRect(0).height() >= pane->viewport()->height() - 26);
    chooseZoom(*window, QStringLiteral("Mehrere Seiten"));
    // Three pages side by side in the view.
    QCOMPARE(pane->pageRect(1).top(), pane->pageRect(0).top());
    QVERIFY(pane->pageRect(2).left() > pane->pageRect(1).right());
    QVERIFY(pane->viewport()->rect().contains(pane->pageRect(2)));
    // Zoom in from a fitting mode goes on from the percentage it showed.
    const int fitted = pane->effectivePercent();
    // The step is 10 from whatever the fit gave, so a fitted 37 % would become 47 % and not 40 %.
    click(*window, window->zoomInAction());
    QCOMPARE(pane->effectivePercent(), fitted + 10);

    // The number may be typed without the percent sign; the box adds it.
    typeInto(window->zoomBox()->lineEdit(), QStringLiteral("35"));
    QCOMPARE(pane->effectivePercent(), 35);
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("35 %"));
    // Two steps lead from 35 to 15. A third would give 5, so the zoom stops at the lower limit of
    // 10 and the button is disabled.
    for (int i = 0; i < 2; ++i)
        click(*window, window->zoomOutAction());
    QCOMPARE(pane->effectivePercent(), 15);
    click(*window, window->zoomOutAction());
    QCOMPARE(pane->effectivePercent(), 10); // never below 10 %
    QVERIFY(!window->zoomOutAction()->isEnabled());
}

void PreviewTest::splitPanesKeepTheirOwnPageAndZoom() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    QVERIFY(!window->pane(1)->isVisible());
    click(*window, window->splitAction());
    QVERIFY(window->pane(1)->isVisible());
    QVERIFY(window->pane(1)->geometry().top() >
            window->pane(0)->geometry().top()); // one above the other

    // A click into a pane makes it the active one. From then on the tool bar, the page label and
    // the zoom box belong to it.
    QTest::mouseClick(window->pane(1)->viewport(), Qt::LeftButton);
    QCOMPARE(window->activePane(), window->pane(1));
    click(*window, window->lastAction());
    click(*window, window->zoomOutAction());
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 3 von 3"));
    QCOMPARE(window->pane(1)->effectivePercent(), 90);
    // The commands above went to the second pane, so the first one still has its page and its
    // zoom.
    QCOMPARE(window->pane(0)->page(), 0);
    QCOMPARE(window->pane(0)->effectivePercent(), 100);

    QTest::mouseClick(window->pane(0)->viewport(), Qt::LeftButton);
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 1 von 3"));
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("100 %"));
    // Makes the second pane active again, which the check after the split is closed depends on.
    QTest::mouseClick(window->pane(1)->viewport(), Qt::LeftButton);
    QCOMPARE(window->zoomBox()->currentText(), QStringLiteral("90 %"));

    click(*window, window->splitAction());
    QVERIFY(!window->pane(1)->isVisible());
    // The pane that has just been hidden was the active one. The first has to take over, or the
    // tool bar would steer a pane that nobody sees.
    QCOMPARE(window->activePane(), window->pane(0));
}

void PreviewTest::findMarksLines() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    click(*window, window->findAction());
    FindDialog* find = window->findDialog();
    QVERIFY(find->isVisible());
    // The dialog must not block the preview, since the hits are shown there while it stays open.
    // It is also why the click above returns at once.
    QVERIFY(!find->isModal());
    // With an empty search text there is nothing to look for.
    QVERIFY(!find->findButton()->isEnabled());
    QTest::keyClicks(find->textEdit(), QStringLiteral("apfel"));

    // Taken after typing and before the search, so that a difference can only come from the search
    // itself.
    const QImage unmarked = window->activePane()->viewport()->grab().toImage();
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(window->activePane()->page(), 0);
    // The hit is highlighted on the page.
    const QImage marked = window->activePane()->viewport()->grab().toImage();
    QVERIFY(marked != unmarked);
    // Looks for one pixel in the exact colour of the highlight; both loops end at the first one
    // found.
    bool yellow = false;
    for (int y = 0; y < marked.height() && !yellow; ++y)
        for (int x = 0; x < marked.width() && !yellow; ++x)
            yellow = QColor(marked.pixel(x, y)) == QColor(255, 220, 0);
    QVERIFY(yellow);

    // Each click goes on behind the last hit. A hit may be part of a word, and case is ignored
    // until the box is ticked.
    QTest::mouseClick(find->findButton(), Qt::LeftButton); // "Apfelmus" on page 2
    QCOMPARE(window->pageLabel()->text(), QStringLiteral("Seite 2 von 3"));
    QTest::mouseClick(find->findButton(), Qt::LeftButton); // "apfel klein" on page 3
    QCOMPARE(window->activePane()->page(), 2);
    // The search does not start again at the first page: behind the last hit it reports that
    // nothing was found.
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(find->statusLabel()->text(), QStringLiteral("„apfel“ nicht gefunden."));

    // Match case, backwards from the end: only the capitalised ones.
    QTest::mouseClick(find->matchCaseBox(), Qt::LeftButton);
    find->textEdit()->selectAll();
    QTest::keyClicks(find->textEdit(), QStringLiteral("Apfel"));
    QTest::mouseClick(find->backwardButton(), Qt::LeftButton);
    // "apfel klein" on page 3 does not match with case, so the first hit going backwards is
    // "Apfelmus" on the page with index 1.
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(window->activePane()->page(), 1);
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(window->activePane()->page(), 0);

    // The drawn text is searched: the field shows its value.
    find->textEdit()->selectAll();
    // The stored line reads "Seite {PageNo}", so this text can be found only in the form that is
    // drawn.
    QTest::keyClicks(find->textEdit(), QStringLiteral("Seite 3"));
    QTest::mouseClick(find->forwardButton(), Qt::LeftButton);
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(window->activePane()->page(), 2);
    // A hit leaves no message behind, so an earlier "nicht gefunden" does not stay beside it.
    QVERIFY(find->statusLabel()->text().isEmpty());
}

void PreviewTest::escClosesAndStateIsRemembered() {
    PageStore store;
    fillThreePages(store);
    // The test begins by checking what a window does when no state is remembered, so a former one
    // has to go.
    PreviewWindow::resetRememberedState();
    // The window is created without an owner because it deletes itself when closed. The guarded
    // pointer shows whether that has happened.
    QPointer<PreviewWindow> first = new PreviewWindow(store);
    first->showAsConfigured();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // With nothing remembered, a preview opens maximised.
    QVERIFY(first->isMaximized());
    QVERIFY(!first->isModal());
    QVERIFY(!(first->windowFlags() & Qt::WindowStaysOnTopHint));
    first->showNormal();
    first->activateWindow();
    // Keys go to the active window, and becoming active can take a moment after the change of
    // state.
    QVERIFY(QTest::qWaitForWindowActive(first));
    QTest::keyClick(first->activePane(), Qt::Key_Escape);
    // The deletion is only posted by the close, so it is carried out before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(PreviewWindow::lastWindowState(), Qt::WindowStates(Qt::WindowNoState));

    QPointer<PreviewWindow> second = new PreviewWindow(store);
    second->showAsConfigured();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QVERIFY(!second->isMaximized());
    const QRect screen = second->screen()->availableGeometry();
    // The distance is the sum of both directions. The 40 pixels leave room for the title bar,
    // which geometry() does not include.
    QVERIFY((second->geometry().center() - screen.center()).manhattanLength() <= 40);
    // Changes the state once more, so the last check can tell that the newest one is remembered
    // and not the first.
    second->showMaximized();
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
    QVERIFY(PreviewWindow::lastWindowState() & Qt::WindowMaximized);
}

// A preview closed while minimised: the next one opens as that one was before it was
// minimised, maximised or normal, never minimised.
void PreviewTest::closedMinimisedNextOpensNormal() {
    apptest::Started app;
    TFRM_main* main = app.window();
    main->EDI_text->setText(QStringLiteral("Vorschau"));
    // Nothing is remembered in the first round, so the preview opens maximised as that round
    // needs. It also ends with a maximised window, which is why the second round has to set the
    // normal state itself.
    for (const bool maximised : {true, false}) {
        main->DateiDrucken->trigger();
        QPointer<PreviewWindow> first = previews().value(0);
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        if (!maximised)
            first->showNormal();
        // The state before minimising is the one that counts, so it has to be in effect before the
        // window is minimised.
        QTRY_COMPARE(first->isMaximized(), maximised);
        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The closed window has to be gone, so that the first entry of the next list can only be
        // the new one.
        QVERIFY(!first);

        // Print again: the new preview is there to be seen.
        main->DateiDrucken->trigger();
        QPointer<PreviewWindow> second = previews().value(0);
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        // The whole state is compared, so a minimised flag left beside the maximised one would
        // fail too.
        QCOMPARE(second->windowState(),
                 maximised ? Qt::WindowStates(Qt::WindowMaximized) : Qt::WindowStates());
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void PreviewTest::keyboardCommands_data() {
    QTest::addColumn<int>("key");
    // Keys and modifiers travel as plain numbers in the table and are turned back into Qt's types
    // when the key is sent.
    QTest::addColumn<int>("modifiers");
    // A value beginning with Q is the class name of the dialog expected. The other words stand for
    // a change in the preview itself and are told apart in the test.
    QTest::addColumn<QString>("opens");
    const int ctrl = Qt::ControlModifier;
    const int alt = Qt::AltModifier;
    QTest::newRow("Strg+P prints") << int(Qt::Key_P) << ctrl << "QPrintDialog";
    QTest::newRow("Strg+S saves") << int(Qt::Key_S) << ctrl << "QFileDialog";
    QTest::newRow("Strg+F finds") << int(Qt::Key_F) << ctrl << "find";
    QTest::newRow("Alt+D: Drucken") << int(Qt::Key_D) << alt << "QPrintDialog";
    QTest::newRow("Alt+S: Speichern") << int(Qt::Key_S) << alt << "QFileDialog";
    QTest::newRow("Alt+U: Suchen") << int(Qt::Key_U) << alt << "find";
    QTest::newRow("Alt+T: Teilen") << int(Qt::Key_T) << alt << "split";
    QTest::newRow("Alt+I: Schließen") << int(Qt::Key_I) << alt << "closed";
}

void PreviewTest::keyboardCommands() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
#ifdef Q_OS_WIN
    if (opens == QLatin1String("QPrintDialog"))
        QSKIP("Windows prints through the system's own dialog, not a Qt one that a test can drive");
#endif
    // The form holds the store that the window shows, so it is declared first and destroyed last.
    TFRM_drucken form;
    form.RLMemo1->Lines = {QStringLiteral("Mit der Tastatur")};
    QVERIFY(form.RPT_Drucken->Prepare());
    auto window = openWindow(form.RPT_Drucken->pages());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The page has the focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), window->activePane());

    // Turns down the one dialog that may open. It has to be ready before the key, because a modal
    // dialog keeps the key press from returning.
    dialogs::Driver chain({[](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
    QTest::keyClick(window->activePane(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opens.startsWith(u'Q')) {
        QTRY_COMPARE(chain.answered(), 1);
        QCOMPARE(chain.kinds(), QStringList{opens});
    } else if (opens == QLatin1String("find")) {
        QTRY_VERIFY(window->findDialog()->isVisible());
    } else if (opens == QLatin1String("split")) {
        QTRY_VERIFY(window->pane(1)->isVisible());
    } else {
        // The window object is still there after closing, since openWindow() switched its deletion
        // off, so it can be asked whether it is visible.
        QTRY_VERIFY(!window->isVisible());
    }
    // Leaves time for a dialog that should not be there, so that the count of zero below means
    // something.
    QTest::qWait(50);
    if (!opens.startsWith(u'Q'))
        QCOMPARE(chain.answered(), 0);
}

void PreviewTest::tabReachesEveryControl() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->activePane()->setPage(1); // every page button can be used
    QToolBar* bar = window->toolBar();
    QList<QWidget*> controls{window->pageBox(), window->zoomBox(), window->activePane()};
    for (QAction* action : {window->firstAction(), window->previousAction(), window->nextAction(),
                            window->lastAction(), window->zoomOutAction(), window->zoomInAction(),
                            window->splitAction(), window->printAction(), window->saveAction(),
                            window->findAction(), window->closeAction()})
        controls << bar->widgetForAction(action);
    // A missing button would be a null pointer, and the loop below calls a method on each control.
    QVERIFY(!controls.contains(nullptr));

    window->activePane()->setFocus();
    QList<QWidget*> reached;
    // There are 14 controls to reach. Forty presses leave room for other widgets in the tab order
    // and for going round more than once.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* control : controls) {
            // A control such as the zoom box can hand the focus to a line edit inside it, so focus
            // on a child counts for the control.
            if ((focus == control || control->isAncestorOf(focus)) && !reached.contains(control))
                reached << control;
        }
    }
    for (QWidget* control : controls)
        QVERIFY2(reached.contains(control),
                 qPrintable(control->objectName() + u' ' + control->metaObject()->className()));

    // A reached button works with the space bar.
    QWidget* split = bar->widgetForAction(window->splitAction());
    // The focus is set directly here, as the loop has already shown that Tab leads to this button.
    split->setFocus();
    QTest::keyClick(split, Qt::Key_Space);
    QVERIFY(window->pane(1)->isVisible());
}

void PreviewTest::contextMenuCopiesPage() {
    TFRM_drucken form;
    form.RLMemo1->Lines = {QStringLiteral("In die Zwischenablage"), QStringLiteral("{PageNo}")};
    QVERIFY(form.RPT_Drucken->Prepare());
    const PageStore& store = form.RPT_Drucken->pages();
    auto window = openWindow(store);
    PageView* pane = window->activePane();

    // The menu runs its own event loop inside sendEvent(), so the click is scheduled before the
    // menu opens and finds it on the screen 50 ms later.
    auto openMenuAndChoose = [&](QAction* action) {
        QTimer::singleShot(50, [action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The click goes to the entry's place in the menu, so an action that the menu does not
            // offer is not triggered.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        const QPoint at = pane->pageRect(0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
        QApplication::sendEvent(pane->viewport(), &event);
    };
    // A picture left by an earlier test must not pass for the one copied here.
    QApplication::clipboard()->clear();
    openMenuAndChoose(pane->copyBitmapAction());
    const QImage bitmap = QApplication::clipboard()->image();
    QCOMPARE(bitmap.size(), QSize(794, 1123));
    // Images are equal only if their pixel formats agree too, so the clipboard's picture is
    // brought to RGB32 before it is compared.
    QCOMPARE(bitmap.convertToFormat(QImage::Format_RGB32), PageRenderer(store).image(0));
    QCOMPARE(reporttest::inkBands(bitmap).size(), 2);
    // A point far below the two lines, which has to show the white of the page.
    QCOMPARE(QColor(bitmap.pixel(700, 1000)), QColor(Qt::white));

    openMenuAndChoose(pane->copyVectorAction());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat(QStringLiteral("application/pdf")));
    QVERIFY(data->data(QStringLiteral("application/pdf")).startsWith("%PDF-"));
    // The picture is offered beside the PDF, so a program that cannot take the PDF still has
    // something to paste.
    QVERIFY(data->hasImage());
}

void PreviewTest::saveAsksBeforeOverwriting() {
    QTemporaryDir dir;
    TFRM_drucken form;
    form.RLMemo1->Lines = {QStringLiteral("Gespeichert"), QStringLiteral("Seite {PageNo}")};
    QVERIFY(form.RPT_Drucken->Prepare());
    const PageStore& store = form.RPT_Drucken->pages();
    auto window = openWindow(store);
    const QString existing = dir.filePath(QStringLiteral("seite.rpf"));
    {
        // The inner block closes the file, so its content is on the disk before the dialog meets
        // it.
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }

    // First time: the overwrite question is answered No; the old file stays.
    {
        // No leads back to the file dialog instead of giving up the command, so a third answer is
        // needed to cancel it.
        dialogs::Driver chain(
            {dialogs::typeName(existing), dialogs::press(QMessageBox::No), dialogs::cancel()});
        click(*window, window->saveAction());
        QCOMPARE(chain.kinds(), QStringList({"QFileDialog", "QMessageBox", "QFileDialog"}));
    }
    QFile file(existing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("alt"));
    // Closed so that the save below can replace the file and the same object can open it anew.
    file.close();
    // Then Yes: the page file replaces it.
    {
        dialogs::Driver chain({dialogs::typeName(existing), dialogs::press(QMessageBox::Yes)});
        click(*window, window->saveAction());
        // Two answers and no third dialog: after Yes the file is written without another question.
        QCOMPARE(chain.answered(), 2);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto contents = PageFile::read(file.readAll());
    QVERIFY(contents.has_value());
    QCOMPARE(contents->pages, store.pages());
    QCOMPARE(contents->storeFields, store.fields());
    // PDF is the second choice: the name gets its suffix.
    {
        // The typed name has no suffix; it comes from the file type chosen.
        dialogs::Driver chain({dialogs::typeName(dir.filePath(QStringLiteral("neu")),
                                                 QStringLiteral("PDF-Dokument (*.pdf)"))});
        click(*window, window->saveAction());
        // One answer is enough, because a new file gives no reason to ask about overwriting.
        QCOMPARE(chain.answered(), 1);
    }
    QFile pdf(dir.filePath(QStringLiteral("neu.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
}

void PreviewTest::saveWithoutNameIsAnError() {
    PageStore store;
    fillThreePages(store);
    // The window is not shown, since saveTo() is called directly and asks for no name of its own.
    PreviewWindow window(store);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, window.saveTo(QString()));
    try {
        // A name of blanks alone is treated like no name at all.
        window.saveTo(QStringLiteral("  "));
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Kein Dateiname angegeben"));
    }
    // The folder does not exist, so the file cannot be opened. The caller has to learn this
    // through the exception, as the page would otherwise be lost without a word.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             window.saveTo(QStringLiteral("/kein/solcher/ordner/x.rpf")));
}

void PreviewTest::printDialogPrintsToFile() {
#ifdef Q_OS_WIN
    QSKIP("Windows prints through the system's own dialog, not a Qt one that a test can drive");
#endif
    QTemporaryDir dir;
    TFRM_drucken form;
    form.RLMemo1->Lines = {QStringLiteral("Gedruckt"), QStringLiteral("    auf A4")};
    QVERIFY(form.RPT_Drucken->Prepare());
    const PageStore& store = form.RPT_Drucken->pages();
    auto window = openWindow(store);
    const QString target = dir.filePath(QStringLiteral("druck.pdf"));
    bool rangeOffered = false;
    dialogs::Driver chain({[&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        QVERIFY(dialog);
        // The dialog may offer a range, but it has to run from 1 to 1, as the store holds a single
        // page.
        rangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange) &&
                       dialog->minPage() == 1 && dialog->maxPage() == 1;
        // The last printer entry prints to a PDF file.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        QVERIFY(printers);
        // The entry is chosen before the name is set, because the choice can make the dialog fill
        // in a file name of its own.
        printers->setCurrentIndex(printers->count() - 1);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        QVERIFY(name);
        name->setText(target);
        dialog->accept();
    }});
    click(*window, window->printAction());
    QCOMPARE(chain.answered(), 1);
    // Checked out here because a failed check inside the answer leaves only the answer and not the
    // test.
    QVERIFY(rangeOffered);
    QVERIFY(QFile::exists(target));
    const QImage printed = reporttest::pdfToImage(target, dir.filePath(QStringLiteral("druck")));
    // An A4 page at 96 dots an inch is 794 by 1123 pixels, whatever resolution the printer itself
    // worked with.
    QVERIFY(qAbs(printed.width() - 794) <= 1 && qAbs(printed.height() - 1123) <= 1);
    const auto want = reporttest::inkBands(PageRenderer(store).image(0));
    const auto got = reporttest::inkBands(printed);
    // The counts have to agree before the loop reads both lists with one index.
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        QVERIFY(qAbs(got[i].first - want[i].first) <= 2);
}

void PreviewTest::sendIsDisabled() {
    PageStore store;
    fillThreePages(store);
    auto window = openWindow(store);
    QWidget* button = window->toolBar()->widgetForAction(window->sendAction());
    // The pointer is tested first, so a missing button fails the check instead of crashing it.
    QVERIFY(button && button->isVisible());
    QVERIFY(!button->isEnabled());
    // The ampersand puts the shortcut letter on the e, because Alt+S already belongs to Speichern.
    QCOMPARE(window->sendAction()->text(), QStringLiteral("S&enden"));
}
