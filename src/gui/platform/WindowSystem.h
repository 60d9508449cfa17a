#pragma once

#include <memory>

class QWindow;

namespace Tavlo {

// What the desktop's window system lets Tavlo's floating reminder windows
// do. Asked each time a reminder window is shown, since a compositor can be
// started or stopped while Tavlo runs.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // Whether a window may pick its own position and stay above the others.
    // Wayland compositors decide both themselves.
    virtual bool placesOwnWindows() const = 0;
    // Whether the see-through parts of a translucent window show what lies
    // below. An X11 desktop without a compositing manager shows them black.
    virtual bool blendsTranslucentWindows() const = 0;

    // Asks for the window to be shown on every virtual desktop (workspace),
    // so a reminder follows the user there. Called before each show.
    virtual void showOnAllDesktops(QWindow *window) const = 0;

    // The window system of the platform Tavlo was built for.
    static std::unique_ptr<WindowSystem> createForPlatform();
};

} // namespace Tavlo
