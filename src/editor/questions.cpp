/*
 * Puts questions to the user in modal boxes and turns the button pressed into an enum value or a
 * bool. The functions pass their labels to ask(), which returns the index of the chosen one, so
 * the order of labels and the comparisons after the call must change together. The last label has
 * to be the answer that leaves things as they are, because a dismissed box counts as that one.
 */
#include "questions.h"

#include "textlines.h"
#include "texts.h"

#include <QMessageBox>
#include <QPushButton>

#include <functional>

namespace papyrant {

namespace {

// The index of the button chosen; the last one for Escape or the close button.
int ask(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton = 0,
        const std::function<void(QMessageBox&)>& prepare = {}) {
    QMessageBox box(QMessageBox::Question, texts::Caption, text, QMessageBox::NoButton, parent);
    // Keeps the order of the labels, so a position here is the result; buttons must not be empty,
    // and defaultButton must be a valid index.
    QList<QPushButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        added << box.addButton(buttons[i],
                               last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    box.setDefaultButton(added.at(defaultButton));
    box.setEscapeButton(added.last());
    if (prepare)
        prepare(box);
    box.exec();
    // A box closed from code may have no clicked button; indexOf then gives -1, which becomes the
    // last index, 2 for three buttons.
    const qsizetype chosen = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return int(chosen < 0 ? added.size() - 1 : chosen);
}

} // namespace

UnsavedAnswer askAboutUnsavedChanges(QWidget* parent, const QString& documentName) {
    const int chosen = ask(parent, texts::UnsavedQuestion.arg(documentName),
                           {texts::AnswerSave, texts::AnswerDiscard, texts::AnswerCancel});
    return chosen == 0   ? UnsavedAnswer::Save
           : chosen == 1 ? UnsavedAnswer::Discard
                         : UnsavedAnswer::Cancel;
}

AnsiAnswer askAboutAnsiLoss(QWidget* parent, const QString& documentName) {
    const int chosen = ask(parent, texts::AnsiLossQuestion.arg(documentName),
                           {texts::AnswerSaveAsUtf8, texts::AnswerSaveAsAnsi, texts::AnswerCancel});
    return chosen == 0   ? AnsiAnswer::SaveAsUtf8
           : chosen == 1 ? AnsiAnswer::SaveAsAnsi
                         : AnsiAnswer::Cancel;
}

bool askToReload(QWidget* parent, const QString& documentName, bool modified) {
    const QString& text =
        modified ? texts::ChangedOnDiskReloadModified : texts::ChangedOnDiskReload;
    // With modified text Enter picks index 1, keeping the edits; otherwise it reloads.
    return ask(parent, text.arg(documentName), {texts::AnswerReload, texts::AnswerKeep},
               modified ? 1 : 0) == 0;
}

bool askToOverwriteChanges(QWidget* parent, const QString& documentName) {
    return ask(parent, texts::ChangedOnDiskOverwrite.arg(documentName),
               {texts::AnswerSave, texts::AnswerCancel}, 1) == 0;
}

bool askToStopSave(QWidget* parent, TextLines* lines) {
    // If the save ends while the box is open, the signal rejects the box and the result is false,
    // as if going on had been chosen. With the box as receiver, the connection ends when the box
    // is destroyed.
    return ask(parent, texts::StopSaveQuestion, {texts::AnswerStopSave, texts::AnswerGoOnSaving},
               1, [lines](QMessageBox& box) {
                   QObject::connect(lines, &TextLines::saveEnded, &box, &QMessageBox::reject);
               }) == 0;
}

} // namespace papyrant
