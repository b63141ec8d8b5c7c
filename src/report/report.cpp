/*
 * Turns a report's text blocks into one laid-out page and opens it in a preview. Preview runs
 * Prepare first; that empties the page store, lets preparePage lay out each text block, adds the
 * page, and only then sets the fields, the cut mark and the document name, since the fields count
 * the stored pages. Cancel and errors both leave this path as exceptions, so one place each takes
 * down the progress window and empties the store. Only a complete run reaches the store's
 * finish().
 */
#include "report.h"

#include "core/errorreport.h"
#include "previewwindow.h"
#include "reporttexts.h"
#include "textblocklayout.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#endif

namespace papyrant::report {

std::function<void(QProgressDialog*)> TRLReport::preparingHook;

namespace {

// Preparation stopped by the progress window's Cancel button.
struct Cancelled {};

QString className(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // The demangled name is allocated with malloc, so it is copied into the QString and then
    // released with free, not delete.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && name) {
        QString result = QString::fromUtf8(name);
        std::free(name);
        return result;
    }
#endif
    return QString::fromUtf8(type.name());
}

QString millimetres(double value) {
    // Always a decimal point, whatever the locale: 210 becomes "210.0000".
    return QString::number(value, 'f', 4);
}

} // namespace

TRLMemo::TRLMemo(QWidget* parent) : QWidget(parent) {}

qsizetype TRLMemo::linesThatCanReachBlock() const {
    const int pitch = TextMeasure(font()).pitch();
    // A line counts while its top is within the height: with height 1041 and pitch 15, 1041 / 15 +
    // 1 = 70 lines, the last one at 1035. A pitch of zero gives -1, which means no limit.
    return pitch > 0 ? height() / pitch + 1 : -1;
}

qsizetype TRLMemo::linesToHandOver() const {
    const qsizetype reach = linesThatCanReachBlock();
    // The -1 is passed on as it is; adding one would turn "no limit" into "no lines".
    return reach < 0 ? -1 : reach + 1;
}

TRLReport::TRLReport(QWidget* parent) : QWidget(parent), m_store(new PageStore(this)) {}

QSize TRLReport::pageSizeUnits() const {
    // At 96 units per inch, 210 mm gives 793.7, rounded to 794, and 297 mm gives 1123.
    auto units = [](double mm) { return int(std::lround(mm * DesignUnitsPerInch / 25.4)); };
    const QSize portrait(units(PaperWidthMm), units(PaperHeightMm));
    return Portrait ? portrait : portrait.transposed();
}

QString TRLReport::jobTitle() const {
    if (!JobTitle.isEmpty())
        return JobTitle;
    // window() is the topmost parent, so the part after the colon reads like
    // "FRM_drucken.RPT_Drucken".
    return QCoreApplication::applicationFilePath() + QStringLiteral(": ") + window()->objectName() +
           u'.' + objectName();
}

Page TRLReport::preparePage(QProgressDialog* progress, int& cutAfter) {
    Page page;
    page.size = pageSizeUnits();
    const QFont font = this->font();
    page.font.family = font.family();
    // pixelSize() is -1 for a font set in points, so the report's font must be set in pixels.
    page.font.pixelSize = font.pixelSize();
    const TextMeasure reportMeasure(font);
    page.font.ascent = reportMeasure.ascent();
    page.font.descent = reportMeasure.descent();
    for (TRLMemo* memo : findChildren<TRLMemo*>(Qt::FindDirectChildrenOnly)) {
        if (progress) {
            // The hook runs before the events and the check below, so a Cancel it presses stops
            // this very block.
            if (preparingHook)
                preparingHook(progress);
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                throw Cancelled{};
        }
        // Each block measures its font once per printing.
        const TextMeasure measure(memo->font());
        const BlockLayout block = layoutTextBlock(memo->Lines, memo->geometry(), measure);
        page.lines += block.lines;
        // Counts this block's lines, not the page's; with several cut blocks the last one's number
        // stays.
        if (block.cut)
            cutAfter = int(block.lines.size());
    }
    // The page is not in the store yet, so the first one gets FirstPageNumber itself.
    const int number = FirstPageNumber + m_store->pageCount();
    page.fields.insert(QStringLiteral("PageNo"), QString::number(number));
    page.fields.insert(QStringLiteral("CompositeIndex"), QStringLiteral("0"));
    return page;
}

bool TRLReport::Prepare() {
    m_store->clear();
    std::unique_ptr<QProgressDialog> progress;
    if (ShowProgress) {
        // Minimum and maximum both 0 make a busy bar without a percentage.
        progress = std::make_unique<QProgressDialog>(
            texts::ProgressPreparing, texts::ProgressCancel, 0, 0, QApplication::activeWindow());
        progress->setObjectName(QStringLiteral("ReportProgress"));
        progress->setWindowTitle(texts::ProgressCaption);
        progress->setWindowModality(Qt::ApplicationModal);
        // Without this Qt would hold the window back for its default of four seconds.
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->show();
        // Lets the window appear before the layout keeps the event loop waiting.
        QCoreApplication::processEvents();
    }
    try {
        int cutAfter = -1;
        const Page page = preparePage(progress.get(), cutAfter);
        if (progress) {
            // Catches a Cancel pressed while the last block was laid out, before anything is
            // stored.
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                throw Cancelled{};
        }
        const int first = FirstPageNumber;
        m_store->addPage(page);
        // Built after addPage, because the last number depends on the count: first 5 and one page
        // give 5 + 1 - 1 = 5.
        Fields fields{
            {QStringLiteral("FirstPageNumber"), QString::number(first)},
            {QStringLiteral("LastPageNumber"), QString::number(first + m_store->pageCount() - 1)},
            {QStringLiteral("Orientation"), Portrait ? QStringLiteral("1") : QStringLiteral("2")},
            {QStringLiteral("PaperWidth"), millimetres(PaperWidthMm)},
            {QStringLiteral("PaperHeight"), millimetres(PaperHeightMm)},
            {QStringLiteral("JobTitle"), jobTitle()},
        };
        // An empty title gives no field, so "{Title}" prints as it stands.
        if (!Title.isEmpty())
            fields.insert(QStringLiteral("Title"), Title);
        m_store->setFields(fields);
        m_store->setCut(cutAfter);
        m_store->setDocumentName(DocumentName);
    } catch (const Cancelled&) {
        progress.reset();
        m_store->clear();
        return false;
    } catch (const std::exception& error) {
        // The application-modal progress window has to go before the error box opens.
        progress.reset();
        m_store->clear();
        // typeid on the reference gives the class actually thrown, not std::exception.
        showPrepareError(className(typeid(error)), QString::fromUtf8(error.what()));
        return false;
    }
    progress.reset();
    m_store->finish();
    return true;
}

void TRLReport::showPrepareError(const QString& name, const QString& message) {
    const QString text = objectName() + QStringLiteral(": ") + texts::PrepareError + u'\n' + name +
                         QStringLiteral(" (") + message + u')';
    QMessageBox box(QMessageBox::NoIcon, ErrorReport::applicationTitle(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ReportError"));
    box.exec();
}

bool TRLReport::Preview(QWidget* owner) {
    if (!Prepare())
        return false;
    auto* window = new PreviewWindow(*m_store, owner);
    window->showAsConfigured();
    return true;
}

} // namespace papyrant::report
