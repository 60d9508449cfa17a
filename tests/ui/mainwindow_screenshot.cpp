// Draws the main window as a user sees it, signed in with a few upcoming
// meetings and a local stand-in for the meeting home page, and saves a
// screenshot of the screen: docs/main-window.png comes from here
// (scripts/screenshots.sh runs it on a virtual X server).

#include "core/app/AppInfo.h"
#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"
#include "gui/app/CallStateManager.h"
#include "gui/calendar/CalendarSidebar.h"
#include "gui/ui/ContentView.h"
#include "gui/ui/MainWindow.h"
#include "gui/web/MeetWebView.h"
#include "support/FakeGoogleProvider.h"
#include "support/LocalWebServer.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QUuid>
#include <QWebEngineView>

using namespace Tavlo;

namespace {
// The title must stay "Google Meet": main waits for exactly that title before taking the picture.
const char StandInPage[] = R"(<!doctype html><html><head><title>Google Meet</title><style>
body{font-family:sans-serif;margin:0;color:#202124}
header{padding:14px 24px;font-size:22px;color:#5f6368;border-bottom:1px solid #eee}
main{display:flex;gap:48px;padding:72px 64px;align-items:center}
h1{font-weight:400;font-size:40px;margin:0 0 16px}
p{color:#5f6368;font-size:18px;margin:0 0 32px}
button{background:#1a73e8;color:#fff;border:0;border-radius:6px;padding:12px 20px;font-size:15px}
input{border:1px solid #888;border-radius:6px;padding:11px;font-size:15px;margin-left:12px;width:200px}
.art{width:260px;height:260px;border-radius:50%;background:#e8f0fe;flex:none}
</style></head><body><header>Meet (local stand-in page)</header><main><div>
<h1>Video calls and meetings for everyone</h1><p>Connect, collaborate and celebrate from anywhere.</p>
<button>New meeting</button><input placeholder="Enter a code or link"></div><div class="art"></div></main>
</body></html>)";

// Builds a calendar events response whose start times are offsets from the current time, so the
// meetings always look upcoming.
QByteArray events()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Row
    {
        const char *summary;
        int minutes;
        const char *link;
    };
    // Minutes from now: 25, 90, 200 and 24 * 60 + 30 = 1470, which is tomorrow; the third row has
    // no meeting link.
    const Row rows[] = {
        {"Design review", 25, "https://meet.google.com/abc-defg-hij"},
        {"1:1 with Priya", 90, "https://meet.google.com/kmn-pqrs-tuv"},
        {"Lunch with the product team", 200, nullptr},
        {"Sprint planning", 24 * 60 + 30, "https://meet.google.com/xyz-abcd-efg"},
    };
    QJsonArray items;
    int id = 0;
    for (const Row &row : rows) {
        // Ids run "1" to "4" as strings, and each start is an ISO date-time in UTC.
        QJsonObject event{
            {QStringLiteral("id"), QString::number(++id)},
            {QStringLiteral("summary"), QString::fromUtf8(row.summary)},
            {QStringLiteral("start"),
             QJsonObject{{QStringLiteral("dateTime"), now.addSecs(row.minutes * 60).toString(Qt::ISODate)}}},
        };
        // Only rows with a link get a hangoutLink, so the third event appears without one.
        if (row.link)
            event.insert(QStringLiteral("hangoutLink"), QString::fromLatin1(row.link));
        items.append(event);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson();
}
} // namespace

int main(int argc, char *argv[])
{
    // Without an output path, prints usage and exits with 2.
    if (argc < 2) {
        fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    // Only the sandbox is turned off here, unlike prepareWebEngineProcess: the picture is grabbed
    // from a real screen, and the offscreen platform would draw it blank.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Created before the application object, so the app and the web engine use the temporary XDG
    // folders, not the user's real ones.
    Test::TempUserDirs dirs;
    // Qt WebEngine needs this attribute set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    Test::LocalWebServer sites;
    QString error;
    if (!sites.listenHttps(&error))
        qFatal("cannot start the stand-in site: %s", qPrintable(error));
    sites.setPage(QString::fromLatin1(AppInfo::MeetHost), QStringLiteral("/"), StandInPage);
    // Only the Meet host is led to the local server; the calendar comes from the fake provider
    // instead.
    Test::routeHostsToSites(sites, {QString::fromLatin1(AppInfo::MeetHost)});

    Test::FakeGoogleProvider provider;
    if (!provider.start())
        qFatal("cannot start the fake provider");
    // The token endpoint grants an access token, and the primary calendar's events endpoint
    // returns the four rows built by events().
    provider.setResponse("POST", Test::FakeGoogleProvider::tokenPath(),
                         {200, R"({"access_token": "at", "expires_in": 3600})"});
    provider.setResponse("GET", Test::FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                         {200, events()});

    KeyValueStore store(dirs.root() + QStringLiteral("/store.json"));
    SettingsStore settings(store);
    settings.setGoogleClientID(QStringLiteral("screenshot.apps.googleusercontent.com"));
    MeetRouter router(store);
    // A random suffix makes the keychain service unique to each run, so it never collides with
    // other runs' entries.
    KeychainStore keychain(QStringLiteral("tavlo-screenshot-") + QUuid::createUuid().toString(QUuid::Id128));
    const QString refreshAccount = QString::fromLatin1(GoogleCalendarService::RefreshAccount);
    // Storing a refresh token under the service's account makes the calendar service consider
    // itself signed in.
    keychain.set(QStringLiteral("rt"), refreshAccount);
    GoogleCalendarService calendar(keychain, Clock::system(), provider.endpoints());
    // The keychain answers asynchronously; this waits up to 10 s for the signed-in state and
    // aborts if it never comes.
    if (!QTest::qWaitFor([&] { return calendar.isSignedIn(); }, 10000))
        qFatal("no keychain answer");
    CallStateManager callState;

    ContentView::Services services;
    services.router = &router;
    services.settings = &settings;
    services.calendar = &calendar;
    services.web.callState = &callState;
    services.web.signIn = MeetWebViewCoordinator::SignIn::from(calendar);
    // Nothing may leave the process: external links are dropped, and opening in the browser always
    // reports failure.
    services.web.openExternally = [](const QUrl &) {
    };
    services.openInBrowser = [](const QUrl &, BrowserOpener::Done done) {
        done(false);
    };
    // Set before the window is built, so it opens on the meeting view rather than the welcome
    // walkthrough.
    settings.setOnboardingCompleted(true);
    MainWindow window(std::move(services));
    window.setWindowIcon(QIcon(QStringLiteral(":/tavlo/tavlo.svg")));
    window.move(0, 0);
    window.show();
    // The smallest size the window allows.
    window.resize(
        window.minimumSizeHint().expandedTo(QSize(980, 640 + window.menuBar()->sizeHint().height())));

    QWebEngineView *view = window.content()->webView()->webView();
    const bool ready = QTest::qWaitFor(
        [&] {
            return view->title() == QLatin1String("Google Meet") &&
                   window.findChildren<QWidget *>(QStringLiteral("eventRow")).size() == 4;
        },
        20000);
    QTest::qWait(1500); // let the page paint
    // Removed before the result is checked, so a failed run leaves no token in the keychain
    // either.
    keychain.remove(refreshAccount);
    // A late page or event list still produces a picture, but the exit status at the end becomes
    // 1.
    if (!ready)
        qWarning("the page or the events did not arrive in time");
    // Window id 0 grabs the whole screen; because the window sits at (0, 0), a rectangle of the
    // frame's size captures the window with its frame.
    const QPixmap shot =
        window.screen()->grabWindow(0, 0, 0, window.frameGeometry().width(), window.frameGeometry().height());
    if (!shot.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    printf("saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    return ready ? 0 : 1;
}
