#include "registry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace papyrant::win {

namespace {

std::wstring terminated(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

HKEY rootKey(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

} // namespace

std::u16string registryText(RegistryRoot root, std::u16string_view key, std::u16string_view value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(rootKey(root), terminated(key).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &handle) != ERROR_SUCCESS)
        return {};
    const std::wstring name = terminated(value);
    std::u16string text;
    LONG status = ERROR_MORE_DATA;
    // The size asked first may be outgrown by a write in between: then ask again.
    for (int tries = 0; tries < 4 && status == ERROR_MORE_DATA; ++tries) {
        DWORD bytes = 0;
        status =
            RegGetValueW(handle, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
        if (status != ERROR_SUCCESS)
            break;
        text.assign(bytes / sizeof(char16_t) + 1, u'\0');
        bytes = DWORD(text.size() * sizeof(char16_t));
        status = RegGetValueW(handle, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                              &bytes);
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return {};
    // The value ends with the NUL that the call added, or at an earlier one that it held.
    if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

} // namespace papyrant::win
