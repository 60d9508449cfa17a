#pragma once

#include <QString>

#include "BuildConfig.h"

namespace Tavlo::AppInfo {

// Reverse-DNS identifier fixed at build time.
inline QString appIdentifier()
{
    return QString::fromLatin1(BuildConfig::AppIdentifier);
}
inline QString version()
{
    return QString::fromLatin1(BuildConfig::Version);
}

// Host names of the meeting service and its provider. These are fixed: the
// shipped application cannot be pointed elsewhere.
inline constexpr char MeetHost[] = "meet.google.com";
inline constexpr char CalendarHost[] = "calendar.google.com";
inline constexpr char AccountsHost[] = "accounts.google.com";
inline constexpr char ProviderRootDomain[] = "google.com";
inline constexpr char ApiDomain[] = "googleapis.com";

// The browser identity of the web views (user agent and client hints)
// follows the engine Tavlo runs on: core/web/BrowserIdentity.h.

} // namespace Tavlo::AppInfo
