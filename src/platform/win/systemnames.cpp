#include "systemnames.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>

namespace papyrant::win {

namespace {

// The text up to its first NUL, in a buffer of `size` units that holds one.
std::u16string upToNul(const wchar_t* text, DWORD size) {
    std::u16string out(text, text + size);
    const std::size_t nul = out.find(u'\0');
    if (nul != std::u16string::npos)
        out.resize(nul);
    return out;
}

} // namespace

std::u16string computerName() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> buffer{};
    DWORD size = DWORD(buffer.size());
    if (!GetComputerNameW(buffer.data(), &size))
        return {};
    return upToNul(buffer.data(), DWORD(buffer.size()));
}

std::u16string userName() {
    std::array<wchar_t, 256 + 1> buffer{};
    DWORD size = DWORD(buffer.size());
    if (!GetUserNameW(buffer.data(), &size))
        return {};
    return upToNul(buffer.data(), DWORD(buffer.size()));
}

} // namespace papyrant::win
