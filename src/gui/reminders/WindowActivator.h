#pragma once

#include "core/reminders/AppActivator.h"

namespace Tavlo {

// Brings Tavlo to the front on the desktop: every visible titled top-level
// window (the main window, the settings window) is restored if minimised,
// raised and activated. Frameless, tool and popup windows, such as the
// reminder panels, are left where they are.
class WindowActivator final : public AppActivator
{
public:
    void activateApplication() override;

    // The one the application installs into the shared reminder engine.
    static WindowActivator &shared();
};

} // namespace Tavlo
