/*
 * Gives CalendarEvent three things: its sidebar time label, a hash that walks the same fields as
 * equality, and two judgements used by reminders and the scheduling sheet. The judgements are
 * whether an event may remind, and what to say when a created event has no Meet link to show.
 */
#include "core/calendar/CalendarEvent.h"

#include <QLocale>
#include <QStringList>

namespace Tavlo {

QString CalendarEvent::startLabel() const
{
    if (!start)
        return QStringLiteral("No time");
    // QLocale() is the default locale, and toLocalTime moves the instant into the system zone, so
    // the same event reads differently on differently set up machines.
    return QLocale().toString(start->toLocalTime(), QStringLiteral("ddd d MMM, HH:mm"));
}

namespace {
template <typename T> void combine(size_t &seed, const T &value)
{
    using ::qHash; // Tavlo::qHash would hide Qt's overloads
    // Each field's hash is mixed into the running seed together with shifts of the seed itself, so
    // the order of combine calls changes the result; keep that order matching the fields.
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
    combine(seed, event.declined);
    combine(seed, event.eventType);
    // The enum is hashed through its integer value.
    combine(seed, static_cast<int>(event.conferenceStatus));
    return seed;
}

bool wantsReminder(const CalendarEvent &event)
{
    // A declined event never reminds, whatever its type.
    if (event.declined)
        return false;
    static const QStringList NoMeeting{QStringLiteral("outOfOffice"), QStringLiteral("focusTime"),
                                       QStringLiteral("workingLocation"), QStringLiteral("birthday")};
    // Any eventType not in this list counts as a meeting and may remind, including "default",
    // "fromGmail" and kinds the provider adds later.
    return !NoMeeting.contains(event.eventType);
}

std::optional<QString> conferenceNotice(const CalendarEvent &event)
{
    // A link already on the event leaves nothing to explain, whatever the status says.
    if (event.meetLink)
        return std::nullopt;
    switch (event.conferenceStatus) {
    case ConferenceStatus::Failure:
        return QStringLiteral("The meeting was created, but Google could not add a Meet link to it.");
    case ConferenceStatus::Pending:
        return QStringLiteral("The meeting was created; Google is still adding its Meet link. "
                              "Refresh the list in a moment to see it.");
    // No create request, or one that succeeded, gives no notice.
    case ConferenceStatus::None:
    case ConferenceStatus::Success:
        break;
    }
    return std::nullopt;
}

} // namespace Tavlo
