#pragma once

#include <string>
#include <string_view>

// Registry reads in plain C++ without Qt. Windows only.
namespace papyrant::win {

enum class RegistryRoot {
    LocalMachine, // HKEY_LOCAL_MACHINE
    CurrentUser,  // HKEY_CURRENT_USER
};

// The text of a string value under a key of the root, read from the registry's 64-bit view also
// in a 32-bit program, up to its first NUL. Empty when the key or the value is missing, when the
// value is no text or cannot be read.
std::u16string registryText(RegistryRoot root, std::u16string_view key, std::u16string_view value);

} // namespace papyrant::win
