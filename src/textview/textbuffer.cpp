#include "textbuffer.h"

#include "text/largebuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace papyrant {

namespace {

// Blocks hold about this many units: the builder cuts them at this size, an edit splits a block
// past twice this size and merges one below half of it with a neighbour. 32 K units keep the copy
// an edit makes near 64 KB and the block table of a 1 GB text near 32 000 entries.
constexpr qsizetype DefaultBlockSize = 32768;
qsizetype blockSize = DefaultBlockSize;

// The break offsets of a block are 16-bit, so no block may reach 65536 units.
qsizetype maxBlock() {
    return 2 * blockSize - 2;
}
qsizetype minBlock() {
    return blockSize / 2;
}

// The break offsets of all blocks together stay below this; past it they are dropped and built
// again where asked for, so that a text of nothing but breaks costs no second copy of itself.
constexpr qsizetype MaxIndexedBreaks = qsizetype(1) << 22;

bool isHighSurrogate(char16_t c) {
    return (c & 0xFC00) == 0xD800;
}
bool isLowSurrogate(char16_t c) {
    return (c & 0xFC00) == 0xDC00;
}

// Both scans run over every unit the builder takes in, so they go eight units at a time.
qsizetype countBreaks(const char16_t* p, qsizetype n) {
    qsizetype count = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(u'\n');
    while (n - i >= 16) {
        // Each 16-bit lane counts at most 0x7fff matches before the lanes are summed.
        const qsizetype rounds = std::min<qsizetype>((n - i) / 16, 0x3fff);
        __m128i a = _mm_setzero_si128();
        __m128i b = _mm_setzero_si128();
        for (qsizetype r = 0; r < rounds; ++r, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            a = _mm_sub_epi16(a, _mm_cmpeq_epi16(x, lf));
            b = _mm_sub_epi16(b, _mm_cmpeq_epi16(y, lf));
        }
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i sums = _mm_add_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
        alignas(16) qint32 lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        count += qsizetype(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }
#endif
    for (; i < n; ++i)
        count += p[i] == u'\n';
    return count;
}

void findBreaks(const char16_t* p, qsizetype n, std::vector<quint16>& offsets) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; n - i >= 8; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Two mask bits per unit.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(x, lf)));
        while (mask) {
            const int bit = std::countr_zero(mask);
            offsets.push_back(quint16(i + bit / 2));
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i < n; ++i)
        if (p[i] == u'\n')
            offsets.push_back(quint16(i));
}

// The builder's one allocation. A large one is a mapping of its own, aligned to huge pages, so
// that growing it moves pages instead of copying units and the unused rest can be given back.
class Storage {
public:
    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage() { release(); }

    char16_t* units() const { return m_units; }
    qsizetype capacity() const { return m_capacity; }

    // Room for `needed` units, keeping the first `used`.
    void grow(qsizetype needed, qsizetype used) {
        if (needed <= m_capacity)
            return;
        const size_t bytes = size_t(needed) * sizeof(char16_t);
#ifdef Q_OS_LINUX
        if (bytes >= LargeBytes) {
            // Whole huge pages: advice on part of a mapping would split it, and mremap moves
            // only a mapping that is one piece.
            const size_t length = roundUp(bytes, HugePage);
            m_pages.stopAlongside();
            void* moved =
                m_mapped ? ::mremap(m_units, m_mapped, length, MREMAP_MAYMOVE) : MAP_FAILED;
            if (moved != MAP_FAILED) {
                adviseLargeBuffer(static_cast<char*>(moved) + m_mapped,
                                  qsizetype(length - m_mapped), false);
                m_units = static_cast<char16_t*>(moved);
                m_pages.setBuffer(m_units, length, m_pages.mapped());
            } else {
                char16_t* p = map(length);
                adviseLargeBuffer(p, qsizetype(length), false);
                if (used > 0)
                    std::memcpy(p, m_units, size_t(used) * sizeof(char16_t));
                release();
                m_units = p;
                m_pages.setBuffer(m_units, length, size_t(used) * sizeof(char16_t)); // the copy's
            }
            m_mapped = length;
            m_capacity = qsizetype(length / sizeof(char16_t));
            return;
        }
#else
        Q_UNUSED(used);
#endif
        void* p = std::realloc(m_units, bytes);
        if (!p)
            throw std::bad_alloc();
        m_units = static_cast<char16_t*>(p);
        m_capacity = needed;
    }

    // Maps the pages for the first `units` ahead of their first write, a step at a time: the
    // whole mapping at once would keep a loader from reporting progress or stopping meanwhile.
    void populate(qsizetype units) {
#ifdef Q_OS_LINUX
        if (!m_mapped)
            return;
        const size_t bytes = size_t(units) * sizeof(char16_t);
        m_pages.mapBelow(std::min(m_mapped, roundUp(bytes, HugePage)));
#else
        Q_UNUSED(units);
#endif
    }

    // Maps the next `step` bytes of pages below `limit` bytes from the start, within the room;
    // false once all of those are mapped.
    bool populateAhead(size_t limit, size_t step) {
        limit = std::min(limit, m_mapped);
        return m_pages.mapStep(limit, step) && m_pages.mapped() < limit;
    }

    // A second thread maps pages ahead of populate() until stopAlongside(), which comes before
    // the storage moves or gives pages back.
    void startAlongside() {
        m_pages.startAlongside();
    }
    void stopAlongside() {
        m_pages.stopAlongside();
    }

    // Gives back the pages that lie wholly within [begin, end) while the rest stays: no block
    // views those units any more.
    void release(qsizetype begin, qsizetype end) const {
#ifdef Q_OS_LINUX
        if (!m_mapped)
            return;
        const size_t from = roundUp(size_t(begin) * sizeof(char16_t), Page);
        const size_t to = std::min(m_mapped, size_t(end) * sizeof(char16_t) / Page * Page);
        if (from < to)
            ::madvise(reinterpret_cast<char*>(m_units) + from, to - from, MADV_DONTNEED);
#else
        Q_UNUSED(begin);
        Q_UNUSED(end);
#endif
    }

    // Gives back what lies past the first `used` units.
    void trim(qsizetype used) {
        if (used == 0) {
            release();
            return;
        }
#ifdef Q_OS_LINUX
        if (m_mapped) {
            // Unmapping the tail of a mapping neither moves nor copies anything.
            const size_t keep = roundUp(size_t(used) * sizeof(char16_t), Page);
            if (keep < m_mapped) {
                m_pages.stopAlongside();
                ::munmap(reinterpret_cast<char*>(m_units) + keep, m_mapped - keep);
                m_mapped = keep;
                m_pages.setBuffer(m_units, keep, std::min(m_pages.mapped(), keep));
                m_capacity = qsizetype(keep / sizeof(char16_t));
            }
            return;
        }
#endif
        // A heap block shrinks in place; worth a call only when an eighth or more goes back.
        if (m_capacity - used >= m_capacity / 8) {
            if (void* p = std::realloc(m_units, size_t(used) * sizeof(char16_t))) {
                m_units = static_cast<char16_t*>(p);
                m_capacity = used;
            }
        }
    }

private:
    static constexpr size_t Page = 4096;
    static constexpr size_t HugePage = size_t(2) << 20;
    static constexpr size_t LargeBytes = size_t(8) << 20;

    static size_t roundUp(size_t n, size_t to) {
        return (n + to - 1) / to * to;
    }

    void release() {
#ifdef Q_OS_LINUX
        if (m_mapped) {
            m_pages.stopAlongside();
            ::munmap(m_units, m_mapped);
            m_units = nullptr;
            m_mapped = 0;
            m_pages.setBuffer(nullptr, 0, 0);
        }
#endif
        std::free(m_units);
        m_units = nullptr;
        m_capacity = 0;
    }

#ifdef Q_OS_LINUX
    // `length` bytes starting on a huge-page boundary.
    static char16_t* map(size_t length) {
        void* p = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(p);
        const auto aligned = (begin + HugePage - 1) & ~std::uintptr_t(HugePage - 1);
        if (aligned > begin)
            ::munmap(p, aligned - begin);
        const size_t tail = HugePage - (aligned - begin);
        if (tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        return reinterpret_cast<char16_t*>(aligned);
    }
#endif

    char16_t* m_units = nullptr;
    qsizetype m_capacity = 0;
    size_t m_mapped = 0; // bytes, when the units are a mapping of their own
    PageMapper m_pages;  // of the mapping
};

// Part of a builder's storage that a run of blocks views: when the last of them goes, its pages go
// back, so that replacing a large text block by block never holds it twice.
struct Region {
    std::shared_ptr<const Storage> storage;
    qsizetype begin, end;
    Region(std::shared_ptr<const Storage> s, qsizetype b, qsizetype e)
        : storage(std::move(s)), begin(b), end(e) {}
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region() { storage->release(begin, end); }
};
// Blocks per region: about 2 MB of units, a huge page.
constexpr size_t RegionBlocks = 32;

struct Block {
    // What `view` points into, while the block has no units of its own: a region of a builder's
    // storage, or units a snapshot took over from an owned block.
    std::shared_ptr<const void> storage;
    const char16_t* view = nullptr;
    std::u16string own;
    bool owned = false;
    qsizetype size = 0;
    qsizetype breaks = 0;
    // Offsets of the breaks, built when first asked for and dropped by an edit of the block.
    mutable std::vector<quint16> breakOffsets;
    mutable bool indexed = false;

    const char16_t* units() const { return owned ? own.data() : view; }
    QStringView text() const { return QStringView(units(), size); }

    // Units of its own, before the block is changed in place: the one copy an edit makes.
    void makeOwn() {
        if (!owned) {
            own.assign(view, size_t(size));
            owned = true;
            view = nullptr;
            storage.reset();
        }
    }
};

Block ownedBlock(std::u16string units) {
    Block block;
    block.size = qsizetype(units.size());
    block.breaks = countBreaks(units.data(), block.size);
    block.own = std::move(units);
    block.owned = true;
    return block;
}

// Units [from, to) of a block as a block of their own: a view stays a view.
Block partOf(const Block& block, qsizetype from, qsizetype to) {
    if (block.owned)
        return ownedBlock(std::u16string(block.own, size_t(from), size_t(to - from)));
    Block part;
    part.storage = block.storage;
    part.view = block.view + from;
    part.size = to - from;
    part.breaks = countBreaks(part.view, part.size);
    return part;
}

// A few spans read as one run of units, for cutting new blocks out of them.
class Spans {
public:
    void add(QStringView span) {
        if (!span.isEmpty()) {
            m_spans.push_back(span);
            m_size += span.size();
        }
    }
    void prepend(QStringView span) {
        if (!span.isEmpty()) {
            m_spans.insert(m_spans.begin(), span);
            m_size += span.size();
        }
    }
    qsizetype size() const { return m_size; }
    char16_t first() const { return m_spans.front().front().unicode(); }
    char16_t last() const { return m_spans.back().back().unicode(); }
    char16_t at(qsizetype i) const {
        for (QStringView span : m_spans) {
            if (i < span.size())
                return span[i].unicode();
            i -= span.size();
        }
        Q_UNREACHABLE();
        return 0;
    }
    std::u16string copy(qsizetype from, qsizetype count) const {
        std::u16string units;
        units.reserve(size_t(count));
        for (QStringView span : m_spans) {
            if (count == 0)
                break;
            if (from >= span.size()) {
                from -= span.size();
                continue;
            }
            const qsizetype n = std::min(count, span.size() - from);
            units.append(reinterpret_cast<const char16_t*>(span.utf16()) + from, size_t(n));
            count -= n;
            from = 0;
        }
        return units;
    }

private:
    std::vector<QStringView> m_spans;
    qsizetype m_size = 0;
};

} // namespace

struct TextBuffer::Data {
    std::vector<Block> blocks;
    // Units and breaks up to the end of each block.
    std::vector<qsizetype> unitEnds;
    std::vector<qsizetype> breakEnds;
    mutable qsizetype indexedBreaks = 0;

    qsizetype length() const { return unitEnds.empty() ? 0 : unitEnds.back(); }
    qsizetype breaks() const { return breakEnds.empty() ? 0 : breakEnds.back(); }
    qsizetype unitStart(size_t i) const { return i ? unitEnds[i - 1] : 0; }
    qsizetype breakStart(size_t i) const { return i ? breakEnds[i - 1] : 0; }

    // The block that holds the position, or blocks.size() at the end.
    size_t blockAt(qsizetype position) const {
        return size_t(std::upper_bound(unitEnds.begin(), unitEnds.end(), position) -
                      unitEnds.begin());
    }

    void updateSums(size_t from) {
        unitEnds.resize(blocks.size());
        breakEnds.resize(blocks.size());
        qsizetype units = unitStart(from), breaks = breakStart(from);
        for (size_t i = from; i < blocks.size(); ++i) {
            units += blocks[i].size;
            breaks += blocks[i].breaks;
            unitEnds[i] = units;
            breakEnds[i] = breaks;
        }
    }

    const std::vector<quint16>& breakOffsets(size_t i) const {
        const Block& block = blocks[i];
        if (!block.indexed) {
            if (indexedBreaks + block.breaks > MaxIndexedBreaks) {
                for (const Block& other : blocks)
                    dropIndex(other);
            }
            block.breakOffsets.reserve(size_t(block.breaks));
            findBreaks(block.units(), block.size, block.breakOffsets);
            block.indexed = true;
            indexedBreaks += qsizetype(block.breakOffsets.size());
        }
        return block.breakOffsets;
    }

    void dropIndex(const Block& block) const {
        if (block.indexed) {
            indexedBreaks -= qsizetype(block.breakOffsets.size());
            block.breakOffsets = {};
            block.indexed = false;
        }
    }

    // The position of the k-th break, counted from 1.
    qsizetype breakPosition(qsizetype k) const {
        const size_t i =
            size_t(std::lower_bound(breakEnds.begin(), breakEnds.end(), k) - breakEnds.begin());
        return unitStart(i) + breakOffsets(i)[size_t(k - breakStart(i) - 1)];
    }

    // The block as it is, leaving an empty one in its place.
    Block moveOut(Block& block) {
        dropIndex(block);
        return std::exchange(block, Block());
    }

    void eraseBlocks(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            dropIndex(blocks[i]);
        blocks.erase(blocks.begin() + qsizetype(from), blocks.begin() + qsizetype(to));
    }

    // Whether a surrogate pair is cut by the edge after block `left`.
    bool straddles(size_t left) const {
        return left + 1 < blocks.size() && blocks[left].size > 0 && blocks[left + 1].size > 0 &&
               isHighSurrogate(blocks[left].units()[blocks[left].size - 1]) &&
               isLowSurrogate(blocks[left + 1].units()[0]);
    }

    void remove(qsizetype position, qsizetype count, std::vector<Block>* removed);
    void insert(qsizetype position, std::vector<Block> inserted);
    void finishEdit(size_t first, size_t last);
    void rebuild(size_t first, size_t last, Spans content);
};

// Removes the units, handing them to `removed` when asked: blocks covered whole as they are,
// the parts of the two edge blocks as views or copies.
void TextBuffer::Data::remove(qsizetype position, qsizetype count, std::vector<Block>* removed) {
    const size_t first = blockAt(position);
    const size_t last = blockAt(position + count - 1);
    const qsizetype offset = position - unitStart(first);
    if (first == last) {
        Block& block = blocks[first];
        if (count == block.size) {
            Block whole = moveOut(block);
            if (removed)
                removed->push_back(std::move(whole));
            finishEdit(first, first + 1);
            return;
        }
        if (removed)
            removed->push_back(partOf(block, offset, offset + count));
        const qsizetype lost = countBreaks(block.units() + offset, count);
        if (offset == 0 && !block.owned) {
            // A view loses its ends without a copy.
            block.view += count;
        } else if (offset + count < block.size || block.owned) {
            block.makeOwn();
            block.own.erase(size_t(offset), size_t(count));
        }
        block.size -= count;
        block.breaks -= lost;
        dropIndex(block);
        finishEdit(first, first + 1);
        return;
    }
    // The first block keeps its head and the last its tail; those between go whole.
    Block& head = blocks[first];
    if (offset == 0) {
        Block whole = moveOut(head);
        if (removed)
            removed->push_back(std::move(whole));
    } else {
        if (removed)
            removed->push_back(partOf(head, offset, head.size));
        head.breaks -= countBreaks(head.units() + offset, head.size - offset);
        if (head.owned)
            head.own.resize(size_t(offset));
        head.size = offset;
        dropIndex(head);
    }
    for (size_t i = first + 1; i < last; ++i) {
        Block whole = moveOut(blocks[i]);
        if (removed)
            removed->push_back(std::move(whole));
    }
    Block& tail = blocks[last];
    const qsizetype cut = position + count - unitStart(last);
    if (cut == tail.size) {
        Block whole = moveOut(tail);
        if (removed)
            removed->push_back(std::move(whole));
    } else {
        if (removed)
            removed->push_back(partOf(tail, 0, cut));
        tail.breaks -= countBreaks(tail.units(), cut);
        if (tail.owned)
            tail.own.erase(0, size_t(cut));
        else
            tail.view += cut;
        tail.size -= cut;
        dropIndex(tail);
    }
    eraseBlocks(first + 1, last);
    finishEdit(first, first + 2);
}

// Puts whole blocks in at the position, splitting the block there; only the two edges where
// they meet the text are set right, the blocks between are sound as they come.
void TextBuffer::Data::insert(qsizetype position, std::vector<Block> inserted) {
    size_t at = blockAt(position);
    if (at < blocks.size() && position > unitStart(at)) {
        Block& block = blocks[at];
        const qsizetype offset = position - unitStart(at);
        Block right = partOf(block, offset, block.size);
        block.breaks -= right.breaks;
        if (block.owned)
            block.own.resize(size_t(offset));
        block.size = offset;
        dropIndex(block);
        blocks.insert(blocks.begin() + qsizetype(++at), std::move(right));
    }
    const size_t count = inserted.size();
    blocks.insert(blocks.begin() + qsizetype(at), std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
    updateSums(at > 0 ? at - 1 : 0);
    const size_t lastInserted = at + count - 1;
    finishEdit(lastInserted, std::min(lastInserted + 2, blocks.size()));
    if (at < blocks.size())
        finishEdit(at > 0 ? at - 1 : at, std::min(at + 1, blocks.size()));
}

// The blocks [first, last) were changed in place; sizes and boundaries are set right where
// that left them too small, too large or a surrogate pair cut in two.
void TextBuffer::Data::finishEdit(size_t first, size_t last) {
    bool sound = !(first > 0 && straddles(first - 1));
    for (size_t i = first; sound && i < last; ++i) {
        const qsizetype size = blocks[i].size;
        sound = size > 0 && size <= maxBlock() && (size >= minBlock() || blocks.size() == 1) &&
                !straddles(i);
    }
    if (sound) {
        updateSums(first);
        return;
    }
    Spans content;
    for (size_t i = first; i < last; ++i)
        content.add(blocks[i].text());
    rebuild(first, last, std::move(content));
}

// The blocks [first, last) give way to blocks cut from `content`, taking in neighbours while the
// new text is too small for a block of its own or a surrogate pair would straddle its edge.
void TextBuffer::Data::rebuild(size_t first, size_t last, Spans content) {
    const auto endsHigh = [this](size_t i) {
        return isHighSurrogate(blocks[i].units()[blocks[i].size - 1]);
    };
    const auto startsLow = [this](size_t i) { return isLowSurrogate(blocks[i].units()[0]); };
    for (;;) {
        const bool hasLeft = first > 0, hasRight = last < blocks.size();
        bool takeLeft = false, takeRight = false;
        if (content.size() == 0) {
            takeLeft = hasLeft && hasRight && endsHigh(first - 1) && startsLow(last);
        } else {
            takeLeft = hasLeft && endsHigh(first - 1) && isLowSurrogate(content.first());
            takeRight = hasRight && isHighSurrogate(content.last()) && startsLow(last);
            if (!takeLeft && !takeRight && content.size() < minBlock() && (hasLeft || hasRight)) {
                // The smaller neighbour costs the smaller copy.
                if (hasLeft && (!hasRight || blocks[first - 1].size <= blocks[last].size))
                    takeLeft = true;
                else
                    takeRight = true;
            }
        }
        if (!takeLeft && !takeRight)
            break;
        if (takeLeft)
            content.prepend(blocks[--first].text());
        if (takeRight)
            content.add(blocks[last++].text());
    }

    std::vector<Block> made;
    const qsizetype total = content.size();
    if (total > 0) {
        const qsizetype pieces = total <= maxBlock() ? 1 : (total + blockSize - 1) / blockSize;
        qsizetype start = 0;
        for (qsizetype piece = 1; piece < pieces; ++piece) {
            qsizetype cut = total * piece / pieces;
            if (cut <= start)
                continue;
            if (isHighSurrogate(content.at(cut - 1)) && isLowSurrogate(content.at(cut)))
                ++cut;
            if (cut >= total)
                break;
            made.push_back(ownedBlock(content.copy(start, cut - start)));
            start = cut;
        }
        made.push_back(ownedBlock(content.copy(start, total - start)));
    }
    eraseBlocks(first, last);
    blocks.insert(blocks.begin() + qsizetype(first), std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
    updateSums(first);
}

TextBuffer::TextBuffer() : d(std::make_unique<Data>()) {}
TextBuffer::~TextBuffer() = default;
TextBuffer::TextBuffer(TextBuffer&&) noexcept = default;
TextBuffer& TextBuffer::operator=(TextBuffer&&) noexcept = default;

void TextBuffer::setBlockSizeForTesting(qsizetype units) {
    blockSize = units > 0 ? std::clamp<qsizetype>(units, 4, DefaultBlockSize) : DefaultBlockSize;
}

TextBuffer TextBuffer::snapshot() const {
    TextBuffer copy;
    Data& c = *copy.d;
    c.blocks.reserve(d->blocks.size());
    for (Block& block : d->blocks) {
        if (block.owned) {
            // Both buffers view the units from now on; whichever edits the block first copies it.
            auto units = std::make_shared<const std::u16string>(std::move(block.own));
            block.own = {};
            block.owned = false;
            block.view = units->data();
            block.storage = std::move(units);
        }
        Block view;
        view.storage = block.storage;
        view.view = block.view;
        view.size = block.size;
        view.breaks = block.breaks;
        c.blocks.push_back(std::move(view));
    }
    c.unitEnds = d->unitEnds;
    c.breakEnds = d->breakEnds;
    return copy;
}

TextBuffer TextBuffer::copy(qsizetype from, qsizetype count) const {
    from = std::clamp<qsizetype>(from, 0, length());
    count = std::clamp<qsizetype>(count, 0, length() - from);
    TextBuffer whole = snapshot();
    if (from == 0 && count == whole.length())
        return whole;
    return whole.cut(from, count);
}

TextBuffer TextBuffer::fromText(QStringView text) {
    TextBufferBuilder builder;
    builder.reserve(text.size());
    builder.append(text);
    return builder.take();
}

qsizetype TextBuffer::length() const {
    return d->length();
}

qsizetype TextBuffer::paragraphCount() const {
    return d->breaks() + 1;
}

qsizetype TextBuffer::paragraphStart(qsizetype paragraph) const {
    Q_ASSERT(paragraph >= 0 && paragraph <= d->breaks());
    return paragraph == 0 ? 0 : d->breakPosition(paragraph) + 1;
}

qsizetype TextBuffer::paragraphLength(qsizetype paragraph) const {
    const qsizetype end = paragraph < d->breaks() ? d->breakPosition(paragraph + 1) : d->length();
    return end - paragraphStart(paragraph);
}

qsizetype TextBuffer::paragraphAt(qsizetype position) const {
    Q_ASSERT(position >= 0 && position <= d->length());
    const size_t i = d->blockAt(position);
    if (i == d->blocks.size())
        return d->breaks();
    const qsizetype offset = position - d->unitStart(i);
    if (offset == 0 || d->blocks[i].breaks == 0)
        return d->breakStart(i);
    const auto& offsets = d->breakOffsets(i);
    return d->breakStart(i) +
           qsizetype(std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
}

char16_t TextBuffer::at(qsizetype position) const {
    Q_ASSERT(position >= 0 && position < d->length());
    const size_t i = d->blockAt(position);
    return d->blocks[i].units()[position - d->unitStart(i)];
}

QString TextBuffer::text(qsizetype from, qsizetype count) const {
    from = std::clamp<qsizetype>(from, 0, length());
    count = std::clamp<qsizetype>(count, 0, length() - from);
    QString result(count, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    forEachPiece(from, count, [&out](QStringView piece) {
        std::memcpy(out, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
        out += piece.size();
        return true;
    });
    return result;
}

void TextBuffer::forEachPiece(qsizetype from, qsizetype count,
                              const std::function<bool(QStringView)>& visit) const {
    from = std::clamp<qsizetype>(from, 0, length());
    count = std::clamp<qsizetype>(count, 0, length() - from);
    for (size_t i = d->blockAt(from); count > 0; ++i) {
        const qsizetype offset = from - d->unitStart(i);
        const qsizetype n = std::min(count, d->blocks[i].size - offset);
        if (!visit(d->blocks[i].text().sliced(offset, n)))
            return;
        from += n;
        count -= n;
    }
}

void TextBuffer::insert(qsizetype position, QStringView text) {
    Q_ASSERT(position >= 0 && position <= length());
    if (text.isEmpty())
        return;
    if (d->blocks.empty()) {
        Spans content;
        content.add(text);
        d->rebuild(0, 0, std::move(content));
        return;
    }
    // At the edge of two blocks the text goes to the end of the first: no units to move.
    size_t i = d->blockAt(position);
    if (i == d->blocks.size() || (i > 0 && position == d->unitStart(i)))
        --i;
    Block& block = d->blocks[i];
    const qsizetype offset = position - d->unitStart(i);
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    if (block.size + text.size() > maxBlock()) {
        Spans content;
        content.add(block.text().first(offset));
        content.add(text);
        content.add(block.text().sliced(offset));
        d->rebuild(i, i + 1, std::move(content));
        return;
    }
    if (block.owned) {
        block.own.insert(size_t(offset), units, size_t(text.size()));
    } else {
        // Copy on write: the one block, with the new text in its place.
        std::u16string own;
        own.reserve(size_t(block.size + text.size()));
        own.append(block.view, size_t(offset));
        own.append(units, size_t(text.size()));
        own.append(block.view + offset, size_t(block.size - offset));
        block.own = std::move(own);
        block.owned = true;
        block.view = nullptr;
        block.storage.reset();
    }
    block.size += text.size();
    block.breaks += countBreaks(units, text.size());
    d->dropIndex(block);
    d->finishEdit(i, i + 1);
}

void TextBuffer::insert(qsizetype position, TextBuffer&& text) {
    Q_ASSERT(position >= 0 && position <= length());
    std::vector<Block> blocks = std::move(text.d->blocks);
    text.clear();
    if (blocks.empty())
        return;
    for (Block& block : blocks)
        block.indexed = false, block.breakOffsets = {};
    d->insert(position, std::move(blocks));
}

void TextBuffer::remove(qsizetype position, qsizetype count) {
    Q_ASSERT(position >= 0 && count >= 0 && position + count <= length());
    if (count > 0)
        d->remove(position, count, nullptr);
}

TextBuffer TextBuffer::cut(qsizetype position, qsizetype count) {
    Q_ASSERT(position >= 0 && count >= 0 && position + count <= length());
    TextBuffer part;
    if (count == 0)
        return part;
    std::vector<Block> removed;
    d->remove(position, count, &removed);
    Data& p = *part.d;
    p.blocks = std::move(removed);
    p.updateSums(0);
    // Only the two parts cut from edge blocks can be too small.
    const size_t last = p.blocks.size() - 1;
    p.finishEdit(last, last + 1);
    p.finishEdit(0, 1);
    return part;
}

void TextBuffer::apply(ScatteredEdit& edit) {
    if (edit.isEmpty())
        return;
    Data& b = *d;
    const qsizetype from = edit.m_from, end = from + edit.m_removed;
    Q_ASSERT(from >= 0 && end <= length());
    // The blocks the span touches are built anew whole, their units outside it included.
    const size_t first = std::min(b.blockAt(from), b.blocks.empty() ? 0 : b.blocks.size() - 1);
    const size_t stop = b.blocks.empty() ? 0 : (end > from ? b.blockAt(end - 1) : first) + 1;
    const qsizetype start = b.unitStart(first);
    const qsizetype total = b.unitStart(stop) - start;

    TextBufferBuilder builder;
    builder.reserve(total - edit.m_removed + edit.m_inserted);
    // Reads the old blocks in order; each goes as soon as it has been read.
    size_t block = first;
    qsizetype offset = 0;
    const auto read = [&](qsizetype count, const auto& sink) {
        while (count > 0) {
            const Block& current = b.blocks[block];
            const qsizetype n = std::min(count, current.size - offset);
            sink(QStringView(current.units() + offset, n));
            offset += n;
            count -= n;
            if (offset == current.size) {
                b.moveOut(b.blocks[block++]);
                offset = 0;
            }
        }
    };
    const auto keep = [&builder](QStringView units) { builder.append(units); };

    // The edit that undoes this one: the same pieces with the units taken out put in.
    std::u16string removedUnits;
    qsizetype removedStart = 0, removedSize = -1;
    qsizetype unitsAt = 0;
    QStringView lastInserted;
    read(from - start, keep);
    for (ScatteredEdit::Piece& piece : edit.m_pieces) {
        read(piece.gap, keep);
        const qsizetype unitsBefore = qsizetype(removedUnits.size());
        read(piece.removed, [&removedUnits](QStringView units) {
            removedUnits.append(reinterpret_cast<const char16_t*>(units.utf16()),
                                size_t(units.size()));
        });
        const qsizetype inserted = piece.inserted & ScatteredEdit::MaxCount;
        if (inserted > 0 && !(piece.inserted & ScatteredEdit::SameUnits)) {
            lastInserted = QStringView(edit.m_units.data() + unitsAt, inserted);
            unitsAt += inserted;
        }
        if (inserted > 0)
            builder.append(lastInserted);
        quint32 removed = piece.removed;
        if (removed > 0 && qsizetype(removed) == removedSize &&
            std::equal(removedUnits.begin() + removedStart,
                       removedUnits.begin() + removedStart + removedSize,
                       removedUnits.begin() + unitsBefore)) {
            removedUnits.resize(size_t(unitsBefore));
            removed |= ScatteredEdit::SameUnits;
        } else if (removed > 0) {
            removedStart = unitsBefore;
            removedSize = removed;
        }
        piece.removed = quint32(inserted);
        piece.inserted = removed;
    }
    read(b.unitStart(stop) - end, keep);
    TextBuffer made = builder.take();

    b.eraseBlocks(first, stop);
    b.updateSums(first);
    if (!made.d->blocks.empty()) {
        std::vector<Block> blocks = std::move(made.d->blocks);
        b.insert(start, std::move(blocks));
    } else if (!b.blocks.empty()) {
        b.finishEdit(first > 0 ? first - 1 : 0, std::min(first + 1, b.blocks.size()));
    }

    edit.m_units = std::move(removedUnits);
    edit.m_units.shrink_to_fit();
    std::swap(edit.m_removed, edit.m_inserted);
    edit.m_lastSize = -1;
}

void ScatteredEdit::add(qsizetype at, qsizetype count, QStringView text) {
    if (count == 0 && text.isEmpty())
        return;
    if (m_pieces.empty())
        m_from = at;
    const qsizetype gap = at - (m_from + m_removed);
    Q_ASSERT(gap >= 0 && count >= 0);
    push(gap, count, text);
    m_removed += gap + count;
    m_inserted += gap + text.size();
}

void ScatteredEdit::push(qsizetype gap, qsizetype removed, QStringView text) {
    for (; gap > MaxCount; gap -= MaxCount)
        m_pieces.push_back({MaxCount, 0, 0});
    // Longer than a piece can say: several side by side do the same.
    while (removed > MaxCount || text.size() > MaxCount) {
        const qsizetype r = std::min<qsizetype>(removed, MaxCount);
        const qsizetype t = std::min<qsizetype>(text.size(), MaxCount);
        push(gap, r, text.first(t));
        gap = 0;
        removed -= r;
        text = text.sliced(t);
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    quint32 inserted = quint32(size);
    if (size > 0 && size == m_lastSize &&
        std::equal(units, units + size, m_units.data() + m_lastStart)) {
        inserted |= SameUnits;
    } else if (size > 0) {
        m_lastStart = qsizetype(m_units.size());
        m_lastSize = size;
        m_units.append(units, size_t(size));
    }
    m_pieces.push_back({quint32(gap), quint32(removed), inserted});
}

qsizetype ScatteredEdit::positionAfterChange(qsizetype position) const {
    if (position < m_from)
        return position;
    // Turned round, a piece's `removed` is the length of the new units, `inserted` of the old.
    qsizetype before = m_from, after = m_from;
    for (const Piece& piece : m_pieces) {
        before += piece.gap;
        after += piece.gap;
        if (position < before)
            return position - before + after;
        const qsizetype old = piece.inserted & MaxCount;
        if (position < before + old)
            return after;
        before += old;
        after += piece.removed & MaxCount;
    }
    return position - before + after;
}

void TextBuffer::clear() {
    d = std::make_unique<Data>();
}

struct TextBufferBuilder::Data {
    struct Cut {
        qsizetype offset;
        qsizetype size;
        qsizetype breaks;
    };
    std::shared_ptr<Storage> storage = std::make_shared<Storage>();
    qsizetype used = 0;
    qsizetype cutAt = 0; // where the block not yet cut starts
    std::vector<Cut> cuts;

    void cutBlocks() {
        const char16_t* units = storage->units();
        while (used - cutAt > blockSize) {
            qsizetype end = cutAt + blockSize;
            if (isHighSurrogate(units[end - 1]) && isLowSurrogate(units[end]))
                ++end;
            cuts.push_back({cutAt, end - cutAt, countBreaks(units + cutAt, end - cutAt)});
            cutAt = end;
        }
    }
};

TextBufferBuilder::TextBufferBuilder() : d(std::make_unique<Data>()) {}
TextBufferBuilder::~TextBufferBuilder() = default;

void TextBufferBuilder::reserve(qsizetype units) {
    d->storage->grow(units, d->used);
    // The room is filled from here on: a second thread maps its pages meanwhile.
    d->storage->startAlongside();
}

char16_t* TextBufferBuilder::space(qsizetype units) {
    const qsizetype needed = d->used + units;
    if (needed > d->storage->capacity())
        d->storage->grow(std::max(needed, d->storage->capacity() * 3 / 2 + 1024), d->used);
    d->storage->populate(needed);
    return d->storage->units() + d->used;
}

bool TextBufferBuilder::prepare(qsizetype units) {
    return d->storage->populateAhead(size_t(units) * sizeof(char16_t), size_t(4) << 20);
}

void TextBufferBuilder::commit(qsizetype units) {
    Q_ASSERT(units >= 0 && d->used + units <= d->storage->capacity());
    d->used += units;
    d->cutBlocks();
}

void TextBufferBuilder::append(QStringView text) {
    if (text.isEmpty())
        return;
    std::memcpy(space(text.size()), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    commit(text.size());
}

qsizetype TextBufferBuilder::length() const {
    return d->used;
}

TextBuffer TextBufferBuilder::take() {
    std::unique_ptr<Data> data = std::exchange(d, std::make_unique<Data>());
    data->storage->stopAlongside();
    const char16_t* units = data->storage->units();
    if (data->used > data->cutAt) {
        const qsizetype rest = data->used - data->cutAt;
        const qsizetype breaks = countBreaks(units + data->cutAt, rest);
        // A short last piece joins the block before it: both lie side by side in the storage.
        if (rest < minBlock() && !data->cuts.empty() &&
            data->cuts.back().size + rest <= maxBlock()) {
            data->cuts.back().size += rest;
            data->cuts.back().breaks += breaks;
        } else {
            data->cuts.push_back({data->cutAt, rest, breaks});
        }
    }
    // The unused rest goes back at once: a mapping gives back its tail pages without a copy.
    data->storage->trim(data->used);

    TextBuffer buffer;
    if (data->used == 0)
        return buffer;
    std::shared_ptr<const Storage> storage = std::move(data->storage);
    TextBuffer::Data& b = *buffer.d;
    const std::vector<Data::Cut>& cuts = data->cuts;
    b.blocks.reserve(cuts.size());
    std::shared_ptr<const void> region;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const Data::Cut& cut = cuts[i];
        if (i % RegionBlocks == 0) {
            const Data::Cut& end = cuts[std::min(i + RegionBlocks, cuts.size()) - 1];
            region = std::make_shared<const Region>(storage, cut.offset, end.offset + end.size);
        }
        Block block;
        block.storage = region;
        block.view = storage->units() + cut.offset;
        block.size = cut.size;
        block.breaks = cut.breaks;
        b.blocks.push_back(std::move(block));
    }
    b.updateSums(0);
    return buffer;
}

} // namespace papyrant
