#pragma once

#include <QObject>

class QComboBox;

namespace papyrant {

// Fits the style names into a combo box of fixed size. Its drop-down list grows as wide as the
// longest name, whatever the box's own width. A chosen name too long for the edit field is drawn
// narrower, just enough to show whole, but never below MinimumStretch percent of its width:
// past that it shows from its start. Other text in the field keeps the box's font.
class StyleBoxFit : public QObject {
    Q_OBJECT
public:
    static constexpr int MinimumStretch = 80;

    explicit StyleBoxFit(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitList();
    void fitText();

    QComboBox* m_box;
};

} // namespace papyrant
