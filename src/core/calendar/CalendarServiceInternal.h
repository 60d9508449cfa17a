#pragma once

// Shared by the files that make up GoogleCalendarService; not for other users.

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcCalendar)

namespace Tavlo::CalendarInternal {

// Whole seconds with "Z", e.g. 2025-03-01T08:15:30Z.
QString utcInternetDateTime(const QDateTime &instant);

// Keychain accounts of the refresh token and of the client secret.
const QString &refreshAccount();
const QString &clientSecretAccount();

} // namespace Tavlo::CalendarInternal
