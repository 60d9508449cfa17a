#pragma once

#include <QString>

namespace Tavlo {

// The provider's fixed addresses. Shipped code uses the defaults; tests
// construct a GoogleEndpoints of their own (pointing at a fake provider on
// 127.0.0.1), through the calendar service's constructor, or start the
// program with TAVLO_TEST_PROVIDER (see forThisProcess).
struct GoogleEndpoints
{
    static constexpr char TestProviderVariable[] = "TAVLO_TEST_PROVIDER";

    // Google's endpoints, unless the environment names a test provider as
    // "http://127.0.0.1:<port>": then that provider's "/o/oauth2/v2/auth",
    // "/token" and "/calendar/v3/calendars/". Only a plain-HTTP address on
    // the loopback interface is taken, so neither a web page nor a setting
    // can send Tavlo's tokens anywhere else; any other value is ignored
    // with a log line.
    static GoogleEndpoints forThisProcess();
    // The same decision for a given value of the variable.
    static GoogleEndpoints forTestProvider(const QString &value);

    static constexpr char AuthEndpoint[] = "https://accounts.google.com/o/oauth2/v2/auth";
    static constexpr char TokenEndpoint[] = "https://oauth2.googleapis.com/token";
    static constexpr char CalendarApiBase[] = "https://www.googleapis.com/calendar/v3/calendars/";

    QString auth = QString::fromLatin1(AuthEndpoint);
    QString token = QString::fromLatin1(TokenEndpoint);
    // Ends in "/calendar/v3/calendars/".
    QString calendarApiBase = QString::fromLatin1(CalendarApiBase);
};

namespace OAuth {
inline constexpr char LoopbackRedirectUri[] = "http://127.0.0.1:53682/oauth/callback";
inline constexpr char LoopbackHost[] = "127.0.0.1";
inline constexpr char CallbackPath[] = "/oauth/callback";
inline constexpr char ScopeCalendarEvents[] = "https://www.googleapis.com/auth/calendar.events";
inline constexpr char ScopeCalendarReadonly[] = "https://www.googleapis.com/auth/calendar.readonly";
} // namespace OAuth

} // namespace Tavlo
