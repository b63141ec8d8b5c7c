/*
 * Holds back user input while a file is read or written, and shows progress once a delay has
 * passed. The guard's lifetime is the protected span: the constructor filters the whole
 * application's events and connects the progress signal, and the destructor undoes this and
 * carries out a postponed close. Escape and a close request both lead to stop(), which chooses
 * between a callback, cancelling the load and asking about the save.
 */
#include "loadguard.h"

#include "questions.h"
#include "textlines.h"
#include "texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace papyrant {

namespace {

// In milliseconds; read when a guard is constructed, so a change does not affect one already
// running.
int g_progressDelay = 500;

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // Painting, timers and other events pass, so the window stays drawn and the progress moves.
    default:
        return false;
    }
}

} // namespace

void LoadGuard::setProgressDelay(int ms) {
    g_progressDelay = ms;
}

LoadGuard::LoadGuard(QMainWindow* window, TextLines* lines, Work work)
    : QObject(window), m_window(window), m_lines(lines), m_work(work) {
    qApp->installEventFilter(this);
    const QString& format = work == Work::Load ? texts::LoadProgress : texts::SaveProgress;
    m_bar = new QProgressBar(window->statusBar());
    m_bar->setObjectName(work == Work::Load ? QStringLiteral("PRB_Load")
                                            : QStringLiteral("PRB_Save"));
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setFormat(format);
    // Room for the whole text at 100 %, so that "Esc" is never cut off.
    QString widest = format;
    widest.replace(QStringLiteral("%p"), QStringLiteral("100"));
    m_bar->setMinimumWidth(m_bar->fontMetrics().horizontalAdvance(widest) +
                           4 * m_bar->fontMetrics().averageCharWidth());
    m_bar->hide();
    window->statusBar()->addPermanentWidget(m_bar);
    // The bar is the connection's context object: deleting it in the destructor ends the
    // connection, so the lambda cannot run on a dead guard.
    const auto progress = [this](qint64 done, qint64 total) { setProgress(done, total); };
    if (work == Work::Load)
        connect(lines, &TextLines::loadProgress, m_bar, progress);
    else
        connect(lines, &TextLines::saveProgress, m_bar, progress);
    if (g_progressDelay <= 0) {
        showProgress();
    } else {
        m_delay = new QTimer(this);
        m_delay->setSingleShot(true);
        connect(m_delay, &QTimer::timeout, this, &LoadGuard::showProgress);
        m_delay->start(g_progressDelay);
    }
}

LoadGuard::~LoadGuard() {
    qApp->removeEventFilter(this);
    // Override cursors form a stack, so one is taken off only if showProgress() put one on.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
    delete m_bar;
    // Posted to the event loop, so the window closes only after the guard is gone and its filter
    // no longer swallows the close.
    if (m_closeAfter)
        QTimer::singleShot(0, m_window, &QWidget::close);
}

void LoadGuard::setStop(std::function<void()> stop) {
    m_stop = std::move(stop);
}

void LoadGuard::setProgress(qint64 done, qint64 total) {
    // In thousandths, multiplied before dividing to keep the fraction: 1 of 4 gives 250, shown as
    // 25 %. An unknown or empty total stays at 0.
    m_bar->setValue(total > 0 ? int(done * 1000 / total) : 0);
}

void LoadGuard::showProgress() {
    m_bar->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
}

void LoadGuard::stop() {
    // A callback from setStop() takes precedence, whichever kind of work the guard was made for.
    if (m_stop)
        m_stop();
    else if (m_work == Work::Load)
        m_lines->cancelLoad();
    else
        askToStop();
}

// Asked once the event that wants it has been handled, not from inside the filter; the question
// closes by itself when the save ends meanwhile.
void LoadGuard::askToStop() {
    if (m_asking)
        return;
    m_asking = true;
    QTimer::singleShot(0, this, [this] {
        // The save may have ended before this runs; then no question is asked.
        if (m_lines->isSaving() && askToStopSave(m_window, m_lines))
            m_lines->cancelSave();
        m_asking = false;
    });
}

bool LoadGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A close can arrive at the widget or at its native window, so both are caught here, before
    // the window's own closeEvent() runs.
    if (type == QEvent::Close && (watched == m_window || watched == m_window->windowHandle())) {
        event->ignore();
        m_closeAfter = true;
        stop();
        return true;
    }
    // The question about stopping a save takes its own input.
    if (m_asking || !isUserInput(type))
        return false;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        stop();
    // Accepted, so that no shortcut takes the key either.
    event->accept();
    return true;
}

} // namespace papyrant
