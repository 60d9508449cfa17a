#include "core/calendar/CalendarEvent.h"

#include <QLocale>

namespace Tavlo {

QString CalendarEvent::startLabel() const
{
    if (!start)
        return QStringLiteral("No time");
    return QLocale().toString(start->toLocalTime(), QStringLiteral("ddd d MMM, HH:mm"));
}

namespace {
template <typename T>
void combineOptional(QtPrivate::QHashCombine &combine, size_t &seed, const std::optional<T> &value)
{
    // A presence marker first, so that an absent value and an empty one differ.
    seed = combine(seed, value.has_value());
    if (value)
        seed = combine(seed, *value);
}
} // namespace

size_t qHash(const CalendarEvent &event, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, event.id);
    seed = combine(seed, event.summary);
    combineOptional(combine, seed, event.start);
    combineOptional(combine, seed, event.end);
    combineOptional(combine, seed, event.meetLink);
    combineOptional(combine, seed, event.htmlLink);
    combineOptional(combine, seed, event.location);
    return seed;
}

} // namespace Tavlo
