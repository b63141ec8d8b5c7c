#pragma once

// Drops as another program's drag delivers them: through the platform's drag and drop entry of
// the window, which finds the widget under the point as a real drop does.

#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <QtGui/qpa/qplatformdrag.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

namespace droptest {

inline QMimeData* files(const QStringList& paths, const QString& text = QString()) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << (path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    if (!text.isEmpty())
        data->setText(text);
    return data;
}

inline QMimeData* text(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// Drags data over the centre of target and drops it there. Returns the action that the program
// took: Qt::IgnoreAction where it refused the drag or the drop.
inline Qt::DropAction dropOnto(QWidget* target, const QMimeData* data,
                               Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    QWidget* window = target->window();
    QWindow* handle = window->windowHandle();
    const QPoint at = target->mapTo(window, target->rect().center());
    const QPlatformDragQtResponse over = QWindowSystemInterface::handleDrag(
        handle, data, at, offered, Qt::LeftButton, Qt::NoModifier);
    if (!over.isAccepted()) {
        QWindowSystemInterface::handleDrag(handle, nullptr, QPoint(), Qt::IgnoreAction,
                                           Qt::NoButton, Qt::NoModifier);
        return Qt::IgnoreAction;
    }
    const QPlatformDropQtResponse drop = QWindowSystemInterface::handleDrop(
        handle, data, at, offered, Qt::LeftButton, Qt::NoModifier);
    return drop.isAccepted() ? drop.acceptedAction() : Qt::IgnoreAction;
}

} // namespace droptest
