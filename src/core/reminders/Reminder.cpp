/*
 * Builds the occurrence key that snoozes and dismissals are stored under, and spells each trigger
 * as text.
 */
#include "core/reminders/Reminder.h"

namespace Tavlo {

QString reminderKey(const QString &eventID, const QDateTime &start)
{
    // Integer division truncates toward zero, also before 1970.
    const qint64 seconds = start.toMSecsSinceEpoch() / 1000;
    return eventID + u'|' + QString::number(seconds);
}

const char *triggerName(Trigger trigger)
{
    switch (trigger) {
    case Trigger::LeadTime:
        return "leadTime";
    case Trigger::Snoozed:
        return "snoozed";
    }
    // Only a value outside both enumerators, such as one cast from an integer, gets here.
    return "?";
}

} // namespace Tavlo
