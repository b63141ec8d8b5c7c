#include "printform.h"

#include "reporttexts.h"

#include "app/programicon.h"

using namespace papyrant::report;

TFRM_drucken::TFRM_drucken(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FRM_drucken"));
    setWindowTitle(texts::FormCaption);
    setWindowIcon(papyrant::programIcon());
    resize(811, 790);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPixelSize(11);
    setFont(formFont);

    RPT_Drucken = new TRLReport(this);
    RPT_Drucken->setObjectName(QStringLiteral("RPT_Drucken"));
    RPT_Drucken->setGeometry(8, 8, A4WidthUnits, A4HeightUnits);
    QFont reportFont(QStringLiteral("Arial"));
    reportFont.setStyleHint(QFont::SansSerif);
    reportFont.setPixelSize(13); // 10 point at 96 dots per inch
    reportFont.setKerning(false);
    RPT_Drucken->setFont(reportFont);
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
    RLMemo1->WordWrap = true;
    RLMemo1->AutoSize = false;
    RLMemo1->Transparent = true;
}
