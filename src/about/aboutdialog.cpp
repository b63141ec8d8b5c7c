#include "aboutdialog.h"

#include "app/programstate.h"

TFRM_about::TFRM_about(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRM_about"));
    setWindowTitle(QStringLiteral("Info"));
}

void TFRM_about::FormCreate(QObject*) {}
