#include "printform.h"

#include "reporttexts.h"
#include "textblocklayout.h"

#include "core/fonts.h"
#include "core/programicon.h"

using namespace papyrant::report;

TFRM_drucken::TFRM_drucken(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FRM_drucken"));
    setWindowTitle(texts::FormCaption);
    setWindowIcon(papyrant::programIcon());
    resize(811, 790);
    setFont(papyrant::pixelFont(QStringLiteral("Tahoma"), 11));

    RPT_Drucken = new TRLReport(this);
    RPT_Drucken->setObjectName(QStringLiteral("RPT_Drucken"));
    RPT_Drucken->setGeometry(8, 8, A4WidthUnits, A4HeightUnits);
    // 13 pixels: 10 point at 96 dots per inch.
    RPT_Drucken->setFont(textBlockFont(QStringLiteral("Arial"), 13));
    QPalette black = RPT_Drucken->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    RPT_Drucken->setPalette(black);
    RPT_Drucken->PaperWidthMm = 210.0;
    RPT_Drucken->PaperHeightMm = 297.0;
    RPT_Drucken->Portrait = true;
    RPT_Drucken->MarginsMm = QMarginsF(10, 10, 10, 10);
    RPT_Drucken->PageColor = Qt::white;
    RPT_Drucken->Title.clear();
    RPT_Drucken->JobTitle.clear();
    RPT_Drucken->FirstPageNumber = 1;
    RPT_Drucken->ShowProgress = true;
    RPT_Drucken->PrintEmpty = true;
    RPT_Drucken->ForcePrepare = true;

    RLMemo1 = new TRLMemo(RPT_Drucken);
    RLMemo1->setObjectName(QStringLiteral("RLMemo1"));
    RLMemo1->setGeometry(41, 41, 712, 1041);
    // The report's font, set and not inherited: a style sheet taken away resets inherited fonts
    // to the application's, and the block must keep measuring what the page draws.
    RLMemo1->setFont(RPT_Drucken->font());
    RLMemo1->WordWrap = true;
    RLMemo1->AutoSize = false;
    RLMemo1->Transparent = true;
}
