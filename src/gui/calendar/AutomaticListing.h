#pragma once

class QObject;

namespace Tavlo {

class GoogleCalendarService;
class SettingsStore;

namespace AutomaticListing {
// Turns on the calendar's listing without being asked, for the settings'
// calendar and client, and tells it when the computer wakes from suspend
// and when the network comes back. The watchers live as long as owner.
void start(GoogleCalendarService &calendar, SettingsStore &settings, QObject *owner);
} // namespace AutomaticListing

} // namespace Tavlo
