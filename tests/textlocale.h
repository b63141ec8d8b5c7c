#pragma once

#include "text/textcodec.h"

#include <optional>

namespace testfiles {

// The answer to "is the locale's code set UTF-8?" for as long as it lives; made before the
// program starts, so that its first document follows it.
class Locale {
public:
    explicit Locale(bool utf8) { papyrant::setLocaleIsUtf8ForTesting(utf8); }
    ~Locale() { papyrant::setLocaleIsUtf8ForTesting(std::nullopt); }
};

} // namespace testfiles
