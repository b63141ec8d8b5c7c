#pragma once

#include <QStringList>
#include <QWidget>

// The hidden form that holds the one-page report; it is never shown.
class TFRM_drucken : public QWidget {
    Q_OBJECT
public:
    explicit TFRM_drucken(QWidget* parent = nullptr);

    // Lays the lines out on the page and opens a preview of it.
    void printLines(const QStringList& lines);
};
