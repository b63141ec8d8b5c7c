#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace papyrant::report {

// The preview's find window: text, match case and direction. It only asks; the preview
// searches and reports back with showResult().
class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent = nullptr);

    QLineEdit* textEdit() const { return m_text; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QRadioButton* forwardButton() const { return m_forward; }
    QRadioButton* backwardButton() const { return m_backward; }
    QPushButton* findButton() const { return m_find; }
    QLabel* statusLabel() const { return m_status; }

    void showResult(bool found);

signals:
    void findNext(const QString& text, Qt::CaseSensitivity cs, bool forward);

private:
    QLineEdit* m_text;
    QCheckBox* m_matchCase;
    QRadioButton* m_forward;
    QRadioButton* m_backward;
    QPushButton* m_find;
    QLabel* m_status;
};

} // namespace papyrant::report
