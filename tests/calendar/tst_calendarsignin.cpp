/*
 * Tests the sign-in half of the calendar service: generating PKCE pairs, building the
 * authorization URL for a client ID, and reading the authorization code out of a loopback
 * redirect. init gives each test a fresh test keychain, a manual clock and a service on default
 * endpoints, and cleanup tears them down. authorizationURL does more than return a URL: it also
 * stores a new code verifier and state on the service. codeFromRedirect then checks each redirect
 * against that stored state, so the tests expect a code only after authorizationURL has run, and
 * only for the latest state.
 */
#include "CalendarTestSupport.h"

#include "core/app/Clock.h"
#include "core/calendar/GoogleCalendarService.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

using namespace Tavlo;

// init runs before each slot and cleanup after it, so no test sees a verifier or state left by
// another.
class CalendarSignInTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pkcePairsAreBase64UrlOfTheRightLength();
    void challengeMatchesRfc7636Example();
    void authorizationUrlHasNineItemsInOrder();
    void authorizationUrlKeepsAwkwardClientIds();
    void secondAuthorizationUrlReplacesVerifierAndState();
    void unusableAuthEndpointGivesNoUrl();
    void codeFromRedirect_data();
    void codeFromRedirect();

private:
    std::unique_ptr<KeychainStore> m_keychain;
    ManualClock m_clock;
    std::unique_ptr<GoogleCalendarService> m_service;
};

void CalendarSignInTest::init()
{
    m_keychain = Test::makeTestKeychain();
    // Default-constructed endpoints are the ones whose host and path
    // authorizationUrlHasNineItemsInOrder checks.
    m_service = std::make_unique<GoogleCalendarService>(*m_keychain, m_clock, GoogleEndpoints{});
}

void CalendarSignInTest::cleanup()
{
    // The service was built from references to the keychain and the clock, so it is destroyed
    // before the keychain.
    m_service.reset();
    m_keychain.reset();
}

void CalendarSignInTest::pkcePairsAreBase64UrlOfTheRightLength()
{
    // 43 base64url characters with no padding is the length of 32 bytes encoded (32 × 4 / 3,
    // rounded up). The S256 challenge is a SHA-256 digest of 32 bytes, so it has the same length.
    static const QRegularExpression Alphabet(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> verifiers;
    for (int i = 0; i < 50; ++i) {
        const PkcePair pair = GoogleCalendarService::generatePKCE();
        QVERIFY2(Alphabet.match(pair.verifier).hasMatch(), qPrintable(pair.verifier));
        QVERIFY2(Alphabet.match(pair.challenge).hasMatch(), qPrintable(pair.challenge));
        // generatePKCE and challengeFor must agree, or the challenge sent would not match the
        // verifier kept.
        QCOMPARE(pair.challenge, Pkce::challengeFor(pair.verifier));
        verifiers.insert(pair.verifier);
    }
    // Fifty insertions that leave 50 entries mean no verifier was repeated.
    QCOMPARE(verifiers.size(), 50);
}

// A fixed vector checks challengeFor on its own, apart from generatePKCE.
void CalendarSignInTest::challengeMatchesRfc7636Example()
{
    // RFC 7636, appendix B: the hash covers the verifier's text.
    QCOMPARE(Pkce::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

void CalendarSignInTest::authorizationUrlHasNineItemsInOrder()
{
    // Besides the URL, this call leaves a verifier and a state on the service, which the checks
    // below compare against.
    const auto url = m_service->authorizationURL(QStringLiteral("1234-abc.apps.googleusercontent.com"));
    QVERIFY(url);
    QCOMPARE(url->scheme(), QStringLiteral("https"));
    QCOMPARE(url->host(), QStringLiteral("accounts.google.com"));
    QCOMPARE(url->path(), QStringLiteral("/o/oauth2/v2/auth"));

    // queryItems keeps the order and any duplicates, so comparing the names as a list checks both
    // the order and the count of nine.
    const auto items = QUrlQuery(*url).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type",
                                 "prompt", "code_challenge", "code_challenge_method", "state"}));
    QCOMPARE(items[0].second, QStringLiteral("1234-abc.apps.googleusercontent.com"));
    // This is the same callback address that codeFromRedirect accepts in the data rows below.
    QCOMPARE(items[1].second, QStringLiteral("http://127.0.0.1:53682/oauth/callback"));
    QCOMPARE(items[2].second, QStringLiteral("code"));
    QCOMPARE(items[3].second, QStringLiteral("https://www.googleapis.com/auth/calendar.events "
                                             "https://www.googleapis.com/auth/calendar.readonly"));
    QCOMPARE(items[4].second, QStringLiteral("offline"));
    QCOMPARE(items[5].second, QStringLiteral("consent"));
    QVERIFY(m_service->codeVerifier());
    // The URL carries the challenge of the verifier the service now holds, not just any valid
    // challenge.
    QCOMPARE(items[6].second, Pkce::challengeFor(*m_service->codeVerifier()));
    QCOMPARE(items[7].second, QStringLiteral("S256"));
    QVERIFY(m_service->oauthState());
    QCOMPARE(items[8].second, *m_service->oauthState());
    // The state must be an upper-case UUID in 8-4-4-4-12 groups. codeFromRedirect compares it with
    // case, as the "state differs in case" row shows.
    QVERIFY(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(items[8].second)
            .hasMatch());
    // A space in the query is sent as %20.
    QVERIFY(url->toString(QUrl::FullyEncoded).contains(QLatin1String("calendar.events%20https")));
}

void CalendarSignInTest::authorizationUrlKeepsAwkwardClientIds()
{
    // A form-decoding server must read back exactly what was sent.
    const QString clientID = QStringLiteral("a+b&c=d é/?#");
    const auto url = m_service->authorizationURL(clientID);
    QVERIFY(url);
    // A fully encoded query is plain ASCII, so toLatin1 loses nothing.
    const QByteArray query = url->query(QUrl::FullyEncoded).toLatin1();
    // The first item is the whole client_id only if the '&' inside the ID was percent-encoded. A
    // bare '&' would end the item after "a+b".
    const QByteArray first = query.split('&').first();
    QVERIFY(first.startsWith("client_id="));
    // mid(10) drops the ten characters of "client_id=". The rest is percent-decoded and read as
    // UTF-8, so the é must have been sent as its UTF-8 bytes.
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(first.mid(10))), clientID);
}

void CalendarSignInTest::secondAuthorizationUrlReplacesVerifierAndState()
{
    const auto first = m_service->authorizationURL(QStringLiteral("id"));
    const auto firstVerifier = m_service->codeVerifier();
    const auto firstState = m_service->oauthState();
    // The same client ID a second time must still produce a fresh verifier and state.
    const auto second = m_service->authorizationURL(QStringLiteral("id"));
    QVERIFY(first && second);
    QVERIFY(m_service->codeVerifier() != firstVerifier);
    QVERIFY(m_service->oauthState() != firstState);
    const QUrlQuery a(*first), b(*second);
    QVERIFY(a.queryItemValue(QStringLiteral("code_challenge")) !=
            b.queryItemValue(QStringLiteral("code_challenge")));
    // The second URL's challenge follows the newest verifier.
    QCOMPARE(b.queryItemValue(QStringLiteral("code_challenge")),
             Pkce::challengeFor(*m_service->codeVerifier()));

    // The consent page of the first attempt now redirects with a stale state.
    QUrl redirect(QStringLiteral("http://127.0.0.1:53682/oauth/callback"));
    redirect.setQuery(QStringLiteral("state=%1&code=abc").arg(*firstState));
    // Even with a code present, a redirect carrying the first attempt's state gives nothing.
    QCOMPARE(m_service->codeFromRedirect(redirect), std::nullopt);
}

void CalendarSignInTest::unusableAuthEndpointGivesNoUrl()
{
    GoogleEndpoints broken;
    // The space makes the host invalid, so no usable URL can be built from this endpoint.
    broken.auth = QStringLiteral("http://exa mple.com/auth");
    GoogleCalendarService service(*m_keychain, m_clock, broken);
    // The test below still finds a verifier set after this failed call.
    QCOMPARE(service.authorizationURL(QStringLiteral("id")), std::nullopt);
    // The attempt's verifier stays in place.
    QVERIFY(service.codeVerifier());
}

void CalendarSignInTest::codeFromRedirect_data()
{
    QTest::addColumn<QString>("url"); // "{S}" stands for the current state
    QTest::addColumn<bool>("withState");
    QTest::addColumn<QString>("expected"); // "-" for nothing

    const QString callback = QStringLiteral("http://127.0.0.1:53682/oauth/callback");
    // The accepted rows use the exact callback from the authorization URL's redirect_uri.
    QTest::newRow("state and code") << callback + "?state={S}&code=abc" << true << "abc";
    QTest::newRow("code is decoded") << callback + "?state={S}&code=4%2F0Ab%20c" << true << "4/0Ab c";
    QTest::newRow("code before state") << callback + "?code=abc&state={S}" << true << "abc";
    // Any state other than the stored one is refused.
    QTest::newRow("other state") << callback + "?state=T&code=abc" << true << "-";
    QTest::newRow("no state item") << callback + "?code=abc" << true << "-";
    QTest::newRow("no sign-in in progress") << callback + "?state={S}&code=abc" << false << "-";
    // "{s}" is replaced by the lower-case state, so matching it fails only because the comparison
    // keeps case.
    QTest::newRow("state differs in case") << callback + "?state={s}&code=abc" << true << "-";
    QTest::newRow("host localhost") << "http://localhost:53682/oauth/callback?state={S}&code=abc" << true
                                    << "-";
    QTest::newRow("other path") << "http://127.0.0.1:53682/other?state={S}&code=abc" << true << "-";
    QTest::newRow("longer path") << "http://127.0.0.1:53682/oauth/callback/x?state={S}&code=abc" << true
                                 << "-";
    // Neither a path that only begins with the callback's text nor one whose dot segments would
    // resolve to the callback is accepted.
    QTest::newRow("path with a prefix of the callback")
        << "http://127.0.0.1:53682/oauth/callbackEVIL/../x?state={S}&code=abc" << true << "-";
    QTest::newRow("dot segments back to the callback")
        << "http://127.0.0.1:53682/x/../oauth/callback?state={S}&code=abc" << true << "-";
    QTest::newRow("error instead of code") << callback + "?state={S}&error=access_denied" << true << "-";
    QTest::newRow("code without value") << callback + "?state={S}&code" << true << "-";
    QTest::newRow("code with empty value") << callback + "?state={S}&code=" << true << "-";
    // When code repeats, the first value is taken, and likewise the first state in the next row.
    QTest::newRow("two codes") << callback + "?state={S}&code=first&code=second" << true << "first";
    QTest::newRow("two states, first counts") << callback + "?state={S}&state=T&code=abc" << true << "abc";
    QTest::newRow("no query") << callback << true << "-";
    // These two rows are accepted, so neither the port nor the scheme is part of the match; the
    // host and path are.
    QTest::newRow("port 80") << "http://127.0.0.1/oauth/callback?state={S}&code=abc" << true << "abc";
    QTest::newRow("https") << "https://127.0.0.1:53682/oauth/callback?state={S}&code=abc" << true << "abc";
    QTest::newRow("no host") << "file:///oauth/callback?state={S}&code=abc" << true << "-";
    QTest::newRow("meet page") << "https://meet.google.com/abc-defg-hij?state={S}&code=abc" << true << "-";
}

void CalendarSignInTest::codeFromRedirect()
{
    QFETCH(QString, url);
    QFETCH(bool, withState);
    QFETCH(QString, expected);

    // Rows run without a sign-in still have their "{S}" replaced, here by a value the service
    // never issued.
    QString state = QStringLiteral("NO-STATE");
    if (withState) {
        // Starting a sign-in is what gives the service a state to compare against.
        QVERIFY(m_service->authorizationURL(QStringLiteral("id")));
        state = *m_service->oauthState();
    }
    url.replace(QLatin1String("{S}"), state).replace(QLatin1String("{s}"), state.toLower());
    const auto code = m_service->codeFromRedirect(QUrl(url));
    // "-" in the data stands for std::nullopt.
    QCOMPARE(code, expected == QLatin1String("-") ? std::nullopt : std::optional(expected));
}

QTEST_GUILESS_MAIN(CalendarSignInTest)
#include "tst_calendarsignin.moc"
