#include "mainwindow.h"

#include "clipboardactions.h"
#include "commandtable.h"
#include "documentjournal.h"
#include "filedialogs.h"
#include "filedrop.h"
#include "glyphs.h"
#include "loadguard.h"
#include "pathlabel.h"
#include "questions.h"
#include "searchdialog.h"
#include "styleboxcompletion.h"
#include "styleboxfit.h"
#include "textarea.h"
#include "textfinder.h"
#include "textlines.h"
#include "texts.h"
#include "toolbar.h"

#include "core/errorreport.h"
#include "core/fonts.h"
#include "core/programstate.h"
#include "settings/inifile.h"
#include "settings/windowplacement.h"
#include "settings/windowsettings.h"
#include "styles/stylemanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace papyrant;

namespace {

// Keeps the settings-file reference valid exactly while a handler uses the file.
class IniFileScope {
public:
    explicit IniFileScope(const QString& path) : m_file(path) { inidatei = &m_file; }
    ~IniFileScope() { inidatei = nullptr; }
    IniFile& file() { return m_file; }

private:
    IniFile m_file;
};

// Swallows tooltips: the print button shows none.
class NoToolTip : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

QFont tahoma(int pixels) {
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

} // namespace

TFRM_main::TFRM_main(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FRM_main"));
    setWindowTitle(texts::Caption);
    setWindowIcon(programIcon());
    resize(854, 521);
    for (int i = 0; i < GlyphCount; ++i)
        IMG_main.append(glyph(i));
    createActions();
    createMenus();
    createToolBar();
    createTextArea();
    createStatusBar();
    createDialogs();
    connectEditCommands();
    EDI_text->setFocus();
    // Direct: the answer has to reach the session manager before the signal returns.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TFRM_main::commitData,
            Qt::DirectConnection);
}

void TFRM_main::createActions() {
    for (const CommandEntry& command : commandTable()) {
        auto* action = new QAction(IMG_main.value(command.image), command.caption, this);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setToolTip(command.shortHint());
        action->setProperty("category", command.category);
        action->setProperty("hint", command.hint);
        action->setProperty("imageIndex", command.image);
        action->setShortcut(command.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        ALI_main.append(action);
    }
    auto find = [this](const char* name) {
        return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    DateiNeu = find("DateiNeu");
    DateiOeffnen = find("DateiOeffnen");
    DateiSpeichern = find("DateiSpeichern");
    DateiSpeichernAls = find("DateiSpeichernAls");
    DateiDrucken = find("DateiDrucken");
    DateiBeenden = find("DateiBeenden");
    HilfeUeber = find("HilfeUeber");
    EditCut1 = find("EditCut1");
    EditCopy1 = find("EditCopy1");
    EditPaste1 = find("EditPaste1");
    BearbeitenRueckgaengig = find("BearbeitenRueckgaengig");
    BearbeitenWiederherstellen = find("BearbeitenWiederherstellen");
    BearbeitenAllesMarkieren = find("BearbeitenAllesMarkieren");
    BearbeitenSuchen = find("BearbeitenSuchen");
    BearbeitenWeitersuchen = find("BearbeitenWeitersuchen");
    BearbeitenVorherigesSuchen = find("BearbeitenVorherigesSuchen");
    BearbeitenErsetzen = find("BearbeitenErsetzen");
    BearbeitenGeheZuZeile = find("BearbeitenGeheZuZeile");

    auto handle = [this](QAction* action, void (TFRM_main::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            ErrorReport::runHandler([&] { (this->*handler)(action); });
        });
    };
    handle(DateiNeu, &TFRM_main::DateiNeuExecute);
    handle(DateiOeffnen, &TFRM_main::DateiOeffnenExecute);
    handle(DateiSpeichern, &TFRM_main::DateiSpeichernExecute);
    handle(DateiSpeichernAls, &TFRM_main::DateiSpeichernAlsExecute);
    handle(DateiDrucken, &TFRM_main::DateiDruckenExecute);
    handle(DateiBeenden, &TFRM_main::DateiBeendenExecute);
    handle(HilfeUeber, &TFRM_main::HilfeUeberExecute);
    m_clipboard = new ClipboardActions(EditCut1, EditCopy1, EditPaste1, this);
}

void TFRM_main::createMenus() {
    MNU_Main = menuBar();
    MNU_Main->setObjectName(QStringLiteral("MNU_Main"));

    Datei1 = MNU_Main->addMenu(texts::MenuFile);
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Datei1->addActions({DateiNeu, DateiOeffnen, DateiSpeichern, DateiSpeichernAls, DateiDrucken});
    Datei1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Datei1->addAction(DateiBeenden);

    Bearbeiten1 = MNU_Main->addMenu(texts::MenuEdit);
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    Bearbeiten1->addActions({EditCopy1, EditPaste1, EditCut1});
    Bearbeiten1->addSeparator();
    Bearbeiten1->addActions({BearbeitenRueckgaengig, BearbeitenWiederherstellen});
    Bearbeiten1->addSeparator();
    Bearbeiten1->addAction(BearbeitenAllesMarkieren);
    Bearbeiten1->addSeparator();
    Bearbeiten1->addActions({BearbeitenSuchen, BearbeitenWeitersuchen, BearbeitenVorherigesSuchen,
                             BearbeitenErsetzen, BearbeitenGeheZuZeile});

    Hilfe1 = MNU_Main->addMenu(texts::MenuHelp);
    Hilfe1->setObjectName(QStringLiteral("Hilfe1"));
    Hilfe1->addAction(HilfeUeber);
}

void TFRM_main::createToolBar() {
    TBR_main = new ToolBar(25, this);
    TBR_main->setObjectName(QStringLiteral("TBR_main"));
    TBR_main->setMovable(false);
    TBR_main->setFloatable(false);
    TBR_main->setContextMenuPolicy(Qt::PreventContextMenu);
    TBR_main->setIconSize(QSize(16, 16));
    TBR_main->setToolButtonStyle(Qt::ToolButtonIconOnly);
    TBR_main->setFont(tahoma(11));
    addToolBar(Qt::TopToolBarArea, TBR_main);

    auto button = [this](QAction* action, const char* name) {
        TBR_main->addAction(action);
        auto* b = qobject_cast<QToolButton*>(TBR_main->widgetForAction(action));
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(23, 22);
        b->setAutoRaise(true);
        return b;
    };
    auto separator = [this](const char* name) {
        auto* line = new QFrame(TBR_main);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedSize(8, 22);
        TBR_main->addWidget(line);
    };
    BTN_close = button(DateiBeenden, "BTN_close");
    separator("BTN_dummy1");
    BTN_new = button(DateiNeu, "BTN_new");
    BTN_open = button(DateiOeffnen, "BTN_open");
    BTN_save = button(DateiSpeichern, "BTN_save");
    BTN_save_as = button(DateiSpeichernAls, "BTN_save_as");
    BTN_Drucken = button(DateiDrucken, "BTN_Drucken");
    BTN_Drucken->installEventFilter(new NoToolTip(BTN_Drucken));
    separator("BTN_dummy2");
    BTN_copy = button(EditCopy1, "BTN_copy");
    BTN_cut = button(EditCut1, "BTN_cut");
    BTRN_paste = button(EditPaste1, "BTRN_paste");
    separator("BTN_dummy3");
    BTN_info = button(HilfeUeber, "BTN_info");
    separator("BTN_Dummy4");

    CBX_Styles = new QComboBox(TBR_main);
    CBX_Styles->setObjectName(QStringLiteral("CBX_Styles"));
    CBX_Styles->setEditable(true);
    CBX_Styles->setInsertPolicy(QComboBox::NoInsert);
    CBX_Styles->setMaxVisibleItems(8);
    CBX_Styles->setFixedSize(130, 21);
    CBX_Styles->setFont(tahoma(11));
    CBX_Styles->setEditText(texts::StyleBoxText);
    CBX_Styles->setToolTip(texts::StyleBoxTip);
    TBR_main->addWidget(CBX_Styles);
    new StyleBoxCompletion(CBX_Styles);
    new StyleBoxFit(CBX_Styles);
    connect(CBX_Styles, &QComboBox::currentIndexChanged, this,
            [this] { ErrorReport::runHandler([this] { CBX_StylesChange(CBX_Styles); }); });
    // A switch re-skins the window; then the box shows the new style's entry. Queued, so that the
    // handler that asked for the style has finished (and set stilindex) first.
    connect(
        &StyleManager::instance(), &StyleManager::activeStyleChanged, this,
        [this] { ErrorReport::runHandler([this] { FormShow(this); }); }, Qt::QueuedConnection);
    // After a failed search has left the box empty: fill it, and let the next paint apply the
    // stored style.
    connect(
        &StyleManager::instance(), &StyleManager::styleNamesChanged, this,
        [this] {
            ErrorReport::runHandler([this] { FormShow(this); });
            update();
        },
        Qt::QueuedConnection);
}

void TFRM_main::createTextArea() {
    EDI_text = new TextArea(this);
    EDI_text->setObjectName(QStringLiteral("EDI_text"));
    EDI_text->setFont(tahoma(13));
    setCentralWidget(EDI_text);
    auto* drops = new FileDropFilter(this);
    drops->watch(this);
    drops->watch(EDI_text->viewport());
    connect(drops, &FileDropFilter::fileDropped, this, &TFRM_main::openDropped);
    Lines = new TextLines(EDI_text);
    setTabOrder(EDI_text, CBX_Styles);
}

void TFRM_main::createStatusBar() {
    STB_Main = statusBar();
    STB_Main->setObjectName(QStringLiteral("STB_Main"));
    STB_Main->setFixedHeight(19);
    STB_Main->setSizeGripEnabled(true);
    STB_Panel0 = new PathLabel(STB_Main);
    STB_Panel0->setObjectName(QStringLiteral("STB_Panel0"));
    STB_Panel0->setMinimumWidth(50);
    // The last panel reaches to the bar's right edge.
    STB_Main->addWidget(STB_Panel0, 1);
}

void TFRM_main::setDateiname(const QString& name) {
    dateiname = name;
    STB_Panel0->setText(dateiname);
}

// The name that the questions show: the file's name without its folder.
QString TFRM_main::documentName() const {
    return QFileInfo(dateiname).fileName();
}

// Asks before modified text would be discarded; true when the command may go on. Speichern
// runs Save, and only a save that succeeded lets the command go on; a failed save raises its
// error, which ends the command that asked.
bool TFRM_main::textMayBeDiscarded() {
    if (!EDI_text->isModified())
        return true;
    switch (askAboutUnsavedChanges(this, documentName())) {
    case UnsavedAnswer::Save:
        DateiSpeichernExecute(nullptr);
        return !EDI_text->isModified();
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// ---- Start and close ----

void TFRM_main::FormCreate(QObject*) {
    versionstext = texts::VersionText;
    benutzer = qEnvironmentVariable("USERNAME");
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("USERNAME"))
        benutzer = qEnvironmentVariable("USER");
#endif
    startverzeichnis = QDir::toNativeSeparators(QDir::currentPath());
    inipfad = startverzeichnis + QDir::separator() + SettingsFileName;
    readSettings();
    setDateiname(texts::Untitled);
    EDI_text->clearText();
}

void TFRM_main::readSettings() {
    IniFileScope scope(inipfad);
    const WindowSettings stored = WindowSettings::read(scope.file(), benutzer);
    QList<QRect> workAreas; // the primary screen's first
    for (const QScreen* screen : QGuiApplication::screens())
        workAreas.insert(screen == QGuiApplication::primaryScreen() ? 0 : workAreas.size(),
                         screen->availableGeometry());
    setOuterBounds(
        reachableBounds(QRect(stored.left, stored.top, stored.width, stored.height), workAreas));
    stilindex = stored.color;
}

void TFRM_main::FormClose(QObject*) {
    const Qt::WindowStates notNormal =
        Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
    if (windowState() & notNormal) {
        const QRect before = frameGeometry();
        showNormal();
        // A window manager restores the window a moment later; its normal bounds are known
        // only then. A busy machine can take seconds for it.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && ((windowState() & notNormal) || frameGeometry() == before))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        // It may tell the new place and the new size in events of their own (a loaded machine
        // showed the place restored with the maximised size): until the bounds rest a moment.
        QRect last = frameGeometry();
        QElapsedTimer resting;
        resting.start();
        while (!deadline.hasExpired() && resting.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            if (frameGeometry() != last) {
                last = frameGeometry();
                resting.restart();
            }
        }
    }
    writeSettings();
}

void TFRM_main::writeSettings() {
    IniFileScope scope(inipfad);
    const QRect outer = normalOuterBounds();
    WindowSettings current;
    current.left = outer.left();
    current.top = outer.top();
    current.height = outer.height();
    current.width = outer.width();
    current.color = CBX_Styles->currentIndex();
    current.write(scope.file(), benutzer);
}

QRect TFRM_main::normalOuterBounds() const {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (!isVisible() && m_pendingOuterBounds)
        return *m_pendingOuterBounds;
    return normalGeometry().marginsAdded(frame);
}

void TFRM_main::setOuterBounds(const QRect& outer) {
    m_pendingOuterBounds = outer;
    move(outer.topLeft());
    resize(outer.size());
    if (isVisible())
        applyPendingBounds();
}

// The frame's size is known only once the window is on the screen; the stored size is the
// outer one, so the inner size is corrected then.
void TFRM_main::applyPendingBounds() {
    if (!m_pendingOuterBounds || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    const QRect outer = *m_pendingOuterBounds;
    m_pendingOuterBounds.reset();
    resize(outer.size().shrunkBy(frame));
    move(outer.topLeft());
}

void TFRM_main::commitData(QSessionManager& manager) {
    // The same question as a close; a save may need its own dialogs, so interaction lasts until
    // it is over, and a save that fails cancels the end.
    bool mayEnd = true;
    const bool asked = EDI_text->isModified() && manager.allowsInteraction();
    if (asked && !ErrorReport::runHandler([&] { mayEnd = textMayBeDiscarded(); }))
        mayEnd = false;
    if (!mayEnd) {
        manager.cancel();
        return;
    }
    // The ending session closes the windows itself; those closes write nothing. Should the
    // session go on after all (a log-off cancelled elsewhere, a mere checkpoint), a close by the
    // user is a normal one: the window manager's comes spontaneously, and a key or click makes
    // Exit normal again.
    m_sessionEnding = true;
    qApp->installEventFilter(this);
    if (m_journal) {
        // Still modified after the question: the user chose to let the text go.
        if (asked && EDI_text->isModified())
            m_journal->discard();
        m_journal->flush(); // the session may end the process as soon as this returns
    }
}

bool TFRM_main::eventFilter(QObject* watched, QEvent* event) {
    if (m_sessionEnding && event->spontaneous() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        m_sessionEnding = false;
        qApp->removeEventFilter(this);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFRM_main::DateiBeendenExecute(QObject*) {
    close();
}

void TFRM_main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    applyPendingBounds();
    // A window manager adds its frame a moment after the window appears; past that moment
    // the user's own moves and resizes must not be undone.
    if (m_pendingOuterBounds)
        QTimer::singleShot(2000, this, [this] { m_pendingOuterBounds.reset(); });
    ErrorReport::runHandler([this] { FormShow(this); });
}

bool TFRM_main::event(QEvent* event) {
    if (m_pendingOuterBounds && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, [this] { applyPendingBounds(); });
    return QMainWindow::event(event);
}

void TFRM_main::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // A style switch replaces the style that is drawing right now: it runs once the paint is
    // over.
    if (m_paintHandlerQueued)
        return;
    m_paintHandlerQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_paintHandlerQueued = false;
            ErrorReport::runHandler([this] { FormPaint(this); });
        },
        Qt::QueuedConnection);
}

void TFRM_main::closeEvent(QCloseEvent* event) {
    if (m_sessionEnding && !event->spontaneous()) {
        if (m_journal)
            m_journal->flush(); // no one chose to let the text go: it waits for the next start
        event->accept();
        return;
    }
    event->ignore();
    bool canClose = true;
    if (!ErrorReport::runHandler([&] { FormCloseQuery(this, canClose); }) || !canClose)
        return;
    if (m_journal)
        m_journal->discard();
    // Settings that cannot be written are reported and lost; the program ends all the same.
    ErrorReport::runHandler([this] { FormClose(this); });
    event->accept();
    QCoreApplication::quit();
}

void TFRM_main::FormCloseQuery(QObject*, bool& CanClose) {
    CanClose = textMayBeDiscarded();
}

// ---- Colour styles ----

void TFRM_main::FormShow(QObject*) {
    StyleManager& styles = StyleManager::instance();
    // Filling and selecting are no choice of the user: they raise no change event.
    const QSignalBlocker blocker(CBX_Styles);
    CBX_Styles->setUpdatesEnabled(false);
    const auto endUpdate = qScopeGuard([this] { CBX_Styles->setUpdatesEnabled(true); });
    const QString text = CBX_Styles->currentText();
    // Someone typing on in the box keeps the completed part selected.
    QLineEdit* edit = CBX_Styles->lineEdit();
    const int selectionStart = edit->selectionStart(), selectionLength = edit->selectionLength();
    const int cursor = edit->cursorPosition();
    CBX_Styles->clear();
    CBX_Styles->addItems(styles.styleNames());
    CBX_Styles->model()->sort(0);
    CBX_Styles->setEditText(text);
    CBX_Styles->setCurrentIndex(
        CBX_Styles->findText(styles.activeStyleName(), Qt::MatchFixedString));
    if (edit->text() == text) {
        if (selectionStart >= 0)
            edit->setSelection(cursor == selectionStart ? selectionStart + selectionLength
                                                        : selectionStart,
                               cursor == selectionStart ? -selectionLength : selectionLength);
        else
            edit->setCursorPosition(cursor);
    }
    // Outside of typing, the box shows the start of a name too long for it.
    if (!CBX_Styles->hasFocus())
        edit->setCursorPosition(0);
}

// A position that names no entry (-1 after the box's text was edited, or a stored value out of
// range) asks for no style: the active one stays and no error is shown at every paint.
void TFRM_main::FormPaint(QObject*) {
    if (stilindex >= 0 && stilindex < CBX_Styles->count())
        StyleManager::instance().TrySetStyle(CBX_Styles->itemText(stilindex), true);
}

void TFRM_main::CBX_StylesChange(QObject*) {
    const int chosen = CBX_Styles->currentIndex();
    if (chosen >= 0 && chosen < CBX_Styles->count())
        StyleManager::instance().TrySetStyle(CBX_Styles->itemText(chosen), true);
    stilindex = CBX_Styles->currentIndex();
}

// ---- Document commands ----

void TFRM_main::createDialogs() {
    DLG_open = new FileDialog(FileDialog::Open, this);
    DLG_open->setObjectName(QStringLiteral("DLG_open"));
    DLG_open->Title = texts::OpenTitle;
    DLG_open->Filter = texts::OpenFilter;
    DLG_open->DefaultExt = texts::DefaultSuffix;

    DLG_save = new FileDialog(FileDialog::Save, this);
    DLG_save->setObjectName(QStringLiteral("DLG_save"));
    DLG_save->Filter = texts::SaveFilter;
    DLG_save->DefaultExt = texts::DefaultSuffix;
}

// Undo, select all, find and go to line act on the text area wherever the focus is; the style
// box takes its own keys for undo and select all while it has the focus.
void TFRM_main::connectEditCommands() {
    m_finder = new TextFinder(EDI_text, this);
    auto run = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this,
                [command] { ErrorReport::runHandler([&] { command(); }); });
    };
    run(BearbeitenRueckgaengig, [this] { EDI_text->undo(); });
    run(BearbeitenWiederherstellen, [this] { EDI_text->redo(); });
    run(BearbeitenAllesMarkieren, [this] { EDI_text->selectAll(); });
    run(BearbeitenSuchen, [this] { m_finder->showFind(); });
    run(BearbeitenWeitersuchen, [this] { m_finder->findAgain(false); });
    run(BearbeitenVorherigesSuchen, [this] { m_finder->findAgain(true); });
    run(BearbeitenErsetzen, [this] { m_finder->showReplace(); });
    run(BearbeitenGeheZuZeile, [this] { m_finder->goToLine(); });

    const TextDocument* document = EDI_text->document();
    BearbeitenRueckgaengig->setEnabled(document->canUndo());
    BearbeitenWiederherstellen->setEnabled(document->canRedo());
    connect(EDI_text, &TextView::undoAvailable, BearbeitenRueckgaengig, &QAction::setEnabled);
    connect(EDI_text, &TextView::redoAvailable, BearbeitenWiederherstellen, &QAction::setEnabled);
    for (QAction* again : {BearbeitenWeitersuchen, BearbeitenVorherigesSuchen}) {
        again->setEnabled(false);
        connect(m_finder, &TextFinder::patternAvailable, again, &QAction::setEnabled);
    }
    // F3 and Umschalt+F3 work in the dialog too.
    m_finder->dialog()->addActions({BearbeitenWeitersuchen, BearbeitenVorherigesSuchen});
}

// Errors end a command where they arise and go to the error report: a failed read or write
// leaves dateiname and panel 0 as they were.

void TFRM_main::DateiNeuExecute(QObject*) {
    if (!textMayBeDiscarded())
        return;
    EDI_text->clearText();
    EDI_text->setModified(false);
    setDateiname(texts::Untitled);
    m_fileStamp.reset();
    m_fileChecksum.reset();
}

// Asks before its dialog, so that the question is about the text the user sees now.
void TFRM_main::DateiOeffnenExecute(QObject*) {
    if (!textMayBeDiscarded())
        return;
    if (!DLG_open->Execute())
        return;
    openFile(DLG_open->FileName);
}

void TFRM_main::openFile(const QString& path) {
    const LoadGuard guard(this, Lines);
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    // Taken before the read, so that a change made while it runs is noticed afterwards.
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!Lines->LoadFromFile(path))
        return;
    EDI_text->setModified(false);
    setDateiname(path);
    m_fileStamp = stamp;
    m_fileChecksum = Lines->readChecksum();
    m_askedStamp.reset();
}

// A dropped file replaces the text as Open does, and asks first about modified text: after the
// drop has returned, so that the drag source is not kept waiting by the question.
void TFRM_main::openDropped(const QString& path) {
    QTimer::singleShot(0, this, [this, path] {
        ErrorReport::runHandler([&] {
            if (textMayBeDiscarded())
                openFile(path);
        });
    });
}

void TFRM_main::DateiSpeichernExecute(QObject*) {
    if (dateiname == texts::Untitled) {
        DateiSpeichernAlsExecute(nullptr);
        return;
    }
    saveTo(dateiname);
}

void TFRM_main::DateiSpeichernAlsExecute(QObject*) {
    DLG_save->FileName = dateiname; // also the one file that Save As replaces without a question
    DLG_save->InitialDir = folderPart(dateiname);
    if (!DLG_save->Execute())
        return;
    if (saveTo(DLG_save->FileName))
        setDateiname(DLG_save->FileName);
}

// Writes the text to path. A text that the document's ANSI code page cannot hold is offered as
// UTF-8 first; false when the user cancelled and nothing was written.
bool TFRM_main::saveTo(const QString& path) {
    // The document keeps its encoding when the write fails.
    const TextEncoding previous = Lines->Encoding;
    auto restore = qScopeGuard([this, previous] { Lines->Encoding = previous; });
    if (Lines->wouldSubstitute()) {
        switch (askAboutAnsiLoss(this, QFileInfo(path).fileName())) {
        case AnsiAnswer::SaveAsUtf8:
            Lines->Encoding = TextEncoding::Utf8;
            break;
        case AnsiAnswer::SaveAsAnsi:
            break;
        case AnsiAnswer::Cancel:
            return false;
        }
    }
    // Changes that another program made to the document's own file are not overwritten
    // unasked; another file is Save As's question.
    if (isDocumentFile(path) && m_fileStamp) {
        const std::optional<FileStamp> now = FileStamp::of(path);
        if (now && *now != *m_fileStamp && !askToOverwriteChanges(this, QFileInfo(path).fileName()))
            return false;
    }
    // Written on a thread while the window paints on; what the user would change meanwhile
    // waits. A change that comes all the same is not in the file, so the text stays modified.
    bool changedMeanwhile = false;
    const QMetaObject::Connection watch =
        connect(EDI_text, &TextArea::contentsChange, this, [&] { changedMeanwhile = true; });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    {
        const LoadGuard guard(this, Lines, LoadGuard::Work::Save);
        if (!Lines->SaveToFile(path, m_journal ? m_journal->saveMark(path) : nullptr))
            return false;
    }
    restore.dismiss();
    if (!changedMeanwhile)
        EDI_text->setModified(false);
    m_fileStamp = FileStamp::of(path);
    m_fileChecksum.reset();
    m_askedStamp.reset();
    return true;
}

bool TFRM_main::isDocumentFile(const QString& path) const {
    if (dateiname == texts::Untitled)
        return false;
    const QFileInfo file(path), document(dateiname);
    if (file.absoluteFilePath() == document.absoluteFilePath())
        return true;
    const QString canonical = file.canonicalFilePath();
    return !canonical.isEmpty() && canonical == document.canonicalFilePath();
}

// ---- Recovery journal ----

void TFRM_main::enableJournal(const QString& folder) {
    if (m_journal)
        return;
    m_journal = new DocumentJournal(
        EDI_text->document(),
        [this] {
            DocumentJournal::Description d;
            if (dateiname != texts::Untitled)
                d.path = dateiname;
            d.encoding = int(Lines->Encoding);
            d.codePage = int(Lines->AnsiPage);
            d.lineBreak = int(Lines->LineBreaks);
            d.stamp = m_fileStamp;
            d.checksum = m_fileChecksum;
            return d;
        },
        this);
    // Queued: the box never opens inside the edit that found the failure.
    connect(
        m_journal, &DocumentJournal::failed, this,
        [this](const QString& reason) { tellJournalNotWritable(this, reason); },
        Qt::QueuedConnection);
    m_journal->open(folder);
}

void TFRM_main::restoreDocument(TextBuffer text, const QString& path, TextEncoding encoding,
                                AnsiCodePage codePage, LineBreak lineBreak,
                                const std::function<void()>& keepJournal) {
    EDI_text->setBuffer(std::move(text));
    Lines->Encoding = encoding;
    Lines->AnsiPage = codePage;
    Lines->LineBreaks = lineBreak;
    setDateiname(path.isEmpty() ? texts::Untitled : path);
    m_fileStamp = path.isEmpty() ? std::optional<FileStamp>() : FileStamp::of(path);
    m_fileChecksum.reset();
    m_askedStamp.reset();
    if (keepJournal)
        keepJournal();
    EDI_text->setModified(true);
}

// ---- Changes by other programs ----

void TFRM_main::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Asked once the activation is over, never from inside it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_checkQueued) {
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checkQueued = false;
            ErrorReport::runHandler([this] { checkFileOnDisk(); });
        });
    }
}

// Offers to read the document's file again when another program changed it since it was read
// or written. A deleted file asks nothing: the next Save writes it again.
void TFRM_main::checkFileOnDisk() {
    if (!m_fileStamp || !isActiveWindow() || QApplication::activeModalWidget() || m_loading)
        return;
    const std::optional<FileStamp> now = FileStamp::of(dateiname);
    if (!now || *now == *m_fileStamp || (m_askedStamp && *now == *m_askedStamp))
        return;
    m_askedStamp = now;
    if (askToReload(this, documentName(), EDI_text->isModified()))
        openFile(dateiname);
}

// ---- Print and About ----

void TFRM_main::DateiDruckenExecute(QObject*) {
    if (printHandler)
        printHandler();
}

void TFRM_main::HilfeUeberExecute(QObject*) {
    if (aboutHandler)
        aboutHandler();
}
