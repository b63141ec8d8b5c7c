#pragma once

#include <QLabel>

namespace papyrant {

// A status-bar panel for a file name: a name longer than the panel is shown shortened in the
// middle with "…", so that its end, the file's own name, stays visible. text() stays whole,
// and so does what a screen reader is told; the whole name is the tooltip while it is
// shortened.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // What the panel shows at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace papyrant
