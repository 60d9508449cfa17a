/*
 * Gives each destination kind its address. The three fixed addresses are built once from the
 * meeting and calendar host names and then reused.
 */
#include "core/app/Destination.h"

#include "core/app/AppInfo.h"

namespace Tavlo {

QUrl Destination::homeUrl()
{
    // The function-local static is built on the first call, thread-safely under C++11, and the
    // same QUrl is returned after that.
    static const QUrl url(QStringLiteral("https://%1/").arg(QLatin1String(AppInfo::MeetHost)));
    return url;
}

QUrl Destination::newMeetingUrl()
{
    static const QUrl url(QStringLiteral("https://%1/new").arg(QLatin1String(AppInfo::MeetHost)));
    return url;
}

QUrl Destination::calendarUrl()
{
    static const QUrl url(
        QStringLiteral("https://%1/calendar/u/0/r/week").arg(QLatin1String(AppInfo::CalendarHost)));
    return url;
}

QUrl Destination::url() const
{
    switch (m_kind) {
    case Kind::Join:
        return m_joinUrl;
    case Kind::Home:
        return homeUrl();
    case Kind::NewMeeting:
        return newMeetingUrl();
    case Kind::Calendar:
        return calendarUrl();
    }
    // Reached only for a Kind value outside the enumerators, which falls back to the home page.
    return homeUrl();
}

} // namespace Tavlo
