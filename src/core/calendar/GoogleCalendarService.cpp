#include "core/calendar/GoogleCalendarService.h"

#include "core/app/Clock.h"
#include "core/app/CredentialsResource.h"
#include "core/keychain/KeychainStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>
#include <QUuid>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcCalendar, "tavlo.calendar")

namespace Tavlo {

namespace {
constexpr int RequestTimeoutMs = 60'000;
// Tokens are dropped a minute before the provider says they expire.
constexpr qint64 ExpiryMarginSeconds = 60;
constexpr qint64 DefaultLifetimeSeconds = 3600 - ExpiryMarginSeconds;

QString utcInternetDateTime(const QDateTime &instant)
{
    // Whole seconds with "Z", e.g. 2025-03-01T08:15:30Z.
    QDateTime utc = instant.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

// A whole number given as "expires_in"; anything else (a string, a fraction,
// a number too large for an instant) counts as missing.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double Limit = 1e12; // about 30 000 years
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > Limit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Seedings in flight, so that a reader of the client secret (the credential
// embedding mode) can wait until the resource's secret is in the keychain.
struct SeedingState
{
    int pending = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
};

SeedingState &seeding()
{
    static SeedingState state;
    return state;
}

void finishOneSeeding()
{
    SeedingState &state = seeding();
    if (--state.pending > 0)
        return;
    const auto waiters = std::exchange(state.waiters, {});
    for (const auto &[context, callback] : waiters) {
        if (context)
            QMetaObject::invokeMethod(context, callback, Qt::QueuedConnection);
    }
}

// Counts one seeding as in flight until the keychain's answer has been
// handled, or until that answer is dropped unrun (then the count is ended on
// the GUI thread, whichever thread lets go of the last copy).
class SeedingTicket final
{
public:
    SeedingTicket() { ++seeding().pending; }
    ~SeedingTicket()
    {
        if (!m_finished && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), &finishOneSeeding, Qt::QueuedConnection);
    }
    Q_DISABLE_COPY_MOVE(SeedingTicket)

    // On the GUI thread, once the answer has been handled.
    void finish()
    {
        if (!std::exchange(m_finished, true))
            finishOneSeeding();
    }

private:
    bool m_finished = false;
};

const QString &refreshAccount()
{
    static const QString account = QString::fromLatin1(GoogleCalendarService::RefreshAccount);
    return account;
}

const QString &clientSecretAccount()
{
    static const QString account = QString::fromLatin1(GoogleCalendarService::ClientSecretAccount);
    return account;
}

std::optional<QString> resourceClientSecret()
{
    return CredentialsResource::resourceCredential(QString::fromLatin1(CredentialsResource::ClientSecretKey));
}
} // namespace

GoogleCalendarService::GoogleCalendarService(QObject *parent)
    : GoogleCalendarService(KeychainStore::instance(), Clock::system(), GoogleEndpoints{}, parent)
{}

GoogleCalendarService::GoogleCalendarService(KeychainStore &keychain, const Clock &clock,
                                             GoogleEndpoints endpoints, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_clock(clock), m_endpoints(std::move(endpoints)),
      m_network(new QNetworkAccessManager(this))
{
    // The signed-in state is the refresh token's presence; learn it without
    // waiting, from memory when the store knows it, else from the keychain.
    if (m_keychain.isCached(refreshAccount()))
        QMetaObject::invokeMethod(
            this, [this] { setIsSignedIn(true); }, Qt::QueuedConnection);
    else
        m_keychain.exists(refreshAccount(), this, [this](bool found) { setIsSignedIn(found); });
}

GoogleCalendarService::~GoogleCalendarService() = default;

GoogleCalendarService &GoogleCalendarService::instance()
{
    static GoogleCalendarService *service = new GoogleCalendarService();
    return *service;
}

void GoogleCalendarService::setLastError(const std::optional<QString> &error)
{
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void GoogleCalendarService::setUpcomingEvents(CalendarEventList events)
{
    m_upcomingEvents = std::move(events);
    Q_EMIT upcomingEventsChanged();
}

void GoogleCalendarService::setIsSignedIn(bool signedIn)
{
    m_isSignedIn = signedIn;
    Q_EMIT isSignedInChanged();
}

template <typename T>
void GoogleCalendarService::finishLater(const ResultCallback<T> &done, CalendarResult<T> result)
{
    QMetaObject::invokeMethod(
        this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

// ---- sign-in -------------------------------------------------------------------

std::optional<QUrl> GoogleCalendarService::authorizationURL(const QString &clientID)
{
    return authorizationURL(clientID, QString::fromLatin1(OAuth::LoopbackRedirectUri));
}

std::optional<QUrl> GoogleCalendarService::authorizationURL(const QString &clientID, const QString &redirectUri)
{
    m_redirectUri = redirectUri;
    const PkcePair pkce = generatePKCE();
    m_codeVerifier = pkce.verifier;
    m_oauthState = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    QUrl url(m_endpoints.auth, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;

    const std::pair<QString, QString> items[] = {
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QString::fromLatin1(OAuth::ScopeCalendarEvents) + u' ' +
                                      QString::fromLatin1(OAuth::ScopeCalendarReadonly)},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("code_challenge"), pkce.challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), *m_oauthState},
    };
    // Encoded by hand: a "+" or "&" in a client ID must reach the provider as
    // itself, which a form-decoding server only guarantees when it is escaped.
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> GoogleCalendarService::codeFromRedirect(const QUrl &url) const
{
    if (url.host().isEmpty() || url.host() != QLatin1String(OAuth::LoopbackHost))
        return std::nullopt;
    if (!url.path().startsWith(QLatin1String(OAuth::CallbackPath)))
        return std::nullopt;
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return std::nullopt;

    auto firstValue = [&items](QLatin1String name) -> std::optional<QString> {
        for (const auto &[key, value] : items) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    };
    const std::optional<QString> state = firstValue(QLatin1String("state"));
    if (!state || !m_oauthState || *state != *m_oauthState)
        return std::nullopt;
    const std::optional<QString> code = firstValue(QLatin1String("code"));
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

// ---- tokens --------------------------------------------------------------------

void GoogleCalendarService::exchangeCode(const QString &code, const QString &clientID, Completion done)
{
    exchangeCodeForResult(code, clientID, [done](const CalendarResult<Done> &result) {
        done(result.ok() ? std::nullopt : std::optional(result.failure().description()));
    });
}

void GoogleCalendarService::exchangeCodeForResult(const QString &code, const QString &clientID,
                                                  ResultCallback<Done> done)
{
    if (!m_codeVerifier) {
        qCWarning(lcCalendar, "exchange aborted: no PKCE verifier (sign-in flow restarted?)");
        finishLater<Done>(done, CalendarError::notSignedIn());
        return;
    }
    qCInfo(lcCalendar, "exchanging auth code (len=%lld)…",
           static_cast<long long>(CalendarRequests::characterCount(code)));

    CalendarRequests::FormPairs pairs{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), m_redirectUri},
        {QStringLiteral("code_verifier"), *m_codeVerifier},
    };
    tokenRequest(std::move(pairs), [this, done](const HttpAnswer &answer) {
        if (answer.transportFailure) {
            done(*answer.transportFailure);
            return;
        }
        if (const auto error = checkHTTPStatus(answer.status, answer.body)) {
            const QString body =
                CalendarRequests::decodeUtf8(answer.body).value_or(QStringLiteral("(undecodable)"));
            qCWarning(lcCalendar, "exchange FAILED: %ls body=%ls", qUtf16Printable(error->description()),
                      qUtf16Printable(body));
            done(*error);
            return;
        }
        qCInfo(lcCalendar, "exchange OK");

        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            done(CalendarFailure::json(parseError.errorString()));
            return;
        }
        if (document.isObject()) {
            const QJsonObject response = document.object();
            const QJsonValue refreshToken = response.value(QLatin1String("refresh_token"));
            if (refreshToken.isString()) {
                m_keychain.set(refreshToken.toString(), refreshAccount());
                setIsSignedIn(true);
            }
            setTokens(response);
        }
        m_codeVerifier.reset();
        done(Done{});
    });
}

void GoogleCalendarService::setTokens(const QJsonObject &response)
{
    const QJsonValue accessToken = response.value(QLatin1String("access_token"));
    if (!accessToken.isString())
        return;
    m_accessToken = accessToken.toString();
    const std::optional<qint64> expiresIn = wholeSeconds(response.value(QLatin1String("expires_in")));
    const qint64 lifetime = expiresIn ? *expiresIn - ExpiryMarginSeconds : DefaultLifetimeSeconds;
    m_accessTokenExpiry = m_clock.now().addSecs(lifetime);
}

void GoogleCalendarService::validAccessToken(const QString &clientID, ResultCallback<QString> done)
{
    if (m_accessToken && m_accessTokenExpiry && *m_accessTokenExpiry > m_clock.now()) {
        finishLater<QString>(done, *m_accessToken);
        return;
    }
    m_keychain.get(refreshAccount(), this,
                   [this, clientID, done](const std::optional<QString> &refreshToken) {
                       if (!refreshToken) {
                           done(CalendarError::notSignedIn());
                           return;
                       }
                       CalendarRequests::FormPairs pairs{
                           {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                           {QStringLiteral("refresh_token"), *refreshToken},
                           {QStringLiteral("client_id"), clientID},
                       };
                       tokenRequest(std::move(pairs), [this, done](const HttpAnswer &answer) {
                           if (const auto failure = answer.failure()) {
                               done(*failure);
                               return;
                           }
                           QJsonParseError parseError{};
                           const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
                           if (parseError.error != QJsonParseError::NoError) {
                               done(CalendarFailure::json(parseError.errorString()));
                               return;
                           }
                           // A refresh token in this answer is ignored: the stored one stays.
                           if (document.isObject() &&
                               document.object().value(QLatin1String("access_token")).isString()) {
                               setTokens(document.object());
                               done(*m_accessToken);
                               return;
                           }
                           done(CalendarError::notSignedIn());
                       });
                   });
}

void GoogleCalendarService::signOut()
{
    m_keychain.remove(refreshAccount());
    m_accessToken.reset();
    setIsSignedIn(false);
    setUpcomingEvents({});
}

void GoogleCalendarService::storeResourceClientSecret()
{
    storeResourceClientSecret(KeychainStore::instance());
}

void GoogleCalendarService::storeResourceClientSecret(KeychainStore &keychain)
{
    const std::optional<QString> secret = resourceClientSecret();
    if (!secret)
        return;
    if (keychain.isCached(clientSecretAccount()))
        return;
    auto ticket = std::make_shared<SeedingTicket>();
    // An existing keychain secret (entered by the user) is never replaced.
    keychain.exists(clientSecretAccount(), &keychain, [&keychain, secret, ticket](bool found) {
        if (!found)
            keychain.set(*secret, clientSecretAccount());
        ticket->finish();
    });
}

void GoogleCalendarService::afterClientSecretSeeding(QObject *context, std::function<void()> callback)
{
    SeedingState &state = seeding();
    if (state.pending > 0)
        state.waiters.append({QPointer<QObject>(context), std::move(callback)});
    else
        QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}

void GoogleCalendarService::resolveClientSecret(SecretCallback done)
{
    if (const auto secret = resourceClientSecret()) {
        QMetaObject::invokeMethod(
            this, [done, secret] { done(secret); }, Qt::QueuedConnection);
        return;
    }
    m_keychain.get(clientSecretAccount(), this, std::move(done));
}

// ---- requests ------------------------------------------------------------------

void GoogleCalendarService::send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                                 AnswerCallback done)
{
    request.setTransferTimeout(RequestTimeoutMs);
    // Requests carry a bearer token or the client secret: never follow a
    // redirect that would hand them to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply =
        verb == "GET" ? m_network->get(request) : m_network->sendCustomRequest(request, verb, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        HttpAnswer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        const QNetworkReply::NetworkError error = reply->error();
        // HTTP answers outside 2xx also come with an error code here; only a
        // failure without an answer, or one that broke the connection, is a
        // transport failure.
        if (error != QNetworkReply::NoError && (!answer.status || error < QNetworkReply::ContentAccessDenied))
            answer.transportFailure = CalendarFailure::transport(error, reply->errorString());
        else
            answer.body = reply->readAll();
        done(answer);
    });
}

void GoogleCalendarService::tokenRequest(CalendarRequests::FormPairs pairs, AnswerCallback done)
{
    resolveClientSecret([this, pairs = std::move(pairs), done](const std::optional<QString> &secret) mutable {
        if (secret)
            pairs.append({QStringLiteral("client_secret"), *secret});
        QNetworkRequest request{QUrl(m_endpoints.token)};
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        send(request, "POST", formEncode(pairs), done);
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

// ---- events --------------------------------------------------------------------

void GoogleCalendarService::fetchUpcomingEvents(const QString &calendarID, const QString &clientID,
                                                int maxResults, ResultCallback<CalendarEventList> done)
{
    validAccessToken(clientID, [this, calendarID, maxResults, done](const CalendarResult<QString> &token) {
        if (!token.ok()) {
            done(token.failure());
            return;
        }
        QUrl url(eventsUrlText(m_endpoints.calendarApiBase, calendarID), QUrl::StrictMode);
        if (!url.isValid()) {
            done(CalendarFailure::invalidUrl(
                QStringLiteral("The calendar ID does not form a valid address.")));
            return;
        }
        QUrlQuery query;
        query.setQueryItems({
            {QStringLiteral("timeMin"), utcInternetDateTime(m_clock.now())},
            {QStringLiteral("singleEvents"), QStringLiteral("true")},
            {QStringLiteral("orderBy"), QStringLiteral("startTime")},
            {QStringLiteral("maxResults"), QString::number(maxResults)},
        });
        url.setQuery(query);

        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.value().toUtf8());
        send(request, "GET", {}, [this, done](const HttpAnswer &answer) {
            if (const auto failure = answer.failure()) {
                done(*failure);
                return;
            }
            CalendarEventList events = parseEvents(answer.body);
            setUpcomingEvents(events);
            done(std::move(events));
        });
    });
}

void GoogleCalendarService::createEvent(const QString &calendarID, const QString &clientID,
                                        const QString &title, const QDateTime &start, const QDateTime &end,
                                        const QStringList &attendees, bool wantsMeetLink,
                                        ResultCallback<CalendarEvent> done)
{
    validAccessToken(clientID, [=, this](const CalendarResult<QString> &token) {
        if (!token.ok()) {
            done(token.failure());
            return;
        }
        QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        if (zone.isEmpty())
            zone = QStringLiteral("UTC");
        auto when = [&zone](const QDateTime &instant) {
            return QJsonObject{{QStringLiteral("dateTime"), utcInternetDateTime(instant)},
                               {QStringLiteral("timeZone"), zone}};
        };
        QJsonObject body{
            {QStringLiteral("summary"), title},
            {QStringLiteral("start"), when(start)},
            {QStringLiteral("end"), when(end)},
        };
        if (!attendees.isEmpty()) {
            QJsonArray list;
            for (const QString &email : attendees)
                list.append(QJsonObject{{QStringLiteral("email"), email}});
            body.insert(QStringLiteral("attendees"), list);
        }
        if (wantsMeetLink) {
            // A fresh request ID per call, so two creations never share a conference.
            const QJsonObject solution{{QStringLiteral("type"), QStringLiteral("hangoutsMeet")}};
            const QJsonObject createRequest{
                {QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {QStringLiteral("conferenceSolutionKey"), solution}};
            body.insert(QStringLiteral("conferenceData"),
                        QJsonObject{{QStringLiteral("createRequest"), createRequest}});
        }

        QUrl url(eventsUrlText(m_endpoints.calendarApiBase, calendarID), QUrl::StrictMode);
        if (!url.isValid()) {
            done(CalendarFailure::invalidUrl(
                QStringLiteral("The calendar ID does not form a valid address.")));
            return;
        }
        if (wantsMeetLink) {
            QUrlQuery query;
            query.setQueryItems({{QStringLiteral("conferenceDataVersion"), QStringLiteral("1")},
                                 {QStringLiteral("sendUpdates"), QStringLiteral("all")}});
            url.setQuery(query);
        }

        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.value().toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
             [=](const HttpAnswer &answer) {
                 if (const auto failure = answer.failure()) {
                     done(*failure);
                     return;
                 }
                 // The created event is read with the listing's parser, as the
                 // single element of an "items" array.
                 const QString text =
                     CalendarRequests::decodeUtf8(answer.body).value_or(QStringLiteral("{}"));
                 const CalendarEventList events =
                     parseEvents((QStringLiteral("{\"items\":[") + text + QStringLiteral("]}")).toUtf8());
                 if (!events.isEmpty()) {
                     done(events.first());
                     return;
                 }
                 CalendarEvent fallback;
                 fallback.id = QStringLiteral("created");
                 fallback.summary = title;
                 fallback.start = start;
                 fallback.end = end;
                 done(fallback);
             });
    });
}

} // namespace Tavlo
