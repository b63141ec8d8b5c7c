#pragma once

#include <QtGlobal>

namespace papyrant {

// Fresh memory costs one page fault per 4 KiB page on first touch, and on virtual machines that
// fault dominates a pass over a large buffer. For a buffer that is about to be filled anyway,
// this asks for huge pages and maps them all in one call. Does nothing for small buffers or
// where the system has no such advice.
void adviseLargeBuffer(void* data, qsizetype bytes);

} // namespace papyrant
