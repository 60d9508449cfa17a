#pragma once

#include <QDateTime>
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

    friend bool operator==(const CalendarEvent &, const CalendarEvent &) = default;
};

using CalendarEventList = QList<CalendarEvent>;

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::CalendarEvent)
