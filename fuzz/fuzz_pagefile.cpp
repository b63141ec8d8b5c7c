// Any bytes as a page file: read or refused, never a crash, a hang or unbounded memory. What is
// read is written and read again to the same pages.
#include "report/pagefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace papyrant::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto contents =
        PageFile::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!contents)
        return 0;
    const auto again = PageFile::read(PageFile::write(contents->pages, contents->storeFields));
    if (!again || PageFile::write(again->pages, again->storeFields) !=
                      PageFile::write(contents->pages, contents->storeFields))
        std::abort();
    return 0;
}
