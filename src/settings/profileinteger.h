#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace papyrant {

// The integer forms a settings value may take: leading blanks, a sign, then decimal digits or
// hexadecimal digits after "$", "x" or "0x" (at most eight, taken as a 32-bit pattern).
// Anything else, trailing characters included, is no integer.
std::optional<int32_t> parseProfileInteger(const QString& text);

} // namespace papyrant
