#pragma once

#include <QObject>

// The page without a display: layout, page fields, page file, and the renderer's outputs.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void fontMetrics();
    void breaking_data();
    void breaking();
    void pageHoldsSeventyLines_data();
    void pageHoldsSeventyLines();
    void oneMoreLineTellsTheTextIsCut_data();
    void oneMoreLineTellsTheTextIsCut();
    void tabsDrawnAsFixedGaps_data();
    void tabsDrawnAsFixedGaps();
    void emptyDocumentGivesOneBlankPage();
    void charactersPrintAsTheyAre();
    void pageFields_data();
    void pageFields();
    void pageFileRoundTrip();
    void pdfMatchesBitmap();
    void printerOutputMatchesBitmap();
};
