#pragma once

#include "report.h"

#include <QWidget>

// The hidden form that holds the one-page report; it is never shown.
class TFRM_drucken : public QWidget {
    Q_OBJECT
public:
    explicit TFRM_drucken(QWidget* parent = nullptr);

    papyrant::report::TRLReport* RPT_Drucken = nullptr;
    papyrant::report::TRLMemo* RLMemo1 = nullptr;

    // Never shown: the form only carries the report.
    void setVisible(bool) override {}
};
