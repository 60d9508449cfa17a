/*
 * Turns the time left before a reminder's start into the texts of its panel and of its full-screen
 * alert, both measured in whole seconds by one shared helper.
 */
#include "core/reminders/ReminderCountdown.h"

namespace Tavlo {
namespace {

constexpr qint64 SecondsPerMinute = 60;
constexpr qint64 SecondsPerHour = 3600;

} // namespace

qint64 secondsUntilStart(const QDateTime &start, const QDateTime &now)
{
    // Integer division truncates toward zero: 0.9 s before the start is 0 s.
    return now.msecsTo(start) / 1000;
}

QString panelCountdownText(const Reminder &reminder, const QDateTime &now, const QLocale &locale,
                           const QTimeZone &zone)
{
    const qint64 s = secondsUntilStart(reminder.start, now);
    QString text;
    // Covers anything under one whole second, a start already past included: 0.9 s ahead truncates
    // to 0 and reads "starting now".
    if (s < 1)
        text = QStringLiteral("starting now");
    else if (s < SecondsPerMinute)
        text = QStringLiteral("starts in ") + QString::number(s) + u's';
    else if (s < SecondsPerHour)
        text = QStringLiteral("starts in ") + QString::number(s / SecondsPerMinute) + QStringLiteral(" min");
    else
        text = QStringLiteral("starts at ") +
               locale.toString(reminder.start.toTimeZone(zone).time(), QLocale::ShortFormat);
    // Appended after every form, the clock-time one included.
    if (reminder.trigger == Trigger::Snoozed)
        text += QStringLiteral(" (snoozed)");
    return text;
}

QString fullScreenCountdownText(const QDateTime &start, const QDateTime &now)
{
    const qint64 s = secondsUntilStart(start, now);
    if (s < 1)
        return QStringLiteral("Starting now");
    if (s < SecondsPerMinute)
        return QStringLiteral("Starts in ") + QString::number(s) + u's';
    // Minutes and leftover seconds with no hour step: 3725 s reads "Starts in 62 min 5s".
    return QStringLiteral("Starts in ") + QString::number(s / SecondsPerMinute) + QStringLiteral(" min ") +
           QString::number(s % SecondsPerMinute) + u's';
}

} // namespace Tavlo
