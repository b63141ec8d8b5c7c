#pragma once

#include <QObject>

class QMainWindow;
class QProgressBar;
class QTimer;

namespace papyrant {

class TextLines;

// While a file is read behind the window: the window's input is held back so that nothing
// changes the text or starts another command meanwhile, Escape cancels the read, and a read
// that takes longer than a moment shows its progress in the status bar with a busy cursor.
// A request to close the window cancels the read and closes once it has ended.
class LoadGuard : public QObject {
    Q_OBJECT
public:
    LoadGuard(QMainWindow* window, TextLines* lines);
    ~LoadGuard() override;

    // How long a read runs before its progress shows; tests set 0 to see it at once.
    static void setProgressDelay(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress();

    QMainWindow* m_window;
    TextLines* m_lines;
    QProgressBar* m_bar = nullptr;
    QTimer* m_delay = nullptr;
    bool m_busyCursor = false;
    bool m_closeAfter = false;
};

} // namespace papyrant
