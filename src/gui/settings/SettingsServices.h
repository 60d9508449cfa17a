#pragma once

#include "core/companion/BrowserCatalogue.h"

#include <QList>

#include <functional>

namespace Tavlo {

class CallControls;
class DesktopApps;
class GoogleCalendarService;
class KeychainStore;
class MediaPermissionService;
class MeetRouter;
class ReminderService;
class SettingsStore;

// What the settings window reads and writes. The application gives the
// shared instances; tests give their own.
struct SettingsServices
{
    SettingsStore &settings;
    KeychainStore &keychain;
    GoogleCalendarService &calendar;
    MeetRouter &router;
    ReminderService &reminders;
    MediaPermissionService &permissions;
    DesktopApps &apps;
    // The browser companion's catalogue.
    QList<Browser> browsers;
    // Brings the main window to the front (after routing it to the
    // calendar week).
    std::function<void()> showMainWindow;
    // The call controls, whose global shortcuts the General tab lists;
    // optional.
    CallControls *callControls = nullptr;

    // The application's shared instances.
    static SettingsServices shared();
};

} // namespace Tavlo
