// From the calendar to the meeting: the calendar service lists an event
// from the fake provider, the engine's own timer raises its reminder, the
// panel and the desktop notification show it, and Join now loads the
// meeting in the main window.
#include "calendar/CalendarTestSupport.h"
#include "support/FakeNotificationServer.h"

#include "core/app/AppInfo.h"
#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"
#include "gui/platform/WindowSystem.h"
#include "gui/platform/linux/DesktopNotificationsDBus.h"
#include "gui/reminders/ReminderNotifier.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/ReminderPanelView.h"
#include "gui/reminders/ReminderWindow.h"
#include "gui/reminders/WindowActivator.h"
#include "gui/ui/MainWindow.h"
#include "gui/web/MeetWebView.h"
#include "gui/web/MeetWebViewCoordinator.h"
#include "support/FakeGoogleProvider.h"
#include "support/LocalWebServer.h"
#include "support/PrivateBus.h"
#include "support/TempUserDirs.h"
#include "support/WaylandCompositor.h"
#include "support/WebEngineTest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// Set up in main() before the web engine starts.
LocalWebServer *g_sites = nullptr;
// Points at the TempUserDirs that lives on main's stack; the test's KeyValueStore writes its
// settings file inside it, and main resets the pointer before that object goes.
TempUserDirs *g_dirs = nullptr;

const QString MeetHost = QString::fromLatin1(AppInfo::MeetHost);
// Passed to fetchUpcomingEvents as the client ID.
const QString ClientID = QStringLiteral("test-client.apps.googleusercontent.com");

// Builds an empty page whose title is all the test reads: the coordinator's title() tells which of
// the two routes the main window has loaded.
QByteArray page(const QByteArray &title)
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body></body></html>";
}

} // namespace

class ReminderEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void calendarEventRemindsAndJoinsInTheMainWindow()
    {
        // A D-Bus daemon of the test's own, so the fake notification server takes the
        // notifications in place of the desktop's.
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), qPrintable(bus.error()));
        auto notificationServer = startNotificationServer(bus.address());
        QVERIFY(notificationServer->isRegistered());
        auto *notifications = notificationServer->object<FakeNotificationServer>();
        // A named connection, so the same name can drop it from the bus at the end of the test.
        const QDBusConnection client =
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("e2e-client"));
        QVERIFY(client.isConnected());

        // The home page is what the main window shows first; the room's path matches the
        // hangoutLink of the one listed event.
        g_sites->setPage(MeetHost, QStringLiteral("/"), page("Meet home"));
        g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"), page("Team standup room"));

        // Signed in, as after a launch with a stored refresh token.
        auto keychain = makeTestKeychain();
        // A stored refresh token is what lets the service sign in by itself, which the QTRY below
        // waits for.
        keychain->set(QStringLiteral("rt-1"), QString::fromLatin1(GoogleCalendarService::RefreshAccount));
        FakeGoogleProvider provider;
        QVERIFY(provider.start());
        provider.setResponse(
            "POST", FakeGoogleProvider::tokenPath(),
            {200, R"({"access_token": "at-1", "token_type": "Bearer", "expires_in": 3600})"});
        // One event, starting 09:01 UTC, with a Meet link; with the clock at 09:00 below, the
        // panel and the notification read "starts in 1 min".
        provider.setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                             {200, "{\"items\": [{\"id\": \"standup-1\", \"summary\": \"Team standup\", "
                                   "\"start\": {\"dateTime\": \"2026-03-02T09:01:00Z\"}, "
                                   "\"end\": {\"dateTime\": \"2026-03-02T09:15:00Z\"}, "
                                   "\"hangoutLink\": \"https://meet.google.com/abc-defg-hij\"}]}"});
        // Only this clock's time is fixed; the engine's timer still runs on real time, so the
        // reminder comes without an evaluateAt call.
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()));
        GoogleCalendarService calendar(*keychain, clock, provider.endpoints());
        QTRY_VERIFY(calendar.isSignedIn());
        // await turns the callback into a return value; the test waits until done is called.
        const auto listed = await<CalendarEventList>(
            [&](auto done) { calendar.fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
        QVERIFY(listed && listed->ok());
        QCOMPARE(calendar.upcomingEvents().size(), 1);
        QVERIFY(!calendar.upcomingTextOverrideForTest().has_value());

        // One store backs the settings, the router and the reminder service, so they all read the
        // same file in the temporary directories.
        KeyValueStore defaults(g_dirs->settingsFile());
        SettingsStore settings(defaults);
        settings.setOnboardingCompleted(true);
        MeetRouter router(defaults);
        ContentView::Services services;
        services.router = &router;
        services.settings = &settings;
        services.calendar = &calendar;
        services.web = MeetWebViewCoordinator::Services::shared();
        // Always reports failure, so no link leaves the process for a real browser.
        services.openInBrowser = [](const QUrl &, BrowserOpener::Done done) {
            done(false);
        };
        MainWindow window(std::move(services));
        MeetWebView *content = window.content()->webView();
        QVERIFY(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the home page first, so a later change of title can only come from the join.
        QTRY_COMPARE_WITH_TIMEOUT(content->coordinator()->title(), QStringLiteral("Meet home"), 20000);

        // The engine on its own timer; only its clock is the test's.
        ReminderService service(calendar, settings, router, defaults, clock, &WindowActivator::shared());
        // The controller gets the platform's window system and D-Bus notifications on the test's
        // own client connection.
        ReminderPanelController controller(service, settings, WindowSystem::createForPlatform(),
                                           std::make_unique<DesktopNotificationsDBus>(client));
        controller.beginObserving();
        service.startMonitoring();

        // Raised by the engine's own timer, which is why the wait is long.
        QTRY_VERIFY_WITH_TIMEOUT(controller.panelWindow() && controller.panelWindow()->isVisible(), 15000);
        auto *view = qobject_cast<ReminderPanelView *>(controller.panelWindow()->content());
        QVERIFY(view);
        QCOMPARE(view->reminder().eventID, QStringLiteral("standup-1"));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
                 QStringLiteral("Team standup"));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("countdownLabel"))->text(),
                 QStringLiteral("starts in 1 min"));

        // Exactly one notification, carrying the same summary and countdown as the panel and a
        // join action.
        QTRY_COMPARE(notifications->notified().size(), 1);
        const FakeNotificationServer::NotifyCall shown = notifications->notified().constFirst();
        QCOMPARE(shown.summary, QStringLiteral("Team standup"));
        QCOMPARE(shown.body, QStringLiteral("starts in 1 min"));
        QVERIFY(shown.actions.contains(QStringLiteral("join")));

        auto *join = view->findChild<QPushButton *>(QStringLiteral("joinButton"));
        QVERIFY(join && join->isEnabled());
        // The spy is set up before the click so it catches the activation request the join makes.
        QSignalSpy activations(&WindowActivator::shared(), &WindowActivator::activationRequested);
        QTest::mouseClick(join, Qt::LeftButton);

        const QUrl meeting(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        // Compared at once, not retried: the router has the meeting as its destination by the time
        // the click returns.
        QCOMPARE(router.destination().url(), meeting);
        QTRY_COMPARE_WITH_TIMEOUT(content->coordinator()->title(), QStringLiteral("Team standup room"),
                                  20000);
        // The room page was fetched once only, through the local server.
        QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/abc-defg-hij")), 1);
        QCOMPARE(content->url(), meeting);
        QCOMPARE(activations.count(), 1);
        // The activation asks for the main window, not the panel that was clicked.
        QCOMPARE(activations.first().at(0).value<QWidget *>(), &window);
        // X11 lets Tavlo take the keyboard. On Wayland the main window comes
        // forward only through xdg-activation, with a token Qt asks for on
        // behalf of the window that was clicked; Weston 10 offers none, and
        // which window has the keyboard stays the compositor's choice (it
        // gives it back to the main window once the panel goes).
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
            waylandCompositorActivates())
            QTRY_VERIFY(window.isActiveWindow());

        // After the join the panel hides and the notification is closed by a call carrying the
        // server's id for it.
        QTRY_VERIFY(!controller.panelWindow()->isVisible());
        QTRY_COMPARE(notifications->closedByCall(), QList<uint>{shown.id});
        // The join also stores a dismissal under a key made of the event id and a number.
        QVERIFY(service.records().loadDismissals().contains(QStringLiteral("standup-1|1772442060")));

        // Removes the stored refresh token so it stays out of the keychain after the test.
        clearKeychain(*keychain, {QString::fromLatin1(GoogleCalendarService::RefreshAccount)});
        QDBusConnection::disconnectFromBus(QStringLiteral("e2e-client"));
    }
};

// Order matters here: the web engine process is prepared and context sharing is set before
// QApplication exists, as Qt WebEngine needs.
int main(int argc, char *argv[])
{
    Tavlo::Test::prepareWebEngineProcess();
    TempUserDirs dirs;
    g_dirs = &dirs;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavlo-reminder-test"));

    // The Meet host leads to this server inside this process's web engine
    // only; its certificate is accepted only here too.
    LocalWebServer sites;
    QString error;
    // Without the HTTPS site nothing can load, so the run stops at once with the reason.
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test site: %s", qPrintable(error));
    g_sites = &sites;
    // From here on the Meet host reaches the local server inside this process's web engine.
    Tavlo::Test::routeHostsToSites(sites, {MeetHost});

    ReminderEndToEndTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // Both pointers are cleared before the objects they point at are destroyed at the end of main.
    g_sites = nullptr;
    g_dirs = nullptr;
    return status;
}

#include "tst_reminderendtoend.moc"
