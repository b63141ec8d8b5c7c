#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading a file the way Open reads it, in plain C++ without Qt. Windows only.
namespace papyrant::win {

// An existing file open for reading only. While it is open, other programs may read the file
// but not write it; a file that another program holds open for writing is not opened at all,
// so that no half-written text is ever read.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the file at an absolute path in the system's separators, of any length. 0 when it is
    // open, else the system's error code: ERROR_SHARING_VIOLATION for a file held open for
    // writing, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a missing one.
    unsigned long open(std::u16string_view path);
    void close();
    bool isOpen() const;

    // True for a file on a disk; false for a folder, a pipe or a device.
    bool isDiskFile() const;
    // The size in bytes when asked; -1 when it cannot be told (see error()).
    std::int64_t size();
    // Up to `max` bytes from offset `at`: how many were read, 0 at the end, -1 when reading
    // failed (the system's error code in `error`). Two threads may read at once.
    std::int64_t readAt(std::int64_t at, char* into, std::size_t max, unsigned long& error) const;
    // The system's error code of the last call that failed.
    unsigned long error() const { return m_error; }

private:
    void* m_handle = nullptr;
    unsigned long m_error = 0;
};

// What an error code of opening or reading a file comes to, for the reasons a file most often
// fails for.
enum class FileFailure {
    Other,
    NotFound,
    AccessDenied,
    InUse,
    NameTooLong,
    TooManyLinks,
    DiskError,
    DiskFull
};
FileFailure fileFailure(unsigned long error);

// A path as the system's file calls take it: from MAX_PATH on, an absolute path gets the prefix
// that lifts the limit ("\\?\" and the path), which the system takes as it is.
std::wstring systemPath(std::u16string_view path);

// The system's text for an error code, in the system's language, without the full stop and
// line break it ends in. Empty for a code the system has no text for.
std::u16string errorText(unsigned long error);

} // namespace papyrant::win
