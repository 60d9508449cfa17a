/*
 * Tests the main window against fake services: a local HTTPS server that stands in for Meet and
 * Calendar, a fake Google provider, and a throwaway keychain and settings file. main starts the
 * server, routes the engine's hosts to it and publishes it through g_sites before QTest runs the
 * tests. Before each test, init builds a fresh set of services, and makeWindow wires them into a
 * window whose callbacks record browser hand-offs and start-ups. cleanup destroys the window first
 * and the rest after it. The tests watch page titles and the server's request counts to see what
 * the web view actually loaded.
 */
#include "core/app/AppInfo.h"
#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"
#include "gui/app/CallStateManager.h"
#include "gui/calendar/CalendarSidebar.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/ui/ContentView.h"
#include "gui/ui/MainWindow.h"
#include "gui/ui/ToolbarView.h"
#include "gui/web/MeetWebView.h"
#include "support/FakeGoogleProvider.h"
#include "support/LocalWebServer.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QWebEngineView>

#include <memory>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using Test::LocalWebServer;

namespace {
// Set by main for the length of the test run and cleared afterwards; meetLoads reads through it.
LocalWebServer *g_sites = nullptr;

const QString MeetHost = QString::fromLatin1(AppInfo::MeetHost);
const QString CalendarHost = QString::fromLatin1(AppInfo::CalendarHost);

// Puts the same text in the title and the heading; waitForTitle recognises each page by that
// title.
QByteArray page(const QByteArray &title)
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>";
}

// Counts requests for the path on the Meet host since the last clearRequests, which init calls
// before each test.
int meetLoads(const QString &path)
{
    return g_sites->requestCount(MeetHost, path);
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init before each test function and cleanup after it, so every test starts from
    // new services.
    void init();
    void cleanup();

    void titleSizesAndCommands();
    void everyControlHasAName();
    void joinTypedCode();
    void joinInvalidTextKeepsIt();
    void blankTextDoesNothing();
    void joinCommandFocusesTheField();
    void homeWhileHomeDoesNotReload();
    void newMeetingTwiceReloads();
    void newMeetingTwiceInARowEndsOnTheNewMeeting();
    void toggleSidebarKeepsThePage();
    void openInBrowserHandsTheDestination();
    void settingsButtonFollowsTheAction();
    void startUpRunsWhenShown();
    void walkthroughGatesTheContent();

private:
    MainWindow &makeWindow();
    ToolbarView *toolbar() const { return m_window->content()->toolbar(); }
    QLineEdit *joinField() const { return toolbar()->findChild<QLineEdit *>(QStringLiteral("joinField")); }
    QAbstractButton *button(const char *name) const
    {
        return m_window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    bool waitForTitle(const QString &title);

    // Held by pointer so each test can build new ones in init and tear them down in a chosen order
    // in cleanup.
    std::unique_ptr<Test::TempUserDirs> m_dirs;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MeetRouter> m_router;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<Test::FakeGoogleProvider> m_provider;
    std::unique_ptr<GoogleCalendarService> m_calendar;
    std::unique_ptr<CallStateManager> m_callState;
    std::unique_ptr<MainWindow> m_window;
    // Every URL handed to the browser or opened externally, in order.
    QList<QUrl> m_browserOpened;
    // How many times the window's startUp callback has run.
    int m_startUps = 0;
};

void MainWindowTest::init()
{
    // Made first, so the store file below lives in the temporary folders.
    m_dirs = std::make_unique<Test::TempUserDirs>();
    m_store = std::make_unique<KeyValueStore>(m_dirs->root() + QStringLiteral("/store.json"));
    m_settings = std::make_unique<SettingsStore>(*m_store);
    // Past the welcome walkthrough.
    m_settings->setOnboardingCompleted(true);
    m_router = std::make_unique<MeetRouter>(*m_store);
    // A random suffix keeps each test's keychain entries apart from those of other tests and runs.
    m_keychain = std::make_unique<KeychainStore>(QStringLiteral("tavlo-test-ui-") +
                                                 QUuid::createUuid().toString(QUuid::Id128));
    m_provider = std::make_unique<Test::FakeGoogleProvider>();
    // A failed check inside init fails the current test.
    QVERIFY(m_provider->start());
    m_calendar =
        std::make_unique<GoogleCalendarService>(*m_keychain, Clock::system(), m_provider->endpoints());
    m_callState = std::make_unique<CallStateManager>();
    m_browserOpened.clear();
    m_startUps = 0;
    // Clears the request counts so each test's meetLoads starts at zero.
    g_sites->clearRequests();
}

void MainWindowTest::cleanup()
{
    // The window goes first, while the services it was given still exist.
    m_window.reset();
    // A page that goes while it loads may have sent its request already (Qt
    // 6.8's engine does): the test sites answer on this thread, so let such
    // a request arrive here rather than count for the next test.
    QTest::qWait(300);
    // Destroyed before the keychain, provider and store that these objects were built on.
    m_callState.reset();
    m_calendar.reset();
    m_provider.reset();
    m_keychain.reset();
    m_router.reset();
    m_settings.reset();
    m_store.reset();
    m_dirs.reset();
}

// Builds the window without showing it, so tests can check what happens before it appears.
// openInBrowser records the URL and reports success.
MainWindow &MainWindowTest::makeWindow()
{
    ContentView::Services services;
    services.router = m_router.get();
    services.settings = m_settings.get();
    services.calendar = m_calendar.get();
    services.web.callState = m_callState.get();
    services.web.signIn = MeetWebViewCoordinator::SignIn::from(*m_calendar);
    services.web.openExternally = [this](const QUrl &url) {
        m_browserOpened << url;
    };
    services.openInBrowser = [this](const QUrl &url, BrowserOpener::Done done) {
        m_browserOpened << url;
        done(true);
    };
    services.startUp = [this] {
        ++m_startUps;
    };
    m_window = std::make_unique<MainWindow>(std::move(services));
    return *m_window;
}

bool MainWindowTest::waitForTitle(const QString &title)
{
    // A page counts as shown once its title appears, waiting up to 15 s.
    return QTest::qWaitFor([&] { return m_window->content()->webView()->webView()->title() == title; },
                           15000);
}

void MainWindowTest::titleSizesAndCommands()
{
    MainWindow &window = makeWindow();
    QCOMPARE(window.windowTitle(), u"Tavlo"_s);
    QCOMPARE(window.size(), QSize(1280, 860));
    // Small enough for a 1280 x 720 screen with a menu bar, title bar and panel.
    QCOMPARE(window.centralWidget()->minimumSize(), QSize(980, 560));
    // The toolbar, sidebar and page need no more than that, and the
    // smallest window fits a 1280 x 720 screen with a 48-pixel panel.
    const QSize contentNeeds = window.content()->minimumSizeHint();
    QVERIFY2(contentNeeds.width() <= 980 && contentNeeds.height() <= 560,
             qPrintable(u"content needs %1x%2"_s.arg(contentNeeds.width()).arg(contentNeeds.height())));
    const QSize smallest = window.minimumSizeHint();
    // The smallest window plus its frame allowance must fit a 1280-pixel-wide screen.
    QVERIFY(smallest.width() + MainWindow::FrameAllowance.width() <= 1280);
    // Vertically there must also be room for a 48-pixel panel within 720 pixels.
    QVERIFY(smallest.height() + MainWindow::FrameAllowance.height() + 48 <= 720);
    QVERIFY(!window.windowIcon().isNull());

    struct Expected
    {
        const char *name;
        QString text;
        QKeySequence shortcut;
    };
    // The join and settings texts end in a single ellipsis character, not three dots.
    const Expected expected[] = {
        {"newMeetingAction", u"New Meeting"_s, QKeySequence(u"Ctrl+N"_s)},
        {"joinAction", u"Join by Link or Code\u2026"_s, QKeySequence(u"Ctrl+J"_s)},
        {"reloadAction", u"Reload Page"_s, QKeySequence(u"Ctrl+R"_s)},
        {"settingsAction", u"Settings\u2026"_s, QKeySequence(u"Ctrl+,"_s)},
        {"toggleSidebarAction", u"Toggle Sidebar"_s, QKeySequence(u"F9"_s)},
    };
    for (const Expected &e : expected) {
        auto *a = window.findChild<QAction *>(QString::fromLatin1(e.name));
        QVERIFY2(a, e.name);
        QCOMPARE(a->text(), e.text);
        QCOMPARE(a->shortcut(), e.shortcut);
    }

    window.findChild<QAction *>(u"newMeetingAction"_s)->trigger();
    QCOMPARE(m_router->destination().kind(), Destination::Kind::NewMeeting);

    const QUuid token = m_router->reloadToken();
    window.findChild<QAction *>(u"reloadAction"_s)->trigger();
    // Reload works by replacing the router's token, so any different token shows that it acted.
    QVERIFY(m_router->reloadToken() != token);

    // Without a join field on screen the command does nothing; with one it focuses it.
    QVERIFY(!m_router->hasJoinFieldFocusProxy());
    // With no focus proxy set, this first trigger must do nothing; the count of 1 below proves it
    // did not reach the proxy set afterwards.
    window.findChild<QAction *>(u"joinAction"_s)->trigger();
    int focused = 0;
    m_router->setJoinFieldFocusProxy([&focused] { ++focused; });
    window.findChild<QAction *>(u"joinAction"_s)->trigger();
    QCOMPARE(focused, 1);
}

void MainWindowTest::everyControlHasAName()
{
    MainWindow &window = makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Covers every widget in the window; only visible buttons and text fields need an accessible
    // name.
    const auto controls = window.findChildren<QWidget *>();
    for (QWidget *control : controls) {
        const bool interactive =
            qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control);
        if (!interactive || !control->isVisibleTo(&window))
            continue;
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    // Every button shows a picture, the icon-only ones above all.
    for (const char *name : {"toggleSidebarButton", "homeButton", "newMeetingButton", "calendarButton",
                             "reloadButton", "openInBrowserButton", "settingsButton", "bottomButton"}) {
        QAbstractButton *b = button(name);
        QVERIFY2(b, name);
        // The icon must also render at 16 x 16, not merely exist.
        QVERIFY2(!b->icon().isNull() && !b->icon().pixmap(16, 16).isNull(), name);
    }
}

void MainWindowTest::joinTypedCode()
{
    makeWindow().show();
    QLineEdit *field = joinField();
    // An earlier failure's message goes with the next successful join.
    QTest::keyClicks(field, u"no such thing"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(toolbar()->joinError());

    field->clear();
    QTest::keyClicks(field, u"  abc-defg-hij "_s);
    QTest::keyClick(field, Qt::Key_Return);
    const QUrl meeting(QStringLiteral("https://") + MeetHost + QStringLiteral("/abc-defg-hij"));
    QCOMPARE(m_router->destination(), Destination::join(meeting));
    // A successful join empties the field and clears the earlier error.
    QCOMPARE(field->text(), QString());
    QVERIFY(!toolbar()->joinError());
    QVERIFY(!toolbar()->errorLabel()->isVisible());
    QVERIFY(waitForTitle(u"Meeting abc"_s));
}

void MainWindowTest::joinInvalidTextKeepsIt()
{
    MainWindow &window = makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At the window's smallest, where the bar has least room.
    window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
    // Retried, because the window system may apply the resize later.
    QTRY_COMPARE(window.size(), window.minimumSizeHint().expandedTo(window.minimumSize()));
    const int barHeight = toolbar()->height();
    const int fieldWidth = joinField()->width();

    const Destination before = m_router->destination();
    QTest::keyClicks(joinField(), u"lunch"_s);
    button("joinButton")->click();
    // The error is reported under the ToolbarView::InvalidJoinText key, and the label shows the
    // readable sentence.
    QCOMPARE(toolbar()->joinError(), QString::fromUtf8(ToolbarView::InvalidJoinText));
    QLabel *error = toolbar()->errorLabel();
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), u"That doesn't look like a Meet link or code."_s);
    // What a screen reader reads is the message itself, also from the field.
    QCOMPARE(error->accessibleName(), error->text());
    QCOMPARE(joinField()->accessibleDescription(), error->text());
    // Shown without moving the bar: one line, the field as wide as before.
    QCoreApplication::processEvents();
    QCOMPARE(toolbar()->height(), barHeight);
    QCOMPARE(joinField()->width(), fieldWidth);
    // Under the field, whole inside the window.
    const QRect field(joinField()->mapTo(&window, QPoint()), joinField()->size());
    const QRect callout(error->mapTo(&window, QPoint()), error->size());
    // The callout must start at or below the field's bottom edge, and fit wholly within the
    // window.
    QVERIFY(callout.top() >= field.bottom());
    QVERIFY(window.rect().contains(callout));
    QCOMPARE(joinField()->text(), u"lunch"_s);
    // Invalid text leaves both the typed text and the current destination unchanged.
    QCOMPARE(m_router->destination(), before);
    // Editing the text does not take the message away.
    QTest::keyClick(joinField(), Qt::Key_Backspace);
    QVERIFY(error->isVisible());
}

void MainWindowTest::blankTextDoesNothing()
{
    makeWindow().show();
    QAbstractButton *join = button("joinButton");
    // The join button stays off while the field is empty or holds only spaces.
    QVERIFY(!join->isEnabled());
    QTest::keyClicks(joinField(), u"   "_s);
    QVERIFY(!join->isEnabled());
    const QUuid token = m_router->reloadToken();
    // Return on blank text changes nothing: the same reload token, still the home destination, no
    // error, and the spaces are kept.
    QTest::keyClick(joinField(), Qt::Key_Return);
    QCOMPARE(m_router->reloadToken(), token);
    QCOMPARE(m_router->destination().kind(), Destination::Kind::Home);
    QVERIFY(!toolbar()->joinError());
    QCOMPARE(joinField()->text(), u"   "_s);
    // Any non-blank character turns the join button on.
    QTest::keyClicks(joinField(), u"x"_s);
    QVERIFY(join->isEnabled());
}

void MainWindowTest::joinCommandFocusesTheField()
{
    MainWindow &window = makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // X11 activates the window on request; a Wayland compositor gives a new
    // window the keyboard by itself (Qt's qWaitForWindowActive only waits
    // for exposure there, and a window can be shown as active before the
    // keyboard arrives, which is what the command's shortcut needs).
    window.activateWindow();
    // Retried until the window is really active, because the shortcut needs the keyboard.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    button("homeButton")->setFocus();
    QVERIFY(!joinField()->hasFocus());
    QTest::keySequence(&window, QKeySequence(u"Ctrl+J"_s));
    QTRY_VERIFY(joinField()->hasFocus());

    // Taken off the window, the toolbar gives the command up.
    toolbar()->hide();
    QVERIFY(!m_router->hasJoinFieldFocusProxy());
    toolbar()->show();
    QVERIFY(m_router->hasJoinFieldFocusProxy());
}

void MainWindowTest::homeWhileHomeDoesNotReload()
{
    makeWindow().show();
    QVERIFY(waitForTitle(u"Meet home"_s));
    // The first showing loads the Meet home page exactly once.
    QCOMPARE(meetLoads(u"/"_s), 1);
    button("homeButton")->click();
    // Gives a reload time to arrive, so a count still at 1 means the home button did not reload.
    QTest::qWait(700);
    QCOMPARE(meetLoads(u"/"_s), 1);

    button("calendarButton")->click();
    QVERIFY(waitForTitle(u"Week"_s));
    button("homeButton")->click();
    QVERIFY(waitForTitle(u"Meet home"_s));
    // After the calendar, going home loads the page again, for a count of 2.
    QCOMPARE(meetLoads(u"/"_s), 2);
}

void MainWindowTest::newMeetingTwiceReloads()
{
    makeWindow().show();
    QVERIFY(waitForTitle(u"Meet home"_s));
    button("newMeetingButton")->click();
    QVERIFY(waitForTitle(u"New meeting"_s));
    QCOMPARE(meetLoads(u"/new"_s), 1);
    button("newMeetingButton")->click();
    // A second press on the same destination reloads it, so the count rises to 2.
    QTRY_COMPARE_WITH_TIMEOUT(meetLoads(u"/new"_s), 2, 15000);
    QVERIFY(waitForTitle(u"New meeting"_s));

    // Reload reloads what is shown.
    button("reloadButton")->click();
    // Reload fetches what is on screen, for a third load of /new.
    QTRY_COMPARE_WITH_TIMEOUT(meetLoads(u"/new"_s), 3, 15000);
}

void MainWindowTest::newMeetingTwiceInARowEndsOnTheNewMeeting()
{
    makeWindow().show();
    QVERIFY(waitForTitle(u"Meet home"_s));
    // Only requests made after this point count.
    g_sites->clearRequests();
    // The second press comes while the first page is still on its way.
    button("newMeetingButton")->click();
    // Pressed twice in a row; after the extra second, the view must still show the new meeting and
    // no request for home may have been made.
    button("newMeetingButton")->click();
    QVERIFY(waitForTitle(u"New meeting"_s));
    QTest::qWait(1000);
    QCOMPARE(m_window->content()->webView()->webView()->title(), u"New meeting"_s);
    QCOMPARE(meetLoads(u"/"_s), 0);
}

void MainWindowTest::toggleSidebarKeepsThePage()
{
    MainWindow &window = makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForTitle(u"Meet home"_s));
    CalendarSidebar *sidebar = window.content()->sidebar();
    QVERIFY(sidebar->isVisible());
    // The sidebar starts out within its allowed range of widths.
    QVERIFY(sidebar->width() >= CalendarSidebar::MinimumWidth &&
            sidebar->width() <= CalendarSidebar::MaximumWidth);
    QWebEngineView *view = window.content()->webView()->webView();
    const int viewWidth = view->width();

    QSignalSpy loads(view, &QWebEngineView::loadStarted);
    button("toggleSidebarButton")->click();
    QVERIFY(!window.content()->isSidebarVisible());
    QTRY_VERIFY(!sidebar->isVisible());
    // With the sidebar hidden, the page widens to take its room.
    QTRY_VERIFY(view->width() > viewWidth);
    window.findChild<QAction *>(u"toggleSidebarAction"_s)->trigger();
    QTRY_VERIFY(sidebar->isVisible());
    // Showing the sidebar again brings it back at its ideal width.
    QTRY_COMPARE(sidebar->width(), CalendarSidebar::IdealWidth);
    // A short wait so that a late reload would still be counted.
    QTest::qWait(300);
    // Toggling never reloads the page: no load started, and the home page was fetched only once.
    QCOMPARE(loads.size(), 0);
    QCOMPARE(meetLoads(u"/"_s), 1);
    QCOMPARE(view->title(), u"Meet home"_s);
}

void MainWindowTest::openInBrowserHandsTheDestination()
{
    makeWindow().show();
    button("calendarButton")->click();
    button("openInBrowserButton")->click();
    // The calendar destination's URL is handed to the browser exactly once.
    QCOMPARE(m_browserOpened, QList<QUrl>{Destination::calendarUrl()});
}

void MainWindowTest::settingsButtonFollowsTheAction()
{
    MainWindow &window = makeWindow();
    QAbstractButton *settings = button("settingsButton");
    QCOMPARE(settings->text(), u"Settings"_s);
    // Nothing opens a settings window yet: the command is off everywhere.
    QVERIFY(!window.settingsAction()->isEnabled());
    QVERIFY(!settings->isEnabled());

    QSignalSpy triggered(window.settingsAction(), &QAction::triggered);
    // Enabling only the action also enables the button, and a click then triggers the action once.
    window.settingsAction()->setEnabled(true);
    QVERIFY(settings->isEnabled());
    settings->click();
    QCOMPARE(triggered.size(), 1);
}

void MainWindowTest::startUpRunsWhenShown()
{
    MainWindow &window = makeWindow();
    // Building the window does not run startUp; the first showing runs it once.
    QCOMPARE(m_startUps, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(m_startUps, 1);
}

void MainWindowTest::walkthroughGatesTheContent()
{
    // A fresh settings file.
    m_settings->setOnboardingCompleted(false);
    MainWindow &window = makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<OnboardingView> walkthrough = window.onboarding();
    QVERIFY(walkthrough);
    QVERIFY(!window.content());
    QVERIFY(walkthrough->isVisible());
    QCOMPARE(walkthrough->size(), window.centralWidget()->size());
    // The commands of the meeting view are off: they would act unseen.
    QCOMPARE(window.meetingCommands().size(), 4);
    for (QAction *command : window.meetingCommands())
        QVERIFY2(!command->isEnabled(), qPrintable(command->text()));
    const Destination before = m_router->destination();
    const QUuid reloadBefore = m_router->reloadToken();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Their shortcuts reach the window but neither change the destination nor reload.
    for (const QKeySequence &keys : {QKeySequence(u"Ctrl+N"_s), QKeySequence(u"Ctrl+R"_s)})
        QTest::keySequence(&window, keys);
    QCOMPARE(m_router->destination().kind(), before.kind());
    QCOMPARE(m_router->reloadToken(), reloadBefore);
    // No last destination is saved while the walkthrough is showing.
    QVERIFY(!m_store->contains(QLatin1String(MeetRouter::LastDestinationKey)));
    // Given time, nothing is loaded and nothing started.
    QTest::qWait(1500);
    QCOMPARE(meetLoads(u"/"_s), 0);
    QCOMPARE(m_startUps, 0);

    // Finishing the walkthrough builds the content, loads home once and runs startUp once.
    m_settings->setOnboardingCompleted(true);
    ContentView *content = window.content();
    QVERIFY(content);
    QVERIFY(!window.onboarding());
    // Retried, because the walkthrough is not deleted at once.
    QTRY_VERIFY(walkthrough.isNull());
    QVERIFY(waitForTitle(u"Meet home"_s));
    QCOMPARE(meetLoads(u"/"_s), 1);
    QCOMPARE(m_startUps, 1);

    // "Show welcome setup again" and back: the same page, not loaded again.
    m_settings->setOnboardingCompleted(false);
    QVERIFY(window.onboarding());
    QVERIFY(window.onboarding()->isVisible());
    QCOMPARE(window.content(), content);
    QVERIFY(!content->isVisible());
    // Coming back shows that same content without another load of home, and turns the commands
    // back on.
    m_settings->setOnboardingCompleted(true);
    QCOMPARE(window.content(), content);
    QVERIFY(content->isVisible());
    QVERIFY(window.toggleSidebarAction()->isEnabled());
    QCOMPARE(content->webView()->webView()->title(), u"Meet home"_s);
    QCOMPARE(meetLoads(u"/"_s), 1);
    for (QAction *command : window.meetingCommands())
        QVERIFY2(command->isEnabled(), qPrintable(command->text()));
    // And off again with the walkthrough.
    m_settings->setOnboardingCompleted(false);
    for (QAction *command : window.meetingCommands())
        QVERIFY2(!command->isEnabled(), qPrintable(command->text()));
}

int main(int argc, char *argv[])
{
    // Must run before the application object exists.
    Tavlo::Test::prepareWebEngineProcess();
    // Made before the application object, so the test never touches the real XDG folders.
    Tavlo::Test::TempUserDirs dirs;
    // Qt WebEngine needs this attribute set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavlo-ui-test"));

    // Meet and Calendar lead to this server inside this test's engine only.
    LocalWebServer sites;
    QString error;
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test sites: %s", qPrintable(error));
    sites.setPage(MeetHost, u"/"_s, page("Meet home"));
    sites.setPage(MeetHost, u"/new"_s, page("New meeting"));
    sites.setPage(MeetHost, u"/abc-defg-hij"_s, page("Meeting abc"));
    sites.setPage(CalendarHost, u"/calendar/u/0/r/week"_s, page("Week"));
    // Published before the tests run, because meetLoads and init read the server through this
    // pointer.
    g_sites = &sites;
    // Called before any test creates a web view, since the engine reads these flags when it
    // starts.
    Tavlo::Test::routeHostsToSites(sites, {MeetHost, CalendarHost});

    MainWindowTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // Cleared before the server goes out of scope at the end of main.
    g_sites = nullptr;
    return status;
}

#include "tst_mainwindow.moc"
