/*
 * Draws a label's text cut to fit and offers the whole text as a tooltip. Painting and tooltip
 * both recompute the short form through shownText(), so a resize or font change needs no extra
 * bookkeeping.
 */
#include "pathlabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace papyrant {

QString PathLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

// However long the name, the panel never makes the window wider.
QSize PathLabel::minimumSizeHint() const {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

bool PathLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    // Equal strings mean nothing was cut, so a tooltip still showing is taken down.
    const QString shown = shownText();
    if (shown != text())
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    else
        QToolTip::hideText();
    return true;
}

} // namespace papyrant
