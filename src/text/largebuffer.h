#pragma once

#include <QtGlobal>

namespace papyrant {

// Fresh memory costs one page fault per 4 KiB page on first touch, and on virtual machines that
// fault dominates a pass over a large buffer. For a buffer that is about to be filled anyway,
// this asks for huge pages and maps them all in one call. Does nothing for small buffers or
// where the system has no such advice. Without `populate` it only asks for huge pages; the
// pages can then be mapped step by step with populateLargeBuffer as the buffer fills.
void adviseLargeBuffer(void* data, qsizetype bytes, bool populate = true);
// Maps the pages of a part of a buffer that adviseLargeBuffer was given, in one call.
void populateLargeBuffer(void* data, qsizetype bytes);

} // namespace papyrant
