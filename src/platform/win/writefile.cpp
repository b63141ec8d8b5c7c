/*
 * Writes new content to a temporary file beside the target and then renames it over the target. A
 * caller goes through open(), any number of write() calls and commit(), and each of these returns
 * 0 or a system error code. The open handle and the temporary path record what is still to be
 * cleaned up. drop() works from these two, so the destructor, a reopening and a failed commit()
 * can all use it.
 */
#include "writefile.h"

#include "readfile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace papyrant::win {

namespace {

// Callers take 0 for success, so a failed call that left no error code is reported as
// ERROR_GEN_FAILURE.
unsigned long lastError() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

} // namespace

ReplacingFile::~ReplacingFile() {
    drop();
}

unsigned long ReplacingFile::open(std::u16string_view target) {
    drop();
    m_target = systemPath(target);
    const std::size_t slash = target.find_last_of(u'\\');
    if (slash == std::u16string_view::npos)
        return ERROR_INVALID_NAME;
    // The backslash is kept: "C:\a\b.txt" gives "C:\a\". The same folder means the same volume, so
    // commit() can rename without copying.
    const std::u16string folder(target.substr(0, slash + 1));
    // A name nobody else picks by chance; on the rare clash the next one.
    unsigned long seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1103515245u + 12345u;
        std::u16string name = folder + u".papyrant-";
        unsigned long bits = seed;
        for (int i = 0; i < 6; ++i, bits /= 36)
            name += u"abcdefghijklmnopqrstuvwxyz0123456789"[bits % 36];
        const std::wstring temp = systemPath(name);
        // CREATE_NEW fails if the name exists, so no other file is overwritten. Share mode 0 keeps
        // other programs out until the handle is closed.
        const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            m_handle = handle;
            m_temp = temp;
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    return ERROR_FILE_EXISTS;
}

unsigned long ReplacingFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile counts in DWORDs.
        const DWORD most = size < (DWORD(1) << 30) ? DWORD(size) : (DWORD(1) << 30);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(m_handle), data, most, &written, nullptr))
            return lastError();
        data += written;
        size -= written;
    }
    return 0;
}

unsigned long ReplacingFile::commit() {
    const HANDLE handle = static_cast<HANDLE>(m_handle);
    if (!FlushFileBuffers(handle)) {
        const unsigned long error = lastError();
        drop();
        return error;
    }
    // The handle shares nothing, so it must be closed before the file can be renamed.
    CloseHandle(handle);
    m_handle = nullptr;
    if (!MoveFileExW(m_temp.c_str(), m_target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const unsigned long error = lastError();
        drop();
        return error;
    }
    // The temporary name is gone after the move; clearing it leaves drop() nothing to delete.
    m_temp.clear();
    return 0;
}

void ReplacingFile::drop() {
    if (m_handle != nullptr)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    if (!m_temp.empty())
        DeleteFileW(m_temp.c_str());
    m_temp.clear();
}

} // namespace papyrant::win
