#pragma once

#include <QObject>

#include <functional>

class QMainWindow;
class QProgressBar;
class QTimer;

namespace papyrant {

class TextLines;

// While a file is read or written behind the window: the window's input is held back so that
// nothing changes the text or starts another command meanwhile, and work that takes longer than
// a moment shows its progress in the status bar with a busy cursor. Escape cancels a read, and a
// request to close the window cancels it and closes once it has ended. A save is only stopped
// when the user says so (Escape or a close ask first); a close asked for during a save closes
// the window once the save has ended, stopped or not.
class LoadGuard : public QObject {
    Q_OBJECT
public:
    enum class Work { Load, Save };
    LoadGuard(QMainWindow* window, TextLines* lines, Work work = Work::Load);
    ~LoadGuard() override;

    // How long a read runs before its progress shows; tests set 0 to see it at once.
    static void setProgressDelay(int ms);

    // For a read that is not the text lines' own: what Escape or a close calls instead of
    // cancelling their load, and where its progress comes from.
    void setStop(std::function<void()> stop);
    void setProgress(qint64 done, qint64 total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress();
    void stop();
    void askToStop();

    QMainWindow* m_window;
    TextLines* m_lines;
    QProgressBar* m_bar = nullptr;
    QTimer* m_delay = nullptr;
    bool m_busyCursor = false;
    bool m_closeAfter = false;
    Work m_work;
    bool m_asking = false;
    std::function<void()> m_stop;
};

} // namespace papyrant
