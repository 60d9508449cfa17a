#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tavlo {

// Where the provider stands with a conference it was asked to add to an
// event (its create request's status).
enum class ConferenceStatus
{
    None, // no create request in the event
    Pending,
    Success,
    Failure
};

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
    // The user's own attendee entry (the one marked "self") has declined.
    bool declined = false;
    // The provider's kind of event: "default", "outOfOffice", "focusTime",
    // "workingLocation", "birthday", "fromGmail", or a kind added later.
    QString eventType = QStringLiteral("default");
    ConferenceStatus conferenceStatus = ConferenceStatus::None;

    // The sidebar's time text: "No time" for an event without a start time
    // (all-day events), otherwise the start in the user's locale and zone,
    // for example "Sat 1 Mar, 09:15".
    QString startLabel() const;

    friend bool operator==(const CalendarEvent &, const CalendarEvent &) = default;
};

using CalendarEventList = QList<CalendarEvent>;

// Covers the same fields as equality, in declaration order.
size_t qHash(const CalendarEvent &event, size_t seed = 0) noexcept;

// Whether a reminder may come up for the event: not for one the user has
// declined, nor for entries that are no meeting to attend (out of office,
// focus time, working location, birthdays). The sidebar lists them all.
bool wantsReminder(const CalendarEvent &event);

// What the scheduling sheet says about a created event's Meet link when it
// has none to show: the provider failed to add one, or is still at it.
std::optional<QString> conferenceNotice(const CalendarEvent &event);

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::CalendarEvent)
