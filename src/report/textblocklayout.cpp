#include "textblocklayout.h"

#include "core/fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace papyrant::report {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// A paint device of 96 dots per inch, like the screen the page was designed on.
const QImage& designDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780); // 96.01 dpi, which Qt rounds to 96
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

} // namespace

QFont textBlockFont(const QString& family, int pixelSize) {
    QFont font = pixelFont(family, pixelSize);
    font.setKerning(false);
    return font;
}

TextMeasure::TextMeasure(const QFont& font) : m_metrics(font, &designDevice()) {
    m_ascent = m_metrics.ascent();
    m_descent = m_metrics.descent();
    m_space = m_metrics.horizontalAdvance(u' ');
    m_tab = m_metrics.horizontalAdvance(QStringLiteral("    "));
}

int TextMeasure::runWidth(QStringView run) const {
    return run.isEmpty() ? 0 : m_metrics.horizontalAdvance(run.toString());
}

// Qt would expand a tab to its own tab stops, so every run between tabs is measured alone.
int TextMeasure::width(QStringView text) const {
    int total = 0;
    qsizetype start = 0;
    for (qsizetype tab = text.indexOf(u'\t'); tab >= 0; tab = text.indexOf(u'\t', start)) {
        total += runWidth(text.mid(start, tab - start)) + m_tab;
        start = tab + 1;
    }
    return total + runWidth(text.mid(start));
}

void TextMeasure::draw(QPainter& painter, const QPointF& origin, QStringView text) const {
    qreal x = origin.x();
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype tab = text.indexOf(u'\t', start);
        if (tab < 0)
            tab = text.size();
        const QStringView run = text.mid(start, tab - start);
        if (!run.isEmpty())
            painter.drawText(QPointF(x, origin.y()), run.toString());
        x += runWidth(run) + m_tab;
        start = tab + 1;
    }
}

// Scans the line from its first character. A blank: when the printed line up to it is wider
// than maxWidth and holds a word, the printed line ends before it and the blanks that follow
// are skipped. A word: when the printed line up to its end is wider than maxWidth and already
// holds a word, the printed line ends before the word (blanks before it stay) and the word
// starts the next one. So leading blanks stay, a word alone is never split, and a line exactly
// maxWidth wide stays whole.
QStringList breakLine(const QString& line, int maxWidth,
                      const std::function<int(QStringView)>& width, qsizetype maxLines) {
    QStringList printed;
    const QStringView text(line);
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    bool hasWord = false;
    while (i < n) {
        if (maxLines >= 0 && printed.size() >= maxLines)
            return printed;
        if (isBlank(text[i])) {
            if (hasWord && width(text.mid(start, i - start)) > maxWidth) {
                printed.append(text.mid(start, i - start).toString());
                while (i < n && isBlank(text[i]))
                    ++i;
                start = i;
                hasWord = false;
            } else {
                ++i;
            }
            continue;
        }
        qsizetype end = i;
        while (end < n && !isBlank(text[end]))
            ++end;
        if (hasWord && width(text.mid(start, end - start)) > maxWidth) {
            printed.append(text.mid(start, i - start).toString());
            start = i;
        }
        hasWord = true;
        i = end;
    }
    // The rest ends the printed line; blanks skipped at a break leave no empty line behind.
    if ((start < n || printed.isEmpty()) && (maxLines < 0 || printed.size() < maxLines))
        printed.append(text.mid(start).toString());
    return printed;
}

BlockLayout layoutTextBlock(const QStringList& lines, const QRect& block,
                            const TextMeasure& measure) {
    BlockLayout result;
    const int pitch = measure.pitch();
    const int x = block.left() + measure.spaceWidth() / 2;
    auto width = [&measure](QStringView piece) { return measure.width(piece); };
    // Only lines whose offset is within the block's height are drawn.
    const qint64 capacity = pitch > 0 ? qint64(block.height()) / pitch + 1 : -1;
    qint64 k = 0;
    for (const QString& line : lines) {
        const qsizetype room = capacity < 0 ? -1 : qsizetype(capacity - k + 1);
        for (const QString& piece : breakLine(line, block.width(), width, room)) {
            const qint64 offset = k * pitch;
            if (offset > block.height()) {
                result.cut = true; // the first line beyond the block ends it
                return result;
            }
            result.lines.append(PageLine{x, block.top() + int(offset), piece});
            ++k;
        }
    }
    return result;
}

} // namespace papyrant::report
