/*
 * Connects to the session's Wayland compositor and collects the interface name of every global it
 * announces. The result is empty when client support is compiled out or no compositor answers.
 */
#include "support/WaylandCompositor.h"

#if TAVLO_TEST_WAYLAND_CLIENT
#include <wayland-client.h>
#endif

namespace Tavlo::Test {

QByteArrayList waylandGlobals()
{
    QByteArrayList names;
#if TAVLO_TEST_WAYLAND_CLIENT
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return names;
    wl_registry *registry = wl_display_get_registry(display);
    // Appends each announced interface name to the list passed as data; removals are ignored.
    static const wl_registry_listener listener{
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            static_cast<QByteArrayList *>(data)->append(QByteArray(interface));
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &names);
    // Waits until the compositor has sent its initial globals, so the list is complete before the
    // connection is dropped.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
#endif
    return names;
}

bool waylandCompositorActivates()
{
    return waylandGlobals().contains("xdg_activation_v1");
}

} // namespace Tavlo::Test
