#pragma once

#include "core/calendar/CalendarEvent.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tavlo {

// Why a reminder is up.
enum class Trigger
{
    LeadTime, // the event's lead window opened
    Snoozed,  // a snooze for it ran out
};

// One reminder that is up. Only the trigger changes after it is created.
struct Reminder
{
    QString eventID;
    QString title;
    QDateTime start;
    std::optional<QUrl> meetLink;
    Trigger trigger = Trigger::LeadTime;

    friend bool operator==(const Reminder &, const Reminder &) = default;
};

// Names one occurrence of an event: its id, "|", and its start in whole
// seconds since 1970 (truncated toward zero). A moved event gets a new key,
// so snoozes and dismissals never follow it to its new time.
QString reminderKey(const QString &eventID, const QDateTime &start);
inline QString reminderKey(const Reminder &reminder)
{
    return reminderKey(reminder.eventID, reminder.start);
}

const char *triggerName(Trigger trigger);

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::Reminder)
Q_DECLARE_METATYPE(std::optional<Tavlo::Reminder>)
