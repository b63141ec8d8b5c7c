#pragma once

#include <QtGlobal>

namespace papyrant {

// Fresh memory costs one page fault per 4 KiB page on first touch, and on virtual machines that
// fault dominates a pass over a large buffer. Asking for huge pages for a buffer that is about
// to be filled makes it one fault per 2 MiB. Does nothing for small buffers or where the
// system has no such advice.
void adviseLargeBuffer(void* data, qsizetype bytes);

} // namespace papyrant
