// Another X client's clipboard or selection text, fetched on a connection of our own, so that
// the thread that waits for it is not the window's.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace papyrant {

enum class XSelection { Clipboard, Primary };

// The window that owns the selection, asked on `connection`; 0 when nobody does.
uint32_t selectionOwner(xcb_connection_t* connection, XSelection selection);

// Where the text's bytes go: `expect` (optional) hears at least how many are to come, when the
// owner says so before sending; `take` gets the bytes in order. While waiting for the owner,
// `prepare` (optional) is called as long as it returns true, between looks for its answer.
struct XTextReceiver {
    std::function<void(qsizetype)> expect;
    std::function<void(QByteArrayView)> take;
    std::function<bool()> prepare;
};

// The selection owner's text as the bytes Qt would turn into its string: UTF8_STRING, large
// texts in pieces (INCR). False when anything is unlike that usual case (no X server by that
// name, no owner, another target Qt would prefer, a refusal, silence for seconds): the caller
// then drops what it was given and asks Qt, which gives what it always gave. `owner` is the
// owner's window as Qt's own connection sees it: another one here means another server.
// `piece` runs before the text is asked for and before each further piece.
bool fetchX11SelectionText(const QByteArray& display, XSelection selection, uint32_t owner,
                           const XTextReceiver& receiver, const std::function<void()>& piece);

} // namespace papyrant
