#include "largebuffer.h"

#include <cstdint>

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
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(Page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(Page - 1);
    // All pages in one call: far cheaper than one fault each, and it fails harmlessly where the
    // kernel does not know it.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

} // namespace papyrant
