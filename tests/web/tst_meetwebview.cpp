#include "core/app/AppInfo.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/web/ComponentExtension.h"
#include "core/web/PageScripts.h"
#include "gui/app/CallStateManager.h"
#include "gui/platform/ScreenCastService.h"
#include "gui/ui/ContentView.h"
#include "gui/ui/MainWindow.h"
#include "gui/web/BrowserIdentityProfile.h"
#include "gui/web/MeetWebProfile.h"
#include "gui/web/MeetWebView.h"
#include "gui/web/PageErrorBar.h"
#include "gui/web/PagePermissions.h"
#include "gui/web/ScreenSharePicker.h"
#include "support/LocalWebServer.h"
#include "support/MessageWatch.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <memory>
#include <vector>

using namespace Tavlo;
using Tavlo::Test::LocalWebServer;
using Tavlo::Test::MessageWatch;

namespace {

// Set up in main() before the web engine starts: the engine sends the real
// host names to this server.
LocalWebServer *g_sites = nullptr;

const QString MeetHost = QString::fromLatin1(AppInfo::MeetHost);
const QString CalendarHost = QString::fromLatin1(AppInfo::CalendarHost);
const QString AccountsHost = QString::fromLatin1(AppInfo::AccountsHost);
const QString OtherHost = QStringLiteral("www.example.org");
const QString ApiSubHost = QStringLiteral("content.googleapis.com");
const QString ApiHost = QStringLiteral("googleapis.com");

QByteArray page(const QByteArray &title, const QByteArray &body = {})
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

QUrl meetUrl(const QString &path)
{
    return QUrl(QStringLiteral("https://") + MeetHost + path);
}

} // namespace

class TestMeetWebView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void userAgentSeenByServer();
    void darkStyleInsertedOnceAndRemoved();
    void noScriptsOnOtherHosts();
    void bannerDismissal_data();
    void bannerDismissal();
    void monitorDismissesBanner_data();
    void monitorDismissesBanner();
    void callStartAndEnd_data();
    void callStartAndEnd();
    void targetBlankOpensInSameView();
    void newWindowsAreDecided_data();
    void newWindowsAreDecided();
    void newWindowDuringCallOpensExternally();
    void fragmentJoinIsNotRetried();
    void pendingProbeAtDestruction();
    void monitorOnlyWhereACallCanBe();
    void bannerThatComesLaterIsDismissed();
    void pageConsoleOnlyOnRequest();
    void leavePromptWithoutVisibleWindow_data();
    void leavePromptWithoutVisibleWindow();
    void otherSchemes_data();
    void otherSchemes();
    void loopbackRedirect_data();
    void loopbackRedirect();
    void failedLoadsRetriedTwice();
    void failedLoadShowsTavloMessage();
    void cancelledLoadsNotRetried();
    void loadsTimeOut();
    void reloadsAfterCrash();
    void capturePermission_data();
    void capturePermission();
    void screenSharePicker_data();
    void screenSharePicker();
    void cameraAnswerKeptForTheNextLoad();
    void mediaAnswersKeptAcrossLaunches_data();
    void mediaAnswersKeptAcrossLaunches();
    void componentExtensionOutOfReach_data();
    void componentExtensionOutOfReach();
    void mediaPlaysWithoutClick();
    void dialogsWithoutWindow();
    void mainWindowShowsMeet();
    void routerDrivesLoadsAndReloads();
    void droppedText_data();
    void droppedText();
    void javaScriptDialogs_data();
    void javaScriptDialogs();

private:
    QVariant evaluate(const QString &script, quint32 world = 0);
    bool waitForLoad(QSignalSpy &finished, int count = 1, int timeout = 15000);
    int elementCount(const QString &selector);
    void clickElement(const QString &id);
    QDialog *waitForScreenSharePicker();
    MeetWebViewCoordinator::Services testServices();
    bool showView(const MeetWebViewCoordinator::Services &services, QWebEngineProfile *profile = nullptr);
    bool launch(const QString &settingsFile);
    QJsonArray permissionAnswers(quint32 world);

    // A later launch of Tavlo, as far as the web view can tell: the
    // settings read again from their file, and a profile of its own in which
    // the engine has granted nothing yet. Each outlives the view shown on it.
    struct Launch
    {
        std::unique_ptr<KeyValueStore> store;
        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<QWebEngineProfile> profile;
    };

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MeetRouter> m_router;
    std::unique_ptr<CallStateManager> m_callState;
    std::vector<Launch> m_launches;
    std::unique_ptr<MeetWebView> m_view;
    LocalWebServer m_loopback; // the sign-in redirect's target, plain http
    QList<QUrl> m_openedExternally;
    QList<QPair<QString, QString>> m_exchanges; // code, client ID
    std::optional<QString> m_exchangeError;
    QStringList m_reportedErrors;
};

QVariant TestMeetWebView::evaluate(const QString &script, quint32 world)
{
    QVariant result;
    bool done = false;
    m_view->coordinator()->runJavaScript(script, world, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not answer: %s", qPrintable(script.left(80)));
    return result;
}

bool TestMeetWebView::waitForLoad(QSignalSpy &finished, int count, int timeout)
{
    return QTest::qWaitFor([&] { return finished.count() >= count; }, timeout);
}

int TestMeetWebView::elementCount(const QString &selector)
{
    return evaluate(QStringLiteral("document.querySelectorAll(%1).length")
                        .arg(QStringLiteral("'") + selector + QStringLiteral("'")))
        .toInt();
}

// A real mouse click on the element: pages open windows and other
// applications from user gestures only.
void TestMeetWebView::clickElement(const QString &id)
{
    QWidget *target = m_view->webView()->focusProxy();
    QVERIFY(target);
    const QVariantList at =
        evaluate(QStringLiteral("(function () { var r = document.getElementById('%1')"
                                ".getBoundingClientRect(); return [r.x + 3, r.y + 3]; })()")
                     .arg(id))
            .toList();
    QCOMPARE(at.size(), 2);
    const QPoint point(at.at(0).toInt(), at.at(1).toInt());
    // A page that has just loaded may not take input yet: Qt 6.11's engine
    // often drops a click that comes too early, where a script's click()
    // arrives. The pointer moves over the element until the page has seen
    // it move; only then does the real click come.
    evaluate(QStringLiteral(
        "window.tavloPointerSeen = false; document.addEventListener('mousemove', "
        "function () { window.tavloPointerSeen = true; }, {capture: true, once: true}); true"));
    int step = 0;
    const auto pointerSeen = [&] {
        const QPoint over = point + QPoint(step++ % 2, 0);
        QMouseEvent move(QEvent::MouseMove, over, target->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        return evaluate(QStringLiteral("window.tavloPointerSeen")).toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(pointerSeen(), 10000);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
}

// The screen picker the page's capture request opened.
QDialog *TestMeetWebView::waitForScreenSharePicker()
{
    QDialog *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&found] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *w : windows) {
                if (w->objectName() == QLatin1String(ScreenSharePicker::DialogName) && w->isVisible())
                    found = qobject_cast<QDialog *>(w);
            }
            return found != nullptr;
        },
        10000);
    return shown ? found : nullptr;
}

void TestMeetWebView::initTestCase()
{
    QVERIFY(g_sites);
    QVERIFY(m_loopback.listenHttp());

    g_sites->setPage(MeetHost, QStringLiteral("/"), page("Meet home"));
    g_sites->setPage(CalendarHost, QStringLiteral("/calendar/u/0/r/week"), page("Week", "<p>Calendar</p>"));
    g_sites->setPage(OtherHost, QStringLiteral("/"), page("Elsewhere", "<p>Not Meet</p>"));
}

void TestMeetWebView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(QStringLiteral("settings.json")));
    m_settings = std::make_unique<SettingsStore>(*m_store);
    m_router = std::make_unique<MeetRouter>(*m_store);
    m_callState = std::make_unique<CallStateManager>();
    m_openedExternally.clear();
    m_exchanges.clear();
    m_exchangeError.reset();
    m_reportedErrors.clear();
    g_sites->clearRequests();
    m_loopback.clearRequests();
    // Each test decides afresh what the pages were allowed.
    forgetPermissionAnswers(meetWebProfile());

    // The view starts at the router's home page.
    QVERIFY(showView(testServices()));
}

MeetWebViewCoordinator::Services TestMeetWebView::testServices()
{
    MeetWebViewCoordinator::Services services;
    services.router = m_router.get();
    services.settings = m_settings.get();
    services.callState = m_callState.get();
    const quint16 loopbackPort = m_loopback.port();
    services.signIn.codeFromRedirect = [loopbackPort](const QUrl &url) -> std::optional<QString> {
        if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") ||
            url.port() != loopbackPort || url.path() != QLatin1String("/oauth2callback"))
            return std::nullopt;
        const QUrlQuery query(url);
        if (!query.hasQueryItem(QStringLiteral("code")))
            return std::nullopt;
        return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    };
    services.signIn.exchangeCode = [this](const QString &code, const QString &clientID,
                                          GoogleCalendarService::Completion done) {
        m_exchanges.append({code, clientID});
        QTimer::singleShot(10, [done, error = m_exchangeError] { done(error); });
    };
    services.signIn.reportError = [this](const QString &message) {
        m_reportedErrors.append(message);
    };
    services.openExternally = [this](const QUrl &url) {
        m_openedExternally.append(url);
    };

    return services;
}

// Shows a new view on the services (and the profile, if given) and waits
// for the router's home page.
bool TestMeetWebView::showView(const MeetWebViewCoordinator::Services &services, QWebEngineProfile *profile)
{
    m_view = std::make_unique<MeetWebView>(services, nullptr, profile);
    QSignalSpy homeLoaded(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_view->setWindowTitle(QStringLiteral("Meet test"));
    m_view->resize(800, 600);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return false;
    if (!QTest::qWaitFor([this] { return m_view->coordinator()->title() == QLatin1String("Meet home"); },
                         15000)) {
        qWarning("the home page did not load; the view shows \"%s\"",
                 qPrintable(m_view->coordinator()->title()));
        return false;
    }
    // The end of the home page's load can come well after its title (and,
    // with Qt 6.8, after isLoading() turns false); a test's load spy must not
    // take it for the end of its own load.
    return waitForLoad(homeLoaded);
}

// Starts a later launch on the settings file and shows its view at the
// router's home page.
bool TestMeetWebView::launch(const QString &settingsFile)
{
    m_view.reset();
    Launch next;
    next.store = std::make_unique<KeyValueStore>(settingsFile);
    next.settings = std::make_unique<SettingsStore>(*next.store);
    next.profile = std::make_unique<QWebEngineProfile>(); // off the record: nothing kept from before
    configureMeetWebProfile(*next.profile, next.settings->googleSignInAsFirefox());
    answerMediaQueriesFromRecord(*next.profile, *next.settings);
    MeetWebViewCoordinator::Services services = testServices();
    services.settings = next.settings.get();
    m_launches.push_back(std::move(next));
    m_router->setDestination(Destination::home());
    return showView(services, m_launches.back().profile.get());
}

// What navigator.permissions.query answers in the shown page for the camera,
// the microphone, two other permissions, the camera's pan-tilt-zoom and a
// permission that does not exist, in the
// page's own world or in Tavlo's. The page's scripts never reach Tavlo's
// world, so there the engine itself answers.
QJsonArray TestMeetWebView::permissionAnswers(quint32 world)
{
    evaluate(QStringLiteral(R"JS((function () {
  window.tavloAnswers = '';
  var asked = [{name: 'camera'}, {name: 'microphone'}, {name: 'geolocation'}, {name: 'notifications'},
               {name: 'camera', panTiltZoom: true}, {name: 'no-such-permission'}];
  Promise.all(asked.map(function (descriptor) {
    return Promise.resolve().then(function () { return navigator.permissions.query(descriptor); }).then(
      function (s) {
        return {state: s.state, name: s.name, status: s instanceof PermissionStatus,
                events: typeof s.addEventListener === 'function' && 'onchange' in s};
      },
      function (e) { return {error: e.name}; });
  })).then(function (all) { window.tavloAnswers = JSON.stringify(all); });
  return true;
})())JS"),
             world);
    QString answers;
    (void)QTest::qWaitFor(
        [&] {
            answers = evaluate(QStringLiteral("window.tavloAnswers"), world).toString();
            return !answers.isEmpty();
        },
        10000);
    return QJsonDocument::fromJson(answers.toUtf8()).array();
}

void TestMeetWebView::cleanup()
{
    m_view.reset();
    m_launches.clear();
    m_callState.reset();
    m_router.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

void TestMeetWebView::userAgentSeenByServer()
{
    // The Chrome version of the engine Tavlo runs on, on the system it really
    // runs on, so Meet takes its Chrome-on-Linux paths (Ctrl shortcuts).
    const QByteArray expected =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
        QByteArray(qWebEngineChromiumVersion()).split('.').first() + ".0.0.0 Safari/537.36";
    QCOMPARE(engineBrowserIdentity().userAgent.toLatin1(), expected);
    const QList<LocalWebServer::Seen> seen = g_sites->requests();
    QVERIFY(!seen.isEmpty());
    for (const LocalWebServer::Seen &request : seen) {
        QCOMPARE(request.host, MeetHost);
        QCOMPARE(request.userAgent, expected);
    }
    QCOMPARE(evaluate(QStringLiteral("navigator.userAgent")).toByteArray(), expected);
}

void TestMeetWebView::darkStyleInsertedOnceAndRemoved()
{
    const QString style = QStringLiteral("#tavlo-dark-mode");
    m_settings->setDarkModeEnabled(true);
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->setDestination(Destination::calendar());
    QVERIFY(waitForLoad(finished));
    QTRY_COMPARE(elementCount(style), 1);
    QCOMPARE(evaluate(QStringLiteral("document.body.firstChild.id")).toString(),
             QStringLiteral("tavlo-dark-mode"));
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('tavlo-dark-mode').textContent")).toString(),
             Web::PageScripts::darkStyleText());

    // Later ticks and updates find it in place.
    QCOMPARE(evaluate(Web::PageScripts::darkModeInjectScript()).toString(), QStringLiteral("already"));
    QTest::qWait(2500);
    QCOMPARE(elementCount(style), 1);

    // Turning dark mode off removes it at once, without a reload.
    finished.clear();
    m_settings->setDarkModeEnabled(false);
    QTRY_COMPARE(elementCount(style), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(evaluate(Web::PageScripts::darkModeRemoveScript()).toString(), QStringLiteral("absent"));
}

void TestMeetWebView::noScriptsOnOtherHosts()
{
    m_settings->setDarkModeEnabled(true);
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(QUrl(QStringLiteral("https://") + OtherHost + QStringLiteral("/")));
    QVERIFY(waitForLoad(finished));
    QSignalSpy scripts(m_view->coordinator(), &MeetWebViewCoordinator::scriptEvaluated);
    QTest::qWait(2500);
    m_settings->setDarkModeEnabled(true);
    QCOMPARE(scripts.count(), 0);
    QCOMPARE(elementCount(QStringLiteral("#tavlo-dark-mode")), 0);
    // The style script itself checks the host too.
    QCOMPARE(evaluate(Web::PageScripts::darkModeInjectScript()).toString(), QStringLiteral("skip-host"));
}

void TestMeetWebView::bannerDismissal_data()
{
    QTest::addColumn<int>("buttonAncestor");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("result");
    QTest::newRow("no banner") << -1 << "Not now"
                               << "absent";
    QTest::newRow("button in heading's own parent") << 1 << "Not now"
                                                    << "dismissed";
    QTest::newRow("fifth ancestor") << 5 << "NOT NOW"
                                    << "dismissed";
    QTest::newRow("sixth ancestor") << 6 << "Not now"
                                    << "present-no-button";
    QTest::newRow("label in aria-label") << 3 << ""
                                         << "dismissed";
    QTest::newRow("unrelated button") << 2 << "Settings"
                                      << "present-no-button";
}

void TestMeetWebView::bannerDismissal()
{
    QFETCH(int, buttonAncestor);
    QFETCH(QString, buttonText);
    QFETCH(QString, result);

    // Six nested boxes around the heading; the button sits in a side branch
    // of the chosen ancestor, so no nearer ancestor contains it.
    const QString build =
        QStringLiteral(
            "(function (k, text) {"
            " var boxes = [];"
            " var outer = document.createElement('div'); document.body.appendChild(outer); boxes[6] = outer;"
            " for (var i = 5; i >= 1; i--) { var d = document.createElement('div'); boxes[i + "
            "1].appendChild(d);"
            " boxes[i] = d; }"
            " var h = document.createElement('h2');"
            " h.textContent = k < 0 ? 'Welcome' : 'Turn on Desktop Notifications?';"
            " boxes[1].appendChild(h);"
            " var b = document.createElement('button'); b.textContent = text;"
            " if (!text) b.setAttribute('aria-label', 'Dismiss');"
            " b.onclick = function () { document.body.dataset.clicked = 'yes'; };"
            " boxes[Math.abs(k)].appendChild(document.createElement('span')).appendChild(b);"
            " return 'built';"
            " })(%1, '%2')")
            .arg(buttonAncestor)
            .arg(buttonText);
    QCOMPARE(evaluate(build).toString(), QStringLiteral("built"));
    QCOMPARE(evaluate(Web::PageScripts::bannerDismissScript(), QWebEngineScript::ApplicationWorld).toString(),
             result);
    QCOMPARE(evaluate(QStringLiteral("document.body.dataset.clicked || 'no'")).toString(),
             result == QLatin1String("dismissed") ? QStringLiteral("yes") : QStringLiteral("no"));
}

void TestMeetWebView::monitorDismissesBanner_data()
{
    QTest::addColumn<bool>("suppress");
    QTest::newRow("suppressed") << true;
    QTest::newRow("left alone") << false;
}

void TestMeetWebView::monitorDismissesBanner()
{
    QFETCH(bool, suppress);
    m_settings->setSuppressNotificationBanner(suppress);
    g_sites->setPage(MeetHost, QStringLiteral("/banner"),
                     page("Banner",
                          "<div role='dialog'><div><h2>Get desktop notifications</h2></div>"
                          "<button onclick='document.body.dataset.clicked = \"yes\"'>No thanks</button>"
                          "</div>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/banner")));
    QVERIFY(waitForLoad(finished));
    const auto clicked = [this] {
        return evaluate(QStringLiteral("document.body.dataset.clicked || 'no'")).toString();
    };
    if (suppress) {
        QTRY_COMPARE_WITH_TIMEOUT(clicked(), QStringLiteral("yes"), 5000);
    } else {
        QTest::qWait(2500);
        QCOMPARE(clicked(), QStringLiteral("no"));
    }
}

void TestMeetWebView::callStartAndEnd_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("camera");
    QTest::newRow("mute and camera") << true << true;
    QTest::newRow("mute only") << true << false;
    QTest::newRow("neither") << false << false;
}

void TestMeetWebView::callStartAndEnd()
{
    QFETCH(bool, mute);
    QFETCH(bool, camera);
    m_settings->setAutoMuteOnJoin(mute);
    m_settings->setCameraOffOnJoin(camera);
    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"),
                     page("Call",
                          "<div id='controls'>"
                          "<button aria-label='Turn off microphone' onclick='document.body.dataset.mute = "
                          "(+document.body.dataset.mute || 0) + 1'>Mic</button>"
                          "<button aria-label='Turn off camera' onclick='document.body.dataset.camera = "
                          "(+document.body.dataset.camera || 0) + 1'>Camera</button></div>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));

    QSignalSpy calls(m_view->coordinator(), &MeetWebViewCoordinator::callStateChanged);
    const auto clicks = [this](const char *name) {
        return evaluate(QStringLiteral("+document.body.dataset.%1 || 0").arg(QLatin1String(name))).toInt();
    };
    const QString join = QStringLiteral("document.getElementById('controls').insertAdjacentHTML('beforeend', "
                                        "\"<button id='leave' aria-label='Leave call'>Leave</button>\")");
    const QString leave = QStringLiteral("document.getElementById('leave').remove()");

    for (int call = 1; call <= 2; ++call) {
        evaluate(join);
        QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2 * call - 1, 5000);
        QCOMPARE(calls.last().at(0).toBool(), true);
        QVERIFY(m_callState->inCall());
        QVERIFY(m_view->coordinator()->prefsAppliedForCall());
        QTRY_COMPARE(clicks("mute"), mute ? call : 0);
        QTRY_COMPARE(clicks("camera"), camera ? call : 0);
        // Later ticks during the same call click nothing more.
        QTest::qWait(2500);
        QCOMPARE(clicks("mute"), mute ? call : 0);
        QCOMPARE(clicks("camera"), camera ? call : 0);
        QCOMPARE(calls.count(), 2 * call - 1);

        evaluate(leave);
        QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2 * call, 5000);
        QCOMPARE(calls.last().at(0).toBool(), false);
        QVERIFY(!m_callState->inCall());
    }
}

void TestMeetWebView::targetBlankOpensInSameView()
{
    // Cancelled navigations are not failures.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("navigation failed")));
    g_sites->setPage(MeetHost, QStringLiteral("/links"),
                     page("Links", "<a id='blank' target='_blank' href='https://meet.google.com/other'>x</a>"
                                   "<a id='open' href='#' onclick=\"window.open('https://meet.google.com/"
                                   "popup'); return false;\">y</a>"));
    g_sites->setPage(MeetHost, QStringLiteral("/other"), page("Other"));
    g_sites->setPage(MeetHost, QStringLiteral("/popup"), page("Popup"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/links")));
    QVERIFY(waitForLoad(finished));
    const int windows = QApplication::topLevelWidgets().size();

    evaluate(QStringLiteral("document.getElementById('blank').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Other"), 10000);
    QCOMPARE(m_view->coordinator()->url(), meetUrl(QStringLiteral("/other")));

    // window.open from a script goes the same way.
    m_view->coordinator()->triggerAction(QWebEnginePage::Back);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Links"), 10000);
    // The history entry's title comes before its document: wait for the link.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("!!document.getElementById('open')")).toBool(), 10000);
    clickElement(QStringLiteral("open"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Popup"), 10000);

    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/other")), 1);
}

void TestMeetWebView::newWindowsAreDecided_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fromFrame");
    QTest::addColumn<bool>("handedToSystem");
    QTest::newRow("about:blank") << "about:blank" << false << false;
    QTest::newRow("about:blank from a cross-origin frame") << "about:blank" << true << false;
    QTest::newRow("javascript") << "javascript:void(document.title=location.host)" << false << false;
    QTest::newRow("mailto") << "mailto:someone@example.org" << false << true;
    QTest::newRow("mailto from a cross-origin frame") << "mailto:someone@example.org" << true << true;
    QTest::newRow("tavlo") << "tavlo://join/abc-defg-hij" << false << false;
}

void TestMeetWebView::newWindowsAreDecided()
{
    // Cancelled navigations are not failures.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("navigation failed")));
    QFETCH(QString, target);
    QFETCH(bool, fromFrame);
    QFETCH(bool, handedToSystem);
    // The page, or a frame from another site inside it, opens a window when
    // it gets a message.
    const QByteArray opener = "<script>window.addEventListener('message', function () { window.open('" +
                              target.toUtf8() + "'); });</script>";
    g_sites->setPage(OtherHost, QStringLiteral("/frame"), page("Frame", opener));
    g_sites->setPage(MeetHost, QStringLiteral("/opener"),
                     page("Opener", fromFrame ? "<iframe id='frame' src='https://" + OtherHost.toUtf8() +
                                                    "/frame'></iframe>"
                                              : opener));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/opener")));
    QVERIFY(waitForLoad(finished));
    if (fromFrame)
        QTRY_COMPARE_WITH_TIMEOUT(g_sites->requestCount(OtherHost, QStringLiteral("/frame")), 1, 10000);
    QTest::qWait(300);

    int requests = 0;
    connect(m_view->coordinator(), &QWebEnginePage::newWindowRequested, this,
            [&requests](QWebEngineNewWindowRequest &) { ++requests; });
    evaluate(fromFrame
                 ? QStringLiteral("document.getElementById('frame').contentWindow.postMessage('open', '*')")
                 : QStringLiteral("window.postMessage('open', '*')"));
    QTRY_COMPARE_WITH_TIMEOUT(requests, 1, 10000);
    if (handedToSystem)
        QTRY_COMPARE(m_openedExternally, QList<QUrl>{QUrl(target)});
    QTest::qWait(1000);
    QCOMPARE(m_openedExternally.size(), handedToSystem ? 1 : 0);
    QCOMPARE(m_view->coordinator()->url(), meetUrl(QStringLiteral("/opener")));
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Opener"));
}

void TestMeetWebView::newWindowDuringCallOpensExternally()
{
    const QUrl help(QStringLiteral("https://") + OtherHost + QStringLiteral("/help"));
    g_sites->setPage(OtherHost, QStringLiteral("/help"), page("Help"));
    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"),
                     page("Call", "<a id='help' target='_blank' href='" + help.toEncoded() +
                                      "'>Help</a> <div id='controls'></div>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));

    // A stand-in call: Meet's leave control is on the page.
    QSignalSpy calls(m_view->coordinator(), &MeetWebViewCoordinator::callStateChanged);
    evaluate(QStringLiteral("document.getElementById('controls').innerHTML = "
                            "\"<button aria-label='Leave call'>Leave</button>\""));
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 1, 5000);

    clickElement(QStringLiteral("help"));
    QTRY_COMPARE_WITH_TIMEOUT(m_openedExternally, QList<QUrl>{help}, 10000);
    QTest::qWait(1000);
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Call"));
    QCOMPARE(g_sites->requestCount(OtherHost, QStringLiteral("/help")), 0);
    QVERIFY(m_callState->inCall());

    // Once the call has ended the link opens in the view again.
    evaluate(QStringLiteral("document.getElementById('controls').innerHTML = ''"));
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2, 5000);
    clickElement(QStringLiteral("help"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Help"), 10000);
    QCOMPARE(m_openedExternally.size(), 1);
}

void TestMeetWebView::fragmentJoinIsNotRetried()
{
    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"), page("Call"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/abc-defg-hij")), 1);
    m_view->coordinator()->setLoadTimeout(std::chrono::milliseconds(400));

    // The same page with another fragment is a navigation inside the
    // document: nothing loads, so nothing may time out and be retried.
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij#from-reminder")));
    QTRY_COMPARE(m_view->coordinator()->url(), meetUrl(QStringLiteral("/abc-defg-hij#from-reminder")));
    QTest::qWait(400 + 1500 + 1000);
    QCOMPARE(m_view->coordinator()->retryCount(), 0);
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/abc-defg-hij")), 1);

    // A real load after it still has its time-out.
    g_sites->setHandler(MeetHost, QStringLiteral("/silent"), [](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.neverAnswer = true;
        return response;
    });
    m_router->join(meetUrl(QStringLiteral("/silent")));
    QTRY_COMPARE_WITH_TIMEOUT(g_sites->requestCount(MeetHost, QStringLiteral("/silent")), 2, 10000);
}

void TestMeetWebView::pendingProbeAtDestruction()
{
    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"),
                     page("Call", "<button aria-label='Leave call'>Leave</button>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));
    QSignalSpy calls(m_view->coordinator(), &MeetWebViewCoordinator::callStateChanged);
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 1, 5000);
    QVERIFY(m_callState->inCall());

    // The engine answers scripts still in flight from inside the page's
    // destructor; a half-destroyed coordinator must not act on the answer.
    QSignalSpy inCallChanges(m_callState.get(), &CallStateManager::inCallChanged);
    m_view->coordinator()->pollPage();
    m_view.reset();
    QCOMPARE(inCallChanges.count(), 0);
    QCOMPARE(calls.count(), 1);
    QVERIFY(m_callState->inCall());
}

// An idle Tavlo must not poll pages where no call can be; a call that was
// running must still be seen to end when Meet goes back to its home page.
void TestMeetWebView::monitorOnlyWhereACallCanBe()
{
    MeetWebViewCoordinator *coordinator = m_view->coordinator();
    QVERIFY(!coordinator->isCallMonitorRunning()); // the Meet home page

    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"),
                     page("Call", "<button aria-label='Leave call'>Leave</button>"));
    QSignalSpy finished(coordinator, &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));
    QVERIFY(coordinator->isCallMonitorRunning());
    QSignalSpy calls(coordinator, &MeetWebViewCoordinator::callStateChanged);
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 1, 5000);

    // Back home during the call: the monitor goes on until it has seen the
    // call end, then stops.
    m_router->setDestination(Destination::home());
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2, 10000);
    QCOMPARE(calls.last().at(0).toBool(), false);
    QVERIFY(!m_callState->inCall());
    QTRY_VERIFY(!coordinator->isCallMonitorRunning());

    finished.clear();
    m_router->setDestination(Destination::calendar());
    QVERIFY(waitForLoad(finished));
    QVERIFY(!coordinator->isCallMonitorRunning());
}

// Meet puts the banner up some time after the page has loaded; nothing in
// Tavlo polls for it any more, the page's own watch must catch it.
void TestMeetWebView::bannerThatComesLaterIsDismissed()
{
    m_settings->setSuppressNotificationBanner(true);
    g_sites->setPage(MeetHost, QStringLiteral("/later"), page("Later", "<div id='slot'></div>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/later")));
    QVERIFY(waitForLoad(finished));
    QTest::qWait(500);
    evaluate(
        QStringLiteral("document.getElementById('slot').innerHTML = \"<div role='dialog'><h2>Get desktop "
                       "notifications</h2><button onclick='document.body.dataset.clicked = "
                       "(+document.body.dataset.clicked || 0) + 1'>Not now</button></div>\""));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("+document.body.dataset.clicked || 0")).toInt(), 1,
                              5000);
}

void TestMeetWebView::pageConsoleOnlyOnRequest()
{
    g_sites->setPage(MeetHost, QStringLiteral("/console"), page("Console"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/console")));
    QVERIFY(waitForLoad(finished));
    const QString talk = QStringLiteral("console.log('%1'); console.warn('%1'); console.error('%1'); 'said'");

    // By default the page's console stays out of the log, at every level.
    {
        const MessageWatch watch(QStringLiteral("quiet-page-marker"));
        QCOMPARE(evaluate(talk.arg(QStringLiteral("quiet-page-marker"))).toString(), QStringLiteral("said"));
        // A script that runs after the console calls has been answered, so
        // their messages have arrived by now.
        evaluate(QStringLiteral("1"));
        QVERIFY(!watch.seen());
    }
    // Logging rules bring it back.
    QLoggingCategory::setFilterRules(QStringLiteral("tavlo.web.console.debug=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const MessageWatch watch(QStringLiteral("wanted-page-marker"));
    evaluate(talk.arg(QStringLiteral("wanted-page-marker")));
    QTRY_VERIFY(watch.seen());
}

void TestMeetWebView::leavePromptWithoutVisibleWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("stay") << "Cancel";
    QTest::newRow("leave") << "OK";
}

void TestMeetWebView::leavePromptWithoutVisibleWindow()
{
    QFETCH(QString, button);
    const bool leave = button == QLatin1String("OK");
    g_sites->setPage(MeetHost, QStringLiteral("/abc-defg-hij"),
                     page("Call", "<button id='here' style='width:200px;height:60px'>here</button><script>"
                                  "window.addEventListener('beforeunload', function (e) {"
                                  " e.preventDefault(); e.returnValue = ''; });</script>"));
    g_sites->setPage(MeetHost, QStringLiteral("/xyz-abcd-efg"), page("Next"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/abc-defg-hij")));
    QVERIFY(waitForLoad(finished));
    // Pages may hold the user back only after the user has touched them.
    clickElement(QStringLiteral("here"));
    QTest::qWait(200);

    // The window is out of sight (closed to the tray, say) when a reminder
    // or the tray joins another meeting.
    m_view->hide();
    if (!leave)
        m_view->coordinator()->setLoadTimeout(std::chrono::milliseconds(400));
    bool answered = false;
    QTimer answerer;
    answerer.setInterval(50);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = m_view->findChild<QMessageBox *>(QStringLiteral("javaScriptConfirm"));
        if (!box || !box->isVisible())
            return;
        // The prompt shows on the meeting window, which came back for it.
        QVERIFY(m_view->isVisible());
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == button) {
                answered = true;
                b->click();
                return;
            }
        }
    });
    answerer.start();
    const QUrl next = meetUrl(QStringLiteral("/xyz-abcd-efg"));
    m_router->join(next);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    answerer.stop();

    if (leave) {
        QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Next"), 10000);
        QCOMPARE(m_router->destination().url(), next);
        return;
    }
    // Staying keeps the page, and the destination follows the page, so that
    // the same link joined again is a new request, not a reload of the call.
    QTest::qWait(400 + 1500 + 500);
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Call"));
    QCOMPARE(m_view->coordinator()->retryCount(), 0);
    QCOMPARE(m_router->destination().url(), meetUrl(QStringLiteral("/abc-defg-hij")));
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/xyz-abcd-efg")), 0);
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/abc-defg-hij")), 1);

    m_view->coordinator()->setLoadTimeout(Web::LoadRetry::LoadTimeout);
    answered = false;
    button = QStringLiteral("OK");
    answerer.start();
    m_router->join(next);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Next"), 10000);
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/abc-defg-hij")), 1);
}

void TestMeetWebView::otherSchemes_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("handedToSystem");
    QTest::newRow("mailto") << "mailto:someone@example.org" << true;
    QTest::newRow("tel") << "tel:+4912345678" << true;
    QTest::newRow("tavlo") << "tavlo://join/abc-defg-hij" << false;
    QTest::newRow("file") << "file:///etc/hostname" << false;
}

void TestMeetWebView::otherSchemes()
{
    // Cancelled navigations are not failures.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("navigation failed")));
    QFETCH(QString, href);
    QFETCH(bool, handedToSystem);
    g_sites->setPage(MeetHost, QStringLiteral("/links"),
                     page("Links", "<a id='link' href='" + href.toUtf8() + "'>link</a>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/links")));
    QVERIFY(waitForLoad(finished));
    const Destination before = m_router->destination();

    clickElement(QStringLiteral("link"));

    if (handedToSystem) {
        QTRY_COMPARE(m_openedExternally.size(), 1);
        QCOMPARE(m_openedExternally.first(), QUrl(href));
    }
    QTest::qWait(500);
    QCOMPARE(m_openedExternally.size(), handedToSystem ? 1 : 0);
    QCOMPARE(m_view->coordinator()->url(), meetUrl(QStringLiteral("/links")));
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Links"));
    QVERIFY(m_router->destination() == before);
}

void TestMeetWebView::loopbackRedirect_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("exchangeFails");
    QTest::addColumn<bool>("intercepted");
    QTest::newRow("code, exchange succeeds") << "state=s1&code=4%2Fabc" << false << true;
    QTest::newRow("code, exchange fails") << "state=s1&code=4%2Fabc" << true << true;
    QTest::newRow("error, no code") << "state=s1&error=access_denied" << false << false;
}

void TestMeetWebView::loopbackRedirect()
{
    // Cancelled navigations are not failures.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("navigation failed")));
    QFETCH(QString, query);
    QFETCH(bool, exchangeFails);
    QFETCH(bool, intercepted);
    if (exchangeFails)
        m_exchangeError = QStringLiteral("The code was refused.");
    m_settings->setGoogleClientID(QStringLiteral("client-123"));
    const QByteArray callback = m_loopback.origin().toUtf8() + "/oauth2callback?" + query.toUtf8();
    m_loopback.setPage(QStringLiteral("*"), QStringLiteral("/oauth2callback"), page("Callback"));
    // The provider answers the consent with a redirect to the loopback address.
    g_sites->setRedirect(AccountsHost, QStringLiteral("/o/oauth2/v2/auth"), callback);

    QSignalSpy destinations(m_router.get(), &MeetRouter::destinationChanged);
    m_router->setDestination(Destination::join(
        QUrl(QStringLiteral("https://") + AccountsHost + QStringLiteral("/o/oauth2/v2/auth"))));
    destinations.clear();

    if (!intercepted) {
        QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Callback"), 10000);
        QCOMPARE(m_loopback.requestCount(QStringLiteral("*"), QStringLiteral("/oauth2callback")), 1);
        QCOMPARE(m_exchanges.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_exchanges.size(), 1, 10000);
    QCOMPARE(m_exchanges.first().first, QStringLiteral("4/abc"));
    QCOMPARE(m_exchanges.first().second, QStringLiteral("client-123"));
    if (exchangeFails) {
        QTRY_COMPARE(m_reportedErrors.size(), 1);
        QCOMPARE(m_reportedErrors.first(), QStringLiteral("Google sign-in failed: The code was refused."));
        QTest::qWait(300);
        QCOMPARE(destinations.count(), 0);
    } else {
        QTRY_COMPARE(destinations.count(), 1);
        QVERIFY(m_router->destination() == Destination::calendar());
        QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Week"), 10000);
        QVERIFY(m_reportedErrors.isEmpty());
    }
    // The loopback address itself was never asked, and nothing was exchanged twice.
    QTest::qWait(300);
    QCOMPARE(m_loopback.requestCount(QStringLiteral("*"), QStringLiteral("/oauth2callback")), 0);
    QCOMPARE(m_exchanges.size(), 1);
}

void TestMeetWebView::failedLoadsRetriedTwice()
{
    g_sites->setHandler(MeetHost, QStringLiteral("/broken"), [](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.dropConnection = true;
        return response;
    });
    QList<QPair<QWebEngineLoadingInfo::LoadStatus, qint64>> events;
    QElapsedTimer clock;
    clock.start();
    connect(m_view->coordinator(), &QWebEnginePage::loadingChanged, this,
            [&](const QWebEngineLoadingInfo &info) {
                events.append({info.status(), clock.elapsed()});
            });
    const auto failures = [&events] {
        return std::count_if(events.cbegin(), events.cend(), [](const auto &e) {
            return e.first == QWebEngineLoadingInfo::LoadFailedStatus;
        });
    };

    m_router->join(meetUrl(QStringLiteral("/broken")));
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 3, 15000);
    QCOMPARE(m_view->coordinator()->retryCount(), 2);
    // Each retry starts no sooner than 1.5 s after the failure before it.
    for (int i = 1; i < events.size(); ++i) {
        if (events.at(i).first == QWebEngineLoadingInfo::LoadStartedStatus &&
            events.at(i - 1).first == QWebEngineLoadingInfo::LoadFailedStatus)
            QVERIFY2(events.at(i).second - events.at(i - 1).second >= 1450, "retry came too early");
    }
    // No third retry, also not for a later failure in the same view.
    QTest::qWait(2500);
    QCOMPARE(failures(), 3);
    m_router->join(meetUrl(QStringLiteral("/broken?again")));
    QTRY_COMPARE_WITH_TIMEOUT(failures(), 4, 10000);
    QTest::qWait(2500);
    QCOMPARE(failures(), 4);
    QCOMPARE(m_view->coordinator()->retryCount(), 2);
}

void TestMeetWebView::failedLoadShowsTavloMessage()
{
    bool broken = true;
    g_sites->setHandler(MeetHost, QStringLiteral("/flaky"), [&broken](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.dropConnection = broken;
        response.body = page("Back again");
        return response;
    });
    m_view->show();
    PageErrorBar *bar = m_view->errorBar();
    auto text = [bar](const char *name) {
        return bar->findChild<QLabel *>(QLatin1String(name))->text();
    };
    m_router->join(meetUrl(QStringLiteral("/flaky")));
    // From the first failure on, one message in Tavlo's words stands in
    // place of the page, and says that Tavlo tries again by itself.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 15000);
    QVERIFY(!m_view->webView()->isVisible());
    QVERIFY(m_view->coordinator()->retryCount() < 2);
    QVERIFY2(text("pageErrorStatus").endsWith(u"Trying again\u2026"), qPrintable(text("pageErrorStatus")));
    QCOMPARE(bar->failedUrl(), meetUrl(QStringLiteral("/flaky")));
    QVERIFY2(text("pageErrorDetail").contains(meetUrl(QStringLiteral("/flaky")).toDisplayString()),
             qPrintable(text("pageErrorDetail")));

    // When the retries are spent it no longer promises one.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->coordinator()->retryCount() == 2 &&
                                 !text("pageErrorStatus").contains(u"Trying again"),
                             15000);
    QVERIFY(bar->isVisible());
    QVERIFY(!text("pageErrorStatus").isEmpty());

    // Retry loads the destination again; a page that loads takes the message
    // away and brings the page back.
    broken = false;
    bar->findChild<QPushButton *>(QStringLiteral("pageRetryButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Back again"), 15000);
    QTRY_VERIFY(!bar->isVisible());
    QVERIFY(m_view->webView()->isVisible());
}

void TestMeetWebView::cancelledLoadsNotRetried()
{
    g_sites->setHandler(MeetHost, QStringLiteral("/slow"), [](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.neverAnswer = true;
        return response;
    });
    g_sites->setPage(MeetHost, QStringLiteral("/fast"), page("Fast"));
    // A superseded load is cancelled, not failed: no log line, no retry.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("navigation failed")));
    m_router->join(meetUrl(QStringLiteral("/slow")));
    QTRY_COMPARE_WITH_TIMEOUT(g_sites->requestCount(MeetHost, QStringLiteral("/slow")), 1, 10000);
    m_router->join(meetUrl(QStringLiteral("/fast")));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("Fast"), 10000);
    QTest::qWait(2000);
    QCOMPARE(m_view->coordinator()->retryCount(), 0);
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Fast"));
}

void TestMeetWebView::loadsTimeOut()
{
    g_sites->setHandler(MeetHost, QStringLiteral("/silent"), [](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.neverAnswer = true;
        return response;
    });
    // Long enough for each request to reach the server on a busy machine
    // before its time runs out, so that every attempt is seen there.
    constexpr int Timeout = 1500;
    m_view->coordinator()->setLoadTimeout(std::chrono::milliseconds(Timeout));
    m_router->join(meetUrl(QStringLiteral("/silent")));
    // Each time-out counts as a failure: two retries, then the view gives up.
    QTRY_COMPARE_WITH_TIMEOUT(g_sites->requestCount(MeetHost, QStringLiteral("/silent")), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->retryCount(), 2, 5000);
    // A third retry would come 1.5 s after the last attempt timed out.
    QTest::qWait(Timeout + 1500 + 1000);
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/silent")), 3);
}

void TestMeetWebView::reloadsAfterCrash()
{
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    const qint64 pid = m_view->coordinator()->renderProcessPid();
    QVERIFY(pid > 0);
    QSignalSpy terminated(m_view->coordinator(), &QWebEnginePage::renderProcessTerminated);
    ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1 && finished.last().at(0).toBool(), 15000);
    QCOMPARE(m_view->coordinator()->title(), QStringLiteral("Meet home"));
    QVERIFY(m_view->coordinator()->renderProcessPid() != pid);
}

void TestMeetWebView::capturePermission_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("granted");
    const QString camera = QStringLiteral("getUserMedia({video: true, audio: true})");
    const QString screen = QStringLiteral("getDisplayMedia({video: true})");
    QTest::newRow("camera on meet") << MeetHost << camera << true;
    QTest::newRow("camera below the api domain") << ApiSubHost << camera << true;
    QTest::newRow("camera on the api domain itself") << ApiHost << camera << false;
    QTest::newRow("camera elsewhere") << OtherHost << camera << false;
    QTest::newRow("screen on meet") << MeetHost << screen << true;
    QTest::newRow("screen elsewhere") << OtherHost << screen << false;
}

void TestMeetWebView::capturePermission()
{
    QFETCH(QString, host);
    QFETCH(QString, request);
    QFETCH(bool, granted);
    g_sites->setPage(
        host, QStringLiteral("/media"),
        page("Media", "<button id='ask' style='width:200px;height:60px' onclick=\"navigator.mediaDevices." +
                          request.toUtf8() +
                          ".then(function (s) { s.getTracks().forEach(function (t) { t.stop(); });"
                          " document.title = 'stream'; },"
                          " function (e) { document.title = e.name; })\">ask</button>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(QUrl(QStringLiteral("https://") + host + QStringLiteral("/media")));
    QVERIFY(waitForLoad(finished));
    // The request as the engine of this Qt version hands it to Tavlo.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QSignalSpy asked(m_view->coordinator(), &QWebEnginePage::permissionRequested);
    const auto askingHost = [&asked] {
        return asked.first().at(0).value<QWebEnginePermission>().origin().host();
    };
#else
    QSignalSpy asked(m_view->coordinator(), &QWebEnginePage::featurePermissionRequested);
    const auto askingHost = [&asked] {
        return asked.first().at(0).toUrl().host();
    };
#endif
    clickElement(QStringLiteral("ask"));
    // Where the engine lists screens, the user picks one; the first is
    // offered.
    if (hasScreenSharePicker() && granted && request.startsWith(QLatin1String("getDisplayMedia")) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        QDialog *picker = waitForScreenSharePicker();
        QVERIFY(picker);
        picker->accept();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_view->coordinator()->title() != QLatin1String("Media"), 10000);
    // On Wayland, where the engine cannot capture, the meeting host's request
    // goes to Tavlo's own screen share, never to the engine: this session has
    // no ScreenCast portal, so the page learns that nothing can be read.
    // (tst_e2e_screenshare shares a real Wayland desktop.)
    if (granted && request.startsWith(QLatin1String("getDisplayMedia")) &&
        Tavlo::ScreenCastService::shared().sharesScreens()) {
        QCOMPARE(asked.count(), 0);
        QCOMPARE(m_view->coordinator()->title(), QStringLiteral("NotReadableError"));
        return;
    }
    // What the page gets when its request is refused: Chromium 140 (Qt
    // 6.11) reports a refusal as AbortError, earlier engines as
    // NotAllowedError.
    const QString refused = QT_VERSION >= QT_VERSION_CHECK(6, 11, 0) ? QStringLiteral("AbortError")
                                                                     : QStringLiteral("NotAllowedError");
    // Qt 6.8's engine and later ones find no screen on a native Wayland
    // session and refuse before asking anyone (see below for 6.4): nothing
    // is Tavlo's to decide.
    if (QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) && request.startsWith(QLatin1String("getDisplayMedia")) &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        qEnvironmentVariableIsEmpty("DISPLAY")) {
        QCOMPARE(asked.count(), 0);
        QCOMPARE(m_view->coordinator()->title(), refused);
        QSKIP("no screen to capture on a native Wayland session");
    }
    // Where the engine asks which source before it asks for the permission,
    // a page that may not capture is refused at that first step: no choice
    // is shown that would then be denied.
    if (hasScreenSharePicker() && !granted && request.startsWith(QLatin1String("getDisplayMedia"))) {
        QCOMPARE(asked.count(), 0);
        QCOMPARE(m_view->coordinator()->title(), refused);
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            QVERIFY(w->objectName() != QLatin1String(ScreenSharePicker::DialogName) || !w->isVisible());
        return;
    }
    QCOMPARE(asked.count(), 1);
    QCOMPARE(askingHost(), host);
    // The fake camera answers a granted request with a stream; screen capture
    // on a virtual display may still fail, but never as a refusal. On
    // Wayland it always fails: Debian's Qt WebEngine 6.4 captures screens
    // through X11 only (it has no PipeWire capturer to go through the
    // ScreenCast portal), and a native Wayland session gives it no X screen.
    if (granted && request.startsWith(QLatin1String("getUserMedia")))
        QCOMPARE(m_view->coordinator()->title(), QStringLiteral("stream"));
    else if (granted && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
             qEnvironmentVariableIsEmpty("DISPLAY"))
        QCOMPARE(m_view->coordinator()->title(), QStringLiteral("NotReadableError"));
    else if (granted)
        QVERIFY2(m_view->coordinator()->title() != refused, qPrintable(m_view->coordinator()->title()));
    else
        QCOMPARE(m_view->coordinator()->title(), refused);
}

// Where the engine lists what can be shared (Qt WebEngine 6.7 and later), a
// granted screen capture asks the user which screen or window; refusing
// there is a refusal for the page. Mouse and keyboard both answer.
void TestMeetWebView::screenSharePicker_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("shared");
    QTest::newRow("Share") << QStringLiteral("Share") << true;
    QTest::newRow("Return") << QStringLiteral("Return") << true;
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << false;
    QTest::newRow("Escape") << QStringLiteral("Escape") << false;
    QTest::newRow("page goes away") << QStringLiteral("destroy") << false;
}

void TestMeetWebView::screenSharePicker()
{
    QFETCH(QString, answer);
    QFETCH(bool, shared);
    if (!hasScreenSharePicker())
        QSKIP("Qt WebEngine before 6.7 shares the primary screen without asking");
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the engine captures X11 screens only");
    g_sites->setPage(MeetHost, QStringLiteral("/present"),
                     page("Present",
                          "<button id='ask' style='width:200px;height:60px' onclick=\"navigator."
                          "mediaDevices.getDisplayMedia({video: true}).then(function (s) {"
                          " s.getTracks().forEach(function (t) { t.stop(); }); document.title = "
                          "'stream'; }, function (e) { document.title = e.name; })\">ask</button>"));
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(meetUrl(QStringLiteral("/present")));
    QVERIFY(waitForLoad(finished));
    clickElement(QStringLiteral("ask"));
    QPointer<QDialog> picker = waitForScreenSharePicker();
    QVERIFY(picker);

    // Everything in it can be told apart by assistive technology, and the
    // first screen is already chosen.
    const QList<QWidget *> parts = picker->findChildren<QWidget *>();
    for (QWidget *part : parts) {
        if (qobject_cast<QAbstractButton *>(part) || qobject_cast<QAbstractItemView *>(part))
            QVERIFY2(!part->accessibleName().isEmpty(), qPrintable(part->objectName()));
    }
    auto *screens = picker->findChild<QAbstractItemView *>(QLatin1String(ScreenSharePicker::ScreensName));
    QVERIFY(screens);
    QVERIFY(screens->model()->rowCount() >= 1);
    QVERIFY(!screens->model()->index(0, 0).data().toString().isEmpty());
    QCOMPARE(screens->selectionModel()->selectedIndexes().size(), 1);
    QVERIFY(picker->findChild<QAbstractItemView *>(QLatin1String(ScreenSharePicker::WindowsName)));

    const auto button = [&picker](const QString &text) -> QAbstractButton * {
        const QList<QAbstractButton *> buttons = picker->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    };
    if (answer == QLatin1String("Share") || answer == QLatin1String("Cancel")) {
        QAbstractButton *b = button(answer);
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    } else if (answer == QLatin1String("Return") || answer == QLatin1String("Escape")) {
        QWidget *focus = picker->focusWidget() ? picker->focusWidget() : picker.data();
        QTest::keyClick(focus, answer == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
    } else {
        // The page is torn down with the dialog open: the dialog goes, and
        // the engine is answered before the page is gone.
        m_view.reset();
        QTRY_VERIFY(!picker);
        return;
    }
    QTRY_VERIFY(!picker);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->coordinator()->title() != QLatin1String("Present"), 10000);
    // Capture on a virtual display may still fail, but never as a refusal
    // (which Chromium 140, Qt 6.11, names AbortError).
    const QString refused = QT_VERSION >= QT_VERSION_CHECK(6, 11, 0) ? QStringLiteral("AbortError")
                                                                     : QStringLiteral("NotAllowedError");
    if (shared)
        QVERIFY2(m_view->coordinator()->title() != refused, qPrintable(m_view->coordinator()->title()));
    else
        QCOMPARE(m_view->coordinator()->title(), refused);
}

// Once the meeting page was allowed the camera and microphone, its next
// load finds them allowed and Meet does not show its own permission step
// again. (Qt 6.8 keeps the answer for this page only: a new page of the same
// profile, like the next launch's, is asked again; docs/qt-versions.md.)
void TestMeetWebView::cameraAnswerKeptForTheNextLoad()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.4's engine keeps a grant for every page of the profile for the
    // rest of the run (earlier tests' grants show here) and cannot forget it.
    QSKIP("Qt WebEngine before 6.8 keeps camera answers for the whole run");
#endif
    const QByteArray query =
        "Promise.all([navigator.permissions.query({name: 'camera'}), navigator.permissions.query({name: "
        "'microphone'})]).then(function (s) { document.title = s[0].state + ' ' + s[1].state; })";
    g_sites->setPage(MeetHost, QStringLiteral("/media"),
                     page("Media", "<button id='ask' style='width:200px;height:60px' onclick=\"navigator."
                                   "mediaDevices.getUserMedia({video: true, audio: true}).then(function (s) {"
                                   " s.getTracks().forEach(function (t) { t.stop(); }); document.title = "
                                   "'stream'; }, function (e) { document.title = e.name; })\">ask</button>"));
    g_sites->setPage(MeetHost, QStringLiteral("/state"), page("State", "<script>" + query + "</script>"));
    const QUrl state(QStringLiteral("https://") + MeetHost + QStringLiteral("/state"));

    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    m_router->join(state);
    QVERIFY(waitForLoad(finished));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("prompt prompt"), 10000);

    m_router->join(QUrl(QStringLiteral("https://") + MeetHost + QStringLiteral("/media")));
    QVERIFY(waitForLoad(finished, 2));
    clickElement(QStringLiteral("ask"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("stream"), 10000);

    m_router->join(state);
    QVERIFY(waitForLoad(finished, 3));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("granted granted"), 10000);
}

// Meet finds the camera and microphone it was allowed once at every later
// launch, although the engine keeps its grants only until Tavlo ends. Each
// launch here reads the settings file again and has a profile of its own,
// in which the engine has granted nothing: Tavlo's record answers the
// meeting host's queries for the two devices, the engine answers every
// other query and every other site. Forgetting the record (the Permissions
// tab does it) leaves the answers to the engine again.
void TestMeetWebView::mediaAnswersKeptAcrossLaunches_data()
{
    QTest::addColumn<QString>("host");    // where the devices are allowed
    QTest::addColumn<QString>("devices"); // what that page asks for
    QTest::addColumn<QString>("camera");  // what Meet finds at the next launch
    QTest::addColumn<QString>("microphone");
    QTest::newRow("camera and microphone") << MeetHost << "video: true, audio: true"
                                           << "granted"
                                           << "granted";
    QTest::newRow("camera") << MeetHost << "video: true"
                            << "granted"
                            << "prompt";
    QTest::newRow("microphone") << MeetHost << "audio: true"
                                << "prompt"
                                << "granted";
    QTest::newRow("allowed below the api domain") << ApiSubHost << "video: true, audio: true"
                                                  << "prompt"
                                                  << "prompt";
}

void TestMeetWebView::mediaAnswersKeptAcrossLaunches()
{
    QFETCH(QString, host);
    QFETCH(QString, devices);
    QFETCH(QString, camera);
    QFETCH(QString, microphone);
    const QString settingsFile = m_dir->filePath(QStringLiteral("launches.json"));
    g_sites->setPage(
        host, QStringLiteral("/media"),
        page("Media", "<button id='ask' style='width:200px;height:60px' onclick=\"navigator."
                      "mediaDevices.getUserMedia({" +
                          devices.toUtf8() +
                          "}).then(function (s) { s.getTracks().forEach(function (t) { t.stop(); "
                          "}); document.title = 'stream'; }, function (e) { document.title = "
                          "e.name; })\">ask</button>"));
    g_sites->setPage(MeetHost, QStringLiteral("/state"), page("State"));
    g_sites->setPage(OtherHost, QStringLiteral("/state"), page("State"));
    const auto showPage = [this](const QUrl &url) {
        QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
        m_router->join(url);
        return waitForLoad(finished) && m_view->coordinator()->url() == url;
    };
    const auto stateOf = [](const QJsonArray &answers, int i) {
        return answers.at(i).toObject().value(QLatin1String("state")).toString();
    };
    const auto withoutState = [](const QJsonArray &answers, int i) {
        QJsonObject answer = answers.at(i).toObject();
        answer.remove(QLatin1String("state"));
        return answer;
    };

    // The first launch: the page is allowed the devices once.
    QVERIFY(launch(settingsFile));
    QVERIFY(showPage(QUrl(QStringLiteral("https://") + host + QStringLiteral("/media"))));
    clickElement(QStringLiteral("ask"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("stream"), 10000);
    // Recorded in the settings file at once, for the meeting host only and
    // for what it was given only.
    const KeyValueStore written(settingsFile);
    QCOMPARE(written.storedBool(QStringLiteral("meetCameraAllowed")).value_or(false),
             camera == QLatin1String("granted"));
    QCOMPARE(written.storedBool(QStringLiteral("meetMicrophoneAllowed")).value_or(false),
             microphone == QLatin1String("granted"));

    // The next launch: the engine has nothing for the meeting host, Meet
    // finds what the record holds, on the engine's own PermissionStatus.
    QVERIFY(launch(settingsFile));
    QVERIFY(showPage(meetUrl(QStringLiteral("/state"))));
    QJsonArray answers = permissionAnswers(QWebEngineScript::MainWorld);
    const QJsonArray engine = permissionAnswers(QWebEngineScript::ApplicationWorld);
    QCOMPARE(answers.size(), 6);
    QCOMPARE(engine.size(), 6);
    QCOMPARE(stateOf(engine, 0), QStringLiteral("prompt"));
    QCOMPARE(stateOf(engine, 1), QStringLiteral("prompt"));
    QCOMPARE(stateOf(answers, 0), camera);
    QCOMPARE(stateOf(answers, 1), microphone);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(withoutState(answers, i), withoutState(engine, i));
        QCOMPARE(answers.at(i)[QLatin1String("status")].toBool(), true);
        QCOMPARE(answers.at(i)[QLatin1String("events")].toBool(), true);
    }
    // Every other permission, and one that does not exist, as the engine says.
    for (int i = 2; i < answers.size(); ++i)
        QCOMPARE(answers.at(i).toObject(), engine.at(i).toObject());
    QCOMPARE(answers.at(5)[QLatin1String("error")].toString(), QStringLiteral("TypeError"));

    // Another site of the same launch gets the engine's answers only.
    QVERIFY(showPage(QUrl(QStringLiteral("https://") + OtherHost + QStringLiteral("/state"))));
    answers = permissionAnswers(QWebEngineScript::MainWorld);
    QCOMPARE(answers, permissionAnswers(QWebEngineScript::ApplicationWorld));
    QCOMPARE(stateOf(answers, 0), QStringLiteral("prompt"));
    QCOMPARE(stateOf(answers, 1), QStringLiteral("prompt"));

    // Forgotten: the meeting page's next load asks the engine again, and so
    // does the launch after.
    m_launches.back().settings->setMeetCameraAllowed(false);
    m_launches.back().settings->setMeetMicrophoneAllowed(false);
    QVERIFY(showPage(meetUrl(QStringLiteral("/state"))));
    answers = permissionAnswers(QWebEngineScript::MainWorld);
    QCOMPARE(stateOf(answers, 0), QStringLiteral("prompt"));
    QCOMPARE(stateOf(answers, 1), QStringLiteral("prompt"));
    QVERIFY(launch(settingsFile));
    QVERIFY(showPage(meetUrl(QStringLiteral("/state"))));
    answers = permissionAnswers(QWebEngineScript::MainWorld);
    QCOMPARE(answers, permissionAnswers(QWebEngineScript::ApplicationWorld));
    QCOMPARE(stateOf(answers, 0), QStringLiteral("prompt"));
    QCOMPARE(stateOf(answers, 1), QStringLiteral("prompt"));
}

// Meet messages Chromium's built-in component extension for WebRTC logs and
// CPU figures whenever chrome.runtime is there. Qt WebEngine carries the
// extension: on 6.4 the messages are never answered, on 6.8 they are (with
// the machine's CPU load); Meet's pages in Tavlo never find chrome.runtime,
// so they never message it nor wait for it. The engine without Tavlo's
// profile shows what the script takes away.
void TestMeetWebView::componentExtensionOutOfReach_data()
{
    QTest::addColumn<bool>("tavloProfile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Tavlo's profile") << true << QStringLiteral("no runtime");
    QTest::newRow("the engine alone") << false << QStringLiteral("runtime");
}

void TestMeetWebView::componentExtensionOutOfReach()
{
    QFETCH(bool, tavloProfile);
    QFETCH(QString, expected);
    // As Meet does: only where chrome.runtime is there, a message to the
    // extension.
    const QByteArray probe = "if (window.chrome && chrome.runtime && chrome.runtime.sendMessage) {"
                             " document.title = 'runtime';"
                             " chrome.runtime.sendMessage('" +
                             QByteArray(Web::ComponentExtensionId) +
                             "', {method: 'cpu.getInfo'}, function () {});"
                             "} else { document.title = 'no runtime'; }";
    g_sites->setPage(
        MeetHost, QStringLiteral("/extension"),
        page("Extension", "<iframe src='/extension-frame'></iframe><script>" + probe + "</script>"));
    g_sites->setPage(MeetHost, QStringLiteral("/extension-frame"), page("Frame"));
    QWebEngineProfile bare;
    QWebEnginePage other(tavloProfile ? &meetWebProfile() : &bare);
    QSignalSpy finished(&other, &QWebEnginePage::loadFinished);
    other.load(meetUrl(QStringLiteral("/extension")));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() > 0; }, 15000));
    QTRY_COMPARE_WITH_TIMEOUT(other.title(), expected, 10000);
    // Frames of the page are the same.
    if (tavloProfile) {
        bool done = false;
        QVariant framesSee;
        other.runJavaScript(QStringLiteral("String(!!(frames[0].chrome && frames[0].chrome.runtime))"),
                            [&](const QVariant &v) {
                                framesSee = v;
                                done = true;
                            });
        QTRY_VERIFY(done);
        QCOMPARE(framesSee.toString(), QStringLiteral("false"));
    }
}

void TestMeetWebView::mediaPlaysWithoutClick()
{
    // Half a second of silence as 8 kHz, 8-bit mono WAV.
    QByteArray wav;
    const auto le32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto le16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    const quint32 samples = 4000;
    wav.append("RIFF");
    le32(36 + samples);
    wav.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(8000);
    le16(1);
    le16(8);
    wav.append("data");
    le32(samples);
    wav.append(QByteArray(int(samples), char(0x80)));
    g_sites->setHandler(MeetHost, QStringLiteral("/tone.wav"), [wav](const QHttpServerRequest &) {
        LocalWebServer::Response response;
        response.contentType = "audio/wav";
        response.body = wav;
        return response;
    });
    g_sites->setPage(MeetHost, QStringLiteral("/media"),
                     page("Media",
                          "<script>new Audio('/tone.wav').play().then(function () { document.title = "
                          "'playing'; }, function (e) { document.title = e.name; });</script>"));
    m_router->join(meetUrl(QStringLiteral("/media")));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), QStringLiteral("playing"), 10000);
}

void TestMeetWebView::dialogsWithoutWindow()
{
    // With no titled window on screen the page gets its answer at once.
    m_view->hide();
    QCOMPARE(evaluate(QStringLiteral("confirm('Leave?') ? 'yes' : 'no'")).toString(), QStringLiteral("no"));
    QCOMPARE(evaluate(QStringLiteral("String(prompt('Name?', 'default'))")).toString(),
             QStringLiteral("null"));
    QCOMPARE(evaluate(QStringLiteral("alert('Hello'); 'done'")).toString(), QStringLiteral("done"));
}

void TestMeetWebView::mainWindowShowsMeet()
{
    ContentView::Services services;
    services.router = m_router.get();
    services.settings = m_settings.get();
    services.calendar = &GoogleCalendarService::instance();
    services.web.callState = m_callState.get();
    services.web.openExternally = [](const QUrl &) {
    };
    m_settings->setOnboardingCompleted(true);
    MainWindow window(std::move(services));
    MeetWebView *content = window.content()->webView();
    QVERIFY(content);
    QCOMPARE(content->url(), meetUrl(QStringLiteral("/")));
    QTRY_COMPARE_WITH_TIMEOUT(content->coordinator()->title(), QStringLiteral("Meet home"), 15000);
    m_router->setDestination(Destination::calendar());
    QTRY_COMPARE_WITH_TIMEOUT(content->coordinator()->title(), QStringLiteral("Week"), 15000);
}

void TestMeetWebView::routerDrivesLoadsAndReloads()
{
    QSignalSpy finished(m_view->coordinator(), &QWebEnginePage::loadFinished);
    // A new destination loads once.
    m_router->setDestination(Destination::calendar());
    QVERIFY(waitForLoad(finished));
    QCOMPARE(g_sites->requestCount(CalendarHost, QStringLiteral("/calendar/u/0/r/week")), 1);

    // Assigning the same destination changes nothing.
    m_router->setDestination(Destination::calendar());
    QTest::qWait(500);
    QCOMPARE(finished.count(), 1);

    // A new token reloads the page shown now.
    m_router->reload();
    QVERIFY(waitForLoad(finished, 2));
    QCOMPARE(g_sites->requestCount(CalendarHost, QStringLiteral("/calendar/u/0/r/week")), 2);

    // New meeting twice: a load, then a reload.
    g_sites->setPage(MeetHost, QStringLiteral("/new"), page("New"));
    m_router->newMeeting();
    QVERIFY(waitForLoad(finished, 3));
    m_router->newMeeting();
    QVERIFY(waitForLoad(finished, 4));
    QCOMPARE(g_sites->requestCount(MeetHost, QStringLiteral("/new")), 2);
    QCOMPARE(m_view->url(), meetUrl(QStringLiteral("/new")));
}

void TestMeetWebView::droppedText_data()
{
    QTest::addColumn<bool>("handle");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("joined");
    const QUrl first(QStringLiteral("https://meet.google.com/aaa-bbbb-ccc"));
    const QUrl second(QStringLiteral("https://meet.google.com/ddd-eeee-fff"));
    QTest::newRow("code") << true << "  abc-defg-hij\n"
                          << QList<QUrl>{} << true << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("two links") << true << first.toString() + QLatin1Char('\n') + second.toString()
                               << QList<QUrl>{first, second} << true << first.toString();
    QTest::newRow("other site") << true << "https://example.org/x" << QList<QUrl>{} << true << "";
    QTest::newRow("setting off") << false << "abc-defg-hij" << QList<QUrl>{} << false << "";
}

void TestMeetWebView::droppedText()
{
    QFETCH(bool, handle);
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    QFETCH(QString, joined);
    m_settings->setHandleDroppedLinks(handle);
    const Destination before = m_router->destination();

    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    data.setText(text);
    // Drops land on the engine's own widget inside the view.
    QWidget *target = handle ? m_view->webView()->focusProxy() : static_cast<QWidget *>(m_view.get());
    QVERIFY(target);
    const QPoint at(50, 50);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    if (taken) {
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }
    if (joined.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(m_router->destination() == before);
    } else {
        QTRY_COMPARE(m_router->destination().url(), QUrl(joined));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->requestedURL().value_or(QUrl()), QUrl(joined), 5000);
    }
}

void TestMeetWebView::javaScriptDialogs_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::newRow("benign alert") << "alert('Safari cannot open the page'); 'done'"
                                  << ""
                                  << ""
                                  << ""
                                  << "done";
    QTest::newRow("alert") << "alert('Hello'); 'done'"
                           << "javaScriptAlert"
                           << ""
                           << "OK"
                           << "done";
    QTest::newRow("confirm ok") << "confirm('Leave?') ? 'yes' : 'no'"
                                << "javaScriptConfirm"
                                << ""
                                << "OK"
                                << "yes";
    QTest::newRow("confirm cancel") << "confirm('Leave?') ? 'yes' : 'no'"
                                    << "javaScriptConfirm"
                                    << ""
                                    << "Cancel"
                                    << "no";
    QTest::newRow("prompt replaced") << "String(prompt('Name?', 'default'))"
                                     << "javaScriptPrompt"
                                     << "replaced"
                                     << "OK"
                                     << "replaced";
    QTest::newRow("prompt default") << "String(prompt('Name?', 'default'))"
                                    << "javaScriptPrompt"
                                    << ""
                                    << "OK"
                                    << "default";
    QTest::newRow("prompt cancel") << "String(prompt('Name?', 'default'))"
                                   << "javaScriptPrompt"
                                   << "typed"
                                   << "Cancel"
                                   << "null";
}

void TestMeetWebView::javaScriptDialogs()
{
    QFETCH(QString, script);
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, answer);

    bool seenDialog = false;
    QTimer answerer;
    answerer.setInterval(50);
    connect(&answerer, &QTimer::timeout, this, [&] {
        QWidget *box = m_view->findChild<QWidget *>(dialog);
        if (dialog.isEmpty() || !box || !box->isVisible())
            return;
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        seenDialog = true;
        if (!typed.isEmpty())
            box->findChild<QLineEdit *>()->setText(typed);
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        for (QPushButton *b : buttons) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
    });
    answerer.start();
    QCOMPARE(evaluate(script).toString(), answer);
    QCOMPARE(seenDialog, !dialog.isEmpty());
}

int main(int argc, char *argv[])
{
    Tavlo::Test::prepareWebEngineProcess();
    Tavlo::Test::TempUserDirs dirs;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavlo-web-test"));

    // The Meet, Calendar and sign-in names lead to this server inside the
    // engine of this test process only; its certificate is accepted only
    // here too.
    LocalWebServer sites;
    QString error;
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test sites: %s", qPrintable(error));
    g_sites = &sites;
    // Chromium's fake camera and microphone stand in for devices the test
    // machine lacks; the permission is still Tavlo's to give.
    Tavlo::Test::routeHostsToSites(sites,
                                   {MeetHost, CalendarHost, AccountsHost, OtherHost, ApiSubHost, ApiHost},
                                   "--use-fake-device-for-media-stream");

    TestMeetWebView test;
    const int status = QTest::qExec(&test, argc, argv);
    g_sites = nullptr;
    return status;
}

#include "tst_meetwebview.moc"
