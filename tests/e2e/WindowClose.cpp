/*
 * Asks a window to close through a direct XCB connection: it walks the root window's children,
 * keeps the first viewable one whose _NET_WM_PID and _NET_WM_NAME match, and sends it a
 * WM_PROTOCOLS client message that carries WM_DELETE_WINDOW. The atom helper interns names,
 * property reads a property's raw bytes, and Reply frees each XCB reply with std::free.
 */
#include "WindowClose.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tavlo::Test {
namespace {

// XCB replies are allocated with malloc and belong to the caller, so they are released with
// std::free.
struct Free
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    // A failed request gives XCB_ATOM_NONE; passing 0 for only_if_exists makes the server create
    // the atom if it does not exist yet.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
    // A missing property, or a failed request, gives an empty array.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

bool requestWindowClose(qint64 pid, const QString &title)
{
    const QByteArray display = qgetenv("DISPLAY");
    // Without an X display, or when a Wayland display is set, nothing is tried.
    if (display.isEmpty() || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display.constData(), &screenNumber);
    // The guard disconnects on every return, also when the connection failed.
    const auto disconnect =
        std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)>(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Moves to the screen named in the display string, for example 1 for ":0.1".
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");

    // Only direct children of the root window are checked.
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const QByteArray windowPid = property(c, window, pidAtom, XCB_ATOM_CARDINAL);
        // _NET_WM_PID is a single CARDINAL, so anything but 4 bytes is skipped.
        if (windowPid.size() != 4 || qint64(*reinterpret_cast<const quint32 *>(windowPid.constData())) != pid)
            continue;
        if (QString::fromUtf8(property(c, window, nameAtom, utf8)) != title)
            continue;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // Unmapped or hidden windows with the same process and title are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 makes data32 valid: the protocol atom first, then the timestamp.
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The flush sends the message before the connection closes; true only means it was sent,
        // not that the window closed.
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(c);
        return true;
    }
    return false;
}

} // namespace Tavlo::Test
