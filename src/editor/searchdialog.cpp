/*
 * Builds the search window and the go-to-line box and formats the numbers they show. The search
 * window does no searching: its buttons emit signals, the receiver reads the fields through the
 * getters and answers with showMessage() and setBusy(). updateButtons() works out from m_busy and
 * the pattern which buttons can be pressed, so it runs after a change to either. The go-to-line
 * box checks its own input in accept(), with the same locale that numberText() writes in, so a
 * number it shows can be read back.
 */
#include "searchdialog.h"

#include "texts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace papyrant {

SearchDialog::SearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchDialog"));
    setModal(false);

    auto* patternLabel = new QLabel(texts::FindWhat, this);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("pattern"));
    patternLabel->setBuddy(m_pattern);
    m_replacementLabel = new QLabel(texts::ReplaceWith, this);
    m_replacement = new QLineEdit(this);
    m_replacement->setObjectName(QStringLiteral("replacement"));
    m_replacementLabel->setBuddy(m_replacement);

    m_matchCase = new QCheckBox(texts::MatchCase, this);
    m_wholeWord = new QCheckBox(texts::WholeWord, this);
    m_regex = new QCheckBox(texts::RegularExpressions, this);
    m_wrap = new QCheckBox(texts::WrapAround, this);
    m_wrap->setChecked(true);
    auto* direction = new QGroupBox(texts::Direction, this);
    m_up = new QRadioButton(texts::Up, direction);
    m_down = new QRadioButton(texts::Down, direction);
    m_down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    // Plain text, so that a message with characters such as < or & appears as written and is not
    // taken for markup.
    m_message->setTextFormat(Qt::PlainText);
    // Room for two lines from the start, so that a short message does not shift the layout.
    m_message->setMinimumHeight(m_message->fontMetrics().height() * 2);

    m_find = new QPushButton(texts::FindNextButton, this);
    m_find->setDefault(true);
    m_count = new QPushButton(texts::CountButton, this);
    m_replace = new QPushButton(texts::ReplaceButton, this);
    m_replaceAll = new QPushButton(texts::ReplaceAllButton, this);
    m_close = new QPushButton(texts::CloseButton, this);
    // Buttons in a dialog are auto-default unless told otherwise: the one with the focus would
    // take Enter from m_find.
    for (QPushButton* b : {m_find, m_count, m_replace, m_replaceAll, m_close})
        b->setAutoDefault(false);
    m_find->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(patternLabel, 0, 0);
    fields->addWidget(m_pattern, 0, 1);
    fields->addWidget(m_replacementLabel, 1, 0);
    fields->addWidget(m_replacement, 1, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(m_matchCase);
    left->addWidget(m_wholeWord);
    left->addWidget(m_regex);
    left->addWidget(m_wrap);
    left->addWidget(direction);
    left->addWidget(m_message);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_find, m_count, m_replace, m_replaceAll, m_close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Also runs when setPattern() changes the text, so a message meant to stay has to be shown
    // after that call.
    connect(m_pattern, &QLineEdit::textChanged, this, [this] {
        m_message->clear();
        updateButtons();
    });
    connect(m_find, &QPushButton::clicked, this, &SearchDialog::findNext);
    connect(m_count, &QPushButton::clicked, this, &SearchDialog::countAll);
    connect(m_replace, &QPushButton::clicked, this, &SearchDialog::replaceOne);
    connect(m_replaceAll, &QPushButton::clicked, this, &SearchDialog::replaceAll);
    // Goes through closeEvent(), not straight to reject(), which would keep the window open during
    // a search.
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    setReplaceMode(false);
}

// The replacement text survives a switch to Find and back, since its field is only hidden.
// adjustSize() comes last, when the visible widgets are settled.
void SearchDialog::setReplaceMode(bool replace) {
    m_replaceMode = replace;
    setWindowTitle(replace ? texts::ReplaceCaption : texts::FindCaption);
    m_replacementLabel->setVisible(replace);
    m_replacement->setVisible(replace);
    m_replace->setVisible(replace);
    m_replaceAll->setVisible(replace);
    updateButtons();
    adjustSize();
}

// m_close is left out on purpose: it has to work during a search and with an empty pattern.
void SearchDialog::updateButtons() {
    const bool ready = !m_busy && !m_pattern->text().isEmpty();
    for (QPushButton* b : {m_find, m_count, m_replace, m_replaceAll})
        b->setEnabled(ready);
}

QString SearchDialog::pattern() const {
    return m_pattern->text();
}

void SearchDialog::setPattern(const QString& pattern) {
    m_pattern->setText(pattern);
}

QString SearchDialog::replacement() const {
    return m_replacement->text();
}

SearchOptions SearchDialog::options() const {
    // Matched by position: the order here has to follow that of SearchOptions.
    return {m_matchCase->isChecked(), m_wholeWord->isChecked(), m_regex->isChecked()};
}

bool SearchDialog::backward() const {
    // Reading one button is enough: radio buttons with the same parent exclude each other, and
    // m_down starts checked.
    return m_up->isChecked();
}

bool SearchDialog::wrapAround() const {
    return m_wrap->isChecked();
}

void SearchDialog::showMessage(const QString& text) {
    m_message->setText(text);
}

QString SearchDialog::message() const {
    return m_message->text();
}

void SearchDialog::setBusy(bool busy) {
    m_busy = busy;
    updateButtons();
}

// During a search this only asks for the stop. The window stays open and busy until setBusy(false)
// is called, and a second Escape emits the signal again.
void SearchDialog::reject() {
    if (m_busy) {
        emit cancelRequested();
        return;
    }
    QDialog::reject();
}

void SearchDialog::closeEvent(QCloseEvent* event) {
    // Schließen stops a search and closes all the same.
    if (m_busy) {
        emit cancelRequested();
        // Has to come before QDialog::closeEvent(), which calls reject() on a visible dialog:
        // still busy, that would emit cancelRequested() again and keep the window open.
        setBusy(false);
    }
    QDialog::closeEvent(event);
}

namespace {

// Fixed rather than the system's locale, so that the dot groups thousands on every machine.
QLocale germanNumbers() {
    return QLocale(QLocale::German, QLocale::Germany);
}

} // namespace

QString numberText(qsizetype n) {
    return germanNumbers().toString(qlonglong(n));
}

GoToLineDialog::GoToLineDialog(qsizetype current, qsizetype lines, QWidget* parent)
    : QDialog(parent), m_lines(lines) {
    setObjectName(QStringLiteral("GoToLineDialog"));
    setWindowTitle(texts::GoToLineCaption);
    auto* label = new QLabel(texts::GoToLinePrompt.arg(numberText(lines)), this);
    m_edit = new QLineEdit(numberText(current), this);
    // The first digit typed replaces the current line number.
    m_edit->selectAll();
    label->setBuddy(m_edit);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so this reaches the range check in GoToLineDialog::accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, m_message, &QLabel::clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void GoToLineDialog::accept() {
    // As shown, 1.234, or plain, 1234.
    bool ok = false;
    const qlonglong line = germanNumbers().toLongLong(m_edit->text().trimmed(), &ok);
    // ok is false for empty text, letters or a number too large for qlonglong. With 1500 lines,
    // "1.500" passes, while "0" and "1.501" are refused and the dialog stays open with the entry
    // selected.
    if (!ok || line < 1 || line > m_lines) {
        m_message->setText(texts::GoToLineOutOfRange);
        m_edit->selectAll();
        m_edit->setFocus();
        return;
    }
    // Stored before QDialog::accept() reports the result, so that line() is already valid for
    // whoever reacts to it. The range check keeps the cast from losing digits.
    m_line = qsizetype(line);
    QDialog::accept();
}

} // namespace papyrant
