#pragma once

#include "pagemodel.h"

#include <QMarginsF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QProgressDialog;

namespace papyrant::report {

// A block of word-wrapped text at a fixed place on the page; its geometry is the block in
// design units.
class TRLMemo : public QWidget {
    Q_OBJECT
public:
    explicit TRLMemo(QWidget* parent = nullptr);

    QStringList Lines;
    // Each line handed over gives at least one printed line, so no more than this many can
    // reach the block.
    qsizetype linesThatCanReachBlock() const;
    // Those and one more: a text that goes on beyond the block then shows that it was cut.
    qsizetype linesToHandOver() const;
    bool WordWrap = true;
    bool AutoSize = false; // the block keeps its size whatever its text
    bool Transparent = true;
};

// A one-band report: the page it prepares holds its text blocks, nothing else. Its geometry is
// the page in design units (1/96 inch).
class TRLReport : public QWidget {
    Q_OBJECT
public:
    explicit TRLReport(QWidget* parent = nullptr);

    double PaperWidthMm = 210.0;
    double PaperHeightMm = 297.0;
    bool Portrait = true;
    QMarginsF MarginsMm{10, 10, 10, 10}; // they do not move the text blocks
    QColor PageColor = Qt::white;
    QString Title;
    QString JobTitle;
    // The file name of the document printed, for the print job and a printed PDF's name.
    QString DocumentName;
    int FirstPageNumber = 1;
    bool ShowProgress = true;
    bool PrintEmpty = true;   // a report without data still gives one page
    bool ForcePrepare = true; // prepare anew on every preview

    // Empties the store and prepares the page again. False when cancelled or failed (then the
    // store stays empty and the failure has been shown).
    bool Prepare();
    // Prepares and, when that succeeded, opens a new preview window of the store.
    // The preview opens as a window of its own, owned by `owner` (one task-bar entry).
    bool Preview(QWidget* owner = nullptr);

    PageStore& pages() { return *m_store; }
    // The page size in design units, from the paper size in millimetres.
    QSize pageSizeUnits() const;
    // The default job title: program file, ": ", then form and report name.
    QString jobTitle() const;

    // Called while the progress window is up, once per prepared block; lets a test press
    // Cancel or raise an error in the middle of preparing.
    static std::function<void(QProgressDialog*)> preparingHook;

private:
    // `cutAfter` becomes the number of lines of a block that did not fit, else stays -1.
    Page preparePage(QProgressDialog* progress, int& cutAfter);
    void showPrepareError(const QString& className, const QString& message);

    PageStore* m_store;
};

} // namespace papyrant::report
