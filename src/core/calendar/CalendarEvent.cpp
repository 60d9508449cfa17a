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
template <typename T> void combine(size_t &seed, const T &value)
{
    using ::qHash; // Tavlo::qHash would hide Qt's overloads
    seed ^= qHash(value) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
}

template <typename T> void combineOptional(size_t &seed, const std::optional<T> &value)
{
    // A presence marker first, so that an absent value and an empty one differ.
    combine(seed, value.has_value());
    if (value)
        combine(seed, *value);
}
} // namespace

size_t qHash(const CalendarEvent &event, size_t seed) noexcept
{
    combine(seed, event.id);
    combine(seed, event.summary);
    combineOptional(seed, event.start);
    combineOptional(seed, event.end);
    combineOptional(seed, event.meetLink);
    combineOptional(seed, event.htmlLink);
    combineOptional(seed, event.location);
    return seed;
}

} // namespace Tavlo
