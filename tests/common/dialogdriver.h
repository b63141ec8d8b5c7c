#pragma once

// Answers the modal dialogs that a test's action opens, one step each, as a person would:
// press a button by its text, type a name into a file dialog and confirm it, cancel, Escape.
// Set up before the action. Each dialog is answered from a fresh event, so that the poll goes
// on while the answer opens the next modal window (a question nested in a file dialog), and
// keeps a log of what each dialog showed for the test to check.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace dialogs {

// What one dialog showed when its answer began.
struct Shown {
    QString kind; // the class name: "QMessageBox", "QFileDialog", "QPrintDialog", ...
    QString title;
    // A message box's
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QMessageBox::StandardButtons standardButtons;
    // A file dialog's
    QString proposed; // the name in the name field on opening
    QString folder;
    QString filter; // the chosen filter as shown
    QStringList filters;
    QString acceptText;

    bool isBox() const { return kind == QLatin1String("QMessageBox"); }
    bool isFileDialog() const { return kind == QLatin1String("QFileDialog"); }
    // "box:<text>|<buttons>", "file:<title>", or the class name of any other dialog.
    QString line() const {
        if (isBox())
            return QStringLiteral("box:%1|%2").arg(text, buttons.join(u','));
        if (isFileDialog())
            return QStringLiteral("file:%1").arg(title);
        return kind;
    }
};

inline Shown describe(QWidget* modal) {
    Shown shown;
    shown.kind = QString::fromLatin1(modal->metaObject()->className());
    shown.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown.kind = QStringLiteral("QMessageBox");
        shown.text = box->text();
        shown.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            shown.buttons << b->text();
            shown.standardButtons |= box->standardButton(b);
        }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        shown.kind = QStringLiteral("QFileDialog");
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shown.proposed = edit->text();
        shown.folder = dialog->directory().absolutePath();
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            shown.filter = types->currentText();
            for (int i = 0; i < types->count(); ++i)
                shown.filters << types->itemText(i);
        }
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    shown.acceptText = b->text();
    }
    return shown;
}

using Step = std::function<void(QWidget*)>;

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Presses Escape in the dialog: a message box takes its escape button, any other dialog closes.
inline Step escape() {
    return [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); };
}

// Presses Enter in a message box: its default button answers.
inline Step enter() {
    return [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); };
}

// Presses a message box's button by its text ("&Ja" or "Ja"); "OK" also names a box's only
// button. A box without such a button gets Escape, with a warning.
inline Step press(const QString& text) {
    return [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        const QList<QAbstractButton*> buttons = box ? box->buttons() : QList<QAbstractButton*>{};
        for (QAbstractButton* b : buttons) {
            if (b->text() == text || b->text().remove(u'&') == text ||
                (text == QLatin1String("OK") && buttons.size() == 1))
                return click(b);
        }
        qWarning() << "no button" << text << "in" << describe(modal).line();
        escape()(modal);
    };
}

// Presses a message box's standard button (Yes, No, ...).
inline Step press(QMessageBox::StandardButton which) {
    return [which](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (QAbstractButton* b = box ? box->button(which) : nullptr)
            return click(b);
        qWarning() << "no standard button" << which << "in" << describe(modal).line();
        escape()(modal);
    };
}

// Presses a message box's first button (its OK in an error box).
inline Step pressFirst() {
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && !box->buttons().isEmpty())
            return click(box->buttons().first());
        escape()(modal);
    };
}

// Cancels a file dialog by its Cancel button; rejects any other dialog.
inline Step cancel() {
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole)
                    return click(b);
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            return dialog->reject();
        modal->close();
    };
}

// Types a name into a file dialog key by key and confirms it, having first chosen the filter
// (when given) with the arrow keys, as on the keyboard.
inline Step typeName(const QString& name, const QString& filter = QString()) {
    return [name, filter](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            qWarning() << "a file name for" << describe(modal).line();
            return escape()(modal);
        }
        if (!filter.isEmpty()) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Home);
            for (int guard = 0; guard < types->count() && types->currentText() != filter; ++guard)
                QTest::keyClick(types, Qt::Key_Down);
            if (types->currentText() != filter)
                qWarning() << "no filter" << filter << "in" << describe(modal).filters;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The completion list would take the keys meant for the name field.
        edit->setCompleter(nullptr);
        // Only a name field without focus is overwritten by the list's selection.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        if (edit->text() != name)
            qWarning() << "typed" << name << "shows" << edit->text();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return click(b);
    };
}

// A step after which the dialog may stay open (it refused what was typed): then the next step
// answers it again.
inline Step mayStayOpen(Step how) {
    return [how](QWidget* modal) {
        modal->setProperty("answerAgain", true);
        how(modal);
    };
}

// A step written as a word, for steps in data tables: "button:<text>", "file:<path>",
// "cancel", "escape", "enter".
inline Step step(const QString& word) {
    if (word.startsWith(QLatin1String("button:")))
        return press(word.mid(7));
    if (word.startsWith(QLatin1String("file:")))
        return typeName(word.mid(5));
    if (word == QLatin1String("cancel"))
        return cancel();
    if (word == QLatin1String("enter"))
        return enter();
    if (word != QLatin1String("escape"))
        qWarning() << "unknown step" << word;
    return escape();
}

inline QList<Step> steps(const QStringList& words) {
    QList<Step> list;
    for (const QString& word : words)
        list << step(word);
    return list;
}

class Driver : public QObject {
public:
    Driver() : Driver(QList<Step>{}) {}
    Driver(std::initializer_list<Step> steps) : Driver(QList<Step>(steps)) {}
    explicit Driver(QList<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    explicit Driver(const QStringList& words) : Driver(steps(words)) {}
    explicit Driver(Step only) : Driver(QList<Step>{std::move(only)}) {}

    // A standing answer: a dialog that `when` picks is answered by `how` without using a step.
    Driver& always(std::function<bool(const Shown&)> when, Step how) {
        m_standing.append({std::move(when), std::move(how)});
        return *this;
    }
    // The answer once the steps are used up (Escape unless set).
    Driver& afterwards(Step how) {
        m_afterwards = std::move(how);
        return *this;
    }
    // Answers message boxes only, also behind another modal window (a progress window).
    Driver& boxesOnly() {
        m_boxesOnly = true;
        return *this;
    }

    // Every dialog answered, in order.
    const QList<Shown>& shown() const { return m_shown; }
    QStringList log() const {
        QStringList lines;
        for (const Shown& s : m_shown)
            lines << s.line();
        return lines;
    }
    QStringList kinds() const {
        QStringList list;
        for (const Shown& s : m_shown)
            list << s.kind;
        return list;
    }
    QList<Shown> fileDialogs() const {
        QList<Shown> list;
        for (const Shown& s : m_shown)
            if (s.isFileDialog())
                list << s;
        return list;
    }
    bool seen() const { return !m_shown.isEmpty(); }
    const Shown& first() const { return m_shown.first(); }
    int answered() const { return int(m_shown.size()); }
    bool done() const { return m_steps.isEmpty(); }

private:
    QWidget* target() const {
        if (!m_boxesOnly)
            return QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible() && !answered(w))
                return w;
        return nullptr;
    }
    static bool answered(QWidget* w) { return w->property("answered").toBool(); }

    void poll() {
        QWidget* modal = target();
        if (modal && modal->isVisible() && answered(modal)) {
            if (++m_stuck == 100) {
                qWarning() << "dialog stays open:" << describe(modal).line();
                modal->close(); // fail the test instead of hanging it
                modal->setProperty("answered", false);
            }
            return;
        }
        m_stuck = 0;
        if (!modal || !modal->isVisible())
            return;
        modal->setProperty("answered", true);
        const Shown shown = describe(modal);
        m_shown << shown;
        Step how;
        for (const auto& [when, standing] : m_standing)
            if (!how && when(shown))
                how = standing;
        if (!how)
            how = m_steps.isEmpty() ? m_afterwards : m_steps.takeFirst();
        QTimer::singleShot(0, this, [target = QPointer<QWidget>(modal), how] {
            if (!target)
                return;
            how(target);
            // Still open after No to a nested question, after a folder's name, or after a step
            // it may refuse: the next step answers it again. A dialog that closed is answered
            // again when next shown.
            if (target && (!target->isVisible() || qobject_cast<QFileDialog*>(target) ||
                           target->property("answerAgain").toBool())) {
                target->setProperty("answered", false);
                target->setProperty("answerAgain", false);
            }
        });
    }

    QList<Step> m_steps;
    QList<std::pair<std::function<bool(const Shown&)>, Step>> m_standing;
    Step m_afterwards = escape();
    bool m_boxesOnly = false;
    QList<Shown> m_shown;
    int m_stuck = 0;
    QTimer m_timer;
};

} // namespace dialogs
