#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replacing a file's content in plain C++ without Qt. Windows only.
namespace papyrant::win {

// A new file beside a target that takes the target's place in one step once all of it is on
// the disk; until then the target is untouched. Its name is short and fixed in length, so that
// a target whose name is at the system's limit still gets one. Dropped unless committed.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the new file in the folder of `target`, an absolute path in the system's
    // separators. 0, or the system's error code.
    unsigned long open(std::u16string_view target);
    // 0, or the system's error code (ERROR_DISK_FULL, ...).
    unsigned long write(const char* data, std::size_t size);
    // Flushes the new file to the disk and puts it in the target's place. 0, or the system's
    // error code; the target is then as it was.
    unsigned long commit();
    // Closes and deletes the new file.
    void drop();

private:
    void* m_handle = nullptr;
    std::wstring m_target;
    std::wstring m_temp;
};

} // namespace papyrant::win
