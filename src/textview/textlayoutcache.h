#pragma once

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

#include <compare>
#include <map>
#include <memory>
#include <vector>

namespace papyrant {

class TextBuffer;

// One screen line: a line of the layout of one segment of one paragraph.
struct LineRef {
    qsizetype paragraph = 0;
    int segment = 0;
    int line = 0;
    auto operator<=>(const LineRef&) const = default;
};

// Lays out paragraphs on demand, at one width and font, and keeps the layouts of the recently
// used ones. A long paragraph is cut into segments of a few thousand units (after a space near
// the cut when there is one), each laid out on its own, so no layout step grows with the
// paragraph; each segment starts a screen line of its own.
class TextLayoutCache {
public:
    // The space around the text, as a plain text document keeps it.
    static constexpr qreal margin = 4;

    explicit TextLayoutCache(const TextBuffer* buffer = nullptr);
    ~TextLayoutCache();

    void setBuffer(const TextBuffer* buffer);
    const TextBuffer* buffer() const { return m_buffer; }
    void setFont(const QFont& font);
    const QFont& font() const { return m_font; }
    void setTextOption(const QTextOption& option);
    const QTextOption& textOption() const { return m_option; }
    // The width of the area the text is shown in; lines are narrower by the margins.
    void setWidth(qreal width);
    qreal width() const { return m_width; }

    void clear();
    // Paragraphs first..oldLast were replaced by first..newLast; later ones moved along.
    void paragraphsChanged(qsizetype first, qsizetype oldLast, qsizetype newLast);

    int segmentCount(qsizetype paragraph);
    // Offsets inside the paragraph.
    qsizetype segmentStart(qsizetype paragraph, int segment);
    qsizetype segmentEnd(qsizetype paragraph, int segment);
    // The segment that holds the offset; an offset on a cut belongs to the later segment.
    int segmentAt(qsizetype paragraph, qsizetype offset);

    // The laid-out segment, its lines placed below each other from y = 0 at x = margin.
    QTextLayout* layout(qsizetype paragraph, int segment);
    qreal segmentHeight(qsizetype paragraph, int segment);

    QTextLine textLine(const LineRef& ref) {
        return layout(ref.paragraph, ref.segment)->lineAt(ref.line);
    }
    // The top of the line inside its segment and its height as it is stacked.
    qreal lineTop(const LineRef& ref);
    qreal lineHeight(const LineRef& ref);

    bool nextLine(LineRef& ref);
    bool previousLine(LineRef& ref);
    LineRef lastLine();
    // The line that holds the position (a position on a wrap belongs to the later line).
    LineRef lineAt(qsizetype position);
    // Document positions of the line's first unit and of the end of its text.
    qsizetype lineStart(const LineRef& ref);
    qsizetype lineEnd(const LineRef& ref);
    qsizetype segmentPosition(qsizetype paragraph, int segment); // document position of its start
    // Makes the reference name an existing line, keeping it as near as it can.
    LineRef clamped(LineRef ref);

    // The most units that any one layout has held; for tests.
    qsizetype largestLayout() const { return m_largestLayout; }
    // The segment length; changeable for tests.
    static qsizetype segmentSize();
    static void setSegmentSize(qsizetype units);

    // Lays out one stretch of text the way the cache does, without keeping it.
    void layoutText(QTextLayout& layout, const QString& text) const;

    // Text an input method is composing, shown before the unit at `position` (a document
    // position) without being part of the text; an empty text shows none. Inside that segment's
    // layout the later offsets move on by the text's length. The formats count from the start
    // of the composed text.
    void setPreedit(qsizetype position, const QString& text,
                    const QList<QTextLayout::FormatRange>& formats = {});
    qsizetype preeditPosition() const { return m_preeditText.isEmpty() ? -1 : m_preedit; }
    const QString& preeditText() const { return m_preeditText; }

private:
    struct Entry {
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
        quint64 used = 0;
    };
    struct Cuts {
        std::vector<qsizetype> starts; // segment starts; the first is 0
        qsizetype length = 0;
        quint64 used = 0;
    };
    const Cuts* cuts(qsizetype paragraph);
    Entry& entry(qsizetype paragraph, int segment);
    void trim();
    void dropParagraph(qsizetype paragraph);
    void layoutText(QTextLayout& layout, const QString& text, int preedit) const;

    const TextBuffer* m_buffer = nullptr;
    QFont m_font;
    QTextOption m_option;
    qreal m_width = 0;
    std::map<std::pair<qsizetype, int>, Entry> m_layouts;
    std::map<qsizetype, Cuts> m_cuts; // only paragraphs longer than one segment
    quint64 m_tick = 0;
    qsizetype m_largestLayout = 0;
    qsizetype m_preedit = -1;
    QString m_preeditText;
    QList<QTextLayout::FormatRange> m_preeditFormats;
};

} // namespace papyrant
