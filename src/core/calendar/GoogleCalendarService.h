#pragma once

#include "core/calendar/CalendarError.h"
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarRequests.h"
#include "core/calendar/EventParsing.h"
#include "core/calendar/GoogleEndpoints.h"
#include "core/calendar/Pkce.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkRequest;

namespace Tavlo {

class CalendarTransport;
class Clock;
class KeychainStore;
class ListingSchedule;
struct HttpAnswer;

// The calendar integration: sign-in, tokens, event listing and meeting
// creation. One shared instance, used on the GUI thread; every asynchronous
// operation calls back on the GUI thread, never before it returns.
//
// Its work is spread over files by concern: the token session
// (CalendarTokens.cpp), the API client (CalendarApiClient.cpp, over
// CalendarTransport), listing (EventListing.cpp) with its schedule
// (ListingSchedule), and meeting creation (MeetingCreation.cpp).
class GoogleCalendarService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleCalendarService)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(Tavlo::CalendarEventList upcomingEvents READ upcomingEvents NOTIFY upcomingEventsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isListing READ isListing NOTIFY isListingChanged)

public:
    // Keychain account of the refresh token.
    static constexpr char RefreshAccount[] = "google-refresh-token";
    // Keychain account of an OAuth client secret entered by the user or
    // seeded from the credentials resource.
    static constexpr char ClientSecretAccount[] = "google-client-secret";
    // An answer larger than this is refused rather than parsed on the GUI
    // thread.
    static constexpr qint64 MaxAnswerBytes = 5 * 1024 * 1024;
    // Pages a listing follows at most to collect its events.
    static constexpr int MaxListingPages = 5;
    // The listing the reminders rely on covers at least this far ahead (and
    // at least WindowMinimumEvents events, for the sidebar), in pages of
    // WindowPageSize, at most WindowMaxPages of them.
    static constexpr qint64 WindowHorizonSeconds = 24 * 3600;
    static constexpr int WindowMinimumEvents = 20;
    static constexpr int WindowPageSize = 250;
    static constexpr int WindowMaxPages = 8;
    // How often, and how far apart, a created event is fetched again while
    // the provider is still adding its Meet conference.
    static constexpr int ConferencePollAttempts = 5;
    static constexpr std::chrono::milliseconds ConferencePollInterval{1000};

    // Finishes with nothing on success, or with the error's description.
    using Completion = std::function<void(const std::optional<QString> &errorDescription)>;
    template <typename T> using ResultCallback = std::function<void(const CalendarResult<T> &result)>;
    using SecretCallback = std::function<void(const std::optional<QString> &secret)>;

    // The shared keychain store, the system clock and Google's endpoints.
    explicit GoogleCalendarService(QObject *parent = nullptr);
    // What the automatic listing lists: the calendar and the OAuth client,
    // read at the moment of each listing.
    struct ListingSource
    {
        QString calendarID;
        QString clientID;
    };

    // Tests give their own keychain, clock and a fake provider's endpoints.
    GoogleCalendarService(KeychainStore &keychain, const Clock &clock, GoogleEndpoints endpoints,
                          QObject *parent = nullptr);
    ~GoogleCalendarService() override;

    static GoogleCalendarService &instance();

    bool isSignedIn() const { return m_isSignedIn; }
    CalendarEventList upcomingEvents() const { return m_upcomingEvents; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setLastError(const std::optional<QString> &error);

    // The event list the reminder self-test puts in place of upcomingEvents
    // while it runs; not observable.
    const std::optional<CalendarEventList> &upcomingTextOverrideForTest() const { return m_upcomingOverride; }
    void setUpcomingTextOverrideForTest(std::optional<CalendarEventList> events)
    {
        m_upcomingOverride = std::move(events);
    }

    // Held in memory only; not observable.
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QDateTime> &accessTokenExpiry() const { return m_accessTokenExpiry; }
    const std::optional<QString> &codeVerifier() const { return m_codeVerifier; }
    const std::optional<QString> &oauthState() const { return m_oauthState; }

    // ---- sign-in -------------------------------------------------------------
    static PkcePair generatePKCE() { return Pkce::generate(); }
    // A fresh PKCE pair and state, and the provider's consent page address;
    // nothing when the address cannot be formed. The redirect URI is the
    // fixed loopback address unless the caller listens on one of its own
    // (the browser sign-in); the code exchange sends the same URI.
    std::optional<QUrl> authorizationURL(const QString &clientID);
    std::optional<QUrl> authorizationURL(const QString &clientID, const QString &redirectUri);
    // The authorization code when the URL is the loopback redirect of the
    // sign-in in progress.
    std::optional<QString> codeFromRedirect(const QUrl &url) const;
    // The sign-in in progress is no longer wanted (cancelled, replaced):
    // an exchange still under way stores nothing, and no redirect matches.
    void abandonSignIn();

    // ---- tokens ----------------------------------------------------------------
    // Exchanges an authorization code for tokens; calls done on the GUI thread.
    void exchangeCode(const QString &code, const QString &clientID, Completion done);
    void exchangeCodeForResult(const QString &code, const QString &clientID, ResultCallback<Done> done);
    // A usable access token: the cached one while it is valid, otherwise a
    // fresh one from the stored refresh token. A grant the provider no longer
    // honours signs out (SignInExpired).
    void validAccessToken(const QString &clientID, ResultCallback<QString> done);
    // Forgets the refresh and access tokens and the listed events. Answers
    // to requests started before arrive as notSignedIn and change nothing.
    void signOut();

    // Copies the credentials resource's client secret into the keychain when
    // the keychain holds none. Returns at once; the keychain work is queued.
    static void storeResourceClientSecret();
    static void storeResourceClientSecret(KeychainStore &keychain);
    // Runs callback on context's thread once every seeding started so far
    // has finished (at once, queued, when none is running).
    static void afterClientSecretSeeding(QObject *context, std::function<void()> callback);
    // The resource's secret, else the keychain's, else nothing.
    void resolveClientSecret(SecretCallback done);

    static QByteArray formEncode(const CalendarRequests::FormPairs &pairs)
    {
        return CalendarRequests::formEncode(pairs);
    }
    static std::optional<CalendarError> checkHTTPStatus(std::optional<int> httpStatus, const QByteArray &body)
    {
        return CalendarRequests::checkHTTPStatus(httpStatus, body);
    }

    // ---- events ----------------------------------------------------------------
    static CalendarEventList parseEvents(const QByteArray &body) { return EventParsing::parseEvents(body); }
    static CalendarEvent eventFromJSON(const QJsonObject &object, const IsoDateParser &dates)
    {
        return EventParsing::eventFromJSON(object, dates);
    }
    // Lists the calendar's upcoming events, following the provider's pages
    // until maxResults are collected, and stores them in upcomingEvents. An
    // answer that cannot be read fails and leaves upcomingEvents as it was.
    void fetchUpcomingEvents(const QString &calendarID, const QString &clientID, int maxResults,
                             ResultCallback<CalendarEventList> done);
    // Lists what the reminders need: every event of the next
    // WindowHorizonSeconds and at least WindowMinimumEvents events, following
    // pages under WindowMaxPages; stores them in upcomingEvents.
    void fetchEventWindow(const QString &calendarID, const QString &clientID,
                          ResultCallback<CalendarEventList> done);

    // ---- listing without being asked ------------------------------------------
    // Where listings get their calendar and client. Without one, nothing is
    // listed.
    void setListingSource(std::function<ListingSource()> source) { m_listingSource = std::move(source); }
    // From now on lists by itself while signed in: now (when signed in),
    // right after a sign-in, every few minutes, after a wake from suspend
    // and when the network comes back. Never more than one listing at a
    // time; rate limits and server errors make it wait (ListingSchedule).
    void startAutomaticListing();
    bool automaticListingStarted() const { return m_automaticListing; }
    // The user's Refresh, and what the sidebar asks when it comes on screen:
    // a listing unless one is running or the provider asked to wait.
    void refreshEvents();
    // The computer woke up / the network came back.
    void noteWake();
    void noteNetworkBack();
    bool isListing() const;
    ListingSchedule &listingSchedule() { return *m_schedule; }

    // What the last token answer said was granted; nothing before one came.
    const std::optional<QStringList> &grantedScopes() const { return m_grantedScopes; }
    // Whether the sign-in may create events (unknown counts as yes).
    bool mayCreateEvents() const;
    // Creates an event, optionally with a new Meet conference, and invites
    // the attendees. While the provider is still adding the conference the
    // event is fetched again a few times; the result's conferenceStatus
    // tells how that ended. Leaves upcomingEvents alone; the caller lists
    // again.
    void createEvent(const QString &calendarID, const QString &clientID, const QString &title,
                     const QDateTime &start, const QDateTime &end, const QStringList &attendees,
                     bool wantsMeetLink, ResultCallback<CalendarEvent> done);
    // Tests shorten the wait between fetches of a pending conference.
    void setConferencePollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // The events collection address of a calendar. The ID goes in unchanged
    // when it can; otherwise it is percent-encoded, so that an ID holding a
    // space, "/", "?" or "#" names that calendar and nothing else.
    static QString eventsUrlText(const QString &apiBase, const QString &calendarID);

Q_SIGNALS:
    void isSignedInChanged();
    void upcomingEventsChanged();
    void lastErrorChanged();
    void isListingChanged();

protected:
    void setUpcomingEvents(CalendarEventList events);

private:
    using AnswerCallback = std::function<void(const HttpAnswer &answer)>;

    struct Listing;
    struct ConferencePoll;

    void setIsSignedIn(bool signedIn);
    void setTokens(const QJsonObject &response);
    void tokenRequest(CalendarRequests::FormPairs pairs, AnswerCallback done);
    // The token of the sign-in the generation belongs to.
    void accessTokenFor(const QString &clientID, quint64 generation, ResultCallback<QString> done);
    // A Calendar API request with a bearer token. A 401 drops the token and
    // tries once more with a fresh one; an answer for an earlier sign-in
    // fails with notSignedIn.
    void apiRequest(const QString &clientID, quint64 generation, QNetworkRequest request,
                    const QByteArray &verb, const QByteArray &body, ResultCallback<QByteArray> done,
                    bool isRetry = false);
    void startListing(const std::shared_ptr<Listing> &listing, const QString &calendarID);
    void fetchPage(const std::shared_ptr<Listing> &listing, const std::optional<QString> &pageToken);
    void listForSchedule(std::function<void(const CalendarFailure *failure)> finished);
    void updateAutomaticListing(bool signedInJustNow);
    void pollConference(const std::shared_ptr<ConferencePoll> &poll);
    // The provider no longer honours the stored grant.
    void expireSignIn();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    template <typename T> void finishLater(const ResultCallback<T> &done, CalendarResult<T> result)
    {
        QMetaObject::invokeMethod(
            this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    }

    KeychainStore &m_keychain;
    const Clock &m_clock;
    const GoogleEndpoints m_endpoints;
    CalendarTransport *m_transport = nullptr;
    ListingSchedule *m_schedule = nullptr;
    std::function<ListingSource()> m_listingSource;
    bool m_automaticListing = false;
    std::optional<QStringList> m_grantedScopes;
    // Changes with every authorization URL and abandoned sign-in: a code
    // exchange stores its tokens only while its sign-in is still the one
    // wanted.
    quint64 m_signInAttempt = 0;

    bool m_isSignedIn = false;
    CalendarEventList m_upcomingEvents;
    std::optional<CalendarEventList> m_upcomingOverride;
    std::optional<QString> m_lastError;
    std::optional<QString> m_accessToken;
    std::optional<QDateTime> m_accessTokenExpiry;
    std::optional<QString> m_codeVerifier;
    std::optional<QString> m_oauthState;
    QString m_redirectUri = QString::fromLatin1(OAuth::LoopbackRedirectUri);
    // Changes at every sign-in and sign-out, so that answers to requests of
    // an earlier sign-in can be told apart and dropped.
    quint64 m_generation = 0;
    std::chrono::milliseconds m_pollInterval = ConferencePollInterval;
};

} // namespace Tavlo
