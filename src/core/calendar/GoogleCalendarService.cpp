#include "core/calendar/GoogleCalendarService.h"

#include <QTimer>

namespace Tavlo {

GoogleCalendarService::GoogleCalendarService(QObject *parent) : QObject(parent) {}

GoogleCalendarService::~GoogleCalendarService() = default;

GoogleCalendarService &GoogleCalendarService::instance()
{
    static GoogleCalendarService *service = new GoogleCalendarService();
    return *service;
}

void GoogleCalendarService::setLastError(const std::optional<QString> &error)
{
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void GoogleCalendarService::setUpcomingEvents(CalendarEventList events)
{
    m_upcomingEvents = std::move(events);
    Q_EMIT upcomingEventsChanged();
}

std::optional<QString> GoogleCalendarService::codeFromRedirect(const QUrl &) const
{
    return std::nullopt;
}

void GoogleCalendarService::exchangeCode(const QString &, const QString &, Completion done)
{
    QTimer::singleShot(0, this, [done] { done(QStringLiteral("sign-in is not available yet")); });
}

} // namespace Tavlo
