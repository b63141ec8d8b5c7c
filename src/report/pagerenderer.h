#pragma once

#include "pagemodel.h"

#include <QByteArray>
#include <QImage>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace papyrant::report {

// The one renderer: screen, printer, PDF and clipboard pictures all draw a page through it, so
// they show the same page. It paints in design units; the caller sets the painter's transform.
class PageRenderer {
public:
    explicit PageRenderer(const PageStore& store) : m_store(store) {}

    // Paints the page (white paper, then its lines with the fields in place). A marked line,
    // found by the find window, gets a highlight behind it; only the screen passes one.
    void paint(QPainter& painter, int pageIndex, int markedLine = -1) const;

    // One pixel per design unit, white background.
    QImage image(int pageIndex) const;

    // Pages first..last (0-based, inclusive) onto a paged device set up for A4 portrait with no
    // margins, each page scaled by the device's resolution and placed from the paper's corner.
    // The range goes out `copies` times. Returns false when the device cannot be painted on.
    bool printPages(QPagedPaintDevice& device, int first, int last, int copies = 1) const;
    // A QPrinter as the dialog left it: A4 portrait, full page, its page range and copies.
    bool print(QPrinter& printer) const;

    // The pages as a PDF document, A4 portrait.
    QByteArray pdf(int first, int last) const;

private:
    const PageStore& m_store;
};

} // namespace papyrant::report
