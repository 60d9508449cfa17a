#pragma once

#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/AppActivator.h"
#include "core/reminders/ReminderService.h"
#include "support/TempUserDirs.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace Tavlo::Test {

// Counts activations and keeps their tokens; the desktop one is tested with
// real windows on its own.
class CountingActivator final : public AppActivator
{
public:
    using AppActivator::activateApplication;
    void activateApplication(const QString &activationToken) override
    {
        ++count;
        tokens.append(activationToken);
    }
    int count = 0;
    QStringList tokens;
};

inline QDateTime utc(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone::utc());
}

inline QUrl meetUrl(const QString &code)
{
    return QUrl(QStringLiteral("https://meet.google.com/") + code);
}

inline CalendarEvent meeting(const QString &id, const QDateTime &start,
                             std::optional<QUrl> link = meetUrl(QStringLiteral("abc-defg-hij")))
{
    CalendarEvent event;
    event.id = id;
    event.summary = QStringLiteral("Meeting ") + id;
    event.start = start;
    event.end = start.addSecs(1800);
    event.meetLink = std::move(link);
    return event;
}

// A reminder engine on a store of its own in a temporary folder, the real
// settings, router and calendar service, and a clock that only moves when
// told.
struct ReminderFixture
{
    TempUserDirs dirs;
    KeyValueStore defaults{dirs.settingsFile()};
    SettingsStore settings{defaults};
    MeetRouter router{defaults};
    GoogleCalendarService calendar;
    ManualClock clock{utc(9, 0)};
    CountingActivator activator;
    ReminderService service{calendar, settings, router, defaults, clock, &activator};

    void setEvents(const CalendarEventList &events) { calendar.setUpcomingTextOverrideForTest(events); }
    void at(const QDateTime &now) { clock.setNow(now); }
    void evaluateAt(const QDateTime &now)
    {
        clock.setNow(now);
        service.evaluate();
    }
};

} // namespace Tavlo::Test

namespace QTest {
// Readable failure messages for reminders.
template <> inline char *toString(const std::optional<Tavlo::Reminder> &reminder)
{
    if (!reminder)
        return qstrdup("(no reminder)");
    const QString text =
        QStringLiteral("Reminder(%1, \"%2\", %3, %4, %5)")
            .arg(reminder->eventID, reminder->title, reminder->start.toString(Qt::ISODateWithMs),
                 reminder->meetLink ? reminder->meetLink->toString() : QStringLiteral("no link"),
                 QString::fromLatin1(Tavlo::triggerName(reminder->trigger)));
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest
