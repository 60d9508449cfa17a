/*
 * Runs the OAuth session of GoogleCalendarService. authorizationURL makes a PKCE verifier and a
 * random state and builds the sign-in address; codeFromRedirect accepts the loopback redirect only
 * when its state matches; exchangeCodeForResult trades the code for tokens through tokenRequest.
 * accessTokenFor serves the cached access token until its expiry, and otherwise refreshes it with
 * the refresh token read from the keychain. Callbacks capture m_generation and m_signInAttempt and
 * compare them when the answer arrives. Sign-out, a new sign-in or an abandoned attempt bumps
 * these counters, so answers that arrive afterwards are dropped. Each token request carries a
 * client secret when one is found in the build's resource or the keychain, and seeding it into the
 * keychain is counted so that readers can wait for it.
 */
#include "core/calendar/GoogleCalendarService.h"

#include "core/app/Clock.h"
#include "core/app/CredentialsResource.h"
#include "core/calendar/CalendarServiceInternal.h"
#include "core/calendar/CalendarTransport.h"
#include "core/keychain/KeychainStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>

#include <cmath>
#include <memory>

// The token session: the sign-in address and its redirect, the code
// exchange, access tokens and their refresh, sign-out, and the client secret.

namespace Tavlo {

using CalendarInternal::clientSecretAccount;
using CalendarInternal::refreshAccount;

namespace {
// Tokens are dropped a minute before the provider says they expire.
constexpr qint64 ExpiryMarginSeconds = 60;
// Used when an answer has no usable expires_in: an hour less the margin, 3540 seconds.
constexpr qint64 DefaultLifetimeSeconds = 3600 - ExpiryMarginSeconds;

// A whole number given as "expires_in"; anything else (a string, a fraction,
// a number too large for an instant) counts as missing.
std::optional<qint64> wholeSeconds(const QJsonValue &value)
{
    // JSON numbers are doubles; a string or any other type is rejected.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double Limit = 1e12; // about 30 000 years
    // Example: 3599 passes, while 3599.5, NaN and 2e12 all fail.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > Limit)
        return std::nullopt;
    // Within the bound, the conversion to qint64 is exact.
    return static_cast<qint64>(number);
}

// The scopes a token answer says were granted ("scope", space-separated);
// nothing when it does not say.
std::optional<QStringList> scopesOf(const QJsonObject &response)
{
    const QJsonValue scope = response.value(QLatin1String("scope"));
    if (!scope.isString())
        return std::nullopt;
    // Empty entries from repeated spaces are skipped; an empty string gives an empty list, which
    // differs from no list at all.
    return scope.toString().split(u' ', Qt::SkipEmptyParts);
}

// Seedings in flight, so that a reader of the client secret (the credential
// embedding mode) can wait until the resource's secret is in the keychain.
struct SeedingState
{
    // Tickets still alive whose keychain answer has not been handled.
    int pending = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
};

SeedingState &seeding()
{
    // Process-wide, so every service and every seeding shares one count and one waiter list.
    static SeedingState state;
    return state;
}

void finishOneSeeding()
{
    SeedingState &state = seeding();
    // Waiters run only when the last seeding in flight ends; with two pending, the first to finish
    // leaves one and returns.
    if (--state.pending > 0)
        return;
    // The list is emptied before the calls are queued; each callback runs later in its context's
    // thread, and a waiter whose context has been destroyed is skipped.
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
    // Counts the seeding as soon as the ticket exists, before the keychain is even asked.
    SeedingTicket() { ++seeding().pending; }
    ~SeedingTicket()
    {
        // A ticket destroyed unfinished ends its count by a queued call on the application object,
        // unless the application is already gone.
        if (!m_finished && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), &finishOneSeeding, Qt::QueuedConnection);
    }
    Q_DISABLE_COPY_MOVE(SeedingTicket)

    // On the GUI thread, once the answer has been handled.
    void finish()
    {
        // exchange makes finish run its work once, so the count drops once per ticket even when
        // the destructor runs later.
        if (!std::exchange(m_finished, true))
            finishOneSeeding();
    }

private:
    bool m_finished = false;
};

std::optional<QString> resourceClientSecret()
{
    return CredentialsResource::resourceCredential(QString::fromLatin1(CredentialsResource::ClientSecretKey));
}
} // namespace

// ---- sign-in -------------------------------------------------------------------

std::optional<QUrl> GoogleCalendarService::authorizationURL(const QString &clientID)
{
    // Uses the fixed loopback address as the redirect.
    return authorizationURL(clientID, QString::fromLatin1(OAuth::LoopbackRedirectUri));
}

std::optional<QUrl> GoogleCalendarService::authorizationURL(const QString &clientID,
                                                            const QString &redirectUri)
{
    // Each new address leaves any exchange still pending from an earlier attempt holding an
    // attempt number that no longer matches.
    ++m_signInAttempt;
    m_redirectUri = redirectUri;
    const PkcePair pkce = generatePKCE();
    m_codeVerifier = pkce.verifier;
    // A fresh random state for each attempt; the redirect must echo exactly this value.
    m_oauthState = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // The verifier and state are already replaced when this check fails, so an earlier attempt's
    // redirect no longer matches either way.
    QUrl url(m_endpoints.auth, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;

    // Both calendar scopes are asked for; exchangeCodeForResult later checks the scopes the answer
    // says were granted.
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
        // toPercentEncoding leaves only unreserved ASCII as it is, so "+" becomes %2B and "&"
        // becomes %26.
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    }
    // StrictMode takes the already-encoded query as it stands.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> GoogleCalendarService::codeFromRedirect(const QUrl &url) const
{
    // Only the loopback host is accepted; an address without a host fails here first.
    if (url.host().isEmpty() || url.host() != QLatin1String(OAuth::LoopbackHost))
        return std::nullopt;
    // The path exactly: "/oauth/callbackX" or "/oauth/callback/../x" are
    // other addresses.
    if (url.path(QUrl::FullyEncoded) != QLatin1String(OAuth::CallbackPath))
        return std::nullopt;
    // Without a query there can be no code.
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return std::nullopt;

    // When a key repeats, only its first occurrence counts.
    auto firstValue = [&items](QLatin1String name) -> std::optional<QString> {
        for (const auto &[key, value] : items) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    };
    const std::optional<QString> state = firstValue(QLatin1String("state"));
    // With no attempt pending (state reset) or a state that differs, the redirect gives no code,
    // so a stale or foreign callback is ignored.
    if (!state || !m_oauthState || *state != *m_oauthState)
        return std::nullopt;
    const std::optional<QString> code = firstValue(QLatin1String("code"));
    // An empty code counts as none.
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

void GoogleCalendarService::abandonSignIn()
{
    // Bumping the attempt drops an exchange already in flight; clearing the verifier makes a later
    // exchange fail with notSignedIn before any request.
    ++m_signInAttempt;
    m_codeVerifier.reset();
    m_oauthState.reset();
}

// ---- tokens --------------------------------------------------------------------

namespace {
// The token endpoint's way of saying that a request without a client secret
// lacks one (Google's desktop clients must send theirs).
bool rejectsTheClient(const CalendarError &error)
{
    static const QStringList Codes{QStringLiteral("invalid_request"), QStringLiteral("invalid_client"),
                                   QStringLiteral("unauthorized_client")};
    // Only 400 or 401 combined with one of these codes counts; any other status with the same code
    // passes on as the HTTP error.
    return (error.statusCode() == 400 || error.statusCode() == 401) && Codes.contains(error.providerCode());
}
} // namespace

void GoogleCalendarService::exchangeCode(const QString &code, const QString &clientID, Completion done)
{
    exchangeCodeForResult(code, clientID, [done](const CalendarResult<Done> &result) {
        // Adapts to the plain completion: nullopt on success, the failure's user text otherwise.
        done(result.ok() ? std::nullopt : std::optional(result.failure().description()));
    });
}

void GoogleCalendarService::exchangeCodeForResult(const QString &code, const QString &clientID,
                                                  ResultCallback<Done> done)
{
    // Without a verifier (no attempt, or one abandoned or already used), the exchange fails before
    // any request is sent.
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
    // Both counters are captured now and compared when the answer arrives.
    const quint64 generation = m_generation;
    const quint64 attempt = m_signInAttempt;
    tokenRequest(std::move(pairs), [this, done, generation, attempt](const HttpAnswer &answer) {
        if (answer.transportFailure) {
            done(*answer.transportFailure);
            return;
        }
        if (const auto error = checkHTTPStatus(answer.status, answer.body)) {
            const QString body =
                CalendarRequests::decodeUtf8(answer.body).value_or(QStringLiteral("(undecodable)"));
            qCWarning(lcCalendar, "exchange FAILED: %ls body=%ls", qUtf16Printable(error->description()),
                      qUtf16Printable(body));
            // A client rejection when no secret was sent is reported as a missing secret instead
            // of the raw error; when a secret was sent, the provider's error stands.
            if (!answer.sentClientSecret && rejectsTheClient(*error))
                done(CalendarError::missingClientSecret());
            else
                done(*error);
            return;
        }
        // Signed out, or the sign-in was cancelled or started again, while
        // the provider answered: the tokens are not wanted.
        if (!isCurrent(generation) || attempt != m_signInAttempt) {
            qCInfo(lcCalendar, "exchange answer dropped: the sign-in ended meanwhile");
            done(CalendarError::notSignedIn());
            return;
        }
        qCInfo(lcCalendar, "exchange OK");

        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        // HTTP errors are handled above, so a parse error here concerns a success answer.
        if (parseError.error != QJsonParseError::NoError) {
            done(CalendarFailure::json(parseError.errorString()));
            return;
        }
        if (document.isObject()) {
            const QJsonObject response = document.object();
            // A user who unticked reading events on the consent page has
            // signed in to nothing Tavlo can use.
            const std::optional<QStringList> scopes = scopesOf(response);
            // Only an answer that lists scopes and names neither calendar scope is refused, and
            // its verifier is dropped so the code is not tried again; an answer without a scope
            // list is kept.
            if (scopes && !scopes->contains(QLatin1String(OAuth::ScopeCalendarEvents)) &&
                !scopes->contains(QLatin1String(OAuth::ScopeCalendarReadonly))) {
                qCWarning(lcCalendar, "sign-in granted no access to events; not kept");
                m_codeVerifier.reset();
                m_oauthState.reset();
                done(CalendarError::readAccessNotGranted());
                return;
            }
            const QJsonValue refreshToken = response.value(QLatin1String("refresh_token"));
            // Without a refresh token, the keychain, the generation and the signed-in state stay
            // as they were, and only the access token below is taken.
            if (refreshToken.isString()) {
                // A new sign-in: whatever earlier requests bring back is stale.
                ++m_generation;
                m_keychain.set(refreshToken.toString(), refreshAccount());
                setIsSignedIn(true);
            }
            // setTokens does nothing for an answer without an access token.
            setTokens(response);
        }
        // One code per sign-in: a second callback matches nothing.
        m_codeVerifier.reset();
        m_oauthState.reset();
        // A JSON answer that is not an object also ends here as success, storing nothing.
        done(Done{});
    });
}

void GoogleCalendarService::setTokens(const QJsonObject &response)
{
    const QJsonValue accessToken = response.value(QLatin1String("access_token"));
    if (!accessToken.isString())
        return;
    // Scopes are replaced only when the answer names them, so a refresh answer without scope keeps
    // the earlier grant.
    if (const std::optional<QStringList> scopes = scopesOf(response))
        m_grantedScopes = scopes;
    m_accessToken = accessToken.toString();
    const std::optional<qint64> expiresIn = wholeSeconds(response.value(QLatin1String("expires_in")));
    // Example: expires_in 3599 gives 3539 seconds; a missing or unusable value gives 3540.
    const qint64 lifetime = expiresIn ? *expiresIn - ExpiryMarginSeconds : DefaultLifetimeSeconds;
    m_accessTokenExpiry = m_clock.now().addSecs(lifetime);
}

bool GoogleCalendarService::mayCreateEvents() const
{
    // When no scope list is known, the answer is yes.
    return !m_grantedScopes || m_grantedScopes->contains(QLatin1String(OAuth::ScopeCalendarEvents));
}

void GoogleCalendarService::validAccessToken(const QString &clientID, ResultCallback<QString> done)
{
    // Uses the current generation, so the token belongs to the present sign-in.
    accessTokenFor(clientID, m_generation, std::move(done));
}

void GoogleCalendarService::accessTokenFor(const QString &clientID, quint64 generation,
                                           ResultCallback<QString> done)
{
    // A caller holding an older generation gets notSignedIn without any request.
    if (!isCurrent(generation)) {
        finishLater<QString>(done, CalendarError::notSignedIn());
        return;
    }
    // The cached token serves while its expiry, already shortened by the margin, lies ahead of the
    // clock.
    if (m_accessToken && m_accessTokenExpiry && *m_accessTokenExpiry > m_clock.now()) {
        finishLater<QString>(done, *m_accessToken);
        return;
    }
    m_keychain.get(refreshAccount(), this,
                   [this, clientID, generation, done](const std::optional<QString> &refreshToken) {
                       // No stored refresh token, or a sign-out during the keychain read, means
                       // not signed in.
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
                               // invalid_grant means the stored refresh token is no longer
                               // honoured: the service signs out and sets its error text before
                               // reporting the expiry.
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
                               // setTokens has just replaced m_accessToken, so done receives the
                               // new token.
                               setTokens(document.object());
                               done(*m_accessToken);
                               return;
                           }
                           // Any other shape of answer counts as not signed in.
                           done(CalendarError::notSignedIn());
                       });
                   });
}

void GoogleCalendarService::expireSignIn()
{
    qCWarning(lcCalendar, "the stored Google grant is no longer valid; signing out");
    // signOut bumps the generation, so requests still in flight for the old grant are dropped, and
    // it clears the listed events.
    signOut();
    setLastError(CalendarError::signInExpired().description());
}

void GoogleCalendarService::signOut()
{
    // Every callback holding the old generation now fails with notSignedIn or is ignored.
    ++m_generation;
    m_keychain.remove(refreshAccount());
    // The expiry may stay, since accessTokenFor also requires a token.
    m_accessToken.reset();
    m_grantedScopes.reset();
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
    // A build without a resource secret has nothing to seed.
    if (!secret)
        return;
    // A secret already cached needs no keychain round trip and no ticket.
    if (keychain.isCached(clientSecretAccount()))
        return;
    // Shared, so the ticket lives as long as any copy of the callback; a callback dropped unrun
    // still ends the count through the ticket's destructor.
    auto ticket = std::make_shared<SeedingTicket>();
    // An existing keychain secret (entered by the user) is never replaced.
    keychain.exists(clientSecretAccount(), &keychain, [&keychain, secret, ticket](bool found) {
        if (!found)
            keychain.set(*secret, clientSecretAccount());
        // Finished whether or not anything was written.
        ticket->finish();
    });
}

void GoogleCalendarService::afterClientSecretSeeding(QObject *context, std::function<void()> callback)
{
    SeedingState &state = seeding();
    // While a seeding is pending the callback waits in the list; otherwise it is queued at once,
    // so it never runs inside this call.
    if (state.pending > 0)
        state.waiters.append({QPointer<QObject>(context), std::move(callback)});
    else
        QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}

void GoogleCalendarService::resolveClientSecret(SecretCallback done)
{
    // The build's own secret goes ahead of the keychain and is delivered by a queued call, so done
    // never runs before this returns.
    if (const auto secret = resourceClientSecret()) {
        QMetaObject::invokeMethod(
            this, [done, secret] { done(secret); }, Qt::QueuedConnection);
        return;
    }
    // Otherwise the keychain's answer, which may be nullopt, is passed on.
    m_keychain.get(clientSecretAccount(), this, std::move(done));
}

void GoogleCalendarService::tokenRequest(CalendarRequests::FormPairs pairs, AnswerCallback done)
{
    // pairs is moved into the lambda, which is mutable so that the secret can be appended to that
    // copy.
    resolveClientSecret([this, pairs = std::move(pairs), done](const std::optional<QString> &secret) mutable {
        if (secret)
            pairs.append({QStringLiteral("client_secret"), *secret});
        QNetworkRequest request{QUrl(m_endpoints.token)};
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Recorded with the answer, so callers can tell a client rejection without a secret from
        // one with a secret.
        const bool sentClientSecret = secret.has_value();
        // The answer is taken by value so the flag can be set on it before it is handed to done.
        m_transport->send(request, "POST", formEncode(pairs), [done, sentClientSecret](HttpAnswer answer) {
            answer.sentClientSecret = sentClientSecret;
            done(answer);
        });
    });
}

} // namespace Tavlo
