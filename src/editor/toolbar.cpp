/*
 * Pins a tool bar's height and zeroes its layout's margins and spacing, at construction and after
 * each change of style.
 */
#include "toolbar.h"

#include <QEvent>
#include <QLayout>

namespace papyrant {

ToolBar::ToolBar(int height, QWidget* parent) : QToolBar(parent), m_height(height) {
    setFixedHeight(height);
    removeStyleSpacing();
}

QSize ToolBar::sizeHint() const {
    return {QToolBar::sizeHint().width(), m_height};
}

QSize ToolBar::minimumSizeHint() const {
    return {QToolBar::minimumSizeHint().width(), m_height};
}

void ToolBar::changeEvent(QEvent* event) {
    // The base class goes first, so that whatever it sets for the new style cannot undo the zeros.
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        removeStyleSpacing();
}

void ToolBar::removeStyleSpacing() {
    if (QLayout* items = layout()) {
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(0);
    }
}

} // namespace papyrant
