#pragma once

#include <QIcon>

namespace Tavlo::Icons {

// The pictures Tavlo's buttons use, by meaning. Each maps to freedesktop
// icon names, so the desktop's own theme draws them.
enum class Symbol
{
    Home,
    NewMeeting,
    Calendar,
    Reload,
    OpenInBrowser,
    Settings,
    Add,
    ToggleSidebar,
    Meeting,
    Quit,
};

QIcon icon(Symbol symbol);

// Without a desktop (a bare X server, a window manager without settings) Qt
// finds no icon theme; Adwaita, which Tavlo's packages pull in, fills in.
void installFallbackTheme();

} // namespace Tavlo::Icons
