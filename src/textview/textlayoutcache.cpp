/*
 * Turns paragraphs into wrapped screen lines on demand and keeps the results keyed by paragraph
 * and segment. A request for a line goes through entry(), which finds the segment's bounds with
 * cuts(), lays out that stretch of buffer text and stores it. Both stores stamp their items from
 * one tick counter, so the least recently used can be dropped when a store is full. Line positions
 * are offsets inside a segment until the paragraph's and the segment's start are added. A buffer
 * must be set before lines or segments are asked for, and paragraphsChanged() has to follow edits
 * so that the keys still match.
 */
#include "textlayoutcache.h"

#include "textbuffer.h"

#include <QTextBoundaryFinder>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace papyrant {

namespace {

qsizetype g_segmentSize = 4096;
// Enough layouts for several screens of short paragraphs or a long one's neighbourhood.
constexpr size_t layoutCapacity = 600;
constexpr size_t cutsCapacity = 8;

} // namespace

qsizetype TextLayoutCache::segmentSize() {
    return g_segmentSize;
}

void TextLayoutCache::setSegmentSize(qsizetype units) {
    // The floor of 64 matches the 32-unit look-back in cuts(): half a segment is then at least 32
    // units, so a hard cut still lands beyond the segment's middle and the loop moves forward.
    g_segmentSize = std::max<qsizetype>(units, 64);
}

TextLayoutCache::TextLayoutCache(const TextBuffer* buffer) : m_buffer(buffer) {
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TextLayoutCache::~TextLayoutCache() = default;

void TextLayoutCache::setBuffer(const TextBuffer* buffer) {
    m_buffer = buffer;
    clear();
}

void TextLayoutCache::setFont(const QFont& font) {
    // The resolve mask is compared on its own, so a font that compares equal but has other
    // attributes set explicitly still replaces the old one.
    if (font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_font = font;
    clear();
}

void TextLayoutCache::setTextOption(const QTextOption& option) {
    m_option = option;
    clear();
}

void TextLayoutCache::setWidth(qreal width) {
    if (width == m_width)
        return;
    m_width = width;
    // Cuts depend on the text and the segment size, not on the width, so they stay.
    m_layouts.clear();
}

void TextLayoutCache::clear() {
    m_layouts.clear();
    m_cuts.clear();
}

void TextLayoutCache::paragraphsChanged(qsizetype first, qsizetype oldLast, qsizetype newLast) {
    // With first 3, oldLast 5 and newLast 4 the shift is -1: paragraphs 3 to 5 lose their layouts
    // and paragraph 6 becomes 5.
    const qsizetype shift = newLast - oldLast;
    std::map<std::pair<qsizetype, int>, Entry> layouts;
    for (auto& [key, value] : m_layouts) {
        if (key.first < first)
            layouts.emplace(key, std::move(value));
        else if (key.first > oldLast)
            layouts.emplace(std::pair(key.first + shift, key.second), std::move(value));
    }
    // The kept entries were moved, not laid out again, and the QTextLayout objects stay at their
    // addresses.
    m_layouts = std::move(layouts);
    std::map<qsizetype, Cuts> cuts;
    for (auto& [key, value] : m_cuts) {
        if (key < first)
            cuts.emplace(key, std::move(value));
        else if (key > oldLast)
            cuts.emplace(key + shift, std::move(value));
    }
    m_cuts = std::move(cuts);
}

// Returns null for a paragraph that fits in one segment; callers read that as a single segment
// from 0 to the paragraph's end. The pointer refers into m_cuts, so use it before asking for
// another paragraph's cuts, which may evict it.
const TextLayoutCache::Cuts* TextLayoutCache::cuts(qsizetype paragraph) {
    const qsizetype length = m_buffer->paragraphLength(paragraph);
    const qsizetype size = g_segmentSize;
    if (length <= size)
        return nullptr;
    auto found = m_cuts.find(paragraph);
    // A stored length that no longer matches means the cuts are stale; they are computed again and
    // overwritten below.
    if (found != m_cuts.end() && found->second.length == length) {
        found->second.used = ++m_tick;
        return &found->second;
    }
    if (m_cuts.size() >= cutsCapacity) {
        auto oldest = std::min_element(m_cuts.begin(), m_cuts.end(), [](auto& a, auto& b) {
            return a.second.used < b.second.used;
        });
        m_cuts.erase(oldest);
    }
    const qsizetype base = m_buffer->paragraphStart(paragraph);
    Cuts cuts;
    cuts.length = length;
    cuts.used = ++m_tick;
    cuts.starts.push_back(0);
    qsizetype start = 0;
    while (length - start > size) {
        // After the last space in the second half of the segment, else hard at its end.
        const qsizetype low = start + size / 2, high = start + size;
        // Only the second half is searched, so a segment that is cut at a space is still longer
        // than half the size.
        const QString window = m_buffer->text(base + low, high - low);
        qsizetype cut = -1;
        for (qsizetype i = window.size(); i > 0; --i) {
            if (window.at(i - 1) == u' ' || window.at(i - 1) == u'\t') {
                // The space stays with the earlier segment. With start 0 and size 4096, low is
                // 2048; a space at window index 1000 gives i = 1001 and a cut at 3049, just after
                // it.
                cut = low + i;
                break;
            }
        }
        if (cut < 0) {
            // Never inside a grapheme cluster (a surrogate pair, a base with its marks).
            constexpr qsizetype reach = 32;
            const QString around = m_buffer->text(base + high - reach, 2 * reach);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
            finder.setPosition(reach);
            qsizetype at = reach;
            if (!finder.isAtBoundary()) {
                // If the planned cut falls between the halves of a surrogate pair, the previous
                // boundary is 31 and the cut moves back one unit. A cluster that fills the whole
                // look-back has no usable boundary, so it is cut at the full size.
                at = finder.toPreviousBoundary();
                if (at <= 0)
                    at = reach;
            }
            cut = high - reach + at;
        }
        cuts.starts.push_back(cut);
        start = cut;
    }
    return &(m_cuts[paragraph] = std::move(cuts));
}

int TextLayoutCache::segmentCount(qsizetype paragraph) {
    const Cuts* c = cuts(paragraph);
    return c ? int(c->starts.size()) : 1;
}

qsizetype TextLayoutCache::segmentStart(qsizetype paragraph, int segment) {
    const Cuts* c = cuts(paragraph);
    return c ? c->starts.at(size_t(segment)) : 0;
}

qsizetype TextLayoutCache::segmentEnd(qsizetype paragraph, int segment) {
    const Cuts* c = cuts(paragraph);
    if (!c)
        return m_buffer->paragraphLength(paragraph);
    return size_t(segment + 1) < c->starts.size() ? c->starts[size_t(segment + 1)] : c->length;
}

int TextLayoutCache::segmentAt(qsizetype paragraph, qsizetype offset) {
    const Cuts* c = cuts(paragraph);
    if (!c)
        return 0;
    // With starts 0, 3049 and 7000, offset 3048 gives segment 0 and offset 3049 gives segment 1.
    // The first start is 0, so an offset from 0 on never gives -1, and the paragraph's end falls
    // in the last segment.
    return int(std::upper_bound(c->starts.begin(), c->starts.end(), offset) - c->starts.begin()) -
           1;
}

qsizetype TextLayoutCache::segmentPosition(qsizetype paragraph, int segment) {
    return m_buffer->paragraphStart(paragraph) + segmentStart(paragraph, segment);
}

void TextLayoutCache::setPreedit(qsizetype position, const QString& text,
                                 const QList<QTextLayout::FormatRange>& formats) {
    // The old place is dropped before the members change, because its layout still shows the
    // previous composed text. The length check covers a buffer that has become shorter since then.
    if (!m_preeditText.isEmpty() && m_buffer && m_preedit <= m_buffer->length())
        dropParagraph(m_buffer->paragraphAt(m_preedit));
    m_preedit = position;
    m_preeditText = text;
    m_preeditFormats = formats;
    if (!text.isEmpty() && m_buffer)
        dropParagraph(m_buffer->paragraphAt(position));
}

// Cuts are left alone, as composed text is not part of the buffer.
void TextLayoutCache::dropParagraph(qsizetype paragraph) {
    std::erase_if(m_layouts,
                  [paragraph](const auto& item) { return item.first.first == paragraph; });
}

void TextLayoutCache::layoutText(QTextLayout& layout, const QString& text) const {
    layoutText(layout, text, -1);
}

void TextLayoutCache::layoutText(QTextLayout& layout, const QString& text, int preedit) const {
    layout.setText(text);
    if (preedit >= 0) {
        layout.setPreeditArea(preedit, m_preeditText);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        // The formats count from the start of the composed text, while the layout counts from the
        // start of the segment.
        for (QTextLayout::FormatRange& range : formats)
            range.start += preedit;
        layout.setFormats(formats);
    }
    layout.setFont(m_font);
    layout.setTextOption(m_option);
    layout.setCacheEnabled(true);
    // Without a positive width the lines get a practically endless one, so text does not wrap. A
    // width of 300 leaves 292 for the text.
    const qreal available = (m_width > 0 ? m_width : qreal(INT_MAX)) - 2 * margin;
    qreal height = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        // A negative leading pulls the next line up: height 20 with leading -2.5 puts it 18 lower,
        // since qCeil(-2.5) is -2.
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout.endLayout();
}

// The reference, and the layout it owns, last until a later call drops them, which laying out
// another segment may do through trim().
TextLayoutCache::Entry& TextLayoutCache::entry(qsizetype paragraph, int segment) {
    const auto key = std::pair(paragraph, segment);
    auto found = m_layouts.find(key);
    if (found != m_layouts.end()) {
        found->second.used = ++m_tick;
        return found->second;
    }
    // Trimming comes before the insertion, so the new entry cannot be the one that is dropped.
    trim();
    const qsizetype start = segmentStart(paragraph, segment);
    const qsizetype length = segmentEnd(paragraph, segment) - start;
    Entry e;
    e.layout = std::make_unique<QTextLayout>();
    const qsizetype base = m_buffer->paragraphStart(paragraph) + start;
    int preedit = -1;
    // The range test includes both ends, so a position on a cut passes for two segments;
    // segmentAt() picks the later one, and the composed text shows once.
    if (!m_preeditText.isEmpty() && m_preedit >= base && m_preedit <= base + length &&
        m_buffer->paragraphAt(m_preedit) == paragraph &&
        segmentAt(paragraph, m_preedit - m_buffer->paragraphStart(paragraph)) == segment)
        preedit = int(m_preedit - base);
    layoutText(*e.layout, m_buffer->text(base, length), preedit);
    m_largestLayout = std::max(m_largestLayout, length);
    // Stacked the way the lines were placed.
    const int lines = e.layout->lineCount();
    if (lines > 0) {
        const QTextLine last = e.layout->lineAt(lines - 1);
        // Must follow the same sum as layoutText(), or the next segment would overlap this one or
        // leave a gap.
        e.height = last.y() + last.height() + (last.leading() < 0 ? qCeil(last.leading()) : 0);
    }
    e.used = ++m_tick;
    return m_layouts[key] = std::move(e);
}

void TextLayoutCache::trim() {
    if (m_layouts.size() < layoutCapacity)
        return;
    // Drops the least recently used quarter.
    std::vector<quint64> ticks;
    ticks.reserve(m_layouts.size());
    for (const auto& [key, value] : m_layouts)
        ticks.push_back(value.used);
    auto nth = ticks.begin() + qsizetype(ticks.size() / 4);
    std::nth_element(ticks.begin(), nth, ticks.end());
    const quint64 limit = *nth;
    // Ticks are distinct, so with 600 layouts the limit is the 151st oldest tick and 151 entries
    // go. Dropping many at once spares a scan on each new layout.
    std::erase_if(m_layouts, [limit](const auto& item) { return item.second.used <= limit; });
}

QTextLayout* TextLayoutCache::layout(qsizetype paragraph, int segment) {
    return entry(paragraph, segment).layout.get();
}

qreal TextLayoutCache::segmentHeight(qsizetype paragraph, int segment) {
    return entry(paragraph, segment).height;
}

qreal TextLayoutCache::lineTop(const LineRef& ref) {
    return textLine(ref).y();
}

// Measured from top to top, so that the heights of a segment's lines add up to the segment's
// height, even with negative leading.
qreal TextLayoutCache::lineHeight(const LineRef& ref) {
    Entry& e = entry(ref.paragraph, ref.segment);
    const qreal top = e.layout->lineAt(ref.line).y();
    if (ref.line + 1 < e.layout->lineCount())
        return e.layout->lineAt(ref.line + 1).y() - top;
    return e.height - top;
}

// Tries the next line, then the next segment, then the next paragraph; at the end of the text the
// reference is left as it was.
bool TextLayoutCache::nextLine(LineRef& ref) {
    if (ref.line + 1 < layout(ref.paragraph, ref.segment)->lineCount()) {
        ++ref.line;
        return true;
    }
    if (ref.segment + 1 < segmentCount(ref.paragraph)) {
        ref = {ref.paragraph, ref.segment + 1, 0};
        return true;
    }
    if (ref.paragraph + 1 < m_buffer->paragraphCount()) {
        ref = {ref.paragraph + 1, 0, 0};
        return true;
    }
    return false;
}

bool TextLayoutCache::previousLine(LineRef& ref) {
    if (ref.line > 0) {
        --ref.line;
        return true;
    }
    if (ref.segment > 0) {
        --ref.segment;
    } else if (ref.paragraph > 0) {
        --ref.paragraph;
        ref.segment = segmentCount(ref.paragraph) - 1;
    } else {
        return false;
    }
    // The line above is the last one of the segment stepped into, so that segment has to be laid
    // out first.
    ref.line = std::max(layout(ref.paragraph, ref.segment)->lineCount() - 1, 0);
    return true;
}

LineRef TextLayoutCache::lastLine() {
    LineRef ref;
    ref.paragraph = m_buffer->paragraphCount() - 1;
    ref.segment = segmentCount(ref.paragraph) - 1;
    ref.line = std::max(layout(ref.paragraph, ref.segment)->lineCount() - 1, 0);
    return ref;
}

LineRef TextLayoutCache::lineAt(qsizetype position) {
    LineRef ref;
    ref.paragraph = m_buffer->paragraphAt(position);
    const qsizetype offset = position - m_buffer->paragraphStart(ref.paragraph);
    ref.segment = segmentAt(ref.paragraph, offset);
    const QTextLayout* l = layout(ref.paragraph, ref.segment);
    const QTextLine line =
        l->lineForTextPosition(int(offset - segmentStart(ref.paragraph, ref.segment)));
    // When the layout finds no line for the offset, the segment's last line stands in, or 0 if it
    // has none.
    ref.line = line.isValid() ? line.lineNumber() : std::max(l->lineCount() - 1, 0);
    return ref;
}

qsizetype TextLayoutCache::lineStart(const LineRef& ref) {
    return segmentPosition(ref.paragraph, ref.segment) + textLine(ref).textStart();
}

qsizetype TextLayoutCache::lineEnd(const LineRef& ref) {
    const QTextLine line = textLine(ref);
    return segmentPosition(ref.paragraph, ref.segment) + line.textStart() + line.textLength();
}

// The order matters: the segment's bound depends on the clamped paragraph, and the line's bound on
// both. The buffer must hold at least one paragraph, since std::clamp needs an upper bound not
// below the lower.
LineRef TextLayoutCache::clamped(LineRef ref) {
    ref.paragraph = std::clamp<qsizetype>(ref.paragraph, 0, m_buffer->paragraphCount() - 1);
    ref.segment = std::clamp(ref.segment, 0, segmentCount(ref.paragraph) - 1);
    ref.line =
        std::clamp(ref.line, 0, std::max(layout(ref.paragraph, ref.segment)->lineCount() - 1, 0));
    return ref;
}

} // namespace papyrant
