// Any bytes as a style file: accepted or refused with a reason, never a crash or a hang.
#include "styles/stylefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const auto style = papyrant::parseStyleFile(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!style && error.isEmpty())
        std::abort(); // a refusal always says why
    return 0;
}
