#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tavlo {

// One calendar event, as listed by the calendar API.
struct CalendarEvent
{
    QString id;
    QString summary;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QUrl> meetLink;
    std::optional<QUrl> htmlLink;
    std::optional<QString> location;

    // The sidebar's time text: "No time" for an event without a start time
    // (all-day events), otherwise the start in the user's locale and zone,
    // for example "Sat 1 Mar, 09:15".
    QString startLabel() const;

    friend bool operator==(const CalendarEvent &, const CalendarEvent &) = default;
};

using CalendarEventList = QList<CalendarEvent>;

// Covers the same seven fields as equality, in declaration order.
size_t qHash(const CalendarEvent &event, size_t seed = 0) noexcept;

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::CalendarEvent)
