#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace papyrant {

class ScatteredEdit;

// The text of one document as paragraphs. Every line break is stored as one '\n' unit (files
// give CR LF, CR or LF; writing turns it back into CR LF); every other UTF-16 unit is kept as it
// is, U+2028, U+2029 and NUL included. An edit costs the same however large the text is.
//
// Positions count UTF-16 units, each break one unit, from 0 to length().
//
// The text lies in blocks of 16 K to 64 K units: a block either views the builder's one large
// allocation (which lives as long as any block views it) or, once edited, holds units of its
// own, so an edit copies the block it touches and at most a neighbour it merges with. The
// paragraph functions cost a binary search over the blocks plus, the first time a block is asked
// after an edit of it, one scan of it. Reading fills those caches, so one thread at a time uses a
// buffer.
class TextBuffer {
public:
    TextBuffer();
    ~TextBuffer();
    TextBuffer(TextBuffer&&) noexcept;
    TextBuffer& operator=(TextBuffer&&) noexcept;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Text with breaks as '\n' only.
    static TextBuffer fromText(QStringView text);

    // The same text as a buffer of its own that shares every block, for reading on another
    // thread while this one goes on being edited: a block is copied when one of the two first
    // changes it. Costs a walk over the block table, no copy of units.
    TextBuffer snapshot() const;
    // [from, from + count) as such a buffer: only the two edge blocks are cut, and a view stays
    // a view.
    TextBuffer copy(qsizetype from, qsizetype count) const;

    // For tests only: blocks of about `units` units (4 to 32768) from now on, so that a short
    // text splits and merges blocks often; 0 restores the normal size.
    static void setBlockSizeForTesting(qsizetype units);

    qsizetype length() const;
    // Breaks plus one: an empty text is one empty paragraph.
    qsizetype paragraphCount() const;
    qsizetype paragraphStart(qsizetype paragraph) const;
    // Without its break.
    qsizetype paragraphLength(qsizetype paragraph) const;
    // The paragraph that holds the position; a break belongs to the paragraph it ends.
    qsizetype paragraphAt(qsizetype position) const;

    char16_t at(qsizetype position) const;
    QString text(qsizetype from, qsizetype count) const;
    QString text() const { return text(0, length()); }
    QString paragraphText(qsizetype paragraph) const {
        return text(paragraphStart(paragraph), paragraphLength(paragraph));
    }
    // Visits [from, from + count) in the pieces it is stored in, so that writing and scanning need
    // no copy of the whole text; the visitor returns false to stop. A piece never ends between the
    // two halves of a surrogate pair unless `from + count` does.
    void forEachPiece(qsizetype from, qsizetype count,
                      const std::function<bool(QStringView)>& visit) const;

    // The text inserted has its breaks as '\n' only.
    void insert(qsizetype position, QStringView text);
    void remove(qsizetype position, qsizetype count);
    void clear();
    // Takes [position, position + count) out as a buffer of its own, and puts such a buffer back
    // in (leaving `text` empty): blocks covered whole move without a copy, so that the undo
    // history holds even a large removed text at no cost.
    TextBuffer cut(qsizetype position, qsizetype count);
    void insert(qsizetype position, TextBuffer&& text);
    // Makes the edit's replacements in one pass and turns it into the edit that undoes them. The
    // text they touch is built anew a block at a time, and each old block goes as soon as the
    // pass is over it, so that the text is not held twice meanwhile.
    void apply(ScatteredEdit& edit);

private:
    friend class TextBufferBuilder;
    struct Data;
    std::unique_ptr<Data> d;
};

// Many replacements as one edit, for replacing every match at once: where each lies and the
// units it puts in, nothing of the text between them. Twelve bytes a replacement and the units
// put in (a replacement's units the same as the one's before are not kept twice).
class ScatteredEdit {
public:
    // The units [at, at + count) give way to `text`; `at` lies at or after the end of the
    // replacement added before.
    void add(qsizetype at, qsizetype count, QStringView text);
    bool isEmpty() const { return m_pieces.empty(); }
    // The span from the first replacement's start to the last one's end, before and after.
    qsizetype from() const { return m_from; }
    qsizetype removedLength() const { return m_removed; }
    qsizetype insertedLength() const { return m_inserted; }
    // The replacements in order: units kept since the one before (the first: since from()),
    // units taken out, units put in. Defined in scatterededit.cpp.
    void forEach(const std::function<void(qsizetype gap, qsizetype removed, QStringView inserted)>&
                     visit) const;
    qsizetype pieceCount() const { return qsizetype(m_pieces.size()); }
    // For an edit that TextBuffer::apply() has turned round: where a position of the text before
    // that change lies in the text after it. A position inside a replaced piece goes to the start
    // of what took its place; one where text was only put in, to its end.
    qsizetype positionAfterChange(qsizetype position) const;

private:
    friend class TextBuffer;
    struct Piece {
        quint32 gap;      // units kept since the end of the piece before (or from())
        quint32 removed;  // units taken out
        quint32 inserted; // units put in; SameUnits: those of the piece before
    };
    static constexpr quint32 SameUnits = 0x80000000u;
    static constexpr quint32 MaxCount = 0x7fffffffu;
    void push(qsizetype gap, qsizetype removed, QStringView text);

    // In pieces of its own, not one array: a growing array copies itself and leaves the heap
    // holding its old sizes, for a million replacements more than the pieces themselves.
    std::deque<Piece> m_pieces;
    std::u16string m_units;
    qsizetype m_from = 0;
    qsizetype m_removed = 0;
    qsizetype m_inserted = 0;
    // The units of the last piece that kept its own, in m_units.
    qsizetype m_lastStart = 0;
    qsizetype m_lastSize = -1;
};

// Fills a buffer from a reader that decodes a file piece by piece, without a second copy of the
// text: the decoder writes straight into the space it is given.
class TextBufferBuilder {
public:
    TextBufferBuilder();
    ~TextBufferBuilder();
    TextBufferBuilder(const TextBufferBuilder&) = delete;
    TextBufferBuilder& operator=(const TextBufferBuilder&) = delete;

    // An upper bound of the units to come, so that the space is taken once (a large one as huge
    // pages). take() gives back what was not used.
    void reserve(qsizetype units);
    // Room for at least `units` more units; commit() says how many were written.
    char16_t* space(qsizetype units);
    void commit(qsizetype units);
    // Maps a few more pages of the reserved room below `units` from the start, for a builder
    // that waits for its text and would rather meet the kernel's cost of fresh pages meanwhile;
    // false once all of those are mapped.
    bool prepare(qsizetype units);
    void append(QStringView text);
    qsizetype length() const;
    TextBuffer take();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace papyrant
