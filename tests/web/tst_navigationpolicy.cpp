/*
 * Qt Test cases for the web-view policy helpers: how a URL is classed and whether it may load,
 * where a requested new window goes, which hosts and origins may use the camera, microphone or
 * screen share, how screen frames are sized, which alerts count as benign, the load-retry limits,
 * the join-preference script, and how dropped text is handled. Most checks are data-driven: each
 * *_data slot declares columns and adds rows, then QtTest runs the matching slot once per row,
 * which reads that row with QFETCH. The local helper loopbackCode is the redirect-code reader
 * passed to decideNavigation and decideNewWindow.
 */
#include "core/web/DroppedLinks.h"
#include "core/web/MediaAnswers.h"
#include "core/web/NavigationPolicy.h"
#include "core/web/PageScripts.h"
#include "core/web/ScreenShareScript.h"

#include <QMimeData>
#include <QTest>
#include <QUrlQuery>

using namespace Tavlo;
using namespace Tavlo::Web;

// Registers both enums with QMetaType so QTest::addColumn and QFETCH can carry them as row values.
Q_DECLARE_METATYPE(Tavlo::Web::NavigationRule)
Q_DECLARE_METATYPE(Tavlo::Web::NewWindowPlacement)

class TestNavigationPolicy final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each slot with a _data partner runs once per row of that partner; the other slots run once.
    void decision_data();
    void decision();
    void externalSchemesInOrder();
    void redirectReaderOnlyAsked();
    void newWindow_data();
    void newWindow();
    void mediaCaptureHost_data();
    void mediaCaptureHost();
    void screenShareOrigin_data();
    void screenShareOrigin();
    void meetingOrigin_data();
    void meetingOrigin();
    void mediaAnswersScript_data();
    void mediaAnswersScript();
    void screenShareFrameSize_data();
    void screenShareFrameSize();
    void benignAlert_data();
    void benignAlert();
    void retryRule();
    void joinPrefsScript_data();
    void joinPrefsScript();
    void droppedText_data();
    void droppedText();
};

namespace {
// Stands in for the calendar service: the loopback callback with a code.
std::optional<QString> loopbackCode(const QUrl &url)
{
    if (url.host() != QLatin1String("127.0.0.1") || url.path() != QLatin1String("/oauth2callback"))
        return std::nullopt;
    const QUrlQuery query(url);
    // A callback carrying only error=access_denied returns nullopt here, and the decision table
    // expects it to fall through to an ordinary Web page.
    if (!query.hasQueryItem(QStringLiteral("code")))
        return std::nullopt;
    // Percent-escapes are fully decoded, so code=4%2Fab yields 4/ab, as the decision row expects.
    return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}
} // namespace

// Each row gives a URL, the rule decideNavigation must choose, whether the load may go ahead, and
// the expected redirect code, which is empty on every row but the loopback one.
void TestNavigationPolicy::decision_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<NavigationRule>("rule");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QString>("code");

    // code defaults to an empty QString, so only the redirect row needs to pass it.
    const auto row = [](const char *name, const QUrl &url, NavigationRule rule, bool allow,
                        const QString &code = {}) {
        QTest::newRow(name) << url << rule << allow << code;
    };
    row("no url", QUrl(), NavigationRule::NoUrl, false);
    row("loopback with code",
        QUrl(QStringLiteral("http://127.0.0.1:53682/oauth2callback?state=s&code=4%2Fab")),
        NavigationRule::OAuthRedirect, false, QStringLiteral("4/ab"));
    // Without a code the redirect is just another http page.
    row("loopback with error",
        QUrl(QStringLiteral("http://127.0.0.1:53682/oauth2callback?error=access_denied")),
        NavigationRule::Web, true);
    row("meet", QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")), NavigationRule::Web, true);
    row("unrelated https", QUrl(QStringLiteral("https://example.org/page")), NavigationRule::Web, true);
    row("plain http", QUrl(QStringLiteral("http://example.org/")), NavigationRule::Web, true);
    // Scheme matching ignores case: an upper-case HTTPS scheme is still Web.
    row("upper-case scheme", QUrl(QStringLiteral("HTTPS://example.org/")), NavigationRule::Web, true);
    // The app's own scheme is refused as a page load and classed AppScheme.
    row("tavlo", QUrl(QStringLiteral("tavlo://join/abc-defg-hij")), NavigationRule::AppScheme, false);
    row("mailto", QUrl(QStringLiteral("mailto:someone@example.org")), NavigationRule::ExternalScheme, false);
    row("tel", QUrl(QStringLiteral("tel:+4912345")), NavigationRule::ExternalScheme, false);
    row("sms", QUrl(QStringLiteral("sms:+4912345")), NavigationRule::ExternalScheme, false);
    row("facetime", QUrl(QStringLiteral("facetime:someone@example.org")), NavigationRule::ExternalScheme,
        false);
    row("facetime-audio", QUrl(QStringLiteral("facetime-audio:someone@example.org")),
        NavigationRule::ExternalScheme, false);
    // Local files, about:, inline data, blob and script URLs are all classed Other and refused.
    row("file", QUrl(QStringLiteral("file:///etc/passwd")), NavigationRule::Other, false);
    row("about", QUrl(QStringLiteral("about:blank")), NavigationRule::Other, false);
    row("data", QUrl(QStringLiteral("data:text/html,hi")), NavigationRule::Other, false);
    row("blob", QUrl(QStringLiteral("blob:https://meet.google.com/1234")), NavigationRule::Other, false);
    row("javascript", QUrl(QStringLiteral("javascript:alert(1)")), NavigationRule::Other, false);
    // With no scheme, QUrl keeps the whole text as a relative path with no host, so it lands in
    // Other rather than being read as a host name.
    row("no scheme", QUrl(QStringLiteral("meet.google.com/abc")), NavigationRule::Other, false);
    row("ftp", QUrl(QStringLiteral("ftp://example.org/")), NavigationRule::Other, false);
}

void TestNavigationPolicy::decision()
{
    QFETCH(QUrl, url);
    QFETCH(NavigationRule, rule);
    QFETCH(bool, allow);
    QFETCH(QString, code);

    // loopbackCode is handed in as the reader that lets decideNavigation recognise the sign-in
    // callback.
    const NavigationDecision decision = decideNavigation(url, loopbackCode);
    QCOMPARE(decision.rule, rule);
    QCOMPARE(decision.allow, allow);
    // A code must be present exactly when the rule is OAuthRedirect, so every other row also
    // checks that no code is reported.
    QCOMPARE(decision.code.has_value(), rule == NavigationRule::OAuthRedirect);
    if (decision.code)
        QCOMPARE(*decision.code, code);
}

void TestNavigationPolicy::externalSchemesInOrder()
{
    // Order matters as well as content: QCOMPARE on a QStringList fails if two entries swap.
    QCOMPARE(externalSchemes(),
             (QStringList{QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("sms"),
                          QStringLiteral("facetime"), QStringLiteral("facetime-audio")}));
}

void TestNavigationPolicy::redirectReaderOnlyAsked()
{
    // The redirect row comes before the scheme rows, so a code on any URL
    // wins, and an empty URL never reaches the reader.
    int asked = 0;
    // The reader counts its calls and claims a code for any URL it is shown.
    const RedirectCodeReader always = [&asked](const QUrl &) -> std::optional<QString> {
        ++asked;
        return QStringLiteral("c");
    };
    // An empty URL is settled as NoUrl before the reader is consulted, so the count stays 0.
    QCOMPARE(decideNavigation(QUrl(), always).rule, NavigationRule::NoUrl);
    QCOMPARE(asked, 0);
    QCOMPARE(decideNavigation(QUrl(QStringLiteral("mailto:a@b.c")), always).rule,
             NavigationRule::OAuthRedirect);
    // Exactly one call for the mailto URL.
    QCOMPARE(asked, 1);
    // Without a reader (no sign-in possible) nothing is intercepted.
    QCOMPARE(decideNavigation(QUrl(QStringLiteral("http://127.0.0.1/oauth2callback?code=x")), {}).rule,
             NavigationRule::Web);
}

// Rows pair a requested new window's URL and whether a call is in progress with the rule and
// placement decideNewWindow must pick.
void TestNavigationPolicy::newWindow_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("inCall");
    QTest::addColumn<NavigationRule>("rule");
    QTest::addColumn<NewWindowPlacement>("placement");

    using P = NewWindowPlacement;
    // The Latin-1 literal becomes a QUrl, so the empty literal gives an empty QUrl and the NoUrl
    // rule.
    const auto row = [](const char *name, const char *url, bool inCall, NavigationRule rule, P placement) {
        QTest::newRow(name) << QUrl(QString::fromLatin1(url)) << inCall << rule << placement;
    };
    // Outside a call every web page opens in the view, as links do.
    row("meet page", "https://meet.google.com/other", false, NavigationRule::Web, P::ThisView);
    row("help page", "https://support.google.com/meet", false, NavigationRule::Web, P::ThisView);
    row("other site", "https://example.org/doc", false, NavigationRule::Web, P::ThisView);
    // During a call only Meet's own pages may replace the call.
    row("meet page in a call", "https://meet.google.com/other", true, NavigationRule::Web, P::ThisView);
    // Sub-domains of the meeting host count as its own pages here, unlike the exact-host check in
    // meetingOrigin_data.
    row("meet sub-domain in a call", "https://x.meet.google.com/", true, NavigationRule::Web, P::ThisView);
    // Other hosts under the same domain are not the meeting's pages, so during a call they go to
    // the default browser.
    row("help page in a call", "https://support.google.com/meet", true, NavigationRule::Web,
        P::DefaultBrowser);
    row("calendar in a call", "https://calendar.google.com/", true, NavigationRule::Web, P::DefaultBrowser);
    row("plain http in a call", "http://example.org/", true, NavigationRule::Web, P::DefaultBrowser);
    // What any navigation would cancel stays cancelled, in or out of a call.
    for (const bool inCall : {false, true}) {
        // Each cancelled case is added twice, once per inCall value, and the suffix keeps the
        // names apart, e.g. mailto and mailto in a call.
        const QByteArray suffix = inCall ? " in a call" : "";
        const auto cancelled = [&](const char *name, const char *url, NavigationRule navigationRule) {
            row((name + suffix).constData(), url, inCall, navigationRule, P::Nowhere);
        };
        cancelled("about:blank", "about:blank", NavigationRule::Other);
        cancelled("javascript", "javascript:alert(1)", NavigationRule::Other);
        cancelled("data", "data:text/html,hi", NavigationRule::Other);
        cancelled("mailto", "mailto:someone@example.org", NavigationRule::ExternalScheme);
        cancelled("tavlo", "tavlo://join/abc-defg-hij", NavigationRule::AppScheme);
        // Even the sign-in callback, which the reader recognises, is placed nowhere.
        cancelled("sign-in redirect", "http://127.0.0.1:53682/oauth2callback?code=4%2Fab",
                  NavigationRule::OAuthRedirect);
        cancelled("empty", "", NavigationRule::NoUrl);
    }
}

void TestNavigationPolicy::newWindow()
{
    QFETCH(QUrl, url);
    QFETCH(bool, inCall);
    QFETCH(NavigationRule, rule);
    QFETCH(NewWindowPlacement, placement);

    const NewWindowDecision decision = decideNewWindow(url, loopbackCode, inCall);
    QCOMPARE(decision.navigation.rule, rule);
    QCOMPARE(decision.placement, placement);
    // allow must track placement: any placement other than Nowhere means the load goes ahead
    // somewhere.
    QCOMPARE(decision.navigation.allow, placement != NewWindowPlacement::Nowhere);
}

void TestNavigationPolicy::mediaCaptureHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("granted");
    // Matching is case-insensitive and on whole labels. The root domain and any depth below it
    // pass, while names that only end in the same letters, or put the domain first, fail.
    QTest::newRow("meet") << "meet.google.com" << true;
    QTest::newRow("root domain") << "google.com" << true;
    QTest::newRow("upper case") << "MEET.Google.COM" << true;
    QTest::newRow("deep sub-domain") << "a.b.google.com" << true;
    QTest::newRow("api sub-domain") << "content.googleapis.com" << true;
    // The api domain grants only to hosts below it, never to itself.
    QTest::newRow("api domain itself") << "googleapis.com" << false;
    QTest::newRow("suffix lookalike") << "evilgoogle.com" << false;
    QTest::newRow("api lookalike") << "evilgoogleapis.com" << false;
    QTest::newRow("prefix lookalike") << "google.com.example.org" << false;
    QTest::newRow("other site") << "example.org" << false;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNavigationPolicy::mediaCaptureHost()
{
    QFETCH(QString, host);
    QFETCH(bool, granted);
    QCOMPARE(isMediaCaptureAllowedHost(host), granted);
}

// Tavlo's screen-share channel answers only pages of the hosts that may use
// the camera, over https: the Origin header a browser sends.
void TestNavigationPolicy::screenShareOrigin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("meet") << "https://meet.google.com" << true;
    // A non-default port still passes, but the scheme must be https.
    QTest::newRow("with a port") << "https://meet.google.com:8443" << true;
    QTest::newRow("plain http") << "http://meet.google.com" << false;
    QTest::newRow("lookalike") << "https://evilgoogle.com" << false;
    QTest::newRow("other site") << "https://example.org" << false;
    QTest::newRow("local page") << "http://127.0.0.1:8080" << false;
    // The literal string null, sent for opaque origins, fails, as does an empty header.
    QTest::newRow("opaque origin") << "null" << false;
    QTest::newRow("no origin (another program)") << "" << false;
    // Only a bare origin is accepted; anything carrying a path is refused.
    QTest::newRow("a path is no origin") << "https://meet.google.com/x" << false;
}

void TestNavigationPolicy::screenShareOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    QCOMPARE(Tavlo::Web::ScreenShare::isAllowedOrigin(origin), allowed);
}

// Camera and microphone grants are recorded for the meeting host itself,
// over https on its usual port, and nowhere else.
void TestNavigationPolicy::meetingOrigin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("meeting");
    QTest::newRow("meet") << "https://meet.google.com" << true;
    // The trailing slash the engine adds is accepted, as are an upper-case host and the explicit
    // default port 443.
    QTest::newRow("as the engine gives it") << "https://meet.google.com/" << true;
    QTest::newRow("upper case") << "https://MEET.Google.com/" << true;
    QTest::newRow("the usual port") << "https://meet.google.com:443/" << true;
    QTest::newRow("another port") << "https://meet.google.com:8443/" << false;
    QTest::newRow("plain http") << "http://meet.google.com/" << false;
    // Unlike the screen-share and navigation checks, sub-domains fail: only the exact host
    // matches.
    QTest::newRow("below meet") << "https://x.meet.google.com/" << false;
    QTest::newRow("another google host") << "https://calendar.google.com/" << false;
    QTest::newRow("below the api domain") << "https://content.googleapis.com/" << false;
    QTest::newRow("lookalike") << "https://meet.google.com.example.org/" << false;
    // Userinfo before the host disqualifies the origin.
    QTest::newRow("with a user") << "https://someone@meet.google.com/" << false;
    QTest::newRow("none") << "" << false;
}

void TestNavigationPolicy::meetingOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, meeting);
    // The string is wrapped in QUrl first; an empty string gives an empty QUrl, which must be
    // refused.
    QCOMPARE(MediaAnswers::isMeetingOrigin(QUrl(origin)), meeting);
}

// The record reaches the page script as JSON booleans, beside the fixed
// meeting origin, and nothing else.
void TestNavigationPolicy::mediaAnswersScript_data()
{
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<QString>("record");
    // The expected records are compact JSON with camera before microphone and no spaces, so any
    // change in key order or spacing fails the match.
    QTest::newRow("both") << true << true << R"({"camera":true,"microphone":true})";
    QTest::newRow("camera") << true << false << R"({"camera":true,"microphone":false})";
    QTest::newRow("microphone") << false << true << R"({"camera":false,"microphone":true})";
    QTest::newRow("neither") << false << false << R"({"camera":false,"microphone":false})";
}

void TestNavigationPolicy::mediaAnswersScript()
{
    QFETCH(bool, camera);
    QFETCH(bool, microphone);
    QFETCH(QString, record);
    const QString script = MediaAnswers::queryScript(camera, microphone);
    // The record must appear verbatim as the initializer of allowed, ending in a semicolon;
    // QVERIFY2 prints the whole script on failure.
    QVERIFY2(script.contains(QStringLiteral("var allowed = ") + record + u';'), qPrintable(script));
    // The script must compare the page's own origin against the fixed meeting origin.
    QVERIFY(script.contains(QStringLiteral("self.origin !== \"https://meet.google.com\"")));
    QVERIFY(!script.contains(u'@'));
}

// What Tavlo's screen share sends of a screen or window of each size: the
// same up to 1080p either way round, larger ones scaled down keeping their
// shape, always with even sides (the page's I420 frames need them).
void TestNavigationPolicy::screenShareFrameSize_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("sent");
    QTest::newRow("1080p") << QSize(1920, 1080) << QSize(1920, 1080);
    QTest::newRow("smaller") << QSize(1366, 768) << QSize(1366, 768);
    QTest::newRow("4K") << QSize(3840, 2160) << QSize(1920, 1080);
    QTest::newRow("1440p") << QSize(2560, 1440) << QSize(1920, 1080);
    // For 2560×1600 the short side limits: 1080/1600 = 0.675, and 2560 × 0.675 = 1728, already
    // even.
    QTest::newRow("16:10") << QSize(2560, 1600) << QSize(1728, 1080);
    // For 5120×1440 the long side limits: 1920/5120 = 0.375, and 1440 × 0.375 = 540.
    QTest::newRow("ultra-wide") << QSize(5120, 1440) << QSize(1920, 540);
    QTest::newRow("portrait") << QSize(1080, 1920) << QSize(1080, 1920);
    // Portrait sizes are bounded the other way round, so 2160×3840 halves to 1080×1920.
    QTest::newRow("portrait 4K") << QSize(2160, 3840) << QSize(1080, 1920);
    // 801×601 needs no scaling; each odd side drops to the even number below, giving 800×600.
    QTest::newRow("odd window") << QSize(801, 601) << QSize(800, 600);
    QTest::newRow("one over 1080p") << QSize(1921, 1081) << QSize(1920, 1080);
    // 3×4000 scales by 1920/4000 = 0.48, leaving a width of 1.44 that is still expected to come
    // out as 2, the smallest even side.
    QTest::newRow("tall and thin, scaled") << QSize(3, 4000) << QSize(2, 1920);
    QTest::newRow("smallest") << QSize(2, 2) << QSize(2, 2);
    // An input side below 2 gives an empty QSize, as 0×0 does.
    QTest::newRow("one pixel wide") << QSize(1, 500) << QSize();
    QTest::newRow("nothing") << QSize(0, 0) << QSize();
}

void TestNavigationPolicy::screenShareFrameSize()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, sent);
    QCOMPARE(Tavlo::Web::ScreenShare::frameSize(screen), sent);
}

void TestNavigationPolicy::benignAlert_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("benign");
    // Matching ignores case and looks for known phrases such as a failed launch, an unknown
    // scheme, cannot together with open, or no application; cannot alone does not count.
    QTest::newRow("uri") << "Failed to launch 'uri://x'" << true;
    QTest::newRow("unknown scheme") << "Unknown Scheme: zoommtg" << true;
    QTest::newRow("cannot open any case") << "Safari CANNOT Open the page" << true;
    QTest::newRow("no application") << "There is No Application set to open the URL" << true;
    QTest::newRow("ordinary") << "Are you still there?" << false;
    QTest::newRow("cannot without open") << "You cannot join this call" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNavigationPolicy::benignAlert()
{
    QFETCH(QString, message);
    QFETCH(bool, benign);
    QCOMPARE(isBenignAlert(message), benign);
}

void TestNavigationPolicy::retryRule()
{
    // Two retries over the life of a view, then never again.
    QVERIFY(LoadRetry::mayRetry(0));
    QVERIFY(LoadRetry::mayRetry(1));
    // The argument is the number of retries already made, so the cut-off falls between 1 and 2.
    QVERIFY(!LoadRetry::mayRetry(2));
    QVERIFY(!LoadRetry::mayRetry(3));
    // Both durations are compared with exact values, so changing either constant fails this test.
    QCOMPARE(LoadRetry::Delay, std::chrono::milliseconds(1500));
    QCOMPARE(LoadRetry::LoadTimeout, std::chrono::seconds(60));
}

void TestNavigationPolicy::joinPrefsScript_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<QString>("expected");
    const QString mute = PageScripts::muteScript();
    const QString camera = PageScripts::cameraOffScript();
    // Both pieces are joined with a semicolon and space, mute first.
    QTest::newRow("both") << true << true << mute + QStringLiteral("; ") + camera;
    QTest::newRow("mute only") << true << false << mute;
    QTest::newRow("camera only") << false << true << camera;
    // With neither preference the expected script is the two-character '' literal, not an empty
    // QString.
    QTest::newRow("neither") << false << false << QStringLiteral("''");
}

void TestNavigationPolicy::joinPrefsScript()
{
    QFETCH(bool, mute);
    QFETCH(bool, camera);
    QFETCH(QString, expected);
    QCOMPARE(PageScripts::joinPrefsScript(mute, camera), expected);
}

void TestNavigationPolicy::droppedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("handle");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("first");

    const QUrl a(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    const QUrl b(QStringLiteral("https://meet.google.com/xyz-wxyz-abc"));
    // A bare meeting code counts as droppable text.
    QTest::newRow("code") << "abc-defg-hij" << QList<QUrl>{} << true << true << "abc-defg-hij";
    // With the setting off, takesDroppedText declines, yet firstDroppedText still returns the
    // text.
    QTest::newRow("setting off") << "abc-defg-hij" << QList<QUrl>{} << false << false << "abc-defg-hij";
    QTest::newRow("one link") << a.toString() << QList<QUrl>{a} << true << true << a.toString();
    // With two links only the first is returned.
    QTest::newRow("two links: first counts") << a.toString() + QLatin1Char('\n') + b.toString()
                                             << QList<QUrl>{a, b} << true << true << a.toString();
    // A list of links is text too: the desktop offers it as such.
    QTest::newRow("links without text") << QString() << QList<QUrl>{a, b} << true << true << a.toString();
    // No text and no URLs: nothing is taken and nothing is returned.
    QTest::newRow("no text at all") << QString() << QList<QUrl>{} << true << false << QString();
}

void TestNavigationPolicy::droppedText()
{
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, handle);
    QFETCH(bool, taken);
    QFETCH(QString, first);

    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    // For null text the text/plain format is removed outright, so the links-only row has no
    // plain-text entry beside its URLs.
    if (!text.isNull())
        data.setText(text);
    else
        data.removeFormat(QStringLiteral("text/plain"));
    QCOMPARE(takesDroppedText(data, handle), taken);
    const std::optional<QString> got = firstDroppedText(data);
    // firstDroppedText must answer whenever takesDroppedText agrees, and also whenever it declined
    // only because handle is false.
    QCOMPARE(got.has_value(), taken || !handle);
    if (got)
        QCOMPARE(*got, first);
}

// Runs the tests with a non-GUI application object, as none of them shows a window.
QTEST_GUILESS_MAIN(TestNavigationPolicy)
#include "tst_navigationpolicy.moc"
