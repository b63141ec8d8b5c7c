#pragma once

#include "pagemodel.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;

namespace papyrant::report {

class FindDialog;
class PageView;

// The preview of the page store: not modal, a normal window beside the main window. Two panes
// (the second one shown in the split view), each with its own page and zoom; the tool bar acts
// on the pane last clicked or focused.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(const PageStore& store, QWidget* parent = nullptr);

    // Centred on the screen, in the state the last preview of this run was closed in
    // (maximised the first time; normal after one closed minimised).
    void showAsConfigured();
    static Qt::WindowStates lastWindowState() { return s_lastState; }
    static void resetRememberedState() { s_lastState = Qt::WindowMaximized; }

    PageView* pane(int index) const { return m_panes[index]; }
    PageView* activePane() const { return m_active; }
    QToolBar* toolBar() const { return m_toolBar; }
    QLineEdit* pageBox() const { return m_pageBox; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QComboBox* zoomBox() const { return m_zoomBox; }
    // Says that the text did not fit on its page; shown only then.
    QLabel* cutNote() const { return m_cutNote; }
    FindDialog* findDialog() const { return m_find; }
    QAction* firstAction() const { return m_first; }
    QAction* previousAction() const { return m_previous; }
    QAction* nextAction() const { return m_next; }
    QAction* lastAction() const { return m_last; }
    QAction* zoomOutAction() const { return m_zoomOut; }
    QAction* zoomInAction() const { return m_zoomIn; }
    QAction* splitAction() const { return m_split; }
    QAction* printAction() const { return m_print; }
    QAction* saveAction() const { return m_save; }
    QAction* sendAction() const { return m_send; }
    QAction* findAction() const { return m_findAction; }
    QAction* closeAction() const { return m_close; }

    // Writes all pages: ".pdf" as PDF, anything else as a page file. Throws on an empty name
    // or a failed write; the application's error report shows it.
    void saveTo(const QString& fileName) const;

    // Searches the drawn lines from the current mark on; marks and shows the hit.
    bool findNext(const QString& text, Qt::CaseSensitivity cs, bool forward);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createToolBar();
    void createCutNote();
    void setTabOrderFromToolBar();
    void setActivePane(PageView* pane);
    void storeChanged();
    void updateControls();
    void zoomBoxChosen(int index);
    void zoomBoxTyped();
    void printPages();
    void savePages();

    const PageStore& m_store;
    QToolBar* m_toolBar = nullptr;
    QSplitter* m_splitter = nullptr;
    PageView* m_panes[2] = {nullptr, nullptr};
    PageView* m_active = nullptr;
    FindDialog* m_find = nullptr;
    QLineEdit* m_pageBox = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QWidget* m_cutNoteBar = nullptr;
    QLabel* m_cutNote = nullptr;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_split = nullptr;
    QAction* m_print = nullptr;
    QAction* m_save = nullptr;
    QAction* m_send = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_close = nullptr;
    int m_markPage = -1;
    int m_markLine = -1;

    static Qt::WindowStates s_lastState;
};

} // namespace papyrant::report
