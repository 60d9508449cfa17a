#include "gui/settings/SettingsServices.h"

#include "gui/app/CallControls.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"
#include "core/reminders/ReminderService.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/MediaPermissionService.h"
#include "gui/reminders/WindowActivator.h"

#include <QApplication>
#include <QMainWindow>

namespace Tavlo {

// Builds the application's SettingsServices from each service's shared instance, plus a
// showMainWindow callback. The callback activates the application and then raises the first
// visible QMainWindow.
SettingsServices SettingsServices::shared()
{
    // Designated initialisers follow the struct's member order; browsers holds the list that
    // BrowserInstall::all() returns at this call.
    return SettingsServices{
        .settings = SettingsStore::instance(),
        .keychain = KeychainStore::instance(),
        .calendar = GoogleCalendarService::instance(),
        .router = MeetRouter::instance(),
        .reminders = ReminderService::instance(),
        .permissions = MediaPermissionService::shared(),
        .apps = DesktopApps::shared(),
        .browsers = BrowserInstall::all(),
        .showMainWindow =
            [] {
                // After activation, the loop raises and activates the first visible QMainWindow
                // among the top-level widgets. If none is visible, only the application activation
                // takes effect.
                WindowActivator::shared().activateApplication();
                // Activation raises every titled window, this one too; the
                // main window is the one that now shows what was asked for.
                const QWidgetList windows = QApplication::topLevelWidgets();
                for (QWidget *window : windows) {
                    if (qobject_cast<QMainWindow *>(window) && window->isVisible()) {
                        window->raise();
                        window->activateWindow();
                        break;
                    }
                }
            },
        .callControls = &CallControls::instance(),
    };
}

} // namespace Tavlo
