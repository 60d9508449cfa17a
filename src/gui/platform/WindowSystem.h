#pragma once

#include <memory>

class QString;
class QWindow;

namespace Tavlo {

// What the desktop's window system lets Tavlo's windows do by themselves.
// Asked each time it matters, since a compositor can be started or stopped
// while Tavlo runs.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // Whether a window may pick its own position and stay above the others.
    // Wayland compositors decide both themselves.
    virtual bool placesOwnWindows() const = 0;
    // Whether a titled window can ask to be kept above other applications'
    // windows (during a call). Wayland compositors decide the stacking.
    virtual bool keepsWindowsAbove() const = 0;
    // Whether the see-through parts of a translucent window show what lies
    // below. An X11 desktop without a compositing manager shows them black.
    virtual bool blendsTranslucentWindows() const = 0;

    // Asks for the window to be shown on every virtual desktop (workspace),
    // so a reminder follows the user there. Called before each show.
    virtual void showOnAllDesktops(QWindow *window) const = 0;

    // Asks for the window to come forward and take the keyboard.
    // activationToken is the desktop's permission for it, when the request
    // came from outside Tavlo (an xdg-activation token on Wayland: the
    // launcher's for a later launch, a notification's for its button); empty
    // when there is none. The desktop has the last word.
    virtual void activate(QWindow *window, const QString &activationToken) const = 0;

    // The window system of the platform Tavlo was built for.
    static std::unique_ptr<WindowSystem> createForPlatform();

    // The activation token the desktop started this process with, taken out
    // of the environment so that programs Tavlo starts do not inherit it.
    // Empty when there is none. Call once, early.
    static QString takeLaunchActivationToken();
};

} // namespace Tavlo
