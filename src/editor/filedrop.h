#pragma once

#include <QObject>

class QDropEvent;
class QMimeData;
class QWidget;

namespace papyrant {

// Opens files dropped from a file manager, on every widget it watches (the window and the text
// area, whose own drag and drop of text goes on as before): the first local file of a drop is
// taken, as a copy, never as a move, so that the drag source never deletes it. A drop without
// a local file, or one that offers no copy, passes on to the widget.
class FileDropFilter : public QObject {
    Q_OBJECT
public:
    explicit FileDropFilter(QObject* parent = nullptr);
    void watch(QWidget* target);

signals:
    void fileDropped(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The first local file among dropped URLs, with native separators; empty when there is none.
// Several files dropped at once: the first is taken.
QString droppedLocalFile(const QMimeData* data);

} // namespace papyrant
