/*
 * Starts the calendar service's automatic listing once. Each listing reads the calendar and client
 * that the settings hold at that moment, and wake-from-suspend and network-return signals are
 * forwarded to the service before listing begins.
 */
#include "gui/calendar/AutomaticListing.h"

#include "core/app/NetworkReachability.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "gui/platform/SleepWatcher.h"

namespace Tavlo::AutomaticListing {

void start(GoogleCalendarService &calendar, SettingsStore &settings, QObject *owner)
{
    // Once the service reports that listing has started, a later call returns here and makes no
    // second watcher or connection.
    if (calendar.automaticListingStarted())
        return;
    // The source keeps a pointer to the store and reads it on each call, so the store must outlive
    // the calendar's use of that source.
    SettingsStore *store = &settings;
    calendar.setListingSource([store] {
        return GoogleCalendarService::ListingSource{store->defaultCalendarID(), store->googleClientID()};
    });

    SleepWatcher *sleep = SleepWatcher::createForPlatform(owner);
    QObject::connect(sleep, &SleepWatcher::resumed, &calendar, &GoogleCalendarService::noteWake);
    QObject::connect(NetworkReachability::shared(), &NetworkReachability::cameBack, &calendar,
                     &GoogleCalendarService::noteNetworkBack);

    calendar.startAutomaticListing();
}

} // namespace Tavlo::AutomaticListing
