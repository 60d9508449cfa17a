// Loaded into xdg-desktop-portal-wlr 0.7.x (LD_PRELOAD) by the screen-sharing
// tests only. Nothing of Tavlo loads it. It does two things:
//
// - That release waits for a dma-buf offer in the first screencopy frame
//   before it starts a cast, and a compositor that renders in software (the
//   tests' headless sway) never makes one, so every Start fails with "unable
//   to receive a valid format from wlr_screencopy". Later releases of the
//   portal no longer wait for it. This library repeats the frame's
//   shared-memory format as that offer; with no GPU device the portal still
//   negotiates shared-memory buffers with PipeWire, so the frames are the same
//   as on a fixed release.
// - The release has no sharing indicator, and when its session is closed by
//   anyone but xdg-desktop-portal it ends the cast without saying so. Desktops
//   with an indicator (GNOME's and KDE's portal back ends) announce a session
//   they end with the `Closed` signal of org.freedesktop.impl.portal.Session,
//   which xdg-desktop-portal passes on to the sharing program as the `Closed`
//   signal of its session. This library makes the back end announce it the
//   same way when a session is closed from outside the portal (the tests call
//   its `Close` as the desktop's indicator would end the share).
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

extern "C" {

struct wl_proxy;
const char *wl_proxy_get_class(wl_proxy *proxy);

struct sd_bus;
struct sd_bus_message;

namespace {

using Implementation = void (*)(void);
using AddListener = int (*)(wl_proxy *, Implementation *, void *);
using NewMethodReturn = int (*)(sd_bus_message *, sd_bus_message **);
using MessageText = const char *(*)(sd_bus_message *);
using MessageBus = sd_bus *(*)(sd_bus_message *);
using EmitSignal = int (*)(sd_bus *, const char *, const char *, const char *, const char *, ...);

// The frame events in protocol order: buffer, flags, ready, failed, damage,
// linux_dmabuf, buffer_done.
struct FrameListener
{
    void (*buffer)(void *, wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*flags)(void *, wl_proxy *, uint32_t);
    void (*ready)(void *, wl_proxy *, uint32_t, uint32_t, uint32_t);
    void (*failed)(void *, wl_proxy *);
    void (*damage)(void *, wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*linuxDmabuf)(void *, wl_proxy *, uint32_t, uint32_t, uint32_t);
    void (*bufferDone)(void *, wl_proxy *);
};

// The portal registers one static listener for every frame.
const FrameListener *originalListener = nullptr;

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// wl_shm names its two basic formats 0 and 1; every other value is already
// the DRM code.
uint32_t drmFormat(uint32_t shmFormat)
{
    if (shmFormat == 0)
        return fourcc('A', 'R', '2', '4');
    if (shmFormat == 1)
        return fourcc('X', 'R', '2', '4');
    return shmFormat;
}

void onBuffer(void *data, wl_proxy *frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride)
{
    originalListener->buffer(data, frame, format, width, height, stride);
    if (originalListener->linuxDmabuf)
        originalListener->linuxDmabuf(data, frame, drmFormat(format), width, height);
}

FrameListener wrappedListener;

} // namespace

int wl_proxy_add_listener(wl_proxy *proxy, Implementation *implementation, void *data)
{
    static const auto next = reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    const char *name = wl_proxy_get_class(proxy);
    if (name && std::strcmp(name, "zwlr_screencopy_frame_v1") == 0) {
        originalListener = reinterpret_cast<const FrameListener *>(implementation);
        wrappedListener = *originalListener;
        wrappedListener.buffer = onBuffer;
        return next(proxy, reinterpret_cast<Implementation *>(&wrappedListener), data);
    }
    return next(proxy, implementation, data);
}

// The portal's methods all answer through sd_bus_message_new_method_return,
// so the answer to a session's Close is where the back end ends it. The
// libsystemd functions are looked up in the portal's own process, which links
// them.
int sd_bus_message_new_method_return(sd_bus_message *call, sd_bus_message **reply)
{
    static const auto next =
        reinterpret_cast<NewMethodReturn>(dlsym(RTLD_NEXT, "sd_bus_message_new_method_return"));
    static const auto member =
        reinterpret_cast<MessageText>(dlsym(RTLD_DEFAULT, "sd_bus_message_get_member"));
    static const auto interface =
        reinterpret_cast<MessageText>(dlsym(RTLD_DEFAULT, "sd_bus_message_get_interface"));
    static const auto path = reinterpret_cast<MessageText>(dlsym(RTLD_DEFAULT, "sd_bus_message_get_path"));
    static const auto sender =
        reinterpret_cast<MessageText>(dlsym(RTLD_DEFAULT, "sd_bus_message_get_sender"));
    static const auto bus = reinterpret_cast<MessageBus>(dlsym(RTLD_DEFAULT, "sd_bus_message_get_bus"));
    static const auto emit = reinterpret_cast<EmitSignal>(dlsym(RTLD_DEFAULT, "sd_bus_emit_signal"));
    // The portal front end is whoever makes the sessions.
    static char frontEnd[256] = {};
    if (member && interface && path && sender && bus && emit) {
        const char *name = member(call);
        const char *on = interface(call);
        const char *from = sender(call);
        if (name && on && from) {
            if (std::strcmp(on, "org.freedesktop.impl.portal.ScreenCast") == 0 &&
                std::strcmp(name, "CreateSession") == 0) {
                std::strncpy(frontEnd, from, sizeof frontEnd - 1);
            } else if (std::strcmp(on, "org.freedesktop.impl.portal.Session") == 0 &&
                       std::strcmp(name, "Close") == 0 && std::strcmp(from, frontEnd) != 0) {
                emit(bus(call), path(call), "org.freedesktop.impl.portal.Session", "Closed", nullptr);
            }
        }
    }
    return next(call, reply);
}

} // extern "C"
