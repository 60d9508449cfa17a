#include "gui/platform/WindowSystem.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QString>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>

Q_LOGGING_CATEGORY(lcWindowSystem, "tavlo.windowsystem")

namespace Tavlo {
namespace {

// Where freedesktop launchers (and Qt's own tray icon, when the panel hands
// it one for a click) put the xdg-activation token for an application.
constexpr char ActivationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

bool isWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Qt's Wayland plugin (6.4) activates a window through the compositor's
// xdg_activation_v1, and only when the compositor offers it. It takes the
// token from XDG_ACTIVATION_TOKEN at the moment the window asks to be
// activated and then removes the variable; without one, it asks the
// compositor for a token on behalf of Tavlo's own focused window, if it has
// one. Without xdg-activation, the request changes nothing.
void waylandActivate(QWindow *window, const QString &activationToken)
{
    if (!activationToken.isEmpty())
        qputenv(ActivationTokenVariable, activationToken.toUtf8());
    window->requestActivate();
    // A compositor without xdg-activation leaves the token where it was. It
    // is spent all the same: programs Tavlo starts later (a browser) must
    // not inherit it.
    if (qEnvironmentVariableIsSet(ActivationTokenVariable)) {
        qunsetenv(ActivationTokenVariable);
        qCInfo(lcWindowSystem,
               "the compositor took no activation token; it decides whether Tavlo comes forward");
    }
}

#if QT_CONFIG(xcb)
// The X screen Qt draws on: the number after the "." of the display name,
// 0 when there is none. Monitors of one desktop share one X screen.
int x11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok ? number : 0;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// EWMH: a window whose _NET_WM_DESKTOP is 0xFFFFFFFF shows on all desktops.
// Set on the window before it is mapped; a window manager reads it then.
void x11ShowOnAllDesktops(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const quint32 all = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &all);
    xcb_flush(connection);
}

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it
// runs (EWMH).
bool x11CompositorRunning()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t *connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool running = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}
#endif

// X11 and Wayland sessions. A Wayland client cannot place its windows or
// keep them above others, and comes forward only with the compositor's
// consent; an X11 one can do all that, but its translucency needs a
// compositing manager.
class LinuxWindowSystem final : public WindowSystem
{
public:
    bool placesOwnWindows() const override { return !isWayland(); }
    bool keepsWindowsAbove() const override { return !isWayland(); }

    bool blendsTranslucentWindows() const override
    {
#if QT_CONFIG(xcb)
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return x11CompositorRunning();
#endif
        return true;
    }

    void showOnAllDesktops(QWindow *window) const override
    {
#if QT_CONFIG(xcb)
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            x11ShowOnAllDesktops(window);
#else
        Q_UNUSED(window);
#endif
    }

    void activate(QWindow *window, const QString &activationToken) const override
    {
        if (!window)
            return;
        if (isWayland()) {
            waylandActivate(window, activationToken);
            return;
        }
        // X11: the window manager's focus-stealing prevention looks at the
        // time of the user's last action in Tavlo; the token plays no part,
        // but one left by Qt's tray icon is spent here too.
        window->raise();
        window->requestActivate();
        qunsetenv(ActivationTokenVariable);
    }
};

} // namespace

std::unique_ptr<WindowSystem> WindowSystem::createForPlatform()
{
    return std::make_unique<LinuxWindowSystem>();
}

QString WindowSystem::takeLaunchActivationToken()
{
    const QString token = qEnvironmentVariable(ActivationTokenVariable);
    qunsetenv(ActivationTokenVariable);
    return token;
}

} // namespace Tavlo
