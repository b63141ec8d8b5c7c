#pragma once

#include <QDialog>

// The "Info" dialog: version text and facts about the computer.
class TFRM_about : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_about(QWidget* parent = nullptr);

    void FormCreate(QObject* Sender);
};
