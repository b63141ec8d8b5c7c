/*
 * Builds the preview window around two page panes and turns tool bar, keyboard and find requests
 * into calls on the active pane, or into printing and saving the whole store. State flows back one
 * way: a pane's signals, a change of the store or a switch of panes lead to updateControls(),
 * which derives the labels, the enabled buttons and the zoom text afresh. The window also keeps
 * the search position, which both panes share. Printing and saving report failure by throwing, so
 * the actions run them inside ErrorReport::runHandler.
 */
#include "previewwindow.h"

#include "core/errorreport.h"

#include "finddialog.h"
#include "pagefile.h"
#include "pagerenderer.h"
#include "pageview.h"
#include "reporttexts.h"

#include "safewrite/safefile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace papyrant::report {

// Shared by all preview windows of the run: closeEvent() writes it and showAsConfigured() reads
// it. closeEvent() keeps only the maximised flag, so a stored value is either that flag or no
// state at all.
Qt::WindowStates PreviewWindow::s_lastState = Qt::WindowMaximized;

namespace {

// Zoom box entries: a percentage, or one of the fitting modes (as negative codes).
constexpr int PageWidthCode = -1;
constexpr int WholePageCode = -2;
constexpr int SeveralPagesCode = -3;
// These become both the text and the data of the box entries. They must stay positive, as the
// negative data values stand for the fitting modes.
constexpr int ZoomPercents[] = {500, 200, 150, 100, 75, 50, 25, 10};

// The list entries and updateControls() both take their text from here; findText() compares
// exactly, so a second way of writing "100 %" would no longer find its entry.
QString percentText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
}

// Ends the current operation with an exception carrying the message for the user. Slots that can
// get here must be wrapped in runHandler, because exceptions may not pass through Qt's event loop.
[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// "brief.pdf" for a document "/x/brief.txt".
QString pdfNameFor(const QString& document) {
    const QFileInfo info(document);
    // Only the last suffix is dropped: "a.b.txt" gives "a.b.pdf". For ".profile" the base is
    // empty, so the whole name is kept and the result is ".profile.pdf".
    QString base = info.completeBaseName();
    if (base.isEmpty())
        base = info.fileName(); // a name that starts with its only dot
    return base.isEmpty() ? texts::UntitledPdf : base + QStringLiteral(".pdf");
}

// Qt's print dialog proposes a PDF file on some platforms only, named by its own rule; the
// proposal is the document's name everywhere, in the folder Qt chose where it chose one.
void proposePdfFile(QPrintDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!edit)
        return; // a native dialog asks for the file itself
    // Only the folder of Qt's proposal survives: "/home/u/print.pdf" with the name "brief.pdf"
    // becomes "/home/u/brief.pdf". An empty field gives the home folder.
    const QString proposed = edit->text();
    const QString folder =
        proposed.isEmpty() ? QDir::homePath() : QFileInfo(proposed).absolutePath();
    edit->setText(QDir(folder).filePath(name));
}

} // namespace

// The order matters: the tool bar needs the actions, the tab order needs the tool bar and both
// panes, and updateControls() touches nearly all of them and so comes last. The store is held by
// reference and has to outlive any painting.
PreviewWindow::PreviewWindow(const PageStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(store) {
    setObjectName(QStringLiteral("PreviewWindow"));
    // Closing deletes the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts::PreviewCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    m_splitter = new QSplitter(Qt::Vertical, this);
    for (int i = 0; i < 2; ++i) {
        m_panes[i] = new PageView(m_store, m_splitter);
        m_panes[i]->setObjectName(QStringLiteral("PageView%1").arg(i + 1));
        // Clicking or focusing a pane makes it the target of the tool bar. The two connections
        // below ignore the other pane, whose page and zoom the tool bar does not show.
        connect(m_panes[i], &PageView::activated, this, [this, i] { setActivePane(m_panes[i]); });
        connect(m_panes[i], &PageView::pageChanged, this, [this, i] {
            if (m_panes[i] == m_active)
                updateControls();
        });
        connect(m_panes[i], &PageView::zoomChanged, this, [this, i] {
            if (m_panes[i] == m_active)
                updateControls();
        });
    }
    // The second pane exists from the start and is merely hidden, so it keeps its own page and
    // zoom while the split is off.
    m_panes[1]->hide();
    m_active = m_panes[0];

    createActions();
    createToolBar();
    createCutNote();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_cutNoteBar);
    layout->addWidget(m_splitter, 1);
    setTabOrderFromToolBar();
    m_panes[0]->setFocus(); // arrow and page keys move the page at once

    // The find window only emits requests; the search runs here, and its outcome goes back through
    // showResult().
    m_find = new FindDialog(this);
    connect(m_find, &FindDialog::findNext, this,
            [this](const QString& text, Qt::CaseSensitivity cs, bool forward) {
                m_find->showResult(findNext(text, cs, forward));
            });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // A later Print refills the one store: show the new pages, drop the old mark.
    connect(&m_store, &PageStore::changed, this, &PreviewWindow::storeChanged);
    // The store goes with the print form at the end of the run; a window still open must not
    // paint it after that.
    connect(&m_store, &QObject::destroyed, this, [this] {
        // Hiding takes effect at once, while the deletion waits for the event loop, as this runs
        // in the middle of the store's destruction. No close event occurs, so the remembered
        // window state stays as it was.
        hide();
        deleteLater();
    });
    updateControls();
}

void PreviewWindow::createActions() {
    QStyle* s = style();
    // Makes an action owned by the window. The object name is a fixed identifier, independent of
    // the displayed text.
    auto make = [this](const QIcon& icon, const QString& text, const char* name) {
        auto* action = new QAction(icon, text, this);
        action->setObjectName(QLatin1String(name));
        // The tool buttons show this text with its mnemonic, so Alt and the letter press them.
        action->setIconText(text);
        return action;
    };
    m_first = make(s->standardIcon(QStyle::SP_MediaSkipBackward), texts::FirstPage, "FirstPage");
    m_previous =
        make(s->standardIcon(QStyle::SP_MediaSeekBackward), texts::PreviousPage, "PreviousPage");
    m_next = make(s->standardIcon(QStyle::SP_MediaSeekForward), texts::NextPage, "NextPage");
    m_last = make(s->standardIcon(QStyle::SP_MediaSkipForward), texts::LastPage, "LastPage");
    m_zoomOut = make({}, texts::ZoomOutShort, "ZoomOut");
    m_zoomOut->setToolTip(texts::ZoomOut);
    m_zoomIn = make({}, texts::ZoomInShort, "ZoomIn");
    m_zoomIn->setToolTip(texts::ZoomIn);
    m_split = make({}, texts::Split, "Split");
    m_split->setToolTip(texts::SplitTip);
    m_split->setCheckable(true);
    m_print = make({}, texts::Print, "Print");
    m_save = make({}, texts::Save, "Save");
    m_send = make({}, texts::Send, "Send");
    m_send->setEnabled(false); // there is nothing to send pages with
    m_findAction = make({}, texts::Find, "Find");
    m_close = make({}, texts::Close, "Close");
    // Shortcuts work only for actions that belong to a widget; createToolBar() sees to that by
    // adding them to the tool bar.
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    // The handlers read m_active when triggered rather than capturing a pane, so they follow each
    // switch of panes. The steps to the previous and next page need no range check, since
    // setPage() clamps.
    connect(m_first, &QAction::triggered, this, [this] { m_active->setPage(0); });
    connect(m_previous, &QAction::triggered, this,
            [this] { m_active->setPage(m_active->page() - 1); });
    connect(m_next, &QAction::triggered, this, [this] { m_active->setPage(m_active->page() + 1); });
    connect(m_last, &QAction::triggered, this,
            [this] { m_active->setPage(m_store.pageCount() - 1); });
    // Stepping starts from the zoom in force and leaves a fitting mode: page width at 87 % becomes
    // a fixed 77 %. From 15 % the result is 10 %, the minimum, not 5 %.
    connect(m_zoomOut, &QAction::triggered, this,
            [this] { m_active->setZoomPercent(m_active->effectivePercent() - 10); });
    connect(m_zoomIn, &QAction::triggered, this,
            [this] { m_active->setZoomPercent(m_active->effectivePercent() + 10); });
    connect(m_split, &QAction::toggled, this, [this](bool on) {
        m_panes[1]->setVisible(on);
        if (on) {
            // The splitter shares out its space in proportion to these values, so equal numbers
            // give equal halves.
            m_splitter->setSizes({1, 1});
        } else if (m_active == m_panes[1]) {
            // Without this the tool bar would go on acting on a pane that is now hidden.
            setActivePane(m_panes[0]);
        }
    });
    connect(m_print, &QAction::triggered, this,
            [this] { papyrant::ErrorReport::runHandler([this] { printPages(); }); });
    connect(m_save, &QAction::triggered, this,
            [this] { papyrant::ErrorReport::runHandler([this] { savePages(); }); });
    connect(m_findAction, &QAction::triggered, this, [this] {
        // All three calls are needed: a find window that is already open but covered would not
        // come forward by show() alone.
        m_find->show();
        m_find->raise();
        m_find->activateWindow();
    });
    connect(m_close, &QAction::triggered, this, &QWidget::close);
}

void PreviewWindow::createToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addAction(m_first);
    m_toolBar->addAction(m_previous);
    m_pageBox = new QLineEdit(m_toolBar);
    m_pageBox->setObjectName(QStringLiteral("PageBox"));
    m_pageBox->setToolTip(texts::PageBoxTip);
    // returnPressed comes only for input the validator accepts, so 0 or an empty box does nothing.
    // Numbers beyond the last page pass and are clamped by setPage().
    m_pageBox->setValidator(new QIntValidator(1, 99999, m_pageBox));
    m_pageBox->setMaximumWidth(50);
    m_pageBox->setAlignment(Qt::AlignRight);
    m_toolBar->addWidget(m_pageBox);
    connect(m_pageBox, &QLineEdit::returnPressed, this, [this] {
        // The box counts from 1, the pane from 0. The refresh is needed because typing 99 on the
        // last of five pages changes no page and emits no signal, which would leave 99 in the box.
        m_active->setPage(m_pageBox->text().toInt() - 1);
        updateControls();
    });
    m_toolBar->addAction(m_next);
    m_toolBar->addAction(m_last);
    m_pageLabel = new QLabel(m_toolBar);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    m_pageLabel->setContentsMargins(6, 0, 6, 0);
    m_toolBar->addWidget(m_pageLabel);
    m_toolBar->addSeparator();

    m_toolBar->addAction(m_zoomOut);
    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    m_zoomBox->setToolTip(texts::ZoomBoxTip);
    m_zoomBox->setEditable(true);
    // Typed percentages are applied but do not become entries of the list.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (int percent : ZoomPercents)
        m_zoomBox->addItem(percentText(percent), percent);
    m_zoomBox->addItem(texts::ZoomPageWidth, PageWidthCode);
    m_zoomBox->addItem(texts::ZoomWholePage, WholePageCode);
    m_zoomBox->addItem(texts::ZoomSeveralPages, SeveralPagesCode);
    m_zoomBox->setMinimumContentsLength(12);
    m_toolBar->addWidget(m_zoomBox);
    // activated comes only from a choice by the user, so updateControls() can set the current
    // entry without starting another zoom change.
    connect(m_zoomBox, &QComboBox::activated, this, &PreviewWindow::zoomBoxChosen);
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &PreviewWindow::zoomBoxTyped);
    m_toolBar->addAction(m_zoomIn);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_split);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_print);
    m_toolBar->addAction(m_save);
    m_toolBar->addAction(m_send);
    m_toolBar->addAction(m_findAction);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_close);
    // The navigation buttons show their arrows; the others their words.
    for (QAction* action : {m_first, m_previous, m_next, m_last}) {
        if (auto* button = m_toolBar->widgetForAction(action))
            static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Tool bars leave their buttons out of the Tab chain; here the keyboard reaches them all.
    for (QAction* action : m_toolBar->actions()) {
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action)))
            button->setFocusPolicy(Qt::TabFocus);
    }
}

// Builds the warning row with an icon and a wrapping text. It starts hidden and empty;
// updateControls() fills and shows it when the store reports a cut.
void PreviewWindow::createCutNote() {
    m_cutNoteBar = new QWidget(this);
    m_cutNoteBar->setObjectName(QStringLiteral("CutNoteBar"));
    auto* icon = new QLabel(m_cutNoteBar);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    m_cutNote = new QLabel(m_cutNoteBar);
    m_cutNote->setObjectName(QStringLiteral("CutNote"));
    m_cutNote->setWordWrap(true);
    auto* row = new QHBoxLayout(m_cutNoteBar);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(icon);
    row->addWidget(m_cutNote, 1);
    m_cutNoteBar->hide();
}

// Left to right through the tool bar, then the pages.
void PreviewWindow::setTabOrderFromToolBar() {
    QWidget* previous = nullptr;
    // Links each widget to the one before it, so A, B, C gives A to B and B to C. A null widget is
    // skipped without breaking the chain.
    auto chain = [&previous](QWidget* next) {
        if (!next)
            return;
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    };
    for (QAction* action : m_toolBar->actions())
        chain(m_toolBar->widgetForAction(action));
    chain(m_panes[0]);
    // Included although it is hidden at first, so that it follows the first pane as soon as the
    // view is split.
    chain(m_panes[1]);
}

void PreviewWindow::showAsConfigured() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The preview opens on the screen of the window in use; the primary screen serves when no
    // window is active.
    if (QWidget* active = QApplication::activeWindow())
        screen = active->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Four fifths of the available area, at most 1000 by 900: an area of 1920 by 1040 gives 1000
    // by 832. Set before showing, it is also the size a maximised window returns to.
    const QSize size(qMin(available.width() * 4 / 5, 1000), qMin(available.height() * 4 / 5, 900));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    if (s_lastState & Qt::WindowMaximized)
        showMaximized();
    else
        showNormal();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Closed while minimised, the next preview opens as it was before it was minimised (Qt keeps
    // that maximised flag beside the minimised one): minimised, a new preview would look as if
    // Print had done nothing.
    s_lastState = windowState() & Qt::WindowMaximized;
    m_find->close();
    QWidget::closeEvent(event);
}

void PreviewWindow::setActivePane(PageView* pane) {
    m_active = pane;
    updateControls();
}

void PreviewWindow::storeChanged() {
    // The mark is a pair of indexes into the old pages and would point at unrelated text in the
    // new ones.
    m_markPage = m_markLine = -1;
    for (PageView* pane : m_panes) {
        pane->setMark(-1, -1);
        // A pane at index 7 goes to index 2 when three pages are left, and to 0 when there are
        // none.
        pane->setPage(qMin(pane->page(), qMax(0, m_store.pageCount() - 1)));
        pane->viewport()->update();
    }
    // Needed even if no pane changed its page, since the page count and the cut note may differ
    // and pageChanged would not tell.
    updateControls();
}

// Brings all controls in line with the store and the active pane. It changes neither of them, so
// it can be called at any time after construction and as often as needed.
void PreviewWindow::updateControls() {
    const int count = m_store.pageCount();
    // An empty store shows page 0 of 0, and the comparisons below then disable all four navigation
    // buttons.
    const int current = count == 0 ? 0 : m_active->page() + 1;
    m_pageLabel->setText(texts::PageOf.arg(current).arg(count));
    m_pageBox->setText(QString::number(current));
    m_first->setEnabled(current > 1);
    m_previous->setEnabled(current > 1);
    m_next->setEnabled(current < count);
    m_last->setEnabled(current < count);
    m_zoomOut->setEnabled(m_active->effectivePercent() > PageView::MinPercent);
    m_print->setEnabled(count > 0);
    m_save->setEnabled(count > 0);
    // The page stays as laid out; the window says that the rest of the text is not on it.
    if (m_store.isCut())
        m_cutNote->setText(texts::TextCut.arg(m_store.linesBeforeCut()));
    m_cutNoteBar->setVisible(m_store.isCut());
    QString zoomText = percentText(m_active->effectivePercent());
    switch (m_active->zoomMode()) {
    case PageView::ZoomMode::PageWidth:
        zoomText = texts::ZoomPageWidth;
        break;
    case PageView::ZoomMode::WholePage:
        zoomText = texts::ZoomWholePage;
        break;
    case PageView::ZoomMode::SeveralPages:
        zoomText = texts::ZoomSeveralPages;
        break;
    case PageView::ZoomMode::Percent:
        break;
    }
    // The open list marks the entry of the zoom in use, where there is one.
    const int entry = m_zoomBox->findText(zoomText);
    if (entry >= 0)
        m_zoomBox->setCurrentIndex(entry);
    // Must follow setCurrentIndex(), which writes the entry's own text into the edit field.
    m_zoomBox->setEditText(zoomText);
}

void PreviewWindow::zoomBoxChosen(int index) {
    // The data of an entry is either a negative mode code or the percentage itself.
    const int code = m_zoomBox->itemData(index).toInt();
    if (code == PageWidthCode)
        m_active->setZoomMode(PageView::ZoomMode::PageWidth);
    else if (code == WholePageCode)
        m_active->setZoomMode(PageView::ZoomMode::WholePage);
    else if (code == SeveralPagesCode)
        m_active->setZoomMode(PageView::ZoomMode::SeveralPages);
    else
        m_active->setZoomPercent(code);
}

void PreviewWindow::zoomBoxTyped() {
    QString typed = m_zoomBox->currentText();
    // "75 %" and "75" both give 75. Text that is not a whole number, such as "7.5" or the name of
    // a fitting mode, fails the conversion and leaves the zoom alone.
    typed.remove(u'%');
    bool ok = false;
    const int percent = typed.trimmed().toInt(&ok);
    if (ok)
        m_active->setZoomPercent(percent);
    // After input that could not be read no zoomChanged arrives, so this puts the zoom in force
    // back into the box.
    updateControls();
}

bool PreviewWindow::findNext(const QString& text, Qt::CaseSensitivity cs, bool forward) {
    // Each line contains an empty text, so without this check the mark would just step from line
    // to line.
    if (text.isEmpty())
        return false;
    // The drawn lines of all pages in order; the search starts next to the current mark.
    QList<QPair<int, int>> order;
    for (int p = 0; p < m_store.pageCount(); ++p) {
        for (int l = 0; l < m_store.page(p).lines.size(); ++l)
            order.append({p, l});
    }
    // With the mark at position 5, a forward search begins at 6 and a backward one at 4. The
    // position belongs to the window, so the search carries on after a switch of panes.
    qsizetype at = order.indexOf(QPair<int, int>(m_markPage, m_markLine));
    const qsizetype step = forward ? 1 : -1;
    // Without a mark the start lies just outside the list: of 40 lines, a forward search begins at
    // 0 and a backward one at 39.
    if (at < 0)
        at = forward ? -1 : order.size();
    for (qsizetype i = at + step; i >= 0 && i < order.size(); i += step) {
        const auto [p, l] = order.at(i);
        // Matching is done line by line, so a text that runs over a line break is not found.
        if (m_store.drawnText(p, l).contains(text, cs)) {
            m_markPage = p;
            m_markLine = l;
            for (PageView* pane : m_panes)
                pane->setMark(-1, -1);
            // Both panes were cleared first, so the hit is highlighted only in the active one,
            // which also turns to its page.
            m_active->setMark(p, l);
            updateControls();
            return true;
        }
    }
    // Not found up to the end: the next search starts over.
    m_markPage = m_markLine = -1;
    for (PageView* pane : m_panes)
        pane->setMark(-1, -1);
    return false;
}

void PreviewWindow::printPages() {
    QPrinter printer(QPrinter::HighResolution);
    // With the full page in use and no margins, drawing starts at the corner of the paper, not at
    // the printer's printable area.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    // The print job goes by the document's name, and so does the PDF file proposed for it.
    const QString document = QFileInfo(m_store.documentName()).fileName();
    printer.setDocName(document.isEmpty() ? texts::UntitledPdf : document);
    // The dialog starts with the whole document as its range, and setMinMax() below limits what
    // can be entered.
    printer.setFromTo(1, m_store.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    proposePdfFile(dialog, pdfNameFor(m_store.documentName()));
    dialog.setMinMax(1, m_store.pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintShowPageSize);
    // Cancelling is no failure and ends without a message.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The message names the printer, or the output file when the printer has no name.
    if (!PageRenderer(m_store).print(printer))
        fail(texts::PrintFailed.arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                    : printer.printerName()));
}

void PreviewWindow::savePages() {
    QFileDialog dialog(this, texts::SaveTitle);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({texts::PageFileFilter, texts::PdfFilter});
    dialog.setDefaultSuffix(QStringLiteral("rpf"));
    // The default suffix is added to a name typed without one, so it has to follow the chosen
    // filter. A suffix typed by the user stays, and saveTo() goes by that rather than by the
    // filter.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == texts::PdfFilter ? QStringLiteral("pdf")
                                                           : QStringLiteral("rpf"));
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An empty selection yields an empty name, which saveTo() rejects with its own message.
    saveTo(dialog.selectedFiles().value(0));
}

void PreviewWindow::saveTo(const QString& fileName) const {
    if (fileName.trimmed().isEmpty())
        fail(texts::NoFileName);
    const int last = m_store.pageCount() - 1;
    QByteArray bytes;
    // Only the file name decides the format, whatever its case: "Brief.PDF" is written as PDF.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        bytes = PageRenderer(m_store).pdf(0, last);
    else
        bytes = PageFile::write(m_store.pages(), m_store.fields());
    // Empty output counts as a failed write and never reaches writeFileSafely(), so an existing
    // file is not replaced by an empty one.
    const SafeWriteResult result = bytes.isEmpty()
                                       ? SafeWriteResult{SafeWriteResult::WriteFailed, {}}
                                       : writeFileSafely(fileName, bytes);
    if (!result.ok()) {
        QString message = texts::CannotWrite.arg(QDir::toNativeSeparators(fileName));
        // The system's reason is appended only if there is one; empty output carries none, and the
        // message ends with the path.
        if (!result.systemMessage.isEmpty())
            message += QStringLiteral(": ") + result.systemMessage;
        fail(message);
    }
}

} // namespace papyrant::report
