#include "textfinder.h"

#include "searchdialog.h"
#include "textarea.h"
#include "texts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace papyrant {

namespace {

int progressDelay = 500;
// The longest the window waits for a search before leaving it to run behind the dialog.
constexpr auto WaitInline = std::chrono::milliseconds(50);
// The selection that fills Suchen nach when the dialog opens: one line, not too long.
constexpr qsizetype LongestPrefill = 1000;
// Screen lines of text kept in sight above a match the view moves to.
constexpr int ContextLines = 3;

// The frame the window manager draws around a window, asked of the platform each time. Qt's own
// QWidget::frameGeometry() keeps the frame's size from the window's last move; on a dialog's
// first showing that move can come before the window manager has framed it, or while its frame
// is still growing, and the size stays wrong (none at all, or a frame 1 pixel wide) until the
// dialog moves again. A frame not known yet is taken to be like the `like` window's.
QMargins frameMargins(const QWidget* window, const QWidget* like) {
    const auto known = [](const QWidget* w) {
        const QWindow* handle = w ? w->windowHandle() : nullptr;
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        const bool valid = !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 &&
                           margins.right() >= 0 && margins.bottom() >= 0;
        return valid ? std::optional(margins) : std::nullopt;
    };
    return known(window).value_or(known(like).value_or(QMargins()));
}

} // namespace

struct TextFinder::Job {
    TextBuffer text;
    qsizetype length = 0;
    std::atomic_bool cancel = false;
    std::atomic<qsizetype> progress = 0;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    TextMatch match;
    qsizetype count = -1;
    std::optional<TextSearch::Replaced> replaced;

    SearchControl control() { return {&cancel, &progress}; }
};

void TextFinder::setProgressDelay(int ms) {
    progressDelay = ms;
}

TextFinder::TextFinder(TextArea* area, QWidget* window)
    : QObject(window), m_area(area), m_window(window), m_dialog(new SearchDialog(window)),
      m_poll(new QTimer(this)) {
    m_area->showSelectionFor(m_dialog);
    m_poll->setInterval(20);
    connect(m_poll, &QTimer::timeout, this, &TextFinder::poll);
    connect(m_dialog, &SearchDialog::findNext, this, [this] { find(m_dialog->backward()); });
    connect(m_dialog, &SearchDialog::countAll, this, &TextFinder::countAll);
    connect(m_dialog, &SearchDialog::replaceOne, this, &TextFinder::replaceOne);
    connect(m_dialog, &SearchDialog::replaceAll, this, &TextFinder::replaceAll);
    connect(m_dialog, &SearchDialog::cancelRequested, this, &TextFinder::cancel);
    connect(m_dialog->patternEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { emit patternAvailable(!text.isEmpty()); });
}

TextFinder::~TextFinder() {
    // A search still running is told to stop; its thread holds what it reads, and it is given a
    // moment to end before the program goes on to end.
    if (m_job) {
        m_job->cancel = true;
        std::unique_lock lock(m_job->mutex);
        m_job->finished.wait_for(lock, std::chrono::seconds(2), [this] { return m_job->done; });
    }
}

bool TextFinder::hasPattern() const {
    return !m_dialog->pattern().isEmpty();
}

void TextFinder::showFind() {
    showDialog(false);
}

void TextFinder::showReplace() {
    showDialog(true);
}

void TextFinder::showDialog(bool replace) {
    if (m_area->hasSelection()) {
        const qsizetype start = m_area->selectionStart(), end = m_area->selectionEnd();
        if (end - start <= LongestPrefill) {
            const QString selected = m_area->storedText(start, end);
            if (!selected.contains(u'\n'))
                m_dialog->setPattern(selected);
        }
    }
    m_dialog->setReplaceMode(replace);
    m_dialog->showMessage(QString());
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    m_dialog->patternEdit()->setFocus();
    m_dialog->patternEdit()->selectAll();
}

void TextFinder::findAgain(bool backward) {
    if (hasPattern())
        find(backward);
}

std::optional<TextSearch> TextFinder::currentSearch() {
    if (m_job)
        return std::nullopt;
    TextSearch search(m_dialog->pattern(), m_dialog->options());
    if (!search.isValid()) {
        if (!search.errorString().isEmpty())
            m_dialog->showMessage(texts::InvalidExpression.arg(search.errorString()));
        else
            notFound();
        return std::nullopt;
    }
    m_dialog->showMessage(QString());
    return search;
}

void TextFinder::notFound() {
    m_dialog->showMessage(texts::NotFound.arg(m_dialog->pattern()));
    QApplication::beep();
}

void TextFinder::find(bool backward) {
    const auto search = currentSearch();
    if (!search)
        return;
    const qsizetype start = m_area->selectionStart(), end = m_area->selectionEnd();
    const bool selected = m_area->hasSelection();
    const bool wrap = m_dialog->wrapAround();
    run(
        [search = *search, start, end, selected, backward, wrap](Job& job) {
            const TextBuffer& text = job.text;
            const SearchControl control = job.control();
            if (backward) {
                job.match = search.findBackward(text, start, 0, control);
                if (!job.match.isValid() && wrap && !control.cancelled())
                    job.match = search.findBackward(text, text.length() + 1, start, control);
            } else {
                job.match = search.findForward(text, end, selected, -1, control);
                if (!job.match.isValid() && wrap && !control.cancelled())
                    job.match = search.findForward(text, 0, true, end, control);
            }
        },
        [this](Job& job) {
            if (job.match.isValid())
                reveal(job.match.start, job.match.end());
            else
                notFound();
        });
}

void TextFinder::countAll() {
    const auto search = currentSearch();
    if (!search)
        return;
    run([search = *search](Job& job) { job.count = search.count(job.text, job.control()); },
        [this](Job& job) {
            if (job.count > 0)
                m_dialog->showMessage(texts::Matches.arg(numberText(job.count)));
            else
                notFound();
        });
}

void TextFinder::replaceOne() {
    const auto search = currentSearch();
    if (!search)
        return;
    // The selection is replaced only when it is a match; then, or else, on to the next one.
    if (m_area->hasSelection() && !m_area->isReadOnly()) {
        const TextMatch selected{m_area->selectionStart(),
                                 m_area->selectionEnd() - m_area->selectionStart()};
        if (const auto replacement =
                search->replacementAt(m_area->buffer(), selected, m_dialog->replacement())) {
            m_area->insertText(*replacement);
            if (m_dialog->backward())
                m_area->setCursorPosition(selected.start);
        }
    }
    find(m_dialog->backward());
}

void TextFinder::replaceAll() {
    const auto search = currentSearch();
    if (!search || m_area->isReadOnly())
        return;
    run([search = *search, replacement = m_dialog->replacement()](
            Job& job) { job.replaced = search.replaceAll(job.text, replacement, job.control()); },
        [this](Job& job) {
            if (!job.replaced) {
                notFound();
                return;
            }
            TextSearch::Replaced& replaced = *job.replaced;
            // The snapshot goes first: the old text's blocks then go as the edit passes them.
            job.text = TextBuffer();
            // One edit for all of them: one undo step. The view and the caret stay by the text
            // they were at.
            m_area->document()->replace(std::move(replaced.edit));
            m_dialog->showMessage(replaced.replacements == 1
                                      ? texts::ReplacedOne
                                      : texts::Replaced.arg(numberText(replaced.replacements)));
        });
}

void TextFinder::run(std::function<void(Job&)> work, std::function<void(Job&)> done) {
    auto job = std::make_shared<Job>();
    job->text = m_area->buffer().snapshot();
    job->length = job->text.length();
    std::thread([job, work = std::move(work)] {
        work(*job);
        {
            const std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->finished.notify_all();
    }).detach();
    m_job = job;
    m_done = std::move(done);
    {
        std::unique_lock lock(job->mutex);
        job->finished.wait_for(lock, WaitInline, [&job] { return job->done; });
    }
    if (job->done) {
        complete();
        return;
    }
    // The text holds still until the result is in, so that it still applies.
    m_wasReadOnly = m_area->isReadOnly();
    m_area->setReadOnly(true);
    m_dialog->setBusy(true);
    m_running.start();
    m_poll->start();
}

void TextFinder::poll() {
    if (!m_job)
        return;
    bool done;
    {
        const std::lock_guard lock(m_job->mutex);
        done = m_job->done;
    }
    if (done) {
        complete();
        return;
    }
    if (m_running.elapsed() >= progressDelay && m_job->length > 0) {
        const qsizetype share =
            std::clamp<qsizetype>(m_job->progress * 100 / m_job->length, 0, 100);
        m_dialog->showMessage(texts::SearchProgress.arg(share));
    }
}

void TextFinder::complete() {
    std::shared_ptr<Job> job = std::exchange(m_job, nullptr);
    auto done = std::exchange(m_done, nullptr);
    if (m_poll->isActive()) {
        m_poll->stop();
        m_area->setReadOnly(m_wasReadOnly);
        m_dialog->setBusy(false);
    }
    if (job && done && !job->cancel)
        done(*job);
}

// The thread is left to notice the flag on its own; nothing waits for it.
void TextFinder::cancel() {
    if (!m_job)
        return;
    m_job->cancel = true;
    complete();
    m_dialog->showMessage(texts::SearchCancelled);
}

void TextFinder::reveal(qsizetype start, qsizetype end) {
    m_area->setSelection(start, end);
    // The match is read with a little of the text before it, never on the bottom edge.
    m_area->showInContext(start, end, ContextLines);
    moveDialogAside(start, end);
}

// A dialog that covers the match moves above or below it, wherever the screen has room.
void TextFinder::moveDialogAside(qsizetype start, qsizetype end) {
    if (!m_dialog->isVisible())
        return;
    QRectF local = m_area->characterRect(start);
    const QRectF last = m_area->characterRect(std::max(start, end - 1));
    if (local.isEmpty())
        return;
    if (!last.isEmpty())
        local = local.united(last);
    const QRect match(m_area->viewport()->mapToGlobal(local.topLeft().toPoint()),
                      m_area->viewport()->mapToGlobal(local.bottomRight().toPoint()));
    const QMargins margins = frameMargins(m_dialog, m_window);
    QRect frame = m_dialog->geometry().marginsAdded(margins);
    if (!frame.intersects(match))
        return;
    const QScreen* screen = m_dialog->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const int gap = 8;
    if (match.bottom() + gap + frame.height() <= room.bottom())
        frame.moveTop(match.bottom() + gap);
    else
        frame.moveBottom(match.top() - gap);
    // Placed by its inner rectangle: QWidget::move() would convert with the frame Qt keeps.
    m_dialog->setGeometry(frame.marginsRemoved(margins));
}

void TextFinder::goToLine() {
    const TextBuffer& text = m_area->buffer();
    const qsizetype lines = text.paragraphCount();
    GoToLineDialog dialog(text.paragraphAt(m_area->cursorPosition()) + 1, lines, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TextBuffer& now = m_area->buffer();
    if (dialog.line() > now.paragraphCount())
        return;
    const qsizetype position = now.paragraphStart(dialog.line() - 1);
    m_area->setCursorPosition(position);
    reveal(position, position);
}

} // namespace papyrant
