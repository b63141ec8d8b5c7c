#pragma once

#include <QToolBar>

namespace papyrant {

// A tool bar of a fixed height whose items stand edge to edge from its left end, so that each
// item sits where its width and the widths before it put it, in every colour style. Styles
// bring margins and item spacing of their own, set afresh at every change of style; they are
// taken out again after each.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    ToolBar(int height, QWidget* parent = nullptr);

    // The main window lays its tool bars out by their hints and clears a minimum set on them.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void removeStyleSpacing();

    int m_height;
};

} // namespace papyrant
