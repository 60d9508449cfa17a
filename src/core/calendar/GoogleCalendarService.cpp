#include "core/calendar/GoogleCalendarService.h"

#include "core/app/Clock.h"
#include "core/app/CredentialsResource.h"
#include "core/calendar/TimeZoneName.h"
#include "core/keychain/KeychainStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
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
    : GoogleCalendarService(KeychainStore::instance(), Clock::system(), GoogleEndpoints::forThisProcess(), parent)
{}

GoogleCalendarService::GoogleCalendarService(KeychainStore &keychain, const Clock &clock,
                                             GoogleEndpoints endpoints, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_clock(clock), m_endpoints(std::move(endpoints)),
      m_network(new QNetworkAccessManager(this))
{
    // The signed-in state is the refresh token's presence; learn it without
    // waiting, from memory when the store knows it, else from the keychain.
    // A sign-in or sign-out before the answer is newer news than it.
    const quint64 generation = m_generation;
    if (m_keychain.isCached(refreshAccount())) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (isCurrent(generation))
                    setIsSignedIn(true);
            },
            Qt::QueuedConnection);
    } else {
        m_keychain.exists(refreshAccount(), this, [this, generation](bool found) {
            if (isCurrent(generation))
                setIsSignedIn(found);
        });
    }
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

std::optional<QUrl> GoogleCalendarService::authorizationURL(const QString &clientID,
                                                            const QString &redirectUri)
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

namespace {
// The token endpoint's way of saying that a request without a client secret
// lacks one (Google's desktop clients must send theirs).
bool rejectsTheClient(const CalendarError &error)
{
    static const QStringList Codes{QStringLiteral("invalid_request"), QStringLiteral("invalid_client"),
                                   QStringLiteral("unauthorized_client")};
    return (error.statusCode() == 400 || error.statusCode() == 401) && Codes.contains(error.providerCode());
}
} // namespace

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
    const quint64 generation = m_generation;
    tokenRequest(std::move(pairs), [this, done, generation](const HttpAnswer &answer) {
        if (answer.transportFailure) {
            done(*answer.transportFailure);
            return;
        }
        if (const auto error = checkHTTPStatus(answer.status, answer.body)) {
            const QString body =
                CalendarRequests::decodeUtf8(answer.body).value_or(QStringLiteral("(undecodable)"));
            qCWarning(lcCalendar, "exchange FAILED: %ls body=%ls", qUtf16Printable(error->description()),
                      qUtf16Printable(body));
            if (!answer.sentClientSecret && rejectsTheClient(*error))
                done(CalendarError::missingClientSecret());
            else
                done(*error);
            return;
        }
        // Signed out while the provider answered: the tokens are not wanted.
        if (!isCurrent(generation)) {
            qCInfo(lcCalendar, "exchange answer dropped: signed out meanwhile");
            done(CalendarError::notSignedIn());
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
                // A new sign-in: whatever earlier requests bring back is stale.
                ++m_generation;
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
    accessTokenFor(clientID, m_generation, std::move(done));
}

void GoogleCalendarService::accessTokenFor(const QString &clientID, quint64 generation,
                                           ResultCallback<QString> done)
{
    if (!isCurrent(generation)) {
        finishLater<QString>(done, CalendarError::notSignedIn());
        return;
    }
    if (m_accessToken && m_accessTokenExpiry && *m_accessTokenExpiry > m_clock.now()) {
        finishLater<QString>(done, *m_accessToken);
        return;
    }
    m_keychain.get(refreshAccount(), this,
                   [this, clientID, generation, done](const std::optional<QString> &refreshToken) {
                       if (!refreshToken || !isCurrent(generation)) {
                           done(CalendarError::notSignedIn());
                           return;
                       }
                       CalendarRequests::FormPairs pairs{
                           {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                           {QStringLiteral("refresh_token"), *refreshToken},
                           {QStringLiteral("client_id"), clientID},
                       };
                       tokenRequest(std::move(pairs), [this, done, generation](const HttpAnswer &answer) {
                           // A token for a sign-in that has ended must not come back.
                           if (!isCurrent(generation)) {
                               done(CalendarError::notSignedIn());
                               return;
                           }
                           if (answer.transportFailure) {
                               done(*answer.transportFailure);
                               return;
                           }
                           if (const auto error = checkHTTPStatus(answer.status, answer.body)) {
                               if (error->providerCode() == QLatin1String("invalid_grant")) {
                                   expireSignIn();
                                   done(CalendarError::signInExpired());
                               } else if (!answer.sentClientSecret && rejectsTheClient(*error)) {
                                   done(CalendarError::missingClientSecret());
                               } else {
                                   done(*error);
                               }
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

void GoogleCalendarService::expireSignIn()
{
    qCWarning(lcCalendar, "the stored Google grant is no longer valid; signing out");
    signOut();
    setLastError(CalendarError::signInExpired().description());
}

void GoogleCalendarService::signOut()
{
    ++m_generation;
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

namespace {
// The errors Qt derives from an HTTP status outside 2xx. Any other error
// means the answer did not arrive whole (a broken connection, a body that
// does not decompress), whatever status came first.
bool isStatusError(QNetworkReply::NetworkError error, std::optional<int> status)
{
    if (!status || (*status >= 200 && *status <= 299))
        return false;
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}
} // namespace

void GoogleCalendarService::send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                                 AnswerCallback done)
{
    request.setTransferTimeout(RequestTimeoutMs);
    // Requests carry a bearer token or the client secret: never follow a
    // redirect that would hand them to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply =
        verb == "GET" ? m_network->get(request) : m_network->sendCustomRequest(request, verb, body);
    // Counted after decompression, so a small compressed answer that unpacks
    // to a huge one is stopped too.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > MaxAnswerBytes || total > MaxAnswerBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done, tooLarge] {
        reply->deleteLater();
        HttpAnswer answer;
        if (*tooLarge) {
            answer.transportFailure = CalendarFailure::tooLarge(
                QStringLiteral("Google's answer was larger than ") +
                QString::number(MaxAnswerBytes / (1024 * 1024)) + QStringLiteral(" MB and was not read."));
            done(answer);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        const QNetworkReply::NetworkError error = reply->error();
        // An HTTP answer outside 2xx also comes with an error code; that one
        // is left to the status check.
        if (error != QNetworkReply::NoError && !isStatusError(error, answer.status))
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
        const bool sentClientSecret = secret.has_value();
        send(request, "POST", formEncode(pairs), [done, sentClientSecret](HttpAnswer answer) {
            answer.sentClientSecret = sentClientSecret;
            done(answer);
        });
    });
}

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
        send(request, verb, body, [=, this](const HttpAnswer &answer) {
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
            if (const auto failure = answer.failure()) {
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

// ---- events --------------------------------------------------------------------

struct GoogleCalendarService::Listing
{
    QString clientID;
    quint64 generation = 0;
    QUrl url;
    QString timeMin;
    int maxResults = 0;
    int pages = 0;
    CalendarEventList events;
    ResultCallback<CalendarEventList> done;
};

void GoogleCalendarService::fetchUpcomingEvents(const QString &calendarID, const QString &clientID,
                                                int maxResults, ResultCallback<CalendarEventList> done)
{
    const QUrl url(eventsUrlText(m_endpoints.calendarApiBase, calendarID), QUrl::StrictMode);
    if (!url.isValid()) {
        // The token is still checked first, as for any listing.
        accessTokenFor(clientID, m_generation, [done](const CalendarResult<QString> &token) {
            if (!token.ok())
                done(token.failure());
            else
                done(CalendarFailure::invalidUrl(
                    QStringLiteral("The calendar ID does not form a valid address.")));
        });
        return;
    }
    auto listing = std::make_shared<Listing>();
    listing->clientID = clientID;
    listing->generation = m_generation;
    listing->url = url;
    // One lower bound for every page: the provider ties its page tokens to
    // the query they continue.
    listing->timeMin = utcInternetDateTime(m_clock.now());
    listing->maxResults = maxResults;
    listing->done = std::move(done);
    fetchPage(listing, std::nullopt);
}

void GoogleCalendarService::fetchPage(const std::shared_ptr<Listing> &listing,
                                      const std::optional<QString> &pageToken)
{
    QUrlQuery query;
    query.setQueryItems({
        {QStringLiteral("timeMin"), listing->timeMin},
        {QStringLiteral("singleEvents"), QStringLiteral("true")},
        {QStringLiteral("orderBy"), QStringLiteral("startTime")},
        {QStringLiteral("maxResults"), QString::number(listing->maxResults)},
    });
    if (pageToken)
        query.addQueryItem(QStringLiteral("pageToken"), *pageToken);
    QUrl url = listing->url;
    url.setQuery(query);

    apiRequest(listing->clientID, listing->generation, QNetworkRequest(url), "GET", {},
               [this, listing](const CalendarResult<QByteArray> &body) {
                   if (!body.ok()) {
                       listing->done(body.failure());
                       return;
                   }
                   // A page may be short, or empty, while more follow.
                   EventParsing::EventsPage page = EventParsing::parseEventsPage(body.value());
                   listing->events.append(page.events);
                   ++listing->pages;
                   if (listing->events.size() < listing->maxResults && page.nextPageToken &&
                       listing->pages < MaxListingPages) {
                       fetchPage(listing, page.nextPageToken);
                       return;
                   }
                   CalendarEventList events = listing->events.mid(0, std::max(listing->maxResults, 0));
                   setUpcomingEvents(events);
                   listing->done(std::move(events));
               });
}

struct GoogleCalendarService::ConferencePoll
{
    QString clientID;
    quint64 generation = 0;
    QUrl eventUrl;
    int attemptsLeft = 0;
    CalendarEvent event;
    ResultCallback<CalendarEvent> done;
};

void GoogleCalendarService::createEvent(const QString &calendarID, const QString &clientID,
                                        const QString &title, const QDateTime &start, const QDateTime &end,
                                        const QStringList &attendees, bool wantsMeetLink,
                                        ResultCallback<CalendarEvent> done)
{
    const QString zone = TimeZoneName::forRequests();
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

    const QString eventsUrl = eventsUrlText(m_endpoints.calendarApiBase, calendarID);
    QUrl url(eventsUrl, QUrl::StrictMode);
    const quint64 generation = m_generation;
    if (!url.isValid()) {
        accessTokenFor(clientID, generation, [done](const CalendarResult<QString> &token) {
            if (!token.ok())
                done(token.failure());
            else
                done(CalendarFailure::invalidUrl(
                    QStringLiteral("The calendar ID does not form a valid address.")));
        });
        return;
    }
    // The provider tells attendees only when asked to, whether or not the
    // meeting has a Meet link.
    QUrlQuery query;
    if (wantsMeetLink)
        query.addQueryItem(QStringLiteral("conferenceDataVersion"), QStringLiteral("1"));
    if (wantsMeetLink || !attendees.isEmpty())
        query.addQueryItem(QStringLiteral("sendUpdates"), QStringLiteral("all"));
    if (!query.isEmpty())
        url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    apiRequest(
        clientID, generation, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
        [=, this](const CalendarResult<QByteArray> &answer) {
            if (!answer.ok()) {
                done(answer.failure());
                return;
            }
            // The created event is read with the listing's parser, as the
            // single element of an "items" array.
            const QString text = CalendarRequests::decodeUtf8(answer.value()).value_or(QStringLiteral("{}"));
            const CalendarEventList events =
                parseEvents((QStringLiteral("{\"items\":[") + text + QStringLiteral("]}")).toUtf8());
            if (events.isEmpty()) {
                CalendarEvent fallback;
                fallback.id = QStringLiteral("created");
                fallback.summary = title;
                fallback.start = start;
                fallback.end = end;
                done(fallback);
                return;
            }
            const CalendarEvent &created = events.first();
            // The provider may still be adding the conference: look again a
            // few times, until it has a link or has given up.
            const QJsonValue id = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("id"));
            if (created.conferenceStatus != ConferenceStatus::Pending || created.meetLink || !id.isString()) {
                done(created);
                return;
            }
            auto poll = std::make_shared<ConferencePoll>();
            poll->clientID = clientID;
            poll->generation = generation;
            poll->eventUrl =
                QUrl(eventsUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id.toString(), "-._~")),
                     QUrl::StrictMode);
            poll->attemptsLeft = ConferencePollAttempts;
            poll->event = created;
            poll->done = done;
            if (!poll->eventUrl.isValid()) {
                done(created);
                return;
            }
            pollConference(poll);
        });
}

void GoogleCalendarService::pollConference(const std::shared_ptr<ConferencePoll> &poll)
{
    QTimer::singleShot(m_pollInterval, this, [this, poll] {
        apiRequest(poll->clientID, poll->generation, QNetworkRequest(poll->eventUrl), "GET", {},
                   [this, poll](const CalendarResult<QByteArray> &answer) {
                       // The event exists whatever this fetch brings: a failed
                       // fetch only ends the waiting.
                       if (!answer.ok()) {
                           qCInfo(lcCalendar, "fetching the created event failed: %ls",
                                  qUtf16Printable(answer.failure().description()));
                           poll->done(poll->event);
                           return;
                       }
                       const CalendarEventList events = parseEvents(QByteArrayLiteral("{\"items\":[") +
                                                                    answer.value() + QByteArrayLiteral("]}"));
                       if (!events.isEmpty())
                           poll->event = events.first();
                       if (poll->event.conferenceStatus == ConferenceStatus::Pending &&
                           !poll->event.meetLink && --poll->attemptsLeft > 0) {
                           pollConference(poll);
                           return;
                       }
                       poll->done(poll->event);
                   });
    });
}

} // namespace Tavlo
