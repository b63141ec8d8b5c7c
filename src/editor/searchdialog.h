#pragma once

#include "textview/textsearch.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace papyrant {

// Counts and line numbers as German readers write them: 1.397.979.
QString numberText(qsizetype n);

// The non-modal Suchen and Ersetzen dialog: it only asks; the finder searches and answers with
// showMessage(). Escape while a search runs stops it, otherwise closes the dialog.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit SearchDialog(QWidget* parent = nullptr);

    // Suchen, or Ersetzen with the replacement field and its two buttons.
    void setReplaceMode(bool replace);
    bool isReplaceMode() const { return m_replaceMode; }

    QString pattern() const;
    void setPattern(const QString& pattern);
    QString replacement() const;
    SearchOptions options() const;
    bool backward() const;
    bool wrapAround() const;

    void showMessage(const QString& text);
    QString message() const;
    // While a search runs behind the dialog: the buttons rest, Escape stops it.
    void setBusy(bool busy);

    QLineEdit* patternEdit() const { return m_pattern; }
    QLineEdit* replacementEdit() const { return m_replacement; }
    QPushButton* findButton() const { return m_find; }

signals:
    void findNext();
    void countAll();
    void replaceOne();
    void replaceAll();
    // Escape or Schließen while busy.
    void cancelRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateButtons();

    bool m_replaceMode = false;
    bool m_busy = false;
    QLineEdit* m_pattern;
    QLabel* m_replacementLabel;
    QLineEdit* m_replacement;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regex;
    QCheckBox* m_wrap;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_find;
    QPushButton* m_count;
    QPushButton* m_replace;
    QPushButton* m_replaceAll;
    QPushButton* m_close;
    QLabel* m_message;
};

// Asks for a line of the document, 1 to the number of lines; a number out of range is refused
// in the dialog.
class GoToLineDialog : public QDialog {
    Q_OBJECT
public:
    GoToLineDialog(qsizetype current, qsizetype lines, QWidget* parent = nullptr);
    // The line chosen, counted from 1.
    qsizetype line() const { return m_line; }
    QLineEdit* edit() const { return m_edit; }
    QLabel* messageLabel() const { return m_message; }

    void accept() override;

private:
    qsizetype m_lines;
    qsizetype m_line = 0;
    QLineEdit* m_edit;
    QLabel* m_message;
};

} // namespace papyrant
