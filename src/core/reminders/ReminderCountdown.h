#pragma once

#include "core/reminders/Reminder.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace Tavlo {

// Whole seconds from now until the start, truncated toward zero (negative
// once the start has passed).
qint64 secondsUntilStart(const QDateTime &start, const QDateTime &now);

// The reminder panel's countdown: "starting now", "starts in 42s",
// "starts in 4 min", or an hour or more ahead "starts at" and the start's
// time of day in the locale's short form, in the given time zone. A snoozed
// reminder carries " (snoozed)".
QString panelCountdownText(const Reminder &reminder, const QDateTime &now, const QLocale &locale = QLocale(),
                           const QTimeZone &zone = QTimeZone::systemTimeZone());

// The full-screen alert's countdown: "Starting now", "Starts in 42s",
// "Starts in 3 min 5s". It never says whether the reminder was snoozed.
QString fullScreenCountdownText(const QDateTime &start, const QDateTime &now);

} // namespace Tavlo
