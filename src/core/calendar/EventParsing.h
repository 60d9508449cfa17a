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
// The events of a listing body; anything but {"items": [objects…]} gives an
// empty list. Never fails.
CalendarEventList parseEvents(const QByteArray &body);
CalendarEvent eventFromJSON(const QJsonObject &object, const IsoDateParser &dates);
} // namespace EventParsing

} // namespace Tavlo
