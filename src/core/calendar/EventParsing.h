#pragma once

#include "core/calendar/CalendarEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace Tavlo {

// Internet date-time (RFC 3339) as the calendar API writes it: whole seconds
// and "Z" or a ±hh:mm offset. Fractional seconds are not accepted.
class IsoDateParser final
{
public:
    IsoDateParser();
    // The instant in UTC, or nothing when the text is not of that form.
    std::optional<QDateTime> parse(const QString &text) const;

private:
    QRegularExpression m_pattern;
};

namespace EventParsing {
// One page of a listing: its events and the token of the next page, if the
// provider has more.
struct EventsPage
{
    CalendarEventList events;
    std::optional<QString> nextPageToken;
    // False when the body was not a JSON object at all (cut off, or a web
    // page): the page says nothing about the calendar.
    bool readable = true;
};

// The events of a listing body; anything but {"items": [objects…]} gives an
// empty list. Never fails.
CalendarEventList parseEvents(const QByteArray &body);
EventsPage parseEventsPage(const QByteArray &body);
CalendarEvent eventFromJSON(const QJsonObject &object, const IsoDateParser &dates);

// The first meeting link in free text (an event's location or description,
// plain or HTML), found by the router's link grammar. Only links count: a
// bare meeting code is too easily an ordinary hyphenated phrase.
std::optional<QUrl> firstMeetingLinkIn(const QString &text);
} // namespace EventParsing

} // namespace Tavlo
