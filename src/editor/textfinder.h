#pragma once

#include "textview/textsearch.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace papyrant {

class SearchDialog;
class TextArea;

// The commands Suchen, Weitersuchen, Vorheriges suchen, Ersetzen and Gehe zu Zeile on the text
// area. A search runs on a thread over a snapshot of the text: the window waits for it a moment
// at most; past that the dialog stays usable, the text holds still, and after half a second the
// dialog shows how far it has come. Escape or Schließen stop it.
class TextFinder : public QObject {
    Q_OBJECT
public:
    TextFinder(TextArea* area, QWidget* window);
    ~TextFinder() override;

    SearchDialog* dialog() const { return m_dialog; }

    void showFind();
    void showReplace();
    // Searches again for the dialog's text, forward or backward.
    void findAgain(bool backward);
    bool hasPattern() const;
    bool isBusy() const { return m_job != nullptr; }
    void goToLine();

    // How long a search runs before its progress shows; tests set 0.
    static void setProgressDelay(int ms);

signals:
    void patternAvailable(bool available);

private:
    struct Job;
    void showDialog(bool replace);
    void find(bool backward);
    void countAll();
    void replaceOne();
    void replaceAll();
    // Runs `work` on a thread over a snapshot; `done` follows on this thread unless cancelled.
    void run(std::function<void(Job&)> work, std::function<void(Job&)> done);
    void poll();
    void complete();
    void cancel();
    // A search for the dialog's text, or nothing after saying why not.
    std::optional<TextSearch> currentSearch();
    void notFound();
    void reveal(qsizetype start, qsizetype end);
    void moveDialogAside(qsizetype start, qsizetype end);

    TextArea* m_area;
    QWidget* m_window;
    SearchDialog* m_dialog;
    QTimer* m_poll;
    QElapsedTimer m_running;
    std::shared_ptr<Job> m_job;
    std::function<void(Job&)> m_done;
    bool m_wasReadOnly = false;
};

} // namespace papyrant
