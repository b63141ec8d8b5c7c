/*
 * Has the pages of large buffers mapped in bulk, ahead of the writes that would fault them in one
 * by one. In PageMapper the writer and a helper thread take steps from the shared m_claimed, so no
 * step is taken twice, while m_wanted tells the helper how far the writer asks and when to end.
 * setBuffer ends the helper, so startAlongside comes after it.
 */
#include "largebuffer.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace papyrant {

void adviseLargeBuffer([[maybe_unused]] void* data, [[maybe_unused]] qsizetype bytes,
                       [[maybe_unused]] bool populate) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = 2u << 20;
    if (bytes < qsizetype(4 * HugePage))
        return;
    // Start rounded up, end down, to stay inside the buffer: 9 MB at address 3 MB gives 4 to 12
    // MB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const auto end =
        (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(HugePage - 1);
    if (end <= begin)
        return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    if (populate)
        populateLargeBuffer(reinterpret_cast<void*>(begin), qsizetype(end - begin));
#endif
}

void populateLargeBuffer([[maybe_unused]] void* data, [[maybe_unused]] qsizetype bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t Page = 4096;
    // Rounding down is harmless, as populating keeps a page's contents; a partial last page is
    // left to the next step or its first write.
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(Page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(Page - 1);
    // All pages in one call: far cheaper than one fault each, and it fails harmlessly where the
    // kernel does not know it.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

void PageMapper::setBuffer(void* data, size_t bytes, size_t mapped) {
    // The helper reads m_data and m_bytes without a lock, so it must be gone before they change.
    stopAlongside();
    m_data = static_cast<char*>(data);
    // A small buffer's few faults cost less than the calls and a thread.
    m_bytes = data && bytes >= SmallestBytes ? bytes : 0;
    m_claimed = std::min(mapped, m_bytes);
}

bool PageMapper::mapStep(size_t limit, size_t step) {
    limit = std::min(limit, m_bytes);
    size_t from = m_claimed.load(std::memory_order_relaxed);
    size_t to;
    do {
        if (from >= limit)
            return false;
        to = std::min(limit, from + step);
    } while (!m_claimed.compare_exchange_weak(from, to, std::memory_order_relaxed));
    // Pages another thread is still mapping are met by their first write as any fresh page is.
    populateLargeBuffer(m_data + from, qsizetype(to - from));
    return true;
}

void PageMapper::mapBelow(size_t limit) {
    limit = std::min(limit, m_bytes);
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const size_t wanted = m_wanted.load(std::memory_order_relaxed);
    // The mark only rises, and Stopped is never overwritten.
    if (wanted != Stopped && limit > wanted) {
        m_wanted.store(limit, std::memory_order_relaxed);
        m_wanted.notify_one();
    }
#endif
    while (mapStep(limit, Step)) {
    }
}

void PageMapper::startAlongside() {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    if (m_alongside.joinable() || mapped() >= m_bytes)
        return;
    // Set before the thread starts, which would otherwise read Stopped and end at once.
    m_wanted = mapped();
    try {
        m_alongside = std::thread([this] { mapAlongside(); });
    } catch (const std::system_error&) {
        m_wanted = Stopped;
    }
#endif
}

void PageMapper::stopAlongside() {
    if (!m_alongside.joinable())
        return;
    m_wanted = Stopped;
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    m_wanted.notify_all();
#endif
    m_alongside.join();
}

void PageMapper::mapAlongside() {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    for (;;) {
        const size_t wanted = m_wanted.load(std::memory_order_relaxed);
        if (wanted == Stopped)
            return;
        const size_t limit = std::min(m_bytes, wanted + Lead);
        if (!mapStep(limit, Step)) {
            if (limit == m_bytes)
                return;
            // Returns at once if the mark has moved since it was loaded, so no wake-up is lost.
            m_wanted.wait(wanted, std::memory_order_relaxed);
        }
    }
#endif
}

} // namespace papyrant
