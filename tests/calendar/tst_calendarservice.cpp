/*
 * Drives GoogleCalendarService against a local FakeGoogleProvider, and against a RawHttpServer for
 * broken transport answers. The tests check the forms and queries it sends, what it keeps in the
 * keychain and in memory, and how it reports each failure. init builds a fresh set for every test:
 * temporary user dirs, a test keychain, a ManualClock fixed at 08:15:30.250 UTC on 1 March 2025,
 * the started provider and a service on the provider's endpoints. cleanup removes the service
 * before the keychain it was built on. signIn stores a refresh token and recreates the service, so
 * the first call needing an access token makes one refresh POST. Because the clock only moves by
 * hand, expiry, back-off and listing periods are exact to the second.
 */
#include "CalendarTestSupport.h"

#include "RawHttpServer.h"
#include "core/app/Clock.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/ListingSchedule.h"
#include "core/calendar/TimeZoneName.h"
#include "core/keychain/QtKeychainBackend.h"
#include "core/keychain/SecretBackend.h"
#include "support/FakeGoogleProvider.h"
#include "support/TempUserDirs.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>

#include <atomic>
#include <ctime>

using namespace Tavlo;
using Test::FakeGoogleProvider;
using Fields = QList<std::pair<QString, QString>>;

namespace {
// The account names come from the service's own constants, so tests read and clear exactly the
// entries it writes.
const QString ClientID = QStringLiteral("test-client.apps.googleusercontent.com");
const QString RefreshAccount = QString::fromLatin1(GoogleCalendarService::RefreshAccount);
const QString SecretAccount = QString::fromLatin1(GoogleCalendarService::ClientSecretAccount);

// `extra` must begin with a comma. tokenAnswer("at-1", R"(, "expires_in": 3600)") gives
// {"access_token": "at-1", "token_type": "Bearer", "expires_in": 3600}.
QByteArray tokenAnswer(const QByteArray &accessToken, const QByteArray &extra = {})
{
    return R"({"access_token": ")" + accessToken + R"(", "token_type": "Bearer")" + extra + "}";
}

// Starts an operation and hands back where its result will be, for tests
// that act while it is under way.
template <typename T> using Pending = std::shared_ptr<std::optional<CalendarResult<T>>>;

// The callback holds its own copy of the shared pointer, so a result that arrives late is written
// into a live object even after the caller's scope has ended.
template <typename T, typename Start> Pending<T> begin(Start start)
{
    auto result = std::make_shared<std::optional<CalendarResult<T>>>();
    start([result](const CalendarResult<T> &value) { result->emplace(value); });
    return result;
}

template <typename T> bool finished(const Pending<T> &pending)
{
    // Spins the event loop for up to 15 seconds and returns false if no result has arrived by
    // then.
    return QTest::qWaitFor([&pending] { return pending->has_value(); }, 15000);
}

QString failureText(const std::optional<CalendarResult<CalendarEventList>> &result)
{
    // Empty both when there is no result and when the listing succeeded, so tests that need to
    // tell the two apart check `result` on its own.
    return result && !result->ok() ? result->failure().description() : QString();
}

// The real keychain, with reads that can be held back: shows what the
// service does when the keychain answers late.
class GatedSecretBackend final : public SecretBackend
{
public:
    // m_real is the platform keychain backend under the given service name; this class only adds a
    // gate in front of its reads.
    explicit GatedSecretBackend(const QString &serviceName) : m_real(serviceName) {}

    QString serviceName() const override { return m_real.serviceName(); }
    ReadResult read(const QString &account) override
    {
        // The flag is checked when a read starts, so a read that began before hold() is not
        // stopped. While holding, each read waits on the semaphore.
        if (m_holding)
            m_gate.acquire();
        const ReadResult result = m_real.read(account);
        // The counter goes up only after the real read returns, so readsDone counts finished
        // reads, not ones still blocked.
        ++m_readsDone;
        return result;
    }
    // Writes and removals never wait, so a sign-in can store its refresh token while start-up
    // reads are held.
    Status write(const QString &account, const QString &value) override
    {
        return m_real.write(account, value);
    }
    Status remove(const QString &account) override { return m_real.remove(account); }

    void hold() { m_holding = true; }
    // The flag is cleared first so that new reads skip the gate. Then 1000 permits let up to that
    // many already-blocked reads go on.
    void release()
    {
        m_holding = false;
        m_gate.release(1000);
    }
    int readsDone() const { return m_readsDone; }

private:
    QtKeychainBackend m_real;
    // Atomics keep the flag and the counter consistent if read runs on a different thread from the
    // test that calls hold and release.
    std::atomic<bool> m_holding = false;
    std::atomic<int> m_readsDone = 0;
    QSemaphore m_gate;
};

// Collects every log line while it lives, to show what never reaches a log.
class LogCapture final
{
public:
    // The comma sets s_current before the handler is installed, so the first message already finds
    // its capture. Only one capture can be active, because s_current is a single pointer.
    LogCapture() { s_current = this, m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        // The previous handler is restored before s_current is cleared, so no message can reach
        // handle once the capture is gone.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(LogCapture)

    QStringList lines() const
    {
        // Copies the lines under the lock, so callers get a snapshot and never touch m_lines while
        // another thread appends.
        QMutexLocker locker(&m_lock);
        return m_lines;
    }
    // The lines are joined with newlines, so one check searches the whole log and finds a secret
    // wherever it appears.
    bool contains(const QString &text) const { return lines().join(u'\n').contains(text); }

private:
    // Messages are stored and not passed on to the previous handler, so nothing is printed while a
    // capture lives. The lock is there because Qt can call a message handler from any thread.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current) {
            QMutexLocker locker(&s_current->m_lock);
            s_current->m_lines << message;
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};
} // namespace

class CalendarServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void exchangeSendsTheFormInOrder_data();
    void exchangeSendsTheFormInOrder();
    void exchangeLogsLengthsOnly();
    void exchangeWithoutVerifierMakesNoRequest();
    void secondExchangeWithTheSameCodeFails();
    void exchangeFailures_data();
    void exchangeFailures();
    void tokenLifetime_data();
    void tokenLifetime();
    void accessTokenIsReusedUntilItsExpiry();
    void refreshFailures_data();
    void refreshFailures();
    void crossOriginRedirectIsNotFollowed();
    void signOutForgetsTokensAndEvents();
    void signedInStateAtCreation();
    void resourceSecretSeedsAnEmptyKeychainOnly();
    void listingSendsTheQueryInOrder();
    void listingAddressesTheCalendar_data();
    void listingAddressesTheCalendar();
    void listingOfOddAnswers_data();
    void listingOfOddAnswers();
    void listingFailuresKeepTheEvents_data();
    void listingFailuresKeepTheEvents();
    void creationRequest_data();
    void creationRequest();
    void creationAnswers_data();
    void creationAnswers();
    void creationNeedsSignIn();

    // Answers that are not what they seem, and sign-out races.
    void brokenAnswerWithSuccessStatusFails_data();
    void brokenAnswerWithSuccessStatusFails();
    void oversizedAnswersAreRefused_data();
    void oversizedAnswersAreRefused();
    void signOutDropsAnswersOfTheEarlierSignIn_data();
    void signOutDropsAnswersOfTheEarlierSignIn();
    void lateStartUpAnswerDoesNotUndoASignIn();
    void creationSendsAnIanaZoneName_data();
    void creationSendsAnIanaZoneName();

    // The real API's behaviour.
    void listingFollowsPages_data();
    void listingFollowsPages();
    void pendingConferenceIsFetchedAgain_data();
    void pendingConferenceIsFetchedAgain();
    void unauthorizedRequestRefreshesOnce_data();
    void unauthorizedRequestRefreshesOnce();
    void revokedGrantSignsOut_data();
    void revokedGrantSignsOut();
    void signInWithoutClientSecret_data();
    void signInWithoutClientSecret();

    // Listing what the reminders need, without being asked.
    void windowListingReachesADayAhead_data();
    void windowListingReachesADayAhead();
    void automaticListing();
    void providerAskingToSlowDown_data();
    void providerAskingToSlowDown();

    // Errors a user can read.
    void errorPagesAreOneLine_data();
    void errorPagesAreOneLine();
    void failedConnectionsInPlainWords();
    void grantedScopes_data();
    void grantedScopes();
    void insufficientScopeAnswerIsReadable_data();
    void insufficientScopeAnswerIsReadable();

private:
    // By default the refresh answer holds access token "at-1", valid for 3600 seconds.
    void signIn(const QByteArray &tokenBody = tokenAnswer("at-1", R"(, "expires_in": 3600)"));
    // Runs a successful exchange so the service holds a verifier first.
    std::optional<CalendarResult<Done>> exchange(const QString &code);

    std::unique_ptr<Test::TempUserDirs> m_dirs;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeGoogleProvider> m_provider;
    std::unique_ptr<GoogleCalendarService> m_service;
};

void CalendarServiceTest::init()
{
    // Each test gets its own temporary user dirs, so credentials resources written by one test
    // never reach another.
    m_dirs = std::make_unique<Test::TempUserDirs>();
    QVERIFY(m_dirs->isValid());
    m_keychain = Test::makeTestKeychain();
    // The clock's 250 ms show that request times drop milliseconds: timeMin is sent as
    // "2025-03-01T08:15:30Z".
    m_clock =
        std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 250), QTimeZone::utc()));
    m_provider = std::make_unique<FakeGoogleProvider>();
    // If the provider cannot listen, init fails here and the test does not run.
    QVERIFY(m_provider->start());
    // This service starts signed out, and it asks the keychain at creation whether a refresh token
    // exists.
    m_service = std::make_unique<GoogleCalendarService>(*m_keychain, *m_clock, m_provider->endpoints());
}

void CalendarServiceTest::cleanup()
{
    // The service goes first because it was built on the keychain and the provider's endpoints.
    // Then the keychain entries are cleared so that no token or secret carries over to the next
    // test.
    m_service.reset();
    Test::clearKeychain(*m_keychain, {RefreshAccount, SecretAccount});
    m_keychain.reset();
    m_provider.reset();
    m_clock.reset();
    m_dirs.reset();
}

void CalendarServiceTest::signIn(const QByteArray &tokenBody)
{
    // As after a launch with a stored refresh token: the service learns its
    // signed-in state when it is created.
    m_keychain->set(QStringLiteral("rt-1"), RefreshAccount);
    // Replacing m_service destroys the service made in init, so only the new one reads the stored
    // token.
    m_service = std::make_unique<GoogleCalendarService>(*m_keychain, *m_clock, m_provider->endpoints());
    // The keychain answers asynchronously, so this waits until the new service reports the
    // sign-in.
    QTRY_VERIFY(m_service->isSignedIn());
    // The token answer is set only now. No token request is made until something needs an access
    // token, which then causes exactly one refresh POST.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {200, tokenBody});
}

std::optional<CalendarResult<Done>> CalendarServiceTest::exchange(const QString &code)
{
    // Test::await passes a completion callback in and returns an optional result, which callers
    // check before reading it.
    return Test::await<Done>(
        [&](auto done) { m_service->exchangeCodeForResult(code, ClientID, std::move(done)); });
}

// ---- code exchange ---------------------------------------------------------------

void CalendarServiceTest::exchangeSendsTheFormInOrder_data()
{
    // "resourceSecret" is written to the credentials resource in the data home, and
    // "keychainSecret" to the client-secret account.
    QTest::addColumn<QString>("resourceSecret");
    QTest::addColumn<QString>("keychainSecret");
    QTest::addColumn<QString>("sentSecret"); // empty: no client_secret field at all

    // Without any secret the form has no client_secret field at all, not an empty one.
    QTest::newRow("no secret anywhere") << ""
                                        << ""
                                        << "";
    QTest::newRow("keychain secret") << ""
                                     << "kc-secret"
                                     << "kc-secret";
    // When both exist, the resource's secret is sent, not the keychain's.
    QTest::newRow("resource secret before keychain") << "res-secret"
                                                     << "kc-secret"
                                                     << "res-secret";
    // A secret with space, "+", "/" and "=" checks that the sent value is decoded back exactly.
    QTest::newRow("resource secret alone") << "res secret+/="
                                           << ""
                                           << "res secret+/=";
}

void CalendarServiceTest::exchangeSendsTheFormInOrder()
{
    QFETCH(QString, resourceSecret);
    QFETCH(QString, keychainSecret);
    QFETCH(QString, sentSecret);

    if (!resourceSecret.isEmpty()) {
        QVERIFY(Test::writeCredentialsResource(m_dirs->dataHome(),
                                               {{QStringLiteral("GOOGLE_CLIENT_SECRET"), resourceSecret}}));
    }
    // The keychain's set takes the value first and the account second.
    if (!keychainSecret.isEmpty())
        m_keychain->set(keychainSecret, SecretAccount);
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("at-1", R"(, "expires_in": 3600, "refresh_token": "rt-1")")});

    // authorizationURL creates the PKCE verifier that the exchange needs; it is read now so the
    // sent code_verifier can be compared with it.
    QVERIFY(m_service->authorizationURL(ClientID));
    const QString verifier = *m_service->codeVerifier();
    // The spy first waits for the keychain's answer at creation, then is cleared, so the count
    // below holds only the exchange's change.
    QSignalSpy signedIn(m_service.get(), &GoogleCalendarService::isSignedInChanged);
    QTRY_VERIFY(signedIn.count() >= 1); // the answer about the keychain at creation
    signedIn.clear();

    // The code holds "/", a space and "+" to check escaping in the form body.
    const auto result = exchange(QStringLiteral("4/0Ab c+d"));
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->failure().description()));

    const auto requests = m_provider->requests("POST", FakeGoogleProvider::tokenPath());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The fields go in this order, and client_secret comes last and only when one exists.
    Fields expected{{"grant_type", "authorization_code"},
                    {"code", "4/0Ab c+d"},
                    {"client_id", ClientID},
                    {"redirect_uri", "http://127.0.0.1:53682/oauth/callback"},
                    {"code_verifier", verifier}};
    if (!sentSecret.isEmpty())
        expected.append({"client_secret", sentSecret});
    QCOMPARE(requests[0].formFields(), expected);
    // "4/0Ab c+d" is sent as "4%2F0Ab%20c%2Bd". The trailing "&" shows that another field follows
    // the code.
    QVERIFY(requests[0].body.contains("code=4%2F0Ab%20c%2Bd&"));
    if (sentSecret.isEmpty())
        QVERIFY(!requests[0].body.contains("client_secret"));

    // Signed in: the refresh token is in the keychain, the access token in memory.
    QCOMPARE(signedIn.count(), 1);
    // After a successful exchange the state changes exactly once, from signed out to signed in.
    QVERIFY(m_service->isSignedIn());
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), QStringLiteral("rt-1"));
    QCOMPARE(m_service->accessToken(), QStringLiteral("at-1"));
    // The stored expiry is 60 seconds short of the lifetime: 3600 gives 3540.
    QCOMPARE(m_service->accessTokenExpiry(), m_clock->now().addSecs(3540));
    // The verifier is gone once used, so the same authorization cannot be exchanged twice.
    QCOMPARE(m_service->codeVerifier(), std::nullopt);
}

void CalendarServiceTest::exchangeLogsLengthsOnly()
{
    // The code is 16 characters long, so the log line reads "len=16" and shows only the length.
    const QString code = QStringLiteral("code-SECRET-1234");
    const QString secret = QStringLiteral("client-SECRET-xyz");
    // A secret in the resource makes the form include client_secret, so the log must also keep
    // that value out.
    QVERIFY(Test::writeCredentialsResource(m_dirs->dataHome(),
                                           {{QStringLiteral("GOOGLE_CLIENT_SECRET"), secret}}));
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("access-SECRET", R"(, "refresh_token": "refresh-SECRET")")});
    QVERIFY(m_service->authorizationURL(ClientID));
    const QString verifier = *m_service->codeVerifier();

    // The capture starts after the setup, so it holds only what the exchange logs.
    LogCapture logs;
    const auto result = exchange(code);
    QVERIFY(result && result->ok());
    QVERIFY(logs.contains(QStringLiteral("exchanging auth code (len=16)…")));
    QVERIFY(logs.contains(QStringLiteral("exchange OK")));
    // "SECRET" also matches the access and refresh tokens from the answer, since both contain it,
    // so no token reaches the log either.
    for (const QString &hidden : {code, secret, verifier, QStringLiteral("SECRET")})
        QVERIFY2(!logs.contains(hidden), qPrintable(logs.lines().join(u'\n')));
}

void CalendarServiceTest::exchangeWithoutVerifierMakesNoRequest()
{
    LogCapture logs;
    // authorizationURL was never called, so the service has no verifier to send.
    const auto result = exchange(QStringLiteral("abc"));
    QVERIFY(result);
    QVERIFY(!result->ok());
    // With no verifier the exchange fails with the notSignedIn error.
    QCOMPARE(result->failure().calendarError(), CalendarError::notSignedIn());
    QVERIFY(logs.contains(QStringLiteral("exchange aborted: no PKCE verifier (sign-in flow restarted?)")));
    // The exchange is refused before anything is sent to the provider.
    QVERIFY(m_provider->requests().isEmpty());
}

void CalendarServiceTest::secondExchangeWithTheSameCodeFails()
{
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("at-1", R"(, "refresh_token": "rt-1")")});
    QVERIFY(m_service->authorizationURL(ClientID));
    // The first exchange uses up the verifier, so the second call below has none.
    QVERIFY(exchange(QStringLiteral("abc"))->ok());
    QCOMPARE(m_provider->requests().size(), 1);

    // The shared description API used by the navigation code.
    std::optional<std::optional<QString>> description;
    // exchangeCode reports through an optional description; here it is the text of the notSignedIn
    // error.
    m_service->exchangeCode(QStringLiteral("abc"), ClientID,
                            [&description](const std::optional<QString> &error) { description = error; });
    QTRY_VERIFY(description.has_value());
    QCOMPARE(*description, QStringLiteral("Not signed in to Google Calendar."));
    // Still one request: the second exchange never reaches the provider.
    QCOMPARE(m_provider->requests().size(), 1);
}

void CalendarServiceTest::exchangeFailures_data()
{
    // "kind" holds a CalendarFailure::Kind as int so the table can carry it.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description"); // empty: not compared
    QTest::addColumn<QString>("logged");      // a text the log must show

    // The 500-byte body makes the description stop at 300 x's, while the log line holds the whole
    // body after " body=".
    const QByteArray longBody = QByteArray(300, 'x') + QByteArray(200, 'y');
    const QString cut = QString(300, u'x');
    QTest::newRow("401 long body") << 401 << longBody << int(CalendarFailure::Kind::Calendar)
                                   << "Google Calendar request failed (401): " + cut
                                   << "exchange FAILED: Google Calendar request failed (401): " + cut +
                                          " body=" + QString::fromLatin1(longBody);
    // The code alone, "invalid_grant", becomes the error text, and the log line only needs to say
    // the exchange failed.
    QTest::newRow("400 invalid_grant")
        << 400 << QByteArray(R"({"error": "invalid_grant"})") << int(CalendarFailure::Kind::Calendar)
        << "Google Calendar request failed (400): invalid_grant"
        << "exchange FAILED";
    // For a body that is not valid UTF-8, the description ends right after ": " and the log shows
    // "(undecodable)" instead of the bytes.
    QTest::newRow("400 not UTF-8") << 400 << QByteArray("\xc3\x28\xff")
                                   << int(CalendarFailure::Kind::Calendar)
                                   << "Google Calendar request failed (400): "
                                   << "body=(undecodable)";
    // Status 200 passes the status check, so "exchange OK" is logged. The unreadable body then
    // fails the exchange as a Json failure.
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>hello</html>")
                                  << int(CalendarFailure::Kind::Json) << ""
                                  << "exchange OK";
    QTest::newRow("200 truncated JSON")
        << 200 << QByteArray(R"({"access_token": "at)") << int(CalendarFailure::Kind::Json) << ""
        << "exchange OK";
}

void CalendarServiceTest::exchangeFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, description);
    QFETCH(QString, logged);

    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {status, body});
    QVERIFY(m_service->authorizationURL(ClientID));
    // Waiting for the start-up answer first keeps it from changing the signed-in state during the
    // exchange.
    QTRY_VERIFY(!m_service->isSignedIn());
    // The capture starts after the setup, so only the exchange's log lines are checked.
    LogCapture logs;
    const auto result = exchange(QStringLiteral("abc"));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(int(result->failure().kind()), kind);
    if (!description.isEmpty())
        QCOMPARE(result->failure().description(), description);
    QVERIFY(!result->failure().description().isEmpty());
    // The first 2000 characters of the log are printed if the expected text is missing.
    QVERIFY2(logs.contains(logged), qPrintable(logs.lines().join(u'\n').left(2000)));
    // A failed exchange changes nothing and keeps the verifier for a retry.
    QVERIFY(!m_service->isSignedIn());
    // The verifier is kept after a failure, so the user can retry with a new code without starting
    // the flow again.
    QVERIFY(m_service->codeVerifier());
    QCOMPARE(m_service->accessToken(), std::nullopt);
}

void CalendarServiceTest::tokenLifetime_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<qint64>("seconds");

    // The expiry is the lifetime minus 60 seconds: 3600 gives 3540, and 120 gives 60.
    QTest::newRow("3600") << QByteArray(R"(, "expires_in": 3600)") << qint64(3540);
    QTest::newRow("120") << QByteArray(R"(, "expires_in": 120)") << qint64(60);
    // A missing value, a string, a fraction and an absurd number all count as 3600 and give 3540.
    // 99.5 does not give 39.5.
    QTest::newRow("missing") << QByteArray() << qint64(3540);
    QTest::newRow("as a string") << QByteArray(R"(, "expires_in": "3600")") << qint64(3540);
    QTest::newRow("fraction") << QByteArray(R"(, "expires_in": 99.5)") << qint64(3540);
    QTest::newRow("absurdly large") << QByteArray(R"(, "expires_in": 1e300)") << qint64(3540);
}

void CalendarServiceTest::tokenLifetime()
{
    QFETCH(QByteArray, extra);
    QFETCH(qint64, seconds);
    // signIn installs this answer for the refresh that validAccessToken makes next.
    signIn(tokenAnswer("at-1", extra));
    const auto token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QVERIFY(token && token->ok());
    // The expiry is counted from the clock at the time of the refresh, which has not moved.
    QCOMPARE(m_service->accessTokenExpiry(), m_clock->now().addSecs(seconds));
}

void CalendarServiceTest::accessTokenIsReusedUntilItsExpiry()
{
    // With a secret in the resource, the refresh form carries client_secret.
    QVERIFY(
        Test::writeCredentialsResource(m_dirs->dataHome(), {{QStringLiteral("GOOGLE_CLIENT_SECRET"), "s3"}}));
    signIn();
    auto token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QVERIFY(token && token->ok());
    QCOMPARE(token->value(), QStringLiteral("at-1"));
    auto refreshes = m_provider->requests("POST", FakeGoogleProvider::tokenPath());
    QCOMPARE(refreshes.size(), 1);
    // The refresh form sends grant_type, refresh_token, client_id and then client_secret, in that
    // order.
    QCOMPARE(refreshes[0].formFields(), (Fields{{"grant_type", "refresh_token"},
                                                {"refresh_token", "rt-1"},
                                                {"client_id", ClientID},
                                                {"client_secret", "s3"}}));

    // One second before the expiry the cached token is used...
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("at-2", R"(, "expires_in": 3600, "refresh_token": "rt-NEW")")});
    // At 3539 seconds the clock is one second before the 3540 expiry, so the cached at-1 is still
    // used and no request is made.
    m_clock->advanceSeconds(3539);
    token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QCOMPARE(token->value(), QStringLiteral("at-1"));
    QCOMPARE(m_provider->requests().size(), 1);

    // ...and at exactly the expiry a fresh one is fetched.
    m_clock->advanceSeconds(1);
    // At exactly 3540 seconds a new token is fetched, so a token counts as expired on its expiry
    // second.
    token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QCOMPARE(token->value(), QStringLiteral("at-2"));
    QCOMPARE(m_provider->requests().size(), 2);
    // A refresh token in a refresh answer is not stored.
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), QStringLiteral("rt-1"));
}

void CalendarServiceTest::refreshFailures_data()
{
    // "requests" is how many requests the provider should see in total, the refresh included.
    QTest::addColumn<bool>("haveRefreshToken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description"); // empty: not compared
    QTest::addColumn<int>("requests");

    const QString notSignedIn = QStringLiteral("Not signed in to Google Calendar.");
    // With no refresh token the call fails before any request, so the count is 0.
    QTest::newRow("no refresh token")
        << false << 200 << tokenAnswer("at") << int(CalendarFailure::Kind::Calendar) << notSignedIn << 0;
    // The description of 400 p's is cut to 300 characters.
    QTest::newRow("provider error, long description")
        << true << 400
        << (R"({"error": "invalid_scope", "error_description": ")" + QByteArray(400, 'p') + "\"}")
        << int(CalendarFailure::Kind::Calendar)
        << "Google Calendar request failed (400): " + QString(300, u'p') << 1;
    // A body with no error member shows as raw text cut to 300 characters: the 9 characters of
    // `{"pad": "` and 291 p's.
    QTest::newRow("long body that is no provider error")
        << true << 400 << (R"({"pad": ")" + QByteArray(400, 'p') + "\"}")
        << int(CalendarFailure::Kind::Calendar)
        << "Google Calendar request failed (400): " + (R"({"pad": ")" + QString(400, u'p')).left(300) << 1;
    // Even a 3 MiB error body shows only 300 characters.
    QTest::newRow("multi-megabyte error body")
        << true << 400 << QByteArray(3 * 1024 * 1024, 'm') << int(CalendarFailure::Kind::Calendar)
        << "Google Calendar request failed (400): " + QString(300, u'm') << 1;
    // Undecodable bytes leave the text empty after "(401): ".
    QTest::newRow("401 not UTF-8") << true << 401 << QByteArray("\xff\xff")
                                   << int(CalendarFailure::Kind::Calendar)
                                   << "Google Calendar request failed (401): " << 1;
    // A 200 answer with no usable access_token fails as notSignedIn, whether the token is missing,
    // a number, or the JSON is an array.
    QTest::newRow("no access token") << true << 200 << QByteArray(R"({"refresh_token": "x"})")
                                     << int(CalendarFailure::Kind::Calendar) << notSignedIn << 1;
    QTest::newRow("access token of the wrong type")
        << true << 200 << QByteArray(R"({"access_token": 17})") << int(CalendarFailure::Kind::Calendar)
        << notSignedIn << 1;
    QTest::newRow("top level array") << true << 200 << QByteArray(R"(["at"])")
                                     << int(CalendarFailure::Kind::Calendar) << notSignedIn << 1;
    // A body that is not JSON fails as a Json failure; its description is not compared.
    QTest::newRow("not JSON") << true << 200 << QByteArray("access_token=at")
                              << int(CalendarFailure::Kind::Json) << "" << 1;
}

void CalendarServiceTest::refreshFailures()
{
    QFETCH(bool, haveRefreshToken);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, description);
    QFETCH(int, requests);

    if (haveRefreshToken)
        signIn();
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {status, body});
    // Waits for the start-up keychain answer so the signed-in state is settled before the refresh.
    QTRY_COMPARE(m_service->isSignedIn(), haveRefreshToken);

    const auto token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QVERIFY(token);
    QVERIFY(!token->ok());
    QCOMPARE(int(token->failure().kind()), kind);
    if (!description.isEmpty())
        QCOMPARE(token->failure().description(), description);
    // Counts every request the provider saw, refreshes included.
    QCOMPARE(m_provider->requests().size(), requests);
    // A failed refresh does not sign out.
    QCOMPARE(m_service->isSignedIn(), haveRefreshToken);
    // No access token is kept after a failed refresh, but the stored refresh token stays.
    QCOMPARE(m_service->accessToken(), std::nullopt);
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount),
             haveRefreshToken ? std::optional(QStringLiteral("rt-1")) : std::nullopt);
}

void CalendarServiceTest::crossOriginRedirectIsNotFollowed()
{
    // The refresh form holds the refresh token and the client secret; another
    // origin (here: another host name for the same server) never sees them.
    QVERIFY(
        Test::writeCredentialsResource(m_dirs->dataHome(), {{QStringLiteral("GOOGLE_CLIENT_SECRET"), "s3"}}));
    signIn();
    QUrl elsewhere = m_provider->baseUrl();
    elsewhere.setHost(QStringLiteral("localhost"));
    elsewhere.setPath(QStringLiteral("/elsewhere"));
    // A 307 keeps the method and body when followed, so following it would resend the whole
    // refresh form to the other origin.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {307, QByteArray(), "text/plain", {{"Location", elsewhere.toEncoded()}}});
    // The redirect target would hand out a token, so a success here would show the redirect was
    // followed.
    m_provider->setResponse("POST", QStringLiteral("/elsewhere"), {200, tokenAnswer("stolen")});

    const auto token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QVERIFY(token);
    QVERIFY(!token->ok());
    // One request means only the token endpoint was asked; "/elsewhere" never was.
    QCOMPARE(m_provider->requests().size(), 1);
    QCOMPARE(m_service->accessToken(), std::nullopt);
}

void CalendarServiceTest::signOutForgetsTokensAndEvents()
{
    signIn();
    // Two events are listed first so that sign-out has something to forget.
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath("primary"),
                            {200, R"({"items": [{"id": "a"}, {"id": "b"}]})"});
    const auto listed = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(listed && listed->ok());
    QCOMPARE(m_service->upcomingEvents().size(), 2);
    // An earlier error is set to show that signOut leaves lastError alone.
    m_service->setLastError(QStringLiteral("earlier error"));

    QSignalSpy signedIn(m_service.get(), &GoogleCalendarService::isSignedInChanged);
    QSignalSpy events(m_service.get(), &GoogleCalendarService::upcomingEventsChanged);
    m_service->signOut();
    // Each signal fires exactly once, for the signed-in state and for the emptied events.
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(events.count(), 1);
    QVERIFY(!m_service->isSignedIn());
    QVERIFY(m_service->upcomingEvents().isEmpty());
    QCOMPARE(m_service->accessToken(), std::nullopt);
    QCOMPARE(m_service->lastError(), QStringLiteral("earlier error"));
    // The refresh token is removed from the keychain, not just forgotten in memory.
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);

    // After sign-out no new token can be had, and the result is the notSignedIn error.
    const auto token = Test::await<QString>([&](auto done) { m_service->validAccessToken(ClientID, done); });
    QCOMPARE(token->failure().calendarError(), CalendarError::notSignedIn());
}

void CalendarServiceTest::signedInStateAtCreation()
{
    {
        // With an empty keychain the state stays false, but the signal still fires once when the
        // keychain answers.
        GoogleCalendarService service(*m_keychain, *m_clock, m_provider->endpoints());
        QSignalSpy spy(&service, &GoogleCalendarService::isSignedInChanged);
        QVERIFY(!service.isSignedIn());
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(!service.isSignedIn());
    }
    m_keychain->set(QStringLiteral("rt-1"), RefreshAccount);
    GoogleCalendarService service(*m_keychain, *m_clock, m_provider->endpoints());
    // Never decided while the constructor runs; told once the store answers.
    QVERIFY(!service.isSignedIn());
    // The change to signed in arrives later, through the event loop.
    QTRY_VERIFY(service.isSignedIn());
}

void CalendarServiceTest::resourceSecretSeedsAnEmptyKeychainOnly()
{
    // Copies the resource's secret when it should, and waits until that is done.
    auto seed = [this] {
        // Copying the secret from the resource into the keychain is a static step and runs apart
        // from any service.
        GoogleCalendarService::storeResourceClientSecret(*m_keychain);
        bool seeded = false;
        // The callback fires once seeding is done; `this` is the context object that scopes it.
        GoogleCalendarService::afterClientSecretSeeding(this, [&seeded] { seeded = true; });
        return QTest::qWaitFor([&seeded] { return seeded; });
    };
    // No resource: nothing is stored.
    QVERIFY(seed());
    // With no resource nothing is written to the keychain.
    QCOMPARE(Test::readKeychain(*m_keychain, SecretAccount), std::nullopt);

    // A resource secret goes into an empty keychain...
    QVERIFY(Test::writeCredentialsResource(m_dirs->dataHome(),
                                           {{QStringLiteral("GOOGLE_CLIENT_SECRET"), "res"}}));
    QVERIFY(seed());
    // An empty keychain takes the resource's secret.
    QCOMPARE(Test::readKeychain(*m_keychain, SecretAccount), QStringLiteral("res"));

    // ...but never replaces one the user entered.
    m_keychain->set(QStringLiteral("users-own"), SecretAccount);
    QVERIFY(Test::writeCredentialsResource(m_dirs->dataHome(),
                                           {{QStringLiteral("GOOGLE_CLIENT_SECRET"), "res2"}}));
    QVERIFY(seed());
    // A secret already in the keychain is not overwritten by a later resource.
    QCOMPARE(Test::readKeychain(*m_keychain, SecretAccount), QStringLiteral("users-own"));

    // Requests still prefer the resource's secret.
    std::optional<std::optional<QString>> resolved;
    // Resolving still picks the resource's "res2" over the keychain's "users-own", as in
    // exchangeSendsTheFormInOrder.
    m_service->resolveClientSecret([&resolved](const std::optional<QString> &secret) { resolved = secret; });
    QTRY_VERIFY(resolved.has_value());
    QCOMPARE(*resolved, QStringLiteral("res2"));
}

// ---- listing -------------------------------------------------------------------

void CalendarServiceTest::listingSendsTheQueryInOrder()
{
    signIn();
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath("primary"),
                            {200, R"({"items": [{"id": "a", "summary": "First"}, {"id": "b"}]})"});
    QSignalSpy changed(m_service.get(), &GoogleCalendarService::upcomingEventsChanged);

    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->failure().description()));
    QCOMPARE(result->value().size(), 2);
    QCOMPARE(result->value()[0].summary, QStringLiteral("First"));
    // The listed events are stored on the service and announced with exactly one change signal.
    QCOMPARE(m_service->upcomingEvents(), result->value());
    QCOMPARE(changed.count(), 1);

    const auto requests = m_provider->requests("GET", FakeGoogleProvider::eventsPath("primary"));
    QCOMPARE(requests.size(), 1);
    // rawPath is the path as sent, before any decoding, so the calendar ID's encoding is checked
    // byte for byte.
    QCOMPARE(requests[0].rawPath, QByteArray("/calendar/v3/calendars/primary/events"));
    // The listing uses the access token from the one refresh made after signIn.
    QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer at-1"));
    // The query goes in this order: timeMin from the clock without milliseconds, singleEvents,
    // orderBy, and maxResults set to the 20 passed in.
    QCOMPARE(requests[0].queryItems(), (Fields{{"timeMin", "2025-03-01T08:15:30Z"},
                                               {"singleEvents", "true"},
                                               {"orderBy", "startTime"},
                                               {"maxResults", "20"}}));
}

void CalendarServiceTest::listingAddressesTheCalendar_data()
{
    QTest::addColumn<QString>("calendarID");
    QTest::addColumn<QByteArray>("rawSegment");

    // "primary" and an address with "@" go into the path unchanged.
    QTest::newRow("primary") << "primary" << QByteArray("primary");
    QTest::newRow("address stays unchanged") << "team@example.com" << QByteArray("team@example.com");
    // A space is escaped as "%20" inside the path segment.
    QTest::newRow("space") << "my calendar" << QByteArray("my%20calendar");
    // "#" is escaped, since unescaped it would begin a URL fragment.
    QTest::newRow("hash of a holiday calendar") << "en.usa#holiday@group.v.calendar.google.com"
                                                << QByteArray("en.usa%23holiday@group.v.calendar.google.com");
    // Each "/" is escaped, so the ID stays one path segment and cannot climb out of
    // ".../calendars/".
    QTest::newRow("slash cannot climb paths") << "../../users/me" << QByteArray("..%2F..%2Fusers%2Fme");
    // "?" is escaped so it does not start a query, while "=" stays as it is.
    QTest::newRow("question mark") << "a?b=c" << QByteArray("a%3Fb=c");
    // A non-ASCII letter is escaped as its UTF-8 bytes: "ø" becomes "%C3%B8".
    QTest::newRow("non-ASCII") << QStringLiteral("kalender-ø") << QByteArray("kalender-%C3%B8");
}

void CalendarServiceTest::listingAddressesTheCalendar()
{
    QFETCH(QString, calendarID);
    QFETCH(QByteArray, rawSegment);

    signIn();
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(calendarID),
                            {200, R"({"items": [{"id": "x"}]})"});
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(calendarID, ClientID, 20, done); });
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->failure().description()));
    QCOMPARE(result->value().size(), 1);
    // Two requests: the refresh made after signIn, then the listing.
    QCOMPARE(m_provider->requests().size(), 2); // refresh, listing
    QCOMPARE(m_provider->requests().last().rawPath, "/calendar/v3/calendars/" + rawSegment + "/events");
}

void CalendarServiceTest::listingOfOddAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    // The count is how many events the service holds after the second listing.
    QTest::addColumn<int>("count"); // -1: the answer cannot be read; the listing fails

    // An answer without "items" is a successful empty listing, so it replaces the earlier event.
    QTest::newRow("no items") << QByteArray(R"({"kind": "calendar#events"})") << 0;
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << -1;
    QTest::newRow("truncated JSON") << QByteArray(R"({"items": [{"id": "a"}, {"id": "b)") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    // Members of the wrong type do not reject the event; it is still listed, so the count is 1.
    QTest::newRow("wrong member types")
        << QByteArray(R"({"items": [{"id": [], "summary": 1, "start": 5}]})") << 1;
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe{\"items\": []}") << -1;
    // Twenty descriptions of 200 KiB make about 4 MB, a valid answer under the size limit that
    // oversizedAnswersAreRefused tests.
    QByteArray large = R"({"items": [)";
    for (int i = 0; i < 20; ++i)
        large += (i ? "," : "") + (R"({"id": "e", "description": ")" + QByteArray(200 * 1024, 'd') + "\"}");
    large += "]}";
    QTest::newRow("multi-megabyte body") << large << 20;
}

void CalendarServiceTest::listingOfOddAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);

    signIn();
    // A first successful listing puts one "old" event in place for the second answer to replace or
    // keep.
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath("primary"),
                            {200, R"({"items": [{"id": "old"}]})"});
    QVERIFY(Test::await<CalendarEventList>([&](auto done) {
                m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
            })->ok());
    QCOMPARE(m_service->upcomingEvents().size(), 1);

    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath("primary"), {200, body});
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(result);
    if (count < 0) {
        // A cut-off answer or a web page says nothing about the calendar:
        // the events known so far stay, and the user is told.
        QCOMPARE(failureText(result), QStringLiteral("Google's answer could not be read. The meetings shown "
                                                     "are from the last listing."));
        // The "old" event is still there after a failure.
        QCOMPARE(m_service->upcomingEvents().size(), 1);
        return;
    }
    QVERIFY(result->ok());
    QCOMPARE(result->value().size(), count);
    // A readable answer replaces the stored events even when it holds none.
    QCOMPARE(m_service->upcomingEvents().size(), count);
}

void CalendarServiceTest::listingFailuresKeepTheEvents_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");

    // The body is 500 u's; the description keeps the first 300.
    QTest::newRow("403 long body") << "403" << int(CalendarFailure::Kind::Calendar)
                                   << "Google Calendar request failed (403): " + QString(300, u'u');
    // Two bytes that are not valid UTF-8 leave the description empty after "(500): ".
    QTest::newRow("500 not UTF-8") << "500" << int(CalendarFailure::Kind::Calendar)
                                   << "Google Calendar request failed (500): ";
    // A refused connection is a Transport failure; its wording is tested in
    // failedConnectionsInPlainWords.
    QTest::newRow("connection refused") << "refused" << int(CalendarFailure::Kind::Transport) << "";
    // After signOut the listing fails with the notSignedIn error.
    QTest::newRow("signed out") << "signed-out" << int(CalendarFailure::Kind::Calendar)
                                << "Not signed in to Google Calendar.";
}

void CalendarServiceTest::listingFailuresKeepTheEvents()
{
    QFETCH(QString, failure);
    QFETCH(int, kind);
    QFETCH(QString, description);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("GET", path, {200, R"({"items": [{"id": "kept"}]})"});
    QVERIFY(Test::await<CalendarEventList>([&](auto done) {
                m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
            })->ok());

    GoogleCalendarService *service = m_service.get();
    // `other` stays alive to the end of the test, since `service` may point at it.
    std::unique_ptr<GoogleCalendarService> other;
    if (failure == QLatin1String("403")) {
        // A 403 with a 500-byte text/plain body.
        m_provider->setResponse("GET", path, {403, QByteArray(500, 'u'), "text/plain"});
    } else if (failure == QLatin1String("500")) {
        m_provider->setResponse("GET", path, {500, QByteArray("\xfe\xfe")});
    } else if (failure == QLatin1String("refused")) {
        // A port that nothing listens on.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the server right away leaves that port
        // with nothing listening.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        GoogleEndpoints endpoints = m_provider->endpoints();
        endpoints.calendarApiBase = QStringLiteral("http://127.0.0.1:%1/calendar/v3/calendars/").arg(port);
        // Its token still comes from the provider; only the listing fails.
        other = std::make_unique<GoogleCalendarService>(*m_keychain, *m_clock, endpoints);
        // The new service has listed nothing, so `before` is empty in this row.
        service = other.get();
    } else {
        // signOut already cleared the events, so `before` is empty here too.
        m_service->signOut();
    }

    const CalendarEventList before = service->upcomingEvents();
    QSignalSpy changed(service, &GoogleCalendarService::upcomingEventsChanged);
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(int(result->failure().kind()), kind);
    if (!description.isEmpty())
        QCOMPARE(result->failure().description(), description);
    QVERIFY(!result->failure().description().isEmpty());
    // A failure emits no change signal and leaves the events exactly as they were.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(service->upcomingEvents(), before);
}

// ---- creation ------------------------------------------------------------------

void CalendarServiceTest::creationRequest_data()
{
    QTest::addColumn<bool>("meet");
    QTest::addColumn<QStringList>("attendees");

    // All four combinations of a Meet link and attendees are covered, since each changes the
    // query.
    QTest::newRow("meet link, attendees") << true << QStringList{"a@example.com", "b@example.com"};
    QTest::newRow("meet link, nobody invited") << true << QStringList{};
    QTest::newRow("no meet link, attendees") << false << QStringList{"a@example.com"};
    QTest::newRow("no meet link, nobody invited") << false << QStringList{};
}

void CalendarServiceTest::creationRequest()
{
    QFETCH(bool, meet);
    QFETCH(QStringList, attendees);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse(
        "POST", path,
        {200,
         R"({"id": "new1", "summary": "Planning", "hangoutLink": "https://meet.google.com/new-link-abc"})"});
    // A 30-minute meeting at 09:00 UTC.
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0, 0), QTimeZone::utc());
    const QDateTime end = start.addSecs(1800);

    const auto result = Test::await<CalendarEvent>([&](auto done) {
        m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("Planning"), start, end,
                               attendees, meet, done);
    });
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->failure().description()));
    QCOMPARE(result->value().id, QStringLiteral("new1"));
    // The Meet link comes from the answer's "hangoutLink".
    QCOMPARE(result->value().meetLink, QUrl(QStringLiteral("https://meet.google.com/new-link-abc")));

    const auto requests = m_provider->requests("POST", path);
    QCOMPARE(requests.size(), 1);
    const auto &request = requests[0];
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer at-1"));
    // The event is sent as a JSON body.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // Attendees are told whether or not the meeting has a Meet link.
    if (meet) {
        // conferenceDataVersion=1 appears only when a Meet link is wanted; sendUpdates=all follows
        // whenever the event has a link or invitees.
        QCOMPARE(request.rawQuery, QByteArray("conferenceDataVersion=1&sendUpdates=all"));
    } else if (!attendees.isEmpty()) {
        // Without a link but with attendees, only sendUpdates=all is sent.
        QCOMPARE(request.rawQuery, QByteArray("sendUpdates=all"));
    } else {
        // With neither, the URL has no query at all, not even a bare "?".
        QVERIFY(!request.hasQuery);
        QVERIFY(request.rawQuery.isEmpty());
    }

    // The JSON is written compactly, on one line.
    QVERIFY(!request.body.contains('\n')); // compact
    QJsonParseError error{};
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(body.value("summary").toString(), QStringLiteral("Planning"));
    // The timeZone is the same name for start and end, taken from TimeZoneName::forRequests.
    const QString zone = TimeZoneName::forRequests();
    // Times go out as UTC with "Z": 09:00 and, 1800 seconds later, 09:30.
    QCOMPARE(body.value("start").toObject(),
             (QJsonObject{{"dateTime", "2025-03-01T09:00:00Z"}, {"timeZone", zone}}));
    QCOMPARE(body.value("end").toObject(),
             (QJsonObject{{"dateTime", "2025-03-01T09:30:00Z"}, {"timeZone", zone}}));
    if (attendees.isEmpty()) {
        // With no invitees the body has no "attendees" member at all, not an empty array.
        QVERIFY(!body.contains("attendees"));
    } else {
        QJsonArray expected;
        for (const QString &email : attendees)
            expected.append(QJsonObject{{"email", email}});
        QCOMPARE(body.value("attendees").toArray(), expected);
    }
    QCOMPARE(body.contains("conferenceData"), meet);
    if (meet) {
        const QJsonObject createRequest =
            body.value("conferenceData").toObject().value("createRequest").toObject();
        // The requestId is 36 characters long.
        QCOMPARE(createRequest.value("requestId").toString().size(), 36);
        QCOMPARE(createRequest.value("conferenceSolutionKey").toObject(),
                 (QJsonObject{{"type", "hangoutsMeet"}}));
        // createRequest holds exactly requestId and conferenceSolutionKey.
        QCOMPARE(createRequest.keys().size(), 2);

        // Each creation asks for a conference of its own.
        QVERIFY(Test::await<CalendarEvent>([&](auto done) {
                    m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("Again"),
                                           start, end, {}, true, done);
                })->ok());
        // The second creation's body is read to compare its requestId with the first's.
        const auto second = m_provider->requests("POST", path).last();
        const QString secondId = QJsonDocument::fromJson(second.body)
                                     .object()
                                     .value("conferenceData")
                                     .toObject()
                                     .value("createRequest")
                                     .toObject()
                                     .value("requestId")
                                     .toString();
        // Two creations never share a requestId.
        QVERIFY(secondId != createRequest.value("requestId").toString());
    }
    // Creation leaves the listed events alone.
    QVERIFY(m_service->upcomingEvents().isEmpty());
}

void CalendarServiceTest::creationAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    // "*" means any 36-character ID made up by the service.
    QTest::addColumn<QString>("id"); // "*": a generated one
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("sentTimes");
    QTest::addColumn<QString>("meetLink");

    // With no hangoutLink, the link is taken from the conference's video entry point. The answer
    // gives no times, so start and end stay empty.
    QTest::newRow("created event with conference")
        << QByteArray(R"({"id": "ev", "summary": "Sync", "conferenceData": {"entryPoints": [
                {"entryPointType": "video", "uri": "https://meet.google.com/vid-eoen-try"}]}})")
        << "ev"
        << "Sync" << false << "https://meet.google.com/vid-eoen-try";
    // An empty body, text that is not JSON, truncated JSON and a JSON array all still count as a
    // created event, built from what was sent. Its id is "created", its summary "Title", and start
    // and end are as sent.
    QTest::newRow("empty body") << QByteArray() << "created"
                                << "Title" << true << "";
    QTest::newRow("not JSON") << QByteArray("Created!") << "created"
                              << "Title" << true << "";
    QTest::newRow("truncated JSON") << QByteArray(R"({"id": "ev", "summ)") << "created"
                                    << "Title" << true << "";
    // A body that is not valid UTF-8 gives a made-up 36-character ID, the summary "(no title)" and
    // no times.
    QTest::newRow("not UTF-8") << QByteArray("\xff{\"id\": \"x\"}") << "*"
                               << "(no title)" << false << "";
    QTest::newRow("JSON array") << QByteArray(R"([{"id": "x"}])") << "created"
                                << "Title" << true << "";
}

void CalendarServiceTest::creationAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, id);
    QFETCH(QString, summary);
    QFETCH(bool, sentTimes);
    QFETCH(QString, meetLink);

    signIn();
    m_provider->setResponse("POST", FakeGoogleProvider::eventsPath("primary"), {200, body});
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0, 0), QTimeZone::utc());
    const QDateTime end = start.addSecs(3600);
    const auto result = Test::await<CalendarEvent>([&](auto done) {
        // Title "Title" with a Meet link and no attendees. The sent times are what the fallback
        // rows expect back.
        m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("Title"), start, end, {},
                               true, done);
    });
    QVERIFY(result && result->ok());
    const CalendarEvent &event = result->value();
    if (id == QLatin1String("*"))
        QCOMPARE(event.id.size(), 36);
    else
        QCOMPARE(event.id, id);
    QCOMPARE(event.summary, summary);
    QCOMPARE(event.start, sentTimes ? std::optional(start) : std::nullopt);
    QCOMPARE(event.end, sentTimes ? std::optional(end) : std::nullopt);
    // A missing link compares as an empty string.
    QCOMPARE(event.meetLink ? event.meetLink->toString() : QString(), meetLink);
    // No answer here has htmlLink or location, so both stay empty.
    QCOMPARE(event.htmlLink, std::nullopt);
    QCOMPARE(event.location, std::nullopt);
}

void CalendarServiceTest::creationNeedsSignIn()
{
    // Signed out, the times do not matter because nothing is sent.
    const auto result = Test::await<CalendarEvent>([&](auto done) {
        m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"),
                               QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), {}, false,
                               done);
    });
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->failure().description(), QStringLiteral("Not signed in to Google Calendar."));
    // The provider saw no request at all, not even a token refresh.
    QVERIFY(m_provider->requests().isEmpty());
}

// ---- answers that are not what they seem ----------------------------------------

void CalendarServiceTest::brokenAnswerWithSuccessStatusFails_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("listing keeps the events") << "listing";
    QTest::newRow("creation is not reported as done") << "creation";
}

void CalendarServiceTest::brokenAnswerWithSuccessStatusFails()
{
    QFETCH(QString, operation);

    // Tokens come from the provider; the calendar answers from a raw server.
    signIn();
    // The raw server writes exactly the status line, headers and body it is given, which lets it
    // send a broken encoding.
    Test::RawHttpServer raw;
    QVERIFY(raw.start());
    GoogleEndpoints endpoints = m_provider->endpoints();
    // Only the calendar API goes to the raw server; the token still comes from the provider.
    endpoints.calendarApiBase = raw.baseUrl() + QStringLiteral("/calendar/v3/calendars/");
    GoogleCalendarService service(*m_keychain, *m_clock, endpoints);
    // The new service reads the refresh token stored by signIn.
    QTRY_VERIFY(service.isSignedIn());

    // Each header line ends with CRLF, as the raw server's answer needs.
    const QByteArray json = "Content-Type: application/json; charset=UTF-8\r\n";
    raw.setAnswer(Test::RawHttpServer::answer("200 OK", json, R"({"items": [{"id": "kept"}]})"));
    const auto listed = Test::await<CalendarEventList>(
        [&](auto done) { service.fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY2(listed && listed->ok(), qPrintable(failureText(listed)));
    QCOMPARE(service.upcomingEvents().size(), 1);

    // A gzip header, then bytes that are no deflate stream.
    const QByteArray brokenGzip = QByteArray::fromHex("1f8b0800000000000003") + QByteArray(64, '\xff');
    // The body claims to be gzip but does not decompress.
    raw.setAnswer(Test::RawHttpServer::answer("200 OK", json + "Content-Encoding: gzip\r\n", brokenGzip));
    QSignalSpy changed(&service, &GoogleCalendarService::upcomingEventsChanged);
    std::optional<CalendarFailure> failure;
    if (operation == QLatin1String("listing")) {
        const auto result = Test::await<CalendarEventList>(
            [&](auto done) { service.fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
        QVERIFY(result);
        QVERIFY2(!result->ok(), "a body that does not decompress was taken as an empty listing");
        failure = result->failure();
    } else {
        const auto result = Test::await<CalendarEvent>([&](auto done) {
            service.createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"), m_clock->now(),
                                m_clock->now().addSecs(1800), {}, true, done);
        });
        QVERIFY(result);
        QVERIFY2(!result->ok(), "a body that does not decompress was taken as a created event");
        failure = result->failure();
    }
    // The raw server saw two requests: the first listing and the one that failed.
    QCOMPARE(raw.requestCount(), 2);
    // A body that does not decompress is reported as a Transport failure, not as an empty listing
    // or a created event.
    QCOMPARE(failure->kind(), CalendarFailure::Kind::Transport);
    QVERIFY(!failure->description().isEmpty());
    QCOMPARE(changed.count(), 0);
    // The event from the first listing is still there.
    QCOMPARE(service.upcomingEvents().size(), 1);
}

void CalendarServiceTest::oversizedAnswersAreRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // When an encoding is given, it goes into a Content-Encoding header.
    QTest::addColumn<QByteArray>("encoding"); // Content-Encoding; empty: none

    // Valid JSON that is merely too large: twenty events with huge texts.
    const qint64 size = GoogleCalendarService::MaxAnswerBytes + 64 * 1024;
    // Twenty descriptions of size/20 bytes give valid JSON whose only problem is its size:
    // MaxAnswerBytes plus 64 KiB.
    QByteArray large = R"({"items": [)";
    for (int i = 0; i < 20; ++i)
        large += (i ? "," : "") + (R"({"id": "e", "description": ")" + QByteArray(size / 20, 'd') + "\"}");
    large += "]}";
    // zlib data, as HTTP's "deflate" has it (without qCompress's length prefix).
    const QByteArray packed = qCompress(large, 9).mid(4);

    // A plain 200 listing over the limit.
    QTest::newRow("listing") << "listing" << 200 << large << QByteArray();
    // The packed body is small on the wire, but the limit counts the unpacked bytes.
    QTest::newRow("listing that unpacks beyond the limit")
        << "listing" << 200 << packed << QByteArray("deflate");
    // An error answer over the limit is refused too, before its text is read for the message.
    QTest::newRow("error answer") << "listing" << 500 << large << QByteArray();
    // The same body as the answer to an event creation.
    QTest::newRow("creation") << "creation" << 200 << large << QByteArray();
}

void CalendarServiceTest::oversizedAnswersAreRefused()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("GET", path, {200, R"({"items": [{"id": "kept"}]})"});
    // A first listing keeps one event in place, to show a refusal leaves it.
    QVERIFY(Test::await<CalendarEventList>([&](auto done) {
                m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
            })->ok());

    FakeGoogleProvider::Response answer{status, body};
    if (!encoding.isEmpty())
        answer.headers.append({"Content-Encoding", encoding});
    // Listing answers GET and creation answers POST on the same events path.
    m_provider->setResponse(operation == QLatin1String("listing") ? "GET" : "POST", path, answer);
    QSignalSpy changed(m_service.get(), &GoogleCalendarService::upcomingEventsChanged);
    std::optional<CalendarFailure> failure;
    if (operation == QLatin1String("listing")) {
        const auto result = Test::await<CalendarEventList>([&](auto done) {
            m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
        });
        QVERIFY(result);
        QVERIFY2(!result->ok(), "an answer over the limit was read");
        failure = result->failure();
    } else {
        const auto result = Test::await<CalendarEvent>([&](auto done) {
            m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"), m_clock->now(),
                                   m_clock->now().addSecs(1800), {}, true, done);
        });
        QVERIFY(result);
        QVERIFY2(!result->ok(), "an answer over the limit was read");
        failure = result->failure();
    }
    // Every over-limit answer fails as TooLarge with the one fixed message naming 5 MB.
    QCOMPARE(failure->kind(), CalendarFailure::Kind::TooLarge);
    QCOMPARE(failure->description(),
             QStringLiteral("Google's answer was larger than 5 MB and was not read."));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_service->upcomingEvents().size(), 1);
}

// ---- sign-out races ------------------------------------------------------------

void CalendarServiceTest::signOutDropsAnswersOfTheEarlierSignIn_data()
{
    // Each row holds a different request back at the provider until the test releases it.
    QTest::addColumn<QString>("heldRequest");
    QTest::newRow("listing held by the server") << "listing";
    QTest::newRow("token refresh held by the server") << "refresh";
    QTest::newRow("code exchange held by the server") << "exchange";
}

void CalendarServiceTest::signOutDropsAnswersOfTheEarlierSignIn()
{
    QFETCH(QString, heldRequest);

    const QString path = FakeGoogleProvider::eventsPath("primary");
    const QByteArray events = R"({"items": [{"id": "late"}]})";
    // `pending` keeps the result alive after the branch ends; isFinished and outcome capture their
    // own copies as well.
    std::shared_ptr<void> pending;
    std::function<bool()> isFinished;
    std::function<QString()> outcome; // empty when the operation failed
    if (heldRequest == QLatin1String("exchange")) {
        // The last field of the answer asks the provider to hold it until releaseHeld.
        m_provider->setResponse(
            "POST", FakeGoogleProvider::tokenPath(),
            {200, tokenAnswer("at-late", R"(, "refresh_token": "rt-late")"), "application/json", {}, true});
        // Waits for the start-up answer so the exchange starts from a settled signed-out state.
        QTRY_VERIFY(!m_service->isSignedIn());
        QVERIFY(m_service->authorizationURL(ClientID));
        auto exchanged = begin<Done>(
            [&](auto done) { m_service->exchangeCodeForResult(QStringLiteral("code"), ClientID, done); });
        isFinished = [exchanged] {
            return finished(exchanged);
        };
        outcome = [exchanged] {
            // Empty when the exchange failed, "signed in" when it succeeded.
            return (*exchanged)->ok() ? QStringLiteral("signed in") : QString();
        };
        pending = exchanged;
    } else {
        signIn();
        const bool holdListing = heldRequest == QLatin1String("listing");
        // In the "listing" row the token answer comes at once and the listing is held. In the
        // "refresh" row the token answer is held.
        m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                                {200, tokenAnswer("at-1"), "application/json", {}, !holdListing});
        m_provider->setResponse("GET", path, {200, events, "application/json", {}, holdListing});
        auto listed = begin<CalendarEventList>([&](auto done) {
            m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
        });
        isFinished = [listed] {
            return finished(listed);
        };
        outcome = [listed] {
            return (*listed)->ok() ? QStringLiteral("listed") : QString();
        };
        pending = listed;
    }
    // Exactly one request is in flight at the provider before the sign-out.
    QTRY_COMPARE(m_provider->heldCount(), 1);

    // The sign-out happens while the earlier sign-in's request is still under way.
    m_service->signOut();
    // The spies start after signOut, so they count only what the late answer causes.
    QSignalSpy signedIn(m_service.get(), &GoogleCalendarService::isSignedInChanged);
    QSignalSpy changed(m_service.get(), &GoogleCalendarService::upcomingEventsChanged);
    m_provider->releaseHeld();
    // Waits up to 15 seconds for the held operation to report back.
    QVERIFY(isFinished());

    // Whatever the earlier sign-in's request brings back is dropped.
    QCOMPARE(outcome(), QString());
    // The late answer does not sign the user in again and does not bring back a token or events.
    QVERIFY(!m_service->isSignedIn());
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(m_service->accessToken(), std::nullopt);
    QVERIFY(m_service->upcomingEvents().isEmpty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);
    // When the refresh was held, its late token never leads to the listing being sent.
    if (heldRequest == QLatin1String("refresh"))
        QVERIFY(m_provider->requests("GET", path).isEmpty());
    // Signed out means signed out: the next listing asks for a sign-in.
    const auto after = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    // The next listing fails with the notSignedIn error.
    QCOMPARE(failureText(after), QStringLiteral("Not signed in to Google Calendar."));
}

void CalendarServiceTest::lateStartUpAnswerDoesNotUndoASignIn()
{
    // The service asks the keychain whether a refresh token exists; the user
    // signs in before the answer ("none") arrives.
    auto backend = std::make_shared<GatedSecretBackend>(QStringLiteral("tavlo-test-calendar-") +
                                                        QUuid::createUuid().toString(QUuid::Id128));
    // A keychain store over the gated backend, with a unique service name so its entries do not
    // mix with others.
    KeychainStore keychain(backend);
    // The client secret comes from the credentials resource, so the sign-in
    // itself needs no keychain read.
    QVERIFY(
        Test::writeCredentialsResource(m_dirs->dataHome(), {{QStringLiteral("GOOGLE_CLIENT_SECRET"), "s3"}}));
    // The gate closes before the service exists, so the service's start-up read is blocked.
    backend->hold();
    GoogleCalendarService service(keychain, *m_clock, m_provider->endpoints());
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("at-1", R"(, "refresh_token": "rt-1")")});
    // The sign-in goes through while the start-up read, which will find no token, is still
    // blocked.
    QVERIFY(service.authorizationURL(ClientID));
    const auto exchanged = Test::await<Done>(
        [&](auto done) { service.exchangeCodeForResult(QStringLiteral("code"), ClientID, done); });
    QVERIFY(exchanged && exchanged->ok());
    // The sign-in has finished while the read is still blocked.
    QVERIFY(service.isSignedIn());

    QSignalSpy signedIn(&service, &GoogleCalendarService::isSignedInChanged);
    backend->release();
    // The blocked start-up read finishes once the gate opens.
    QTRY_VERIFY(backend->readsDone() >= 1);
    // Answers come back in order: once this one is here, the start-up answer
    // has been handled.
    bool later = false;
    // This query is answered after the start-up one, so when `later` is true the start-up answer
    // has been handled.
    keychain.exists(QStringLiteral("another-account"), this, [&later](bool) { later = true; });
    QTRY_VERIFY(later);

    QVERIFY2(service.isSignedIn(), "the start-up answer signed the user out again");
    // Handling the late "none" answer caused no change of signed-in state.
    QCOMPARE(signedIn.count(), 0);
    // This keychain is not m_keychain, which is the only one cleanup clears, so its refresh token
    // is removed here.
    Test::clearKeychain(keychain, {RefreshAccount});
}

void CalendarServiceTest::creationSendsAnIanaZoneName_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("zone"); // empty: any IANA name

    // For a POSIX rule any IANA name will do, but not the rule itself.
    QTest::newRow("POSIX rule") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QString();
    QTest::newRow("path") << QByteArray("/usr/share/zoneinfo/Asia/Tokyo") << "Asia/Tokyo";
    QTest::newRow("path with colon") << QByteArray(":/usr/share/zoneinfo/America/New_York")
                                     << "America/New_York";
}

void CalendarServiceTest::creationSendsAnIanaZoneName()
{
    QFETCH(QByteArray, tz);
    QFETCH(QString, zone);
    // The path rows need that zone's file in /usr/share/zoneinfo.
    if (!zone.isEmpty() && !QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + zone))
        QSKIP("this machine has no zone database");

    // Both the old value and whether TZ was set are kept, since "set to empty" differs from
    // "unset".
    const QByteArray previous = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", tz);
    // tzset makes the C library read TZ again.
    tzset();
    // The guard restores TZ on every way out of the test, including a failed check.
    const auto restore = qScopeGuard([&] {
        if (hadTz)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    });

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("POST", path, {200, R"({"id": "new1"})"});
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0, 0), QTimeZone::utc());
    QVERIFY(Test::await<CalendarEvent>([&](auto done) {
                m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("Planning"), start,
                                       start.addSecs(1800), {}, false, done);
            })->ok());
    const QJsonObject body =
        QJsonDocument::fromJson(m_provider->requests("POST", path).value(0).body).object();
    const QString sent = body.value("start").toObject().value("timeZone").toString();
    // start and end carry the same zone name.
    QCOMPARE(body.value("end").toObject().value("timeZone").toString(), sent);
    // The dateTime stays in UTC whatever TZ says.
    QCOMPARE(body.value("start").toObject().value("dateTime").toString(),
             QStringLiteral("2025-03-01T09:00:00Z"));
    if (!zone.isEmpty()) {
        QCOMPARE(sent, zone);
    } else {
        // The POSIX rule never reaches Google as a zone name.
        QVERIFY2(sent != QString::fromLatin1(tz), "the TZ rule was sent as a zone name");
        // Any name sent must be "UTC" or a file in the zone database.
        QVERIFY2(sent == QLatin1String("UTC") ||
                     QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + sent).isFile(),
                 qPrintable(sent));
    }
}

// ---- the real API's behaviour --------------------------------------------------

namespace {
QJsonArray someEvents(const QString &prefix, int count)
{
    // Builds `count` events, one per hour from 09:00 UTC on 2 March, each 30 minutes long, with
    // IDs like "a0" and "a1".
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const QString start = QDateTime(QDate(2025, 3, 2), QTime(9, 0), QTimeZone::utc())
                                  .addSecs(i * 3600)
                                  .toString(Qt::ISODate);
        items.append(
            FakeGoogleProvider::event(prefix + QString::number(i), QStringLiteral("Meeting"), start, 30));
    }
    return items;
}
} // namespace

void CalendarServiceTest::listingFollowsPages_data()
{
    using Response = FakeGoogleProvider::Response;
    QTest::addColumn<QList<Response>>("pages");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("ids"); // empty with requests > 0 and failure: the listing fails
    QTest::addColumn<bool>("fails");

    // A page gets a nextPageToken only when a token is passed.
    const auto page = [](const QJsonArray &items, const QString &token = {}) {
        return Response{200, FakeGoogleProvider::eventsPage(items, token)};
    };
    // Joins the IDs of all arrays in order and keeps the first `limit`, just as a listing capped
    // at maxResults 20 would.
    auto idsOf = [](const QList<QJsonArray> &arrays, int limit) {
        QStringList ids;
        for (const QJsonArray &items : arrays) {
            for (const QJsonValue &item : items)
                ids << item.toObject().value("id").toString();
        }
        return ids.mid(0, limit);
    };

    const QJsonArray three = someEvents("a", 3), many = someEvents("b", 25), two = someEvents("c", 2);
    // 3 events and then 25: two requests, ending at the 20th ID (a0 to a2, then b0 to b16).
    QTest::newRow("short first page")
        << QList<Response>{page(three, "p2"), page(many)} << 2 << idsOf({three, many}, 20) << false;
    // An empty page with a token is still followed.
    QTest::newRow("empty first page")
        << QList<Response>{page({}, "p2"), page(two)} << 2 << idsOf({two}, 20) << false;
    // 20 events on the first page fill the request, so its token is ignored and only one request
    // is made.
    QTest::newRow("full first page") << QList<Response>{page(someEvents("d", 20), "p2"), page(two)} << 1
                                     << idsOf({someEvents("d", 20)}, 20) << false;
    // The one page, with token "again", is answered every time, so the listing stops after
    // MaxListingPages requests holding that many "e0" entries.
    QTest::newRow("a few pages at most")
        << QList<Response>{page(someEvents("e", 1), "again")} << GoogleCalendarService::MaxListingPages
        << QStringList(GoogleCalendarService::MaxListingPages, "e0") << false;
    // If a later page fails, the whole listing fails, even though the first page was read.
    QTest::newRow("a later page fails")
        << QList<Response>{page(three, "p2"), Response{503, "busy", "text/plain"}} << 2 << QStringList{}
        << true;
}

void CalendarServiceTest::listingFollowsPages()
{
    using Response = FakeGoogleProvider::Response;
    QFETCH(QList<Response>, pages);
    QFETCH(int, requests);
    QFETCH(QStringList, ids);
    QFETCH(bool, fails);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponses("GET", path, pages);
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(result);
    QCOMPARE(!result->ok(), fails);
    const auto sent = m_provider->requests("GET", path);
    QCOMPARE(sent.size(), requests);
    if (fails) {
        // A failed listing keeps nothing from its pages; the service had no events before it
        // either.
        QVERIFY(m_service->upcomingEvents().isEmpty());
        return;
    }
    QStringList listed;
    for (const CalendarEvent &event : result->value())
        listed << event.id;
    QCOMPARE(listed, ids);
    QCOMPARE(m_service->upcomingEvents(), result->value());

    // Later pages repeat the first page's query and add its token.
    const Fields first = sent[0].queryItems();
    // The first request has the four usual query items, with no pageToken.
    QCOMPARE(first.size(), 4);
    for (qsizetype i = 1; i < sent.size(); ++i) {
        const Fields query = sent[i].queryItems();
        // Later pages repeat those four items in order and add pageToken as the fifth.
        QCOMPARE(query.mid(0, 4), first);
        QCOMPARE(query.size(), 5);
        QCOMPARE(query[4].first, QStringLiteral("pageToken"));
        // With two pages the token is "p2". With the repeated single page it is "again" each time.
        QCOMPARE(query[4].second,
                 i == 1 && pages.size() > 1 ? QStringLiteral("p2") : QStringLiteral("again"));
    }
}

void CalendarServiceTest::pendingConferenceIsFetchedAgain_data()
{
    using Response = FakeGoogleProvider::Response;
    QTest::addColumn<QList<Response>>("fetches");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("meetLink");
    QTest::addColumn<int>("status");

    const QString start = QStringLiteral("2025-03-01T09:00:00Z");
    // Makes the answer to a creation or a fetch: event "ev1" whose conference has the given
    // status, plus any extra members.
    auto created = [&start](const QString &statusCode, const QJsonObject &extra = {}) {
        QJsonObject members{
            {"conferenceData", FakeGoogleProvider::meetConference("new-abcd-xyz", statusCode)}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            members.insert(it.key(), it.value());
        return Response{
            200, QJsonDocument(FakeGoogleProvider::event("ev1", "Planning", start, 30, members)).toJson()};
    };
    // Only the successful fetch carries a hangoutLink.
    const Response success = created("success", {{"hangoutLink", "https://meet.google.com/new-abcd-xyz"}});
    // The creation answers "pending"; the first fetch is still pending and the second succeeds, so
    // there are two GETs and the link is set.
    QTest::newRow("success on the second fetch")
        << QList<Response>{created("pending"), success} << 2 << "https://meet.google.com/new-abcd-xyz"
        << int(ConferenceStatus::Success);
    // "failure" on the first fetch ends the waiting at once, with no link.
    QTest::newRow("failure") << QList<Response>{created("failure")} << 1 << ""
                             << int(ConferenceStatus::Failure);
    // A conference that stays pending is fetched ConferencePollAttempts times, then left Pending.
    QTest::newRow("still pending after a few fetches")
        << QList<Response>{created("pending")} << GoogleCalendarService::ConferencePollAttempts << ""
        << int(ConferenceStatus::Pending);
    // A failed fetch ends the waiting; the creation still succeeds with the conference Pending.
    QTest::newRow("a failed fetch ends the waiting")
        << QList<Response>{Response{500, "oops", "text/plain"}} << 1 << "" << int(ConferenceStatus::Pending);
}

void CalendarServiceTest::pendingConferenceIsFetchedAgain()
{
    using Response = FakeGoogleProvider::Response;
    QFETCH(QList<Response>, fetches);
    QFETCH(int, requests);
    QFETCH(QString, meetLink);
    QFETCH(int, status);

    signIn();
    // A 20 ms pause between fetches keeps the polling rows fast.
    m_service->setConferencePollInterval(std::chrono::milliseconds(20));
    const QString path = FakeGoogleProvider::eventsPath("primary");
    const QJsonObject pending{
        {"conferenceData", FakeGoogleProvider::meetConference("new-abcd-xyz", "pending")}};
    m_provider->setResponse(
        "POST", path,
        {200, QJsonDocument(FakeGoogleProvider::event("ev1", "Planning", "2025-03-01T09:00:00Z", 30, pending))
                  .toJson()});
    // The fetches go to the single event's own path, not to the events list.
    const QString eventPath = FakeGoogleProvider::eventPath("primary", "ev1");
    m_provider->setResponses("GET", eventPath, fetches);

    const auto result = Test::await<CalendarEvent>([&](auto done) {
        m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("Planning"),
                               QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc()),
                               QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc()), {}, true, done);
    });
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->value().id, QStringLiteral("ev1"));
    QCOMPARE(result->value().meetLink ? result->value().meetLink->toString() : QString(), meetLink);
    QCOMPARE(int(result->value().conferenceStatus), status);
    const auto sent = m_provider->requests("GET", eventPath);
    QCOMPARE(sent.size(), requests);
    // Fetches use the same Bearer token as the creation.
    QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer at-1"));
    // The event is created once; the waiting only fetches it again.
    QCOMPARE(m_provider->requests("POST", path).size(), 1);
}

void CalendarServiceTest::unauthorizedRequestRefreshesOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("secondAnswerToo"); // the retry is refused as well

    QTest::newRow("listing") << "listing" << false;
    QTest::newRow("listing refused twice") << "listing" << true;
    QTest::newRow("creation") << "creation" << false;
}

void CalendarServiceTest::unauthorizedRequestRefreshesOnce()
{
    using Response = FakeGoogleProvider::Response;
    QFETCH(QString, operation);
    QFETCH(bool, secondAnswerToo);

    signIn();
    // The first refresh gives at-1 and the second gives at-2.
    m_provider->setResponses("POST", FakeGoogleProvider::tokenPath(),
                             {Response{200, tokenAnswer("at-1", R"(, "expires_in": 3600)")},
                              Response{200, tokenAnswer("at-2", R"(, "expires_in": 3600)")}});
    const Response refused{401, FakeGoogleProvider::apiError(401, "UNAUTHENTICATED", "Invalid Credentials")};
    const bool listing = operation == QLatin1String("listing");
    const QByteArray ok =
        listing ? FakeGoogleProvider::eventsPage(someEvents("a", 2))
                : QJsonDocument(FakeGoogleProvider::event("ev", "T", "2025-03-01T09:00:00Z", 30)).toJson();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    // The first calendar answer is a 401; the retry gets either a success or a second 401.
    m_provider->setResponses(listing ? "GET" : "POST", path,
                             {refused, secondAnswerToo ? refused : Response{200, ok}});

    QString failure;
    if (listing) {
        const auto result = Test::await<CalendarEventList>([&](auto done) {
            m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
        });
        QVERIFY(result);
        failure = failureText(result);
    } else {
        const auto result = Test::await<CalendarEvent>([&](auto done) {
            m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"), m_clock->now(),
                                   m_clock->now().addSecs(1800), {}, false, done);
        });
        QVERIFY(result);
        failure = result->ok() ? QString() : result->failure().description();
    }
    // One refresh, one retry with the fresh token, and no more.
    QCOMPARE(m_provider->requests("POST", FakeGoogleProvider::tokenPath()).size(), 2);
    // Two token POSTs: the refresh after signIn and one after the 401.
    const auto sent = m_provider->requests(listing ? "GET" : "POST", path);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer at-1"));
    // The retry uses the fresh at-2 and not at-1.
    QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer at-2"));
    // Refused again with a fresh token: the sign-in is no good any more, and
    // the user is asked to sign in again rather than shown Google's text.
    QCOMPARE(failure, secondAnswerToo ? CalendarError::signInExpired().description() : QString());
    // Only a second refusal with a fresh token signs the user out.
    QCOMPARE(m_service->isSignedIn(), !secondAnswerToo);
    if (secondAnswerToo) {
        // lastError shows the expired-sign-in text, and the refresh token is gone from the
        // keychain.
        QCOMPARE(m_service->lastError(), CalendarError::signInExpired().description());
        QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);
    }
}

void CalendarServiceTest::revokedGrantSignsOut_data()
{
    QTest::addColumn<bool>("afterUnauthorized"); // the grant dies while a token is cached
    QTest::newRow("refresh with a revoked grant") << false;
    QTest::newRow("refresh after a 401") << true;
}

void CalendarServiceTest::revokedGrantSignsOut()
{
    using Response = FakeGoogleProvider::Response;
    QFETCH(bool, afterUnauthorized);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("GET", path, {200, FakeGoogleProvider::eventsPage(someEvents("a", 2))});
    QVERIFY(Test::await<CalendarEventList>([&](auto done) {
                m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
            })->ok());
    // The first listing gives two events, which the sign-out below must clear.
    QCOMPARE(m_service->upcomingEvents().size(), 2);

    // The token endpoint's own way of saying that the grant is gone.
    const Response revoked{
        400, FakeGoogleProvider::oauthError("invalid_grant", "Token has been expired or revoked.")};
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), revoked);
    // In the first row the clock moves 3600 s, past the 3540 s expiry, so a refresh is needed. In
    // the second, a 401 forces a refresh while the cached token is still valid.
    if (afterUnauthorized)
        m_provider->setResponse(
            "GET", path, {401, FakeGoogleProvider::apiError(401, "UNAUTHENTICATED", "Invalid Credentials")});
    else
        m_clock->advanceSeconds(3600); // the cached token has run out

    QSignalSpy signedIn(m_service.get(), &GoogleCalendarService::isSignedInChanged);
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    const QString expired = QStringLiteral("Your Google sign-in has expired \u2014 sign in again.");
    // Either way the listing reports an expired sign-in, not Google's text.
    QCOMPARE(failureText(result), expired);
    QCOMPARE(result->failure().calendarError(), CalendarError::signInExpired());
    // The service signs out by itself, with one state change.
    QCOMPARE(signedIn.count(), 1);
    QVERIFY(!m_service->isSignedIn());
    QCOMPARE(m_service->lastError(), expired);
    // The events, the access token and the stored refresh token are all gone.
    QVERIFY(m_service->upcomingEvents().isEmpty());
    QCOMPARE(m_service->accessToken(), std::nullopt);
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);
}

void CalendarServiceTest::signInWithoutClientSecret_data()
{
    QTest::addColumn<QString>("secret"); // empty: none anywhere
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("description");

    // A refusal because the secret is missing is worded as a missing secret only when there truly
    // is none.
    const QByteArray missing = FakeGoogleProvider::oauthError("invalid_request", "client_secret is missing.");
    const QString needsSecret = CalendarError::missingClientSecret().description();
    QTest::newRow("no secret, refused") << "" << missing << needsSecret;
    // invalid_client without a secret counts as a missing secret too.
    QTest::newRow("no secret, unknown client")
        << "" << FakeGoogleProvider::oauthError("invalid_client", "Unauthorized") << needsSecret;
    // With a secret in the keychain, the provider's own words are shown.
    QTest::newRow("with a secret, the provider's words")
        << "s3" << missing << "Google Calendar request failed (400): client_secret is missing.";
    // invalid_grant means a used or bad code, so the provider's words are shown even without a
    // secret.
    QTest::newRow("no secret, a used code is another matter")
        << "" << FakeGoogleProvider::oauthError("invalid_grant", "Bad Request")
        << "Google Calendar request failed (400): Bad Request";
}

void CalendarServiceTest::signInWithoutClientSecret()
{
    QFETCH(QString, secret);
    QFETCH(QByteArray, answer);
    QFETCH(QString, description);

    if (!secret.isEmpty())
        m_keychain->set(secret, SecretAccount);
    // Every row answers 400 with the row's body.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {400, answer});
    QVERIFY(m_service->authorizationURL(ClientID));
    std::optional<std::optional<QString>> error;
    m_service->exchangeCode(QStringLiteral("code"), ClientID,
                            [&error](const std::optional<QString> &text) { error = text; });
    QTRY_VERIFY(error.has_value());
    QCOMPARE(*error, description);
    QVERIFY(!m_service->isSignedIn());
}

// ---- listing what the reminders need ------------------------------------------------

namespace {
// Back-to-back meetings every `minutes`, from `first` on.
QJsonArray backToBack(const QDateTime &first, int count, int minutes,
                      const QString &prefix = QStringLiteral("m"))
{
    // Each meeting starts `minutes` after the previous one; the offset is computed in qint64.
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(FakeGoogleProvider::event(prefix + QString::number(i), QStringLiteral("Meeting"),
                                               first.addSecs(qint64(i) * minutes * 60).toString(Qt::ISODate),
                                               minutes));
    return items;
}

// The items split into pages of `size`, each but the last with a token.
QList<FakeGoogleProvider::Response> pagesOf(const QJsonArray &items, int size)
{
    QList<FakeGoogleProvider::Response> pages;
    // 300 items in pages of 50 give six pages with tokens "p50", "p100" up to "p250"; the last
    // page has none.
    for (int from = 0; from < items.size(); from += size) {
        QJsonArray page;
        for (int i = from; i < std::min<int>(from + size, items.size()); ++i)
            page.append(items.at(i));
        // A page is the last when the next start would be at or past the end.
        const bool last = from + size >= items.size();
        pages.append({200, FakeGoogleProvider::eventsPage(
                               page, last ? QString() : QStringLiteral("p") + QString::number(from + size))});
    }
    return pages;
}
} // namespace

void CalendarServiceTest::windowListingReachesADayAhead_data()
{
    QTest::addColumn<int>("count");    // back-to-back meetings
    QTest::addColumn<int>("minutes");  // each this long
    QTest::addColumn<int>("pageSize"); // as the provider pages them
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("listed");

    // 300 ten-minute meetings: the 25th, four hours on, is listed too.
    QTest::newRow("busy day, the provider's own pages") << 300 << 10 << 250 << 1 << 250;
    // In the row above, one page of 250 ten-minute meetings covers about 41.7 hours, past a day,
    // so one request lists 250. Here, pages of 50 cover 500 minutes each: three pages reach 1500
    // minutes, 25 hours, so listing stops at 150.
    QTest::newRow("busy day, small pages") << 300 << 10 << 50 << 3 << 150;
    // Eight-hour meetings in pages of 5 reach a day at once, but listing goes on until 20 events:
    // four requests.
    QTest::newRow("quiet week: the sidebar still gets 20") << 30 << 8 * 60 << 5 << 4 << 20;
    // One-minute meetings in pages of 10 each cover ten minutes, so the WindowMaxPages cap ends
    // the listing long before a day.
    QTest::newRow("under the page cap") << 300 << 1 << 10 << GoogleCalendarService::WindowMaxPages
                                        << 10 * GoogleCalendarService::WindowMaxPages;
    // An empty calendar needs one request and lists nothing.
    QTest::newRow("empty calendar") << 0 << 10 << 10 << 1 << 0;
}

void CalendarServiceTest::windowListingReachesADayAhead()
{
    QFETCH(int, count);
    QFETCH(int, minutes);
    QFETCH(int, pageSize);
    QFETCH(int, requests);
    QFETCH(int, listed);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    // The first meeting starts one minute after the clock's "now".
    const QJsonArray items = backToBack(m_clock->now().addSecs(60), count, minutes);
    // Made apart from the call: GCC 16 takes a list built inside the
    // conditional for one whose elements may dangle.
    QList<FakeGoogleProvider::Response> responses;
    if (count)
        responses = pagesOf(items, pageSize);
    else
        responses.append(FakeGoogleProvider::Response{200, FakeGoogleProvider::eventsPage({})});
    // The pages are answered in order, one per request.
    m_provider->setResponses("GET", path, responses);
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchEventWindow(QStringLiteral("primary"), ClientID, done); });
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(failureText(result)));
    const auto sent = m_provider->requests("GET", path);
    QCOMPARE(sent.size(), requests);
    QCOMPARE(result->value().size(), listed);
    // The window listing also replaces the events the service holds.
    QCOMPARE(m_service->upcomingEvents().size(), listed);
    // Pages as large as the API gives, from now on.
    const Fields query = sent.first().queryItems();
    // timeMin is "now" without milliseconds, and maxResults is WindowPageSize.
    QCOMPARE(query.value(0), std::pair(QStringLiteral("timeMin"), QStringLiteral("2025-03-01T08:15:30Z")));
    QCOMPARE(query.value(3),
             std::pair(QStringLiteral("maxResults"), QString::number(GoogleCalendarService::WindowPageSize)));
    // "m24", the 25th meeting, starts 240 minutes, four hours, after the first, and is among those
    // listed.
    if (count == 300 && minutes == 10)
        QVERIFY(result->value().size() > 25 && result->value().at(24).id == QStringLiteral("m24"));
}

// The service lists by itself once the program has turned this on: at
// start when signed in, right after a sign-in, every period, after a wake
// and when the network is back; never two listings at once.
void CalendarServiceTest::automaticListing()
{
    using Response = FakeGoogleProvider::Response;
    // Signed in before automatic listing starts, so the start lists at once.
    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("GET", path, {200, FakeGoogleProvider::eventsPage(someEvents("a", 2))});
    // Counts the listings that asked where to list.
    int sourceAsked = 0;
    m_service->setListingSource([&sourceAsked] {
        ++sourceAsked;
        return GoogleCalendarService::ListingSource{QStringLiteral("primary"), ClientID};
    });
    // Setting a source alone does not list anything.
    QCOMPARE(m_provider->requests("GET", path).size(), 0);

    // At start, signed in.
    m_service->startAutomaticListing();
    // Starting while signed in sends the first listing.
    QTRY_COMPARE(m_provider->requests("GET", path).size(), 1);
    QTRY_VERIFY(!m_service->isListing());
    QCOMPARE(m_service->upcomingEvents().size(), 2);

    // The period, on the injected clock.
    ListingSchedule &schedule = m_service->listingSchedule();
    // One second short of the period, check() starts nothing; check() reads the injected clock
    // rather than waiting on a timer.
    m_clock->advanceSeconds(ListingSchedule::PeriodSeconds - 1);
    schedule.check();
    QCOMPARE(m_provider->requests("GET", path).size(), 1);
    m_clock->advanceSeconds(1);
    schedule.check();
    // At exactly the period, check() starts the second listing.
    QTRY_COMPARE(m_provider->requests("GET", path).size(), 2);
    QTRY_VERIFY(!m_service->isListing());

    // A wake and the network's return while a listing is held back by the
    // provider: still one request.
    m_clock->advanceSeconds(ListingSchedule::MinimumEventGapSeconds);
    // This answer is held, so the listing the wake starts stays under way.
    m_provider->setResponse(
        "GET", path,
        Response{200, FakeGoogleProvider::eventsPage(someEvents("b", 3)), "application/json", {}, true});
    m_service->noteWake();
    // The wake started a listing, which the provider now holds.
    QTRY_COMPARE(m_provider->heldCount(), 1);
    // Neither the network coming back nor Refresh starts a second listing while one is under way.
    m_service->noteNetworkBack();
    m_service->refreshEvents();
    QVERIFY(m_service->isListing());
    m_provider->releaseHeld();
    QTRY_VERIFY(!m_service->isListing());
    // Three requests in all: the held one is the only one after the wake.
    QCOMPARE(m_provider->requests("GET", path).size(), 3);
    QCOMPARE(m_service->upcomingEvents().size(), 3);
    // The source was asked three times, once for each listing sent.
    QCOMPARE(sourceAsked, 3);

    // Signed out: nothing more by itself; signed in again: listed at once.
    m_service->signOut();
    // Four periods pass while signed out, and check() sends nothing.
    m_clock->advanceSeconds(ListingSchedule::PeriodSeconds * 4);
    schedule.check();
    QCOMPARE(m_provider->requests("GET", path).size(), 3);
    m_provider->setResponse("GET", path, {200, FakeGoogleProvider::eventsPage(someEvents("c", 1))});
    // A new sign-in through the exchange.
    QVERIFY(m_service->authorizationURL(ClientID));
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, tokenAnswer("at-9", R"(, "refresh_token": "rt-9", "expires_in": 3600)")});
    QVERIFY(exchange(QStringLiteral("code"))->ok());
    // Signing in again lists right away, without waiting for the period.
    QTRY_COMPARE(m_provider->requests("GET", path).size(), 4);
    QTRY_COMPARE(m_service->upcomingEvents().size(), 1);
}

void CalendarServiceTest::providerAskingToSlowDown_data()
{
    using Response = FakeGoogleProvider::Response;
    QTest::addColumn<Response>("answer");
    QTest::addColumn<bool>("backOff");
    QTest::addColumn<std::optional<qint64>>("retryAfter");

    // Builds a Calendar API error object whose errors[0].reason carries the given reason.
    auto withReason = [](int status, const QString &reason) {
        QJsonObject error{{"code", status},
                          {"message", "Rate Limit Exceeded"},
                          {"errors", QJsonArray{QJsonObject{{"domain", "usageLimits"}, {"reason", reason}}}},
                          {"status", "PERMISSION_DENIED"}};
        return QJsonDocument(QJsonObject{{"error", error}}).toJson();
    };
    // Retry-After of 120 seconds sets the back-off to 120 seconds.
    QTest::newRow("429 with Retry-After")
        << Response{429,
                    FakeGoogleProvider::apiError(429, "RESOURCE_EXHAUSTED", "Too many"),
                    "application/json",
                    {{"Retry-After", "120"}}}
        << true << std::optional<qint64>(120);
    // The clock reads 08:15:30.250 and the header names 08:25:31, 600.75 s ahead. Counted in whole
    // seconds that is 600.
    QTest::newRow("503 with an HTTP date")
        << Response{503, "<html>busy</html>", "text/html", {{"Retry-After", "Sat, 01 Mar 2025 08:25:31 GMT"}}}
        << true << std::optional<qint64>(600);
    // With no Retry-After, the back-off is FirstBackOffSeconds.
    QTest::newRow("500") << Response{500, "oops", "text/plain"} << true << std::optional<qint64>();
    QTest::newRow("403 rateLimitExceeded")
        << Response{403, withReason(403, "rateLimitExceeded")} << true << std::optional<qint64>();
    QTest::newRow("403 userRateLimitExceeded")
        << Response{403, withReason(403, "userRateLimitExceeded")} << true << std::optional<qint64>();
    // A 403 without a rate-limit reason causes no back-off.
    QTest::newRow("403 forbidden") << Response{403,
                                               FakeGoogleProvider::apiError(403, "PERMISSION_DENIED", "No")}
                                   << false << std::optional<qint64>();
    QTest::newRow("404") << Response{404, FakeGoogleProvider::apiError(404, "NOT_FOUND", "Not Found")}
                         << false << std::optional<qint64>();
}

void CalendarServiceTest::providerAskingToSlowDown()
{
    using Response = FakeGoogleProvider::Response;
    QFETCH(Response, answer);
    QFETCH(bool, backOff);
    QFETCH(std::optional<qint64>, retryAfter);

    signIn();
    const QString path = FakeGoogleProvider::eventsPath("primary");
    m_provider->setResponse("GET", path, answer);
    m_service->setListingSource([] {
        return GoogleCalendarService::ListingSource{QStringLiteral("primary"), ClientID};
    });
    m_service->startAutomaticListing();
    QTRY_COMPARE(m_provider->requests("GET", path).size(), 1);
    QTRY_VERIFY(!m_service->isListing());
    ListingSchedule &schedule = m_service->listingSchedule();
    // Back-off, when asked for, is recorded on the listing schedule.
    QCOMPARE(schedule.backOffUntil().has_value(), backOff);
    if (backOff) {
        // The distance from now is exactly the Retry-After delay, or the first back-off when there
        // is none.
        QCOMPARE(m_clock->now().secsTo(*schedule.backOffUntil()),
                 retryAfter.value_or(ListingSchedule::FirstBackOffSeconds));
        // The Refresh button does not get through either, and the message
        // says when the next try is.
        m_service->refreshEvents();
        // During back-off, Refresh starts no listing.
        QVERIFY(!m_service->isListing());
        QVERIFY2(m_service->lastErrorText().contains(QLatin1String(" Tavlo tries again at ")),
                 qPrintable(m_service->lastErrorText()));
    } else {
        m_service->refreshEvents();
        // Without back-off, Refresh sends a second listing.
        QTRY_COMPARE(m_provider->requests("GET", path).size(), 2);
    }
    // The error text stays on one line.
    QVERIFY(!m_service->lastErrorText().contains(u'\n'));
}

// ---- errors a user can read ---------------------------------------------------------

void CalendarServiceTest::errorPagesAreOneLine_data()
{
    QTest::addColumn<bool>("tokenEndpoint");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");

    // A multi-line error page with doctype, title and style.
    const QByteArray page =
        "<!DOCTYPE html>\n<html lang=en>\n  <meta charset=utf-8>\n  <title>Error 502 (Server "
        "Error)!!1</title>\n  <style>*{margin:0}</style>\n<p><b>502.</b> <ins>That's an "
        "error.</ins>\n<p>The server encountered a temporary error.\n";
    const QString line =
        QStringLiteral("Google Calendar request failed (502): Google answered with an error page.");
    // The listing's error page becomes the one fixed line.
    QTest::newRow("listing, Google's error page") << false << 502 << page << line;
    // An error page from the token endpoint gives the same line, because the refresh fails before
    // the listing.
    QTest::newRow("token endpoint, Google's error page") << true << 502 << page << line;
    // Plain text spread over lines is joined with single spaces.
    QTest::newRow("plain text over lines")
        << false << 500 << QByteArray("Internal\n\n  error\r\nhere")
        << QStringLiteral("Google Calendar request failed (500): Internal error here");
}

void CalendarServiceTest::errorPagesAreOneLine()
{
    QFETCH(bool, tokenEndpoint);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);

    signIn();
    // The token endpoint answers with the page too, so the failure comes from the refresh.
    if (tokenEndpoint)
        m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {status, body, "text/html"});
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath("primary"), {status, body, "text/html"});
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QCOMPARE(failureText(result), description);
}

void CalendarServiceTest::failedConnectionsInPlainWords()
{
    // A port that nothing listens on.
    QTcpServer probe;
    // As in listingFailuresKeepTheEvents, a port that nothing listens on.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    signIn();
    GoogleEndpoints endpoints = m_provider->endpoints();
    endpoints.calendarApiBase = QStringLiteral("http://127.0.0.1:%1/calendar/v3/calendars/").arg(port);
    // A second service with the stored refresh token; only its calendar address is unreachable.
    GoogleCalendarService service(*m_keychain, *m_clock, endpoints);
    QTRY_VERIFY(service.isSignedIn());
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { service.fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    // A refused connection reads as "Could not reach Google." followed by advice.
    QCOMPARE(failureText(result),
             QStringLiteral("Could not reach Google. Check your internet connection; Tavlo "
                            "tries again when it is back."));
}

void CalendarServiceTest::grantedScopes_data()
{
    // "-" means the answer has no "scope" member.
    QTest::addColumn<QString>("scope"); // "-": the answer names none
    QTest::addColumn<bool>("signsIn");
    QTest::addColumn<bool>("mayCreate");

    // The two calendar scope strings are taken from the constants the sign-in requests.
    const QString events = QString::fromLatin1(OAuth::ScopeCalendarEvents);
    const QString readonly = QString::fromLatin1(OAuth::ScopeCalendarReadonly);
    // Both granted, joined by a space as in an OAuth answer.
    QTest::newRow("both") << events + u' ' + readonly << true << true;
    // An answer that names no scope counts as granting both.
    QTest::newRow("not said") << "-" << true << true;
    // Read-only access signs in but may not create events.
    QTest::newRow("create events unticked") << readonly << true << false;
    QTest::newRow("events only") << events << true << true;
    // Scopes with nothing of the calendar refuse the sign-in.
    QTest::newRow("nothing of the calendar") << "openid email" << false << false;
}

// What the consent page granted is in the token answer's "scope": a user
// who unticked creating events is told before pressing Schedule, and one
// who granted nothing usable is not signed in.
void CalendarServiceTest::grantedScopes()
{
    QFETCH(QString, scope);
    QFETCH(bool, signsIn);
    QFETCH(bool, mayCreate);

    QVERIFY(m_service->authorizationURL(ClientID));
    // The scope member is added only when the row names one.
    const QByteArray scopeMember =
        scope == QLatin1String("-") ? QByteArray() : R"(, "scope": ")" + scope.toUtf8() + '"';
    m_provider->setResponse(
        "POST", FakeGoogleProvider::tokenPath(),
        {200, tokenAnswer("at-1", R"(, "refresh_token": "rt-1", "expires_in": 3600)" + scopeMember)});
    const auto result = exchange(QStringLiteral("code"));
    QVERIFY(result);
    QCOMPARE(result->ok(), signsIn);
    QCOMPARE(m_service->isSignedIn(), signsIn);
    if (!signsIn) {
        // Without read access, the sign-in fails with readAccessNotGranted and no refresh token is
        // stored.
        QCOMPARE(result->failure().calendarError(), CalendarError::readAccessNotGranted());
        QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);
        return;
    }
    // mayCreateEvents reflects the granted scope before any creation is tried.
    QCOMPARE(m_service->mayCreateEvents(), mayCreate);
    const auto created = Test::await<CalendarEvent>([&](auto done) {
        m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"), m_clock->now(),
                               m_clock->now().addSecs(1800), {}, true, done);
    });
    QVERIFY(created);
    if (!mayCreate) {
        // Without write access, creation fails with writeAccessNotGranted and no POST is sent.
        QCOMPARE(created->failure().calendarError(), CalendarError::writeAccessNotGranted());
        QCOMPARE(m_provider->requests("POST", FakeGoogleProvider::eventsPath("primary")).size(), 0);
    }
}

void CalendarServiceTest::insufficientScopeAnswerIsReadable_data()
{
    QTest::addColumn<bool>("creation");
    QTest::newRow("listing") << false;
    QTest::newRow("creation") << true;
}

// Google's own answer when the token lacks a scope (granted before Tavlo
// read the token answer's "scope", or changed since).
void CalendarServiceTest::insufficientScopeAnswerIsReadable()
{
    QFETCH(bool, creation);
    signIn();
    // Google's 403 answer for a token that lacks a scope, including the ErrorInfo reason
    // ACCESS_TOKEN_SCOPE_INSUFFICIENT.
    const QJsonObject error{
        {"code", 403},
        {"message", "Request had insufficient authentication scopes."},
        {"errors", QJsonArray{QJsonObject{{"message", "Insufficient Permission"},
                                          {"domain", "global"},
                                          {"reason", "insufficientPermissions"}}}},
        {"status", "PERMISSION_DENIED"},
        {"details", QJsonArray{QJsonObject{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                                           {"reason", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"}}}}};
    const FakeGoogleProvider::Response refused{403, QJsonDocument(QJsonObject{{"error", error}}).toJson()};
    const QString path = FakeGoogleProvider::eventsPath("primary");
    // The same refusal answers the listing's GET or the creation's POST.
    m_provider->setResponse(creation ? "POST" : "GET", path, refused);
    QString failure;
    if (creation) {
        const auto result = Test::await<CalendarEvent>([&](auto done) {
            m_service->createEvent(QStringLiteral("primary"), ClientID, QStringLiteral("T"), m_clock->now(),
                                   m_clock->now().addSecs(1800), {}, true, done);
        });
        failure = result && !result->ok() ? result->failure().description() : QString();
    } else {
        failure = failureText(Test::await<CalendarEventList>([&](auto done) {
            m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done);
        }));
    }
    // A listing refused this way reports missing read access, and a creation reports missing write
    // access.
    QCOMPARE(failure, creation ? CalendarError::writeAccessNotGranted().description()
                               : CalendarError::readAccessNotGranted().description());
}

// As in the other test file, a guiless main with an event loop is enough.
QTEST_GUILESS_MAIN(CalendarServiceTest)
#include "tst_calendarservice.moc"
