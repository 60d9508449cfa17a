#pragma once

#include <QUrl>

namespace Tavlo {

// Screen sharing done by Tavlo itself, for desktops where the web engine
// cannot capture the screen: Tavlo asks the desktop for a screen or window
// (its own picker and sharing indicator), reads the frames and hands them to
// the page over a local channel of its own, where the page script of
// core/web/ScreenShareScript.h turns them into a video track.
class ScreenCastService
{
public:
    virtual ~ScreenCastService() = default;

    // Whether Tavlo shares screens itself here. Where it does not, the
    // engine's own capture serves (X11 sessions, engines that capture
    // through the desktop themselves).
    virtual bool sharesScreens() = 0;
    // The channel's address for the page script, with the secret without
    // which the channel answers nobody; empty when Tavlo does not share.
    virtual QUrl channelUrl() = 0;

    static ScreenCastService &shared();

protected:
    ScreenCastService() = default;
};

} // namespace Tavlo
