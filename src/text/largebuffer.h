#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <thread>

namespace papyrant {

// Fresh memory costs one page fault per 4 KiB page on first touch, and on virtual machines that
// fault dominates a pass over a large buffer. For a buffer that is about to be filled anyway,
// this asks for huge pages and maps them all in one call. Does nothing for small buffers or
// where the system has no such advice. Without `populate` it only asks for huge pages; the
// pages can then be mapped step by step with populateLargeBuffer as the buffer fills.
void adviseLargeBuffer(void* data, qsizetype bytes, bool populate = true);
// Maps the pages of a part of a buffer that adviseLargeBuffer was given, in one call.
void populateLargeBuffer(void* data, qsizetype bytes);

// Maps the pages of a large buffer that a writer fills from its start, a step at a time, and can
// have a second thread map them a little ahead of the writer. On a virtual machine a fresh
// page's first touch can cost the host far more than the writing (after idle memory went back to
// it); two cores meet that cost in about half the time. Does nothing where populateLargeBuffer
// does nothing.
class PageMapper {
public:
    PageMapper() = default;
    PageMapper(const PageMapper&) = delete;
    PageMapper& operator=(const PageMapper&) = delete;
    ~PageMapper() { stopAlongside(); }

    // The buffer whose pages are to be mapped, of which the first `mapped` bytes have theirs;
    // stops the second thread. Null forgets the buffer; one below 8 MB is left to its faults.
    void setBuffer(void* data, size_t bytes, size_t mapped);
    // Bytes from the start whose pages are mapped or being mapped.
    size_t mapped() const { return m_claimed.load(std::memory_order_relaxed); }

    // The writer's call: maps the pages below `limit` that no thread has taken yet, and lets the
    // second thread go on ahead of `limit`.
    void mapBelow(size_t limit);
    // Maps the next `step` bytes of pages below `limit`; false when all of those are taken.
    bool mapStep(size_t limit, size_t step);

    // A thread of its own maps pages up to a little ahead of the writer's last mapBelow();
    // without one (the system has none to give) the writer maps them alone.
    void startAlongside();
    void stopAlongside();

private:
    static constexpr size_t SmallestBytes = size_t(8) << 20;
    static constexpr size_t Step = size_t(2) << 20;
    // How far the second thread maps ahead of the writer: little to give back when the buffer
    // turns out larger than its contents.
    static constexpr size_t Lead = size_t(16) << 20;
    static constexpr size_t Stopped = ~size_t(0);

    void mapAlongside();

    char* m_data = nullptr;
    size_t m_bytes = 0;
    std::atomic<size_t> m_claimed = 0;
    // How far the writer wants pages mapped, for the second thread; Stopped without one.
    std::atomic<size_t> m_wanted = Stopped;
    std::thread m_alongside;
};

} // namespace papyrant
