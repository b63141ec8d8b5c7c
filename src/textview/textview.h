#pragma once

#include "textdocument.h"
#include "textlayoutcache.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QStringList>
#include <QTextLayout>

class QDrag;
class QMenu;
class QMimeData;

namespace papyrant {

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

    TextDocument* document() const { return m_document; }
    // Shows another document; one the view made itself is deleted, any other is left alone.
    void setDocument(TextDocument* document);

    // Breaks as '\n' only.
    void setText(QStringView text);
    QString text() const;

    qsizetype cursorPosition() const { return m_position; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_position; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_position); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_position); }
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
    LineRef topLine() const { return m_top; }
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
    qsizetype positionAt(QPointF point) { return hitTest(point); }
    // The next or previous caret stop by characters or words, over a break in one step.
    qsizetype cursorStep(qsizetype position, bool forward, QTextLayout::CursorMode mode) {
        return characterStep(position, forward, mode);
    }
    // The start of the screen line that holds the position, and where End goes on that line.
    qsizetype lineStartOf(qsizetype position) { return moved(position, Move::StartOfLine); }
    qsizetype lineEndOf(qsizetype position) { return moved(position, Move::EndOfLine); }
    // Scrolls as little as needed to show the position's line.
    void ensureVisible(qsizetype position);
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
    enum class Move {
        PreviousCharacter,
        NextCharacter,
        Left,
        Right,
        PreviousWord,
        NextWord,
        WordLeft,
        WordRight,
        Up,
        Down,
        StartOfLine,
        EndOfLine,
        Start,
        End,
        PageUp,
        PageDown,
    };
    bool moveKey(QKeyEvent* event);
    bool editKey(QKeyEvent* event);
    qsizetype moved(qsizetype position, Move move);
    qsizetype characterStep(qsizetype position, bool forward, QTextLayout::CursorMode mode);
    bool rightToLeft(qsizetype paragraph);
    void pageStep(bool down, bool keepAnchor);
    void moveCursor(qsizetype position, bool keepAnchor, bool keepX = false);

    bool readOnlyKey(QKeyEvent* event);
    // Whether the point is on the text of a line rather than beside it.
    bool onText(QPointF point);
    void commitPreedit();
    void endPreeditGroup();
    void startDrag();
    // The offset in the laid-out segment that shows the position, past any composed text.
    int layoutOffset(const QTextLayout* layout, qsizetype local) const;
    void replaceSelection(QStringView text, TextDocument::EditKind kind);
    void removeTo(qsizetype position);
    void contentsChange(qsizetype from, qsizetype removed, qsizetype added);
    void cursorChanged(qsizetype oldAnchor, qsizetype oldPosition, bool announceCaret = true);

    qreal cursorX(qsizetype position);
    qreal topMargin() const;
    // The position under a point of the viewport.
    qsizetype hitTest(QPointF point);
    // Screen line under a viewport y, and the y of that line's top.
    LineRef lineAtY(qreal y, qreal* lineTop = nullptr);
    // The top of the caret's line in the viewport, or nothing when it is not on screen.
    bool lineY(const LineRef& ref, qreal* y);
    void setTop(LineRef top);
    void scrollLines(int lines);
    int visibleLineCount();
    LineRef maximumTop();
    void updateScrollBar();
    void updateLayoutWidth();
    void restartBlinking();
    void selectWordAt(qsizetype position, qsizetype* start, qsizetype* end);
    void extendMouseSelection(QPointF point);

    QPointer<TextDocument> m_document;
    bool m_ownsDocument = false;
    mutable TextLayoutCache m_layouts;
    qsizetype m_length = 0;
    qsizetype m_paragraphs = 1;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
    qreal m_x = -1; // the x kept over vertical moves; -1 when taken from the caret
    LineRef m_top;
    bool m_readOnly = false;
    bool m_editing = false;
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
    // The caret inside the composed text; hidden when the input method asks so.
    int m_preeditCursor = 0;
    bool m_preeditHidesCaret = false;
    bool m_preeditGroup = false; // an edit group open while composing replaces text
    // Where a drag over the view would drop; -1 when none is under way.
    qsizetype m_dropPosition = -1;
    bool m_mightStartDrag = false;
    const QMimeData* m_outgoingDrag = nullptr;
};

} // namespace papyrant
