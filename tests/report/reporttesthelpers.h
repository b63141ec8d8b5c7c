#pragma once

// Shared by the report tests: pages built by hand, and page images compared row by row.

#include "report/pagemodel.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTest>

namespace reporttest {

// Runs of rows that hold dark pixels: (first row, last row) of each printed line's ink.
inline QList<QPair<int, int>> inkBands(const QImage& image) {
    QList<QPair<int, int>> bands;
    int start = -1;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            bands.append({start, y - 1});
            start = -1;
        }
    }
    if (start >= 0)
        bands.append({start, image.height() - 1});
    return bands;
}

// The leftmost and rightmost dark column between two rows.
inline QPair<int, int> inkColumns(const QImage& image, int top, int bottom) {
    int left = image.width();
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left, right};
}

// pdftoppm is a program of the build machine, which a Windows test program cannot start.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PDFTOPPM() QSKIP("reads the PDF back with pdftoppm, which runs on Linux only")
#else
#define SKIP_WITHOUT_PDFTOPPM() \
    do {                        \
    } while (false)
#endif

// A one-page PDF rendered at 96 dots per inch, one pixel per design unit, by pdftoppm.
inline QImage pdfToImage(const QString& pdf, const QString& stem) {
    const int exitCode =
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                           QStringLiteral("-singlefile"), pdf, stem});
    if (exitCode != 0)
        qWarning("pdftoppm failed with %d on %s", exitCode, qPrintable(pdf));
    return QImage(stem + QStringLiteral(".png"));
}

} // namespace reporttest
