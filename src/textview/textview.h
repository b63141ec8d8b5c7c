#pragma once

#include "caretnavigation.h"
#include "screenlines.h"
#include "textdocument.h"
#include "textlayoutcache.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QPointer>
#include <QStringList>
#include <QTextLayout>

#include <functional>

class QDrag;
class QMenu;
class QMimeData;

namespace papyrant {

struct KeyBinding;

// The caret and the other end of the selection, with the x that vertical moves keep (-1 when it
// is taken from the caret).
struct Caret {
    qsizetype anchor = 0;
    qsizetype position = 0;
    qreal x = -1;
};

// Shows and edits a text document. Only what is on screen is laid out, so any size of text
// scrolls and edits at the same speed. It wraps at its width, scrolls vertically only and
// behaves towards keys, mouse and clipboard as Qt's plain text field does.
//
// The vertical scroll bar counts units of text: its value is the position of the first unit of
// the top screen line, so it needs no line count of the whole text.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // For tests: called on the thread that receives (on X11) or converts another program's
    // pasted text, before each piece of it, so that a test can hold the paste half-way.
    static void setPastePieceHookForTesting(std::function<void()> hook);

    TextDocument* document() const { return m_document; }
    // Shows another document; one the view made itself is deleted, any other is left alone.
    void setDocument(TextDocument* document);

    // Breaks as '\n' only.
    void setText(QStringView text);
    QString text() const;

    qsizetype cursorPosition() const { return m_caret.position; }
    qsizetype anchor() const { return m_caret.anchor; }
    bool hasSelection() const { return m_caret.anchor != m_caret.position; }
    qsizetype selectionStart() const { return std::min(m_caret.anchor, m_caret.position); }
    qsizetype selectionEnd() const { return std::max(m_caret.anchor, m_caret.position); }
    // Breaks as '\n'.
    QString selectedText() const;
    // Moves the caret, keeping the anchor or collapsing the selection onto it.
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    void setSelection(qsizetype anchor, qsizetype position);
    // The text in place of the selection as one edit, as a paste puts it; breaks may be CR LF,
    // CR or LF.
    void insertText(QStringView text);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // Every screen line at the current width, without break characters; an empty last screen
    // line is left out. With a limit only the paragraphs of the first `limit` lines are laid out.
    QStringList displayedLines(qsizetype limit = -1) const;

    // The first screen line shown.
    LineRef topLine() const { return m_lines.top(); }
    // The caret's rectangle in viewport coordinates.
    QRect cursorRect();
    void ensureCursorVisible();

    // For tests: the layouts, which say how long the longest laid-out stretch was.
    TextLayoutCache& layoutCache() { return m_layouts; }

    // Text an input method is composing at the caret; not part of the text until committed.
    QString preeditText() const { return m_layouts.preeditText(); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    // The menu Qt's text fields show on a right click; the caller owns it.
    QMenu* createStandardContextMenu();

    // The position under a point of the viewport.
    qsizetype positionAt(QPointF point) { return screen().hitTest(point); }
    // Where caret moves go, for the screen-reader interface.
    CaretNavigation& navigation() { return m_navigation; }
    // Scrolls as little as needed to show the position's line.
    void ensureVisible(qsizetype position);
    // Shows [start, end) with `context` screen lines above it and the next line below it whole,
    // where the text and the view have room; when they show already the view stays, otherwise
    // the range's first line comes `context` lines below the top.
    void showInContext(qsizetype start, qsizetype end, int context);
    // The rectangle of the character at the position in viewport coordinates; empty when it is
    // not on screen.
    QRectF characterRect(qsizetype position);

public slots:
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();
    void selectAll();
    // Removes the selection.
    void deleteSelected();

signals:
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();
    void copyAvailable(bool available);
    void undoAvailable(bool available);
    void redoAvailable(bool available);
    void modificationChanged(bool modified);

protected:
    // What a drag out of the selection carries, and what a drop or paste may insert.
    virtual QMimeData* createMimeDataFromSelection() const;
    virtual bool canInsertFromMimeData(const QMimeData* source) const;
    virtual void insertFromMimeData(const QMimeData* source);
    // Runs a drag of the selection and says what the target did with it.
    virtual Qt::DropAction runDrag(QDrag* drag, Qt::DropActions actions,
                                   Qt::DropAction defaultAction);

    bool event(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Who hears of a caret change: everyone; everyone but those who follow the caret's moves (a
    // select-all, an input method's replacement range); or nobody yet, because an edit under
    // way tells it when it is done.
    enum class Tell { Everything, AllButTheMove, Later };
    // The one place the caret and selection change.
    void setCaret(const Caret& caret, Tell tell = Tell::Everything);
    void moveCursor(qsizetype position, bool keepAnchor, bool keepX = false);
    void moveCaret(CaretMove move, bool keepAnchor);
    // The screen lines at the viewport's current height.
    ScreenLines& screen() const;

    bool editKey(QKeyEvent* event, const KeyBinding* binding);
    void runKey(const KeyBinding& binding);
    bool readOnlyKey(QKeyEvent* event);
    void commitPreedit();
    void endPreeditGroup();
    void startDrag();
    // Paste from the clipboard or, on X11, from the mouse's selection.
    void pasteFrom(QClipboard::Mode mode);
    void replaceSelection(QStringView text, TextDocument::EditKind kind);
    // The same with blocks that move in without a copy: one undo step.
    void replaceSelection(TextBuffer&& text);
    void removeTo(qsizetype position);
    void contentsChange(qsizetype from, qsizetype removed, qsizetype added);

    void setTop(LineRef top);
    void scrollLines(int lines);
    void updateScrollBar();
    void updateLayoutWidth();
    void restartBlinking();
    void extendMouseSelection(QPointF point);
    void offerSelection();

    QPointer<TextDocument> m_document;
    bool m_ownsDocument = false;
    mutable TextLayoutCache m_layouts;
    mutable ScreenLines m_lines{m_layouts};
    CaretNavigation m_navigation{m_layouts, m_lines};
    qsizetype m_length = 0;
    qsizetype m_paragraphs = 1;
    Caret m_caret;
    Caret m_told; // the caret as it was last told of
    bool m_readOnly = false;
    bool m_editing = false;
    bool m_followedScattered = false; // the last change was many replacements, followed exactly
    bool m_caretShown = true;
    QBasicTimer m_blink;
    QBasicTimer m_autoScroll;
    QBasicTimer m_tripleClick;
    QPointF m_tripleClickPoint;
    QPointF m_mousePoint;
    bool m_dragging = false;
    // A word or line selected by a double or triple click grows by whole words or lines.
    qsizetype m_unitStart = -1;
    qsizetype m_unitEnd = -1;
    bool m_byLines = false;
    bool m_updatingScrollBar = false;
    int m_wheelDelta = 0;
    // Whether the input method hides the caret inside its composed text.
    bool m_preeditHidesCaret = false;
    bool m_preeditGroup = false; // an edit group open while composing replaces text
    // Where a drag over the view would drop; -1 when none is under way.
    qsizetype m_dropPosition = -1;
    bool m_mightStartDrag = false;
    const QMimeData* m_outgoingDrag = nullptr;
};

} // namespace papyrant
