#pragma once

#include "pagemodel.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>

#include <functional>

class QPainter;
class QPointF;

namespace papyrant::report {

// The font of a text block, for measuring and drawing alike: kerning off, as the page's
// text-extent measure has none.
QFont textBlockFont(const QString& family, int pixelSize);

// Measures text the way the page is laid out: on a screen-compatible device of 96 dots per
// inch, so one pixel is one design unit. A tab is a gap of one fixed width, never a tab stop.
class TextMeasure {
public:
    explicit TextMeasure(const QFont& font);
    int width(QStringView text) const;
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    // Ascent plus descent, no extra leading.
    int pitch() const { return m_ascent + m_descent; }
    int spaceWidth() const { return m_space; }
    // As wide as four spaces.
    int tabWidth() const { return m_tab; }

    // Draws a line with its baseline start at `origin` in design units: each run between tabs
    // where width() puts it, so the drawn line matches the measured one on every device.
    void draw(QPainter& painter, const QPointF& origin, QStringView text) const;

private:
    int runWidth(QStringView run) const;

    QFontMetrics m_metrics;
    int m_ascent = 0;
    int m_descent = 0;
    int m_space = 0;
    int m_tab = 0;
};

// Breaks one handed-over line into printed lines no wider than `maxWidth` (see the .cpp for the
// rules). `width` measures a piece of text. Stops after `maxLines` printed lines.
QStringList breakLine(const QString& line, int maxWidth,
                      const std::function<int(QStringView)>& width, qsizetype maxLines = -1);

struct BlockLayout {
    QList<PageLine> lines;
    // A printed line beyond the block exists: the text did not fit.
    bool cut = false;
};

// Lays a word-wrapped text block out at `block`: printed line k has its top at
// block.top() + k * pitch and is drawn while k * pitch <= block.height(); lines start half a
// space right of the block's left edge. Stops at the first line beyond the block.
BlockLayout layoutTextBlock(const QStringList& lines, const QRect& block,
                            const TextMeasure& measure);

} // namespace papyrant::report
