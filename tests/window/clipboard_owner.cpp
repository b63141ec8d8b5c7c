// Another program that owns the clipboard (or, with --primary, the mouse's selection): offers a
// file's bytes exactly as they are, as UTF8_STRING (or, with --plain-only, only as text/plain),
// in pieces (INCR) when they are large, as a program written against bare X does. Says "bereit"
// once it owns the clipboard and serves until it is ended; once a text has gone out whole,
// FILE.gesendet exists. With --end-after BYTES it ends without a word once it has sent that many
// in pieces, as a program that crashes half-way. Run on the X server of a real-window test.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// A transfer in pieces: where the requestor's property is, and how far it got.
struct Transfer {
    xcb_atom_t property;
    xcb_atom_t type;
    size_t sent;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    bool plainOnly = false, primary = false;
    size_t endAfter = 0;
    for (int i = 2; i < argc; ++i) {
        plainOnly = plainOnly || std::strcmp(argv[i], "--plain-only") == 0;
        primary = primary || std::strcmp(argv[i], "--primary") == 0;
        if (std::strcmp(argv[i], "--end-after") == 0 && i + 1 < argc)
            endAfter = std::strtoull(argv[++i], nullptr, 10);
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string sentMark = std::string(argv[1]) + ".gesendet";
    const auto sent = [&] { std::ofstream(sentMark.c_str()).put('\n'); };
    // Small enough that a few megabytes take many pieces.
    const size_t piece = 64 * 1024;

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_atom_t clipboard = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atom(c, "CLIPBOARD"),
                     targets = atom(c, "TARGETS"), utf8 = atom(c, "UTF8_STRING"),
                     plain = atom(c, "text/plain"), incr = atom(c, "INCR");
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // A real time stamp for the ownership, from a property change of our own.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
        std::free(e);
        if (found)
            break;
    }
    xcb_set_selection_owner(c, window, clipboard, time);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    std::printf("bereit\n");
    std::fflush(stdout);

    const xcb_atom_t textType = plainOnly ? plain : utf8;
    std::map<xcb_window_t, Transfer> transfers;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
            const xcb_atom_t property = r->property ? r->property : r->target;
            bool ok = true;
            if (r->target == targets) {
                const std::vector<xcb_atom_t> offer{targets, textType};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM,
                                    32, uint32_t(offer.size()), offer.data());
            } else if (r->target == textType && bytes.size() <= piece) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, textType, 8,
                                    uint32_t(bytes.size()), bytes.data());
                sent();
            } else if (r->target == textType) {
                const uint32_t size = uint32_t(bytes.size());
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, &events);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, incr, 32, 1,
                                    &size);
                transfers[r->requestor] = {property, textType, 0};
            } else {
                ok = false;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = r->time;
            notify.requestor = r->requestor;
            notify.selection = r->selection;
            notify.target = r->target;
            notify.property = ok ? property : XCB_NONE;
            xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            auto t = transfers.find(p->window);
            if (t != transfers.end() && p->state == XCB_PROPERTY_DELETE &&
                p->atom == t->second.property) {
                // The requestor took the last piece: the next one, an empty one at the end.
                const size_t n = std::min(piece, bytes.size() - t->second.sent);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, p->window, t->second.property,
                                    t->second.type, 8, uint32_t(n), bytes.data() + t->second.sent);
                t->second.sent += n;
                if (endAfter > 0 && t->second.sent >= endAfter) {
                    xcb_flush(c);
                    std::_Exit(3);
                }
                if (n == 0) {
                    transfers.erase(t);
                    sent();
                }
                xcb_flush(c);
            }
        }
        std::free(e);
    }
    return 0;
}
