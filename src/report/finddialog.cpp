/*
 * Builds the find window and turns its controls into one findNext signal. The search itself is
 * done by whoever receives that signal, who then calls showResult() to fill the status line.
 * Editing the text clears that status and decides whether the find button can be pressed.
 */
#include "finddialog.h"

#include "reporttexts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace papyrant::report {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(texts::FindCaption);
    setModal(false);

    auto* label = new QLabel(texts::FindWhat, this);
    m_text = new QLineEdit(this);
    label->setBuddy(m_text);
    m_matchCase = new QCheckBox(texts::MatchCase, this);
    auto* direction = new QGroupBox(texts::Direction, this);
    // Both buttons have the group box as parent, which makes them exclusive; reading m_forward
    // alone therefore tells the direction.
    m_forward = new QRadioButton(texts::Forward, direction);
    m_backward = new QRadioButton(texts::Backward, direction);
    m_forward->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_forward);
    directionLayout->addWidget(m_backward);
    m_status = new QLabel(this);

    m_find = new QPushButton(texts::FindNext, this);
    m_find->setDefault(true);
    // The text starts empty and textChanged has not fired yet, so the button has to be disabled by
    // hand here.
    m_find->setEnabled(false);
    auto* close = new QPushButton(texts::Close, this);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(close);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(row);
    left->addWidget(m_matchCase);
    left->addWidget(direction);
    left->addWidget(m_status);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_find->setEnabled(!text.isEmpty());
        // A "not found" message speaks of the earlier text and would be wrong beside the new one.
        m_status->clear();
    });
    connect(m_find, &QPushButton::clicked, this, [this] {
        emit findNext(m_text->text(),
                      m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive,
                      m_forward->isChecked());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// A hit clears the status. A miss names the text that is in the field now, so this should be
// called before the user can edit it.
void FindDialog::showResult(bool found) {
    m_status->setText(found ? QString() : texts::NotFound.arg(m_text->text()));
}

} // namespace papyrant::report
