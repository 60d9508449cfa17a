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
// app only to browsers it knows.
inline constexpr char MeetUserAgent[] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                                        "(KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

} // namespace Tavlo::AppInfo
