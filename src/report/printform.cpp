#include "printform.h"

TFRM_drucken::TFRM_drucken(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FRM_drucken"));
    setWindowTitle(QStringLiteral("Drucken"));
}

void TFRM_drucken::printLines(const QStringList&) {}
