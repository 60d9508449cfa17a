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

// The user agent of every web view Tavlo shows Meet in. Meet serves its full
// app only to browsers it knows, so it names a current Chrome; the system is
// the one the engine really runs on, so that Meet takes its Chrome-on-Linux
// paths (Ctrl shortcuts, Linux media handling).
inline constexpr char MeetUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 "
                                        "(KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

} // namespace Tavlo::AppInfo
