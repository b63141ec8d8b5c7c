// Another X client's clipboard text, fetched on a connection of our own, so that the thread that
// waits for it is not the window's.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace papyrant {

// The window that owns CLIPBOARD, asked on `connection`; 0 when nobody does.
uint32_t clipboardOwner(xcb_connection_t* connection);

// The CLIPBOARD owner's text as the bytes Qt would turn into its string: UTF8_STRING, large
// texts in pieces (INCR). False when anything is unlike that usual case (no X server by that
// name, no owner, another target Qt would prefer, a refusal, silence for seconds): the caller
// then asks Qt, which gives what it always gave. `owner` is the owner's window as Qt's own
// connection sees it: another one here means another server. `piece` runs before the text is
// asked for and before each further piece.
bool fetchX11ClipboardText(const QByteArray& display, uint32_t owner, QByteArray& bytes,
                           const std::function<void()>& piece);

} // namespace papyrant
