/*
 * Turns file drags over the watched widgets into a single signal carrying a path. The event filter
 * looks for a usable local file at each drag step, accepts the event as a copy, and emits only on
 * the drop itself; what it does not take goes on to normal handling.
 */
#include "filedrop.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace papyrant {

FileDropFilter::FileDropFilter(QObject* parent) : QObject(parent) {}

void FileDropFilter::watch(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QString droppedLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return QDir::toNativeSeparators(url.toLocalFile());
    return {};
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // DragEnter and DragMove are drop events too.
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = droppedLocalFile(drop->mimeData());
    if (path.isEmpty() || !(drop->possibleActions() & Qt::CopyAction))
        return QObject::eventFilter(watched, event);
    // Without this the event keeps the action the source proposed, which may be a move.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit fileDropped(path);
    return true;
}

} // namespace papyrant
