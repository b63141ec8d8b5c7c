#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

#include "journal/crc32.h"
#include "text/filestamp.h"
#include "text/textcodec.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSessionManager;
class QToolButton;

namespace papyrant {
class ClipboardActions;
class DocumentJournal;
class TextBuffer;
class FileDialog;
class TextArea;
class TextFinder;
class TextLines;
} // namespace papyrant

// The main window: menu, tool bar with the style box, the text area and the status bar. Every
// command is an action of ALI_main; menu entries and tool buttons only show and run them.
class TFRM_main : public QMainWindow {
    Q_OBJECT
public:
    explicit TFRM_main(QWidget* parent = nullptr);

    QStatusBar* STB_Main = nullptr;
    QLabel* STB_Panel0 = nullptr; // the status bar's one panel: the document name
    QList<QAction*> ALI_main;
    QList<QIcon> IMG_main;
    papyrant::TextArea* EDI_text = nullptr;
    papyrant::TextLines* Lines = nullptr; // EDI_text's line list: file reading and writing
    papyrant::FileDialog* DLG_open = nullptr;
    papyrant::FileDialog* DLG_save = nullptr;
    QAction* DateiNeu = nullptr;
    QAction* DateiOeffnen = nullptr;
    QAction* DateiSpeichern = nullptr;
    QAction* DateiSpeichernAls = nullptr;
    QAction* DateiBeenden = nullptr;
    QAction* HilfeUeber = nullptr;
    QAction* EditCut1 = nullptr;
    QAction* EditCopy1 = nullptr;
    QAction* EditPaste1 = nullptr;
    QAction* BearbeitenRueckgaengig = nullptr;
    QAction* BearbeitenWiederherstellen = nullptr;
    QAction* BearbeitenAllesMarkieren = nullptr;
    QAction* BearbeitenSuchen = nullptr;
    QAction* BearbeitenWeitersuchen = nullptr;
    QAction* BearbeitenVorherigesSuchen = nullptr;
    QAction* BearbeitenErsetzen = nullptr;
    QAction* BearbeitenGeheZuZeile = nullptr;
    QMenuBar* MNU_Main = nullptr;
    QMenu* Datei1 = nullptr;
    QMenu* Bearbeiten1 = nullptr;
    QMenu* Hilfe1 = nullptr;
    QToolBar* TBR_main = nullptr;
    QToolButton* BTN_close = nullptr;
    QToolButton* BTN_new = nullptr;
    QToolButton* BTN_open = nullptr;
    QToolButton* BTN_save = nullptr;
    QToolButton* BTN_save_as = nullptr;
    QToolButton* BTN_copy = nullptr;
    QToolButton* BTN_cut = nullptr;
    QToolButton* BTRN_paste = nullptr;
    QToolButton* BTN_info = nullptr;
    QComboBox* CBX_Styles = nullptr;
    QAction* DateiDrucken = nullptr;
    QToolButton* BTN_Drucken = nullptr;

    QString dateiname;

    // Print and About open windows of other modules; the start wires them here.
    std::function<void()> printHandler;
    std::function<void()> aboutHandler;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void DateiNeuExecute(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormClose(QObject* Sender);
    void DateiOeffnenExecute(QObject* Sender);
    void DateiBeendenExecute(QObject* Sender);
    void DateiSpeichernExecute(QObject* Sender);
    void DateiSpeichernAlsExecute(QObject* Sender);
    void HilfeUeberExecute(QObject* Sender);
    void CBX_StylesChange(QObject* Sender);
    void FormPaint(QObject* Sender);
    void DateiDruckenExecute(QObject* Sender);

    // Find, replace and go to line on the text area.
    papyrant::TextFinder* finder() const { return m_finder; }

    // The desktop session is about to end: modified text is offered for saving where the
    // session manager lets us ask, and the program then ends without writing its settings.
    void commitData(QSessionManager& manager);

    // The window's outer bounds (frame included) in its normal state.
    QRect normalOuterBounds() const;

    // Reads the file at path into the text area as Open does once its dialog has confirmed the
    // name; shared by Open, the file named at start and a dropped file. Raises the read's error.
    void openFile(const QString& path);
    // Whether `path` names the document's file (not an untitled document).
    bool isDocumentFile(const QString& path) const;

    // Keeps a recovery journal of the unsaved changes in `folder`; a folder that cannot be used
    // is reported once and editing goes on without it.
    void enableJournal(const QString& folder);
    papyrant::DocumentJournal* journal() const { return m_journal; }
    // Puts back a document that a journal kept: its text, name and encoding, modified.
    // `keepJournal` runs once the text is in and before it is marked modified, so that the
    // journal it came from can go on as this document's own instead of a new base.
    void restoreDocument(papyrant::TextBuffer text, const QString& path,
                         papyrant::TextEncoding encoding, papyrant::AnsiCodePage codePage,
                         papyrant::LineBreak lineBreak,
                         const std::function<void()>& keepJournal = {});

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createTextArea();
    void createStatusBar();
    void createDialogs();
    void connectEditCommands();
    void readSettings();
    void writeSettings();
    void setOuterBounds(const QRect& outer);
    void applyPendingBounds();
    void setDateiname(const QString& name);
    QString documentName() const;
    bool textMayBeDiscarded();
    bool saveTo(const QString& path);
    void checkFileOnDisk();
    void openDropped(const QString& path);
    bool eventFilter(QObject* watched, QEvent* event) override;

    papyrant::ClipboardActions* m_clipboard = nullptr;
    papyrant::TextFinder* m_finder = nullptr;
    papyrant::DocumentJournal* m_journal = nullptr;
    std::optional<QRect> m_pendingOuterBounds;
    bool m_sessionEnding = false;
    bool m_paintHandlerQueued = false;
    // The document's file as it was when it was last read or written, and the change on disk
    // that the user was last asked about, so that each change is asked about once.
    std::optional<papyrant::FileStamp> m_fileStamp;
    // Of a large file's bytes as they were read; the journal's base keeps it instead of the text.
    std::optional<papyrant::journal::FileChecksum> m_fileChecksum;
    std::optional<papyrant::FileStamp> m_askedStamp;
    bool m_checkQueued = false;
    bool m_loading = false;
};
