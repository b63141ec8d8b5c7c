#include "xselectionfetch.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace papyrant {

namespace {

// The owner may take a while to make a large text, but not this long without a word.
constexpr auto Silence = std::chrono::seconds(10);
// How often a wait with something to prepare looks whether it may begin, in milliseconds.
constexpr int PrepareLook = 10;
// Property bytes read per request, well below the server's request limit.
constexpr uint32_t ReadLongs = 1u << 20;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* p) {
    return Reply<T>(p, &std::free);
}

class Fetch {
public:
    explicit Fetch(const QByteArray& display)
        : m_c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screen)) {}
    ~Fetch() {
        if (m_window)
            xcb_destroy_window(m_c, m_window);
        xcb_disconnect(m_c);
    }

    bool run(XSelection selection, uint32_t expectedOwner, const XTextReceiver& receiver,
             const std::function<void()>& piece) {
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < m_screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        m_selection =
            selection == XSelection::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        m_property = atom("PAPYRANT_PASTE");
        const xcb_atom_t charsetText = atom("text/plain;charset=utf-8");
        if (!m_selection || !m_utf8 || !m_targets || !m_incr || !m_property || !charsetText)
            return false;
        auto owner = reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_selection), nullptr));
        if (!owner || owner->owner == XCB_NONE || owner->owner != expectedOwner)
            return false;
        // An owner that ends half-way sends nothing more: the end of its window ends the wait,
        // not the silence.
        m_owner = owner->owner;
        const uint32_t ownerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_generic_error_t* gone =
                xcb_request_check(m_c, xcb_change_window_attributes_checked(
                                           m_c, m_owner, XCB_CW_EVENT_MASK, &ownerMask))) {
            std::free(gone);
            return false;
        }
        m_window = xcb_generate_id(m_c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        // Qt takes UTF8_STRING for plain text unless the owner names a charset target, which
        // Qt then prefers: that rarer case stays with Qt.
        QByteArray targets;
        const XTextReceiver collect{{}, [&targets](QByteArrayView b) { targets.append(b); }, {}};
        if (!convert(m_targets, collect) || targets.size() % 4)
            return false;
        bool utf8 = false;
        for (qsizetype i = 0; i < targets.size(); i += 4) {
            xcb_atom_t a;
            memcpy(&a, targets.constData() + i, 4);
            if (a == charsetText)
                return false;
            utf8 = utf8 || a == m_utf8;
        }
        if (!utf8)
            return false;
        m_piece = &piece;
        m_prepare = &receiver.prepare;
        if (piece)
            piece();
        return convert(m_utf8, receiver);
    }

private:
    xcb_atom_t atom(std::string_view name) {
        auto r = reply(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.data()), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    // The next event of the kind `wanted` returns true for; null after the silence, the
    // owner's end or a broken connection.
    template <typename Wanted> xcb_generic_event_t* waitFor(Wanted wanted) {
        auto until = std::chrono::steady_clock::now() + Silence;
        for (;;) {
            xcb_flush(m_c);
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                if (wanted(e))
                    return e;
                const bool ownerGone =
                    (e->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == m_owner;
                std::free(e);
                if (ownerGone)
                    return nullptr;
            }
            if (xcb_connection_has_error(m_c))
                return nullptr;
            // The next look for events reads the connection without waiting.
            if (m_prepare && *m_prepare && (*m_prepare)())
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return nullptr;
            // Preparing may want to begin after a while of silence.
            const int wait = m_prepare && *m_prepare ? std::min(int(left.count()), PrepareLook)
                                                     : int(left.count());
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, wait);
        }
    }

    // The whole property, deleted before its bytes go to `take`, so that an owner sending in
    // pieces makes the next one meanwhile. Its type in `type`, its length in `length`.
    bool readProperty(const std::function<void(QByteArrayView)>& take, xcb_atom_t& type,
                      qsizetype& length) {
        std::vector<Reply<xcb_get_property_reply_t>> parts;
        length = 0;
        for (uint32_t offset = 0;;) {
            parts.push_back(reply(xcb_get_property_reply(
                m_c,
                xcb_get_property(m_c, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                 ReadLongs),
                nullptr)));
            const auto* r = parts.back().get();
            if (!r)
                return false;
            type = r->type;
            // In bytes, whatever the property's format.
            const int bytes = xcb_get_property_value_length(r);
            length += bytes;
            offset += uint32_t(bytes / 4);
            if (r->bytes_after == 0)
                break;
            if (bytes % 4)
                return false; // a partial read not on a 32-bit edge cannot go on
        }
        xcb_delete_property(m_c, m_window, m_property);
        xcb_flush(m_c);
        for (const auto& r : parts)
            take(QByteArrayView(static_cast<const char*>(xcb_get_property_value(r.get())),
                                xcb_get_property_value_length(r.get())));
        return true;
    }

    bool convert(xcb_atom_t target, const XTextReceiver& receiver) {
        xcb_convert_selection(m_c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        auto* notify =
            reinterpret_cast<xcb_selection_notify_event_t*>(waitFor([&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                return n->requestor == m_window && n->selection == m_selection;
            }));
        if (!notify)
            return false;
        const bool refused = notify->property == XCB_NONE || notify->target != target;
        std::free(notify);
        if (refused)
            return false;
        xcb_atom_t type = XCB_NONE;
        qsizetype length = 0;
        QByteArray incr;
        bool pieces = false, first = true;
        // The first value is the text, or for INCR at least how many bytes are to come.
        if (!readProperty(
                [&](QByteArrayView b) {
                    if (type == m_incr) {
                        pieces = true;
                        incr.append(b);
                        return;
                    }
                    if (receiver.expect && first)
                        receiver.expect(length);
                    first = false;
                    receiver.take(b);
                },
                type, length))
            return false;
        if (!pieces)
            return true;
        if (receiver.expect && incr.size() == 4) {
            uint32_t announced;
            memcpy(&announced, incr.constData(), 4);
            receiver.expect(qsizetype(announced));
        }
        // In pieces: each new value is the next piece, an empty one the end. Deleting the
        // property (done by the read) asks for the next.
        for (;;) {
            auto* e = waitFor([&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return p->window == m_window && p->atom == m_property &&
                       p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!e)
                return false;
            std::free(e);
            if (m_piece && *m_piece)
                (*m_piece)();
            if (!readProperty(receiver.take, type, length))
                return false;
            if (length == 0)
                return true;
        }
    }

    int m_screen = 0;
    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_window_t m_owner = XCB_NONE;
    xcb_atom_t m_selection = XCB_NONE, m_utf8 = XCB_NONE, m_targets = XCB_NONE, m_incr = XCB_NONE,
               m_property = XCB_NONE;
    const std::function<void()>* m_piece = nullptr;
    const std::function<bool()>* m_prepare = nullptr;
};

} // namespace

uint32_t selectionOwner(xcb_connection_t* connection, XSelection selection) {
    xcb_atom_t name = XCB_ATOM_PRIMARY;
    if (selection == XSelection::Clipboard) {
        const char clipboard[] = "CLIPBOARD";
        auto a = reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof clipboard - 1, clipboard), nullptr));
        if (!a || a->atom == XCB_NONE)
            return 0;
        name = a->atom;
    }
    auto owner = reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, name), nullptr));
    return owner ? owner->owner : 0;
}

bool fetchX11SelectionText(const QByteArray& display, XSelection selection, uint32_t owner,
                           const XTextReceiver& receiver, const std::function<void()>& piece) {
    Fetch fetch(display);
    try {
        return fetch.run(selection, owner, receiver, piece);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace papyrant
