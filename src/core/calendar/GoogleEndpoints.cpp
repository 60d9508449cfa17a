/*
 * Picks the provider addresses: Google's defaults, or the addresses of a local test provider named
 * by an environment variable once its value passes a strict loopback check.
 */
#include "core/calendar/GoogleEndpoints.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEndpoints, "tavlo.calendar")

namespace Tavlo {

GoogleEndpoints GoogleEndpoints::forThisProcess()
{
    if (!qEnvironmentVariableIsSet(TestProviderVariable))
        return {};
    return forTestProvider(qEnvironmentVariable(TestProviderVariable));
}

GoogleEndpoints GoogleEndpoints::forTestProvider(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    // url.port() is -1 when the address has no port, so a port is required. The path may only be
    // empty or "/".
    const bool usable = url.isValid() && url.scheme() == QLatin1String("http") &&
                        url.host() == QLatin1String("127.0.0.1") && url.port() > 0 &&
                        url.userInfo().isEmpty() && (url.path().isEmpty() || url.path() == u"/") &&
                        !url.hasQuery() && !url.hasFragment();
    if (!usable) {
        qCWarning(lcEndpoints, "%s ignored: only http://127.0.0.1:<port> is taken", TestProviderVariable);
        return {};
    }
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(url.port());
    qCInfo(lcEndpoints, "calendar requests go to the test provider at %s", qUtf8Printable(base));
    GoogleEndpoints endpoints;
    endpoints.auth = base + QStringLiteral("/o/oauth2/v2/auth");
    endpoints.token = base + QStringLiteral("/token");
    endpoints.calendarApiBase = base + QStringLiteral("/calendar/v3/calendars/");
    return endpoints;
}

} // namespace Tavlo
