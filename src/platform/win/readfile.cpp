/*
 * Reads a file through Win32 calls and turns system error codes into failure kinds and message
 * text. An open stores the handle that the size, type and read calls then share, and closing sets
 * it back to null, which stands for "not open". Reads carry their own offset, so they may come in
 * any order.
 */
#include "readfile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace papyrant::win {

namespace {

// A closed file gives the invalid handle, so size() and readAt() on it fail with a system error.
HANDLE handleOf(void* handle) {
    return handle != nullptr ? static_cast<HANDLE>(handle) : INVALID_HANDLE_VALUE;
}

} // namespace

// MAX_PATH counts the terminating null, so 259 units pass unchanged and 260 need the prefix.
std::wstring systemPath(std::u16string_view path) {
    std::wstring out(path.begin(), path.end());
    if (out.size() < MAX_PATH || out.rfind(L"\\\\?\\", 0) == 0)
        return out;
    // The prefix replaces the two leading backslashes: \\server\share\a becomes
    // \\?\UNC\server\share\a.
    if (out.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + out.substr(2);
    if (out.size() >= 3 && out[1] == L':' && out[2] == L'\\')
        return L"\\\\?\\" + out;
    // Relative paths stay as they are, since the system does not resolve a prefixed path against
    // the current folder.
    return out;
}

ReadOnlyFile::~ReadOnlyFile() {
    close();
}

// Closes the previous file first, so a failed open leaves none open. While the handle is held, the
// share mode keeps others from opening the file for writing or deletion.
unsigned long ReadOnlyFile::open(std::u16string_view path) {
    close();
    const HANDLE handle =
        CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = GetLastError();
        return m_error != 0 ? m_error : ERROR_OPEN_FAILED;
    }
    m_handle = handle;
    m_error = 0;
    return 0;
}

void ReadOnlyFile::close() {
    if (m_handle != nullptr)
        CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
}

bool ReadOnlyFile::isOpen() const {
    return m_handle != nullptr;
}

bool ReadOnlyFile::isDiskFile() const {
    // Rules out pipes and consoles; a failed query below also counts as no.
    if (m_handle == nullptr || GetFileType(handleOf(m_handle)) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handleOf(m_handle), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t ReadOnlyFile::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(m_handle), &size)) {
        m_error = GetLastError();
        return -1;
    }
    return std::int64_t(size.QuadPart);
}

// One call gives at most 1 GiB, so a caller must go on from the count returned. `error` has a
// meaning only with -1: at the end of the file it may be set although the result is 0.
std::int64_t ReadOnlyFile::readAt(std::int64_t at, char* into, std::size_t max,
                                  unsigned long& error) const {
    // ReadFile counts in DWORDs.
    const DWORD most = max < (DWORD(1) << 30) ? DWORD(max) : (DWORD(1) << 30);
    // The 64-bit offset goes in as two halves: 5 GiB is OffsetHigh 1 and Offset 0x40000000.
    OVERLAPPED where{};
    where.Offset = DWORD(std::uint64_t(at) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(std::uint64_t(at) >> 32);
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), into, most, &got, &where)) {
        error = GetLastError();
        // A read with an offset at or past the end fails with this instead of reading nothing.
        return error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return std::int64_t(got);
}

FileFailure fileFailure(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FileFailure::NotFound;
    case ERROR_ACCESS_DENIED:
        return FileFailure::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileFailure::InUse;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileFailure::NameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:
        return FileFailure::TooManyLinks;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileFailure::DiskFull;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_IO_DEVICE:
        return FileFailure::DiskError;
    default:
        return FileFailure::Other;
    }
}

std::u16string errorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are passed for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (n > 0 && buffer != nullptr)
        text.assign(buffer, buffer + n);
    if (buffer != nullptr)
        LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer message.
    while (!text.empty() && (text.back() == u'.' || text.back() == u' ' || text.back() == u'\r' ||
                             text.back() == u'\n'))
        text.pop_back();
    return text;
}

} // namespace papyrant::win
