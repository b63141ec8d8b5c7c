#pragma once

#include <QObject>
#include <QPointer>

class QAction;

namespace papyrant {

class TextArea;

// Cut, Copy and Paste act on the focused text area. Their enabled states follow the focus,
// the selection and the clipboard as soon as any of them changes.
class ClipboardActions : public QObject {
    Q_OBJECT
public:
    ClipboardActions(QAction* cut, QAction* copy, QAction* paste, QObject* parent = nullptr);

    // The focused text area, or none. Opening a menu does not move it: the menu's commands act
    // on the text area that had the focus.
    TextArea* target() const { return m_watched; }

    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* now);
    void watch(TextArea* edit);

    QAction* m_cut;
    QAction* m_copy;
    QAction* m_paste;
    QPointer<TextArea> m_watched;
};

} // namespace papyrant
