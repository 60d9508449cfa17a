#include "core/calendar/GoogleCalendarService.h"

#include "core/calendar/CalendarServiceInternal.h"
#include "core/calendar/CalendarTransport.h"

#include <QNetworkRequest>

// The API client: Calendar requests with a bearer token, the one retry
// after a 401, and the events collection's address.

namespace Tavlo {

namespace {
// The API's answer to a token whose granted scopes do not cover the request.
bool lacksScope(const CalendarError &error)
{
    return error.statusCode() == 403 &&
           (error.reason() == QLatin1String("insufficientPermissions") ||
            error.providerCode() == QLatin1String("ACCESS_TOKEN_SCOPE_INSUFFICIENT") ||
            error.bodyText().contains(QLatin1String("insufficient authentication scopes")));
}
} // namespace

void GoogleCalendarService::apiRequest(const QString &clientID, quint64 generation, QNetworkRequest request,
                                       const QByteArray &verb, const QByteArray &body,
                                       ResultCallback<QByteArray> done, bool isRetry)
{
    accessTokenFor(clientID, generation, [=, this](const CalendarResult<QString> &token) mutable {
        if (!token.ok()) {
            done(token.failure());
            return;
        }
        request.setRawHeader("Authorization", "Bearer " + token.value().toUtf8());
        m_transport->send(request, verb, body, [=, this](const HttpAnswer &answer) {
            if (!isCurrent(generation)) {
                done(CalendarError::notSignedIn());
                return;
            }
            // The provider may end a token before its stated expiry (revoked,
            // password changed): drop it and try once with a fresh one.
            if (!answer.transportFailure && answer.status == 401 && !isRetry) {
                if (m_accessToken == token.value())
                    m_accessToken.reset();
                apiRequest(clientID, generation, request, verb, body, done, true);
                return;
            }
            // Refused again with a fresh token: the grant is no longer good.
            if (!answer.transportFailure && answer.status == 401) {
                qCWarning(lcCalendar, "the provider refused a fresh token; signing out");
                expireSignIn();
                done(CalendarError::signInExpired());
                return;
            }
            if (const auto failure = answer.failure(m_clock)) {
                if (const auto &error = failure->calendarError(); error && lacksScope(*error)) {
                    done(verb == "GET" ? CalendarError::readAccessNotGranted()
                                       : CalendarError::writeAccessNotGranted());
                    return;
                }
                done(*failure);
                return;
            }
            done(answer.body);
        });
    });
}

QString GoogleCalendarService::eventsUrlText(const QString &apiBase, const QString &calendarID)
{
    // Characters that can stand in a path segment as they are; an ID made of
    // them (such as "primary" or an address with "@") is sent unchanged.
    static const QByteArray SafeInSegment = QByteArrayLiteral("-._~!$&'()*+,;=:@");
    return apiBase + QString::fromLatin1(QUrl::toPercentEncoding(calendarID, SafeInSegment)) +
           QStringLiteral("/events");
}

} // namespace Tavlo
