// The call controls on a local stand-in of a Meet call, in the real web
// engine: each command from a second launch of the real program, from the
// tray's popup and from a fake GlobalShortcuts portal changes the page's
// controls, and Tavlo shows what the page then shows. Outside a call
// nothing reaches the page.
#include "MeetCallStandIn.h"

#include "core/app/AppInfo.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/app/SingleInstance.h"
#include "gui/app/CallControls.h"
#include "gui/app/CallStateManager.h"
#include "gui/platform/PowerInhibitor.h"
#include "gui/platform/linux/GlobalShortcutsPortal.h"
#include "gui/tray/TrayMenu.h"
#include "gui/web/MeetWebView.h"
#include "support/LocalWebServer.h"
#include "support/PrivateBus.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using Tavlo::Test::LocalWebServer;

namespace {

// main sets this before running the tests and clears it afterwards; initTestCase needs it set.
LocalWebServer *g_sites = nullptr;
const QString MeetHost = QString::fromLatin1(AppInfo::MeetHost);
// The page at CallPath has the "Leave call" control and so counts as a call. The page at
// PreJoinPath lacks it.
const QString CallPath = u"/abc-defg-hij"_s;
const QString PreJoinPath = u"/kln-mnop-qrs"_s;

// No desktop to keep awake in these tests.
class NoInhibitor final : public PowerInhibitor
{
public:
    // This calls done at once with 0, so nothing waits on a desktop.
    void inhibit(const QString &, Done done) override { done(0); }
    void release(quint32) override {}
};

// One shortcut as the portal passes it: a(sa{sv}).
struct FakeShortcut
{
    // This struct is marshalled as a D-Bus structure by the operators below. They must be
    // registered with qDBusRegisterMetaType before a list of them crosses the bus.
    QString id;
    QVariantMap properties;
};
using FakeShortcutList = QList<FakeShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const FakeShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Declaring CallCommand as a metatype lets it serve as a QTest data column.
Q_DECLARE_METATYPE(Tavlo::CallCommand)
Q_DECLARE_METATYPE(FakeShortcut)
Q_DECLARE_METATYPE(FakeShortcutList)

namespace {

// xdg-desktop-portal's GlobalShortcuts interface as a desktop that binds
// every shortcut to its preferred keys: "CTRL+ALT+m" is shown as
// "Ctrl+Alt+M". Answers come through Request objects, as the portal's do.
class FakeGlobalShortcutsPortal final : public QDBusVirtualObject
{
public:
    // Replies, Response signals and Activated signals all go out on this connection.
    explicit FakeGlobalShortcutsPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Any property Get is answered with the number 1.
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s && member == u"Get"_s) {
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != QLatin1String(GlobalShortcutsPortal::Interface))
            return false;
        // The options dictionary is the last argument. Its handle_token names the Request object
        // that the Response signal is sent from.
        const QVariantMap options = args.isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(args.last());
        const QString request = requestPath(message.service(), options.value(u"handle_token"_s).toString());
        // As with the portal, the method reply carries only the request path; the results follow
        // in a separate Response signal on that path.
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        // The mutex covers the session, the bindings and the counts that the test also reads
        // through press, bindCalls and preferred.
        QMutexLocker lock(&m_mutex);
        if (member == u"CreateSession"_s) {
            // The session path is built from the caller's bus name and its token. A sender ":1.42"
            // gives ".../session/1_42/<token>".
            m_session = u"/org/freedesktop/portal/desktop/session/"_s + senderPart(message.service()) + u'/' +
                        options.value(u"session_handle_token"_s).toString();
            results.insert(u"session_handle"_s, m_session);
        } else if (member == u"ListShortcuts"_s) {
            // Until BindShortcuts has run, the list is empty. A later client gets back whatever
            // was bound before.
            results.insert(u"shortcuts"_s, QVariant::fromValue(m_bound));
        } else if (member == u"BindShortcuts"_s) {
            // The shortcut list is the second argument, after the session handle. Each bind
            // replaces all earlier bindings.
            const FakeShortcutList asked = qdbus_cast<FakeShortcutList>(args.at(1));
            m_bound.clear();
            for (const FakeShortcut &shortcut : asked) {
                m_bound << FakeShortcut{
                    shortcut.id,
                    {{u"description"_s, shortcut.properties.value(u"description"_s)},
                     {u"trigger_description"_s,
                      shown(shortcut.properties.value(u"preferred_trigger"_s).toString())}}};
                m_preferred.insert(shortcut.id, shortcut.properties.value(u"preferred_trigger"_s).toString());
            }
            // Counting binds lets the second start in globalShortcutsFromThePortal show that it
            // did not bind again.
            ++m_bindCalls;
            results.insert(u"shortcuts"_s, QVariant::fromValue(m_bound));
        } else {
            return false;
        }
        QDBusMessage response =
            QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        // Response code 0 is sent with the results.
        response << uint(0) << results;
        m_bus.send(response);
        return true;
    }

    // The user pressed the keys of a shortcut.
    void press(const QString &id)
    {
        QMutexLocker lock(&m_mutex);
        QDBusMessage signal =
            QDBusMessage::createSignal(QLatin1String(GlobalShortcutsPortal::PortalPath),
                                       QLatin1String(GlobalShortcutsPortal::Interface), u"Activated"_s);
        // Activated carries the session, the shortcut id, a timestamp of 0 and empty options.
        signal << QVariant::fromValue(QDBusObjectPath(m_session)) << id << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

    int bindCalls()
    {
        QMutexLocker lock(&m_mutex);
        return m_bindCalls;
    }
    QHash<QString, QString> preferred()
    {
        QMutexLocker lock(&m_mutex);
        return m_preferred;
    }

private:
    // This turns ":1.42" into "1_42".
    static QString senderPart(QString sender)
    {
        if (sender.startsWith(u':'))
            sender.remove(0, 1);
        return sender.replace(u'.', u'_');
    }
    static QString requestPath(const QString &sender, const QString &token)
    {
        return u"/org/freedesktop/portal/desktop/request/"_s + senderPart(sender) + u'/' + token;
    }
    // Each '+'-separated part gets an upper-case first letter and lower-case rest: "CTRL+ALT+m"
    // becomes "Ctrl+Alt+M".
    static QString shown(const QString &trigger)
    {
        QStringList parts = trigger.split(u'+');
        for (QString &part : parts)
            part = part.left(1).toUpper() + part.mid(1).toLower();
        return parts.join(u'+');
    }

    QDBusConnection m_bus;
    QMutex m_mutex;
    QString m_session;
    FakeShortcutList m_bound;
    QHash<QString, QString> m_preferred;
    int m_bindCalls = 0;
};

QUrl meetUrl(const QString &path)
{
    // main routes MeetHost to the local test server, so these https URLs load the pages set in
    // initTestCase.
    return QUrl(u"https://"_s + MeetHost + path);
}

} // namespace

class TestCallControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void secondLaunchActsOnTheCall_data();
    void secondLaunchActsOnTheCall();
    void outsideACallThePageIsLeftAlone();
    void secondLaunchWithoutTavlo();
    void trayPopupShowsAndChangesTheCall();
    void globalShortcutsFromThePortal();
    void noPortalIsQuiet();

private:
    QVariant evaluate(const QString &script);
    QString label(const QString &id);
    void joinCall();
    int runSecondLaunch(CallCommand command, QString *errorText = nullptr);

    // cleanup resets these in reverse order of use: the view first, since it holds the services,
    // and the temporary folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MeetRouter> m_router;
    NoInhibitor m_inhibitor;
    std::unique_ptr<CallStateManager> m_callState;
    std::unique_ptr<CallControls> m_controls;
    std::unique_ptr<MeetWebView> m_view;
};

void TestCallControls::initTestCase()
{
    QVERIFY(g_sites);
    // Every test starts on the home page, whose title init waits for.
    g_sites->setPage(MeetHost, u"/"_s, "<!doctype html><title>Meet home</title><p>Home</p>");
    g_sites->setPage(MeetHost, CallPath, Tavlo::Test::meetCallStandIn(true));
    g_sites->setPage(MeetHost, PreJoinPath, Tavlo::Test::meetCallStandIn(false));
}

void TestCallControls::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"settings.json"_s));
    m_settings = std::make_unique<SettingsStore>(*m_store);
    m_router = std::make_unique<MeetRouter>(*m_store);
    m_callState = std::make_unique<CallStateManager>(m_inhibitor, *m_settings);
    m_controls = std::make_unique<CallControls>(*m_callState);

    MeetWebViewCoordinator::Services services;
    services.router = m_router.get();
    services.settings = m_settings.get();
    services.callState = m_callState.get();
    services.callControls = m_controls.get();
    m_view = std::make_unique<MeetWebView>(services);
    m_view->setWindowTitle(u"Call controls test"_s);
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Waiting for the home title means every test begins with a loaded page, allowing up to 15
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->coordinator()->title(), u"Meet home"_s, 15000);
}

void TestCallControls::cleanup()
{
    m_view.reset();
    m_controls.reset();
    m_callState.reset();
    m_router.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

// This runs the script in the page and spins the event loop until its result arrives. After 10
// seconds it gives up and returns an invalid QVariant.
QVariant TestCallControls::evaluate(const QString &script)
{
    QVariant result;
    bool done = false;
    m_view->coordinator()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return {};
    return result;
}

// It returns the element's aria-label, or "gone" when the element no longer exists; leaving the
// call removes the controls.
QString TestCallControls::label(const QString &id)
{
    return evaluate(u"(function () { var e = document.getElementById('"_s + id +
                    u"'); return e ? e.getAttribute('aria-label') : 'gone'; })()"_s)
        .toString();
}

// Joins the stand-in call and waits until Tavlo has seen the call and read
// its controls (microphone and camera on).
void TestCallControls::joinCall()
{
    m_router->join(meetUrl(CallPath));
    // The call needs up to 30 seconds to load and be recognised as a call. The media state needs
    // further time, until the page's buttons have been read.
    QTRY_VERIFY_WITH_TIMEOUT(m_controls->inCall(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_controls->mediaState() == (CallMediaState{true, true}), 10000);
    QVERIFY(m_controls->action(CallCommand::ToggleMicrophone)->isEnabled());
    QCOMPARE(m_controls->action(CallCommand::ToggleMicrophone)->text(), u"Mute microphone"_s);
}

// Runs `tavlo --<command>` as a desktop's key binding does, and returns its
// exit status (-1 when it did not end).
int TestCallControls::runSecondLaunch(CallCommand command, QString *errorText)
{
    QProcess second;
    second.start(QStringLiteral(TAVLO_BINARY), {callCommandFlag(command)});
    // qWaitFor keeps the event loop running while the child runs. The program instance in this
    // process must answer the child over its socket, which a blocking wait would hold up.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    if (errorText)
        *errorText = QString::fromLocal8Bit(second.readAllStandardError());
    // A crash or a kill counts as -1, like a time-out.
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

void TestCallControls::secondLaunchActsOnTheCall_data()
{
    QTest::addColumn<CallCommand>("command");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("labelAfter");
    QTest::addColumn<QString>("menuTextAfter");
    // Once muted, the menu offers the opposite action. After leaving, the "Leave call" text stays,
    // but the action is disabled.
    QTest::newRow("microphone") << CallCommand::ToggleMicrophone << u"mic"_s << u"Turn on microphone"_s
                                << u"Unmute microphone"_s;
    QTest::newRow("camera") << CallCommand::ToggleCamera << u"cam"_s << u"Turn on camera"_s
                            << u"Turn camera on"_s;
    QTest::newRow("leave") << CallCommand::LeaveCall << u"leave"_s << u"gone"_s << u"Leave call"_s;
}

void TestCallControls::secondLaunchActsOnTheCall()
{
    QFETCH(CallCommand, command);
    QFETCH(QString, control);
    QFETCH(QString, labelAfter);
    QFETCH(QString, menuTextAfter);

    // listen() puts this process where a second launch looks for a running program. The handler
    // hands each command to the call controls.
    SingleInstance instance;
    QVERIFY(instance.listen());
    instance.setCallCommandHandler([this](CallCommand c) { return m_controls->perform(c); });
    // Every activation request is counted, because a call command must not bring the window
    // forward.
    QSignalSpy raised(&instance, &SingleInstance::activationRequested);
    joinCall();

    QSignalSpy notices(m_controls.get(), &CallControls::noticeRequested);
    QCOMPARE(runSecondLaunch(command), CallCommandExitDone);
    QTRY_COMPARE_WITH_TIMEOUT(label(control), labelAfter, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_controls->action(command)->text(), menuTextAfter, 10000);
    if (command == CallCommand::LeaveCall) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_controls->inCall(), 10000);
        QVERIFY(!m_controls->action(command)->isEnabled());
    } else {
        // Meet's own shortcut did it, delivered to the page.
        QCOMPARE(evaluate(u"window.viaKeys"_s).toInt(), 1);
        QVERIFY(m_controls->inCall());
    }
    QCOMPARE(notices.count(), 0);
    // A command for the call leaves the window where it is.
    QTest::qWait(0);
    QCOMPARE(raised.count(), 0);
}

void TestCallControls::outsideACallThePageIsLeftAlone()
{
    SingleInstance instance;
    QVERIFY(instance.listen());
    instance.setCallCommandHandler([this](CallCommand c) { return m_controls->perform(c); });

    // The page before joining: the same controls, but no call.
    m_router->join(meetUrl(PreJoinPath));
    // The microphone label appearing shows that the pre-join page has loaded.
    QTRY_COMPARE_WITH_TIMEOUT(label(u"mic"_s), u"Turn off microphone"_s, 15000);
    QSignalSpy notices(m_controls.get(), &CallControls::noticeRequested);
    QString said;
    // The second launch fails with its own exit status and tells why on standard error.
    QCOMPARE(runSecondLaunch(CallCommand::ToggleMicrophone, &said), CallCommandExitNoCall);
    QVERIFY2(said.contains(u"no call is running"_s), qPrintable(said));
    for (const CallCommand command : AllCallCommands) {
        QVERIFY(!m_controls->perform(command));
        QVERIFY(!m_controls->action(command)->isEnabled());
    }
    // The notices come from the second launch's command plus each refused perform above.
    QCOMPARE(notices.count(), 4);
    QCOMPARE(notices.first().at(0).toString(), QString::fromUtf8(NoCallNoticeSummary));
    // Nothing was sent: a later script sees the page as it was.
    QVERIFY(!m_controls->inCall());
    QCOMPARE(evaluate(u"window.viaKeys"_s).toInt(), 0);
    QCOMPARE(label(u"mic"_s), u"Turn off microphone"_s);
    QCOMPARE(label(u"cam"_s), u"Turn off camera"_s);
}

void TestCallControls::secondLaunchWithoutTavlo()
{
    QString said;
    // No SingleInstance listens in this test, so the second launch finds no running program.
    QCOMPARE(runSecondLaunch(CallCommand::ToggleCamera, &said), CallCommandExitNotRunning);
    QVERIFY2(said.contains(u"Tavlo is not running"_s), qPrintable(said));
}

void TestCallControls::trayPopupShowsAndChangesTheCall()
{
    TrayServices services;
    services.router = m_router.get();
    // Only the call section is under test, so opening the window or a browser does nothing.
    services.showMainWindow = [] {
    };
    services.openInBrowser = [](const QUrl &) {
        return true;
    };
    services.callControls = m_controls.get();
    TrayActions actions(services);
    TrayPopup popup(actions);
    // The call section stays hidden until there is a call.
    QVERIFY(popup.callSection()->isHidden());

    joinCall();
    QVERIFY(!popup.callSection()->isHidden());
    QCOMPARE(popup.callStateLabel()->text(), u"In a call \u00b7 microphone on \u00b7 camera on"_s);
    // The icon is captured before muting, so it can be compared with the muted one below.
    const QIcon unmutedIcon = TrayIcon::iconFor(true, m_controls->mediaState());

    QToolButton *mute = popup.findChild<QToolButton *>(u"toggleMicrophoneActionButton"_s);
    QVERIFY(mute);
    QCOMPARE(mute->accessibleName(), u"Mute microphone"_s);
    mute->click();
    QTRY_COMPARE_WITH_TIMEOUT(label(u"mic"_s), u"Turn on microphone"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(popup.callStateLabel()->text(),
                              u"In a call \u00b7 microphone muted \u00b7 camera on"_s, 10000);
    QCOMPARE(mute->accessibleName(), u"Unmute microphone"_s);
    // TAVLO_CALLCONTROLS_PICTURES=<folder> keeps a picture of the popup
    // and of the icon in a call, muted (docs/tray-popup-call.png).
    if (const QString folder = qEnvironmentVariable("TAVLO_CALLCONTROLS_PICTURES"); !folder.isEmpty()) {
        popup.popUpNear(QRect(600, 0, 24, 24));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // The extra 80 pixels hold the 48-pixel icon drawn at popup width + 16 (16 + 48 = 64).
        QPixmap picture(popup.width() + 80, popup.height());
        picture.fill(popup.palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, popup.grab());
        painter.drawPixmap(popup.width() + 16, 8,
                           TrayIcon::iconFor(true, m_controls->mediaState()).pixmap(48, 48));
        painter.end();
        QVERIFY(picture.save(folder + u"/tray-popup-call.png"_s));
        popup.hide();
    }
    // The tray icon tells muted from not muted, and a call from none.
    const QImage muted = TrayIcon::iconFor(true, m_controls->mediaState()).pixmap(32, 32).toImage();
    QVERIFY(muted != unmutedIcon.pixmap(32, 32).toImage());
    QVERIFY(unmutedIcon.pixmap(32, 32).toImage() != TrayIcon::iconFor(false, {}).pixmap(32, 32).toImage());

    QToolButton *camera = popup.findChild<QToolButton *>(u"toggleCameraActionButton"_s);
    QVERIFY(camera);
    camera->click();
    QTRY_COMPARE_WITH_TIMEOUT(label(u"cam"_s), u"Turn on camera"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(popup.callStateLabel()->text(),
                              u"In a call \u00b7 microphone muted \u00b7 camera off"_s, 10000);

    QToolButton *leave = popup.findChild<QToolButton *>(u"leaveCallActionButton"_s);
    QVERIFY(leave);
    leave->click();
    QTRY_COMPARE_WITH_TIMEOUT(label(u"leave"_s), u"gone"_s, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controls->inCall(), 10000);
    QVERIFY(popup.callSection()->isHidden());
}

void TestCallControls::globalShortcutsFromThePortal()
{
    // A private bus keeps the fake portal apart from any real one in the session.
    Tavlo::Test::PrivateBus bus;
    QVERIFY2(!bus.address().isEmpty(), qPrintable(bus.error()));
    qDBusRegisterMetaType<FakeShortcut>();
    qDBusRegisterMetaType<FakeShortcutList>();
    // The fake portal and the program each get their own named connection, so every call really
    // crosses the bus.
    QDBusConnection desktop = QDBusConnection::connectToBus(bus.address(), u"fake-portal"_s);
    FakeGlobalShortcutsPortal portal(desktop);
    QVERIFY(desktop.registerVirtualObject(QLatin1String(GlobalShortcutsPortal::PortalPath), &portal));
    QVERIFY(desktop.registerService(QLatin1String(GlobalShortcutsPortal::PortalService)));

    {
        GlobalShortcutsPortal shortcuts(QDBusConnection::connectToBus(bus.address(), u"tavlo-side"_s));
        QSignalSpy listed(m_controls.get(), &CallControls::globalShortcutsChanged);
        m_controls->useGlobalShortcuts(shortcuts);
        // One globalShortcutsChanged means listing and binding have both finished.
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 10000);
        QVERIFY(m_controls->globalShortcutsAvailable());
        QCOMPARE(portal.bindCalls(), 1);
        // The program asks for "CTRL+ALT+m", and the fake desktop shows it as "Ctrl+Alt+M".
        QCOMPARE(portal.preferred().value(u"toggle-microphone"_s), u"CTRL+ALT+m"_s);
        QCOMPARE(m_controls->shortcutBinding(CallCommand::ToggleMicrophone), u"Ctrl+Alt+M"_s);
        QCOMPARE(m_controls->shortcutBinding(CallCommand::ToggleCamera), u"Ctrl+Alt+E"_s);
        QCOMPARE(m_controls->shortcutBinding(CallCommand::LeaveCall), u"Ctrl+Alt+H"_s);

        // Outside a call the keys only bring the notice.
        QSignalSpy notices(m_controls.get(), &CallControls::noticeRequested);
        portal.press(u"toggle-microphone"_s);
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 10000);

        joinCall();
        portal.press(u"toggle-camera"_s);
        QTRY_COMPARE_WITH_TIMEOUT(label(u"cam"_s), u"Turn on camera"_s, 10000);
        // The media state follows the page's button, not the key press alone.
        QTRY_VERIFY_WITH_TIMEOUT(m_controls->mediaState().cameraOn == std::optional(false), 10000);
        portal.press(u"toggle-microphone"_s);
        QTRY_COMPARE_WITH_TIMEOUT(label(u"mic"_s), u"Turn on microphone"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_controls->mediaState().microphoneOn == std::optional(false), 10000);
        portal.press(u"leave-call"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!m_controls->inCall(), 10000);
        // Only the press made outside the call produced a notice.
        QCOMPARE(notices.count(), 1);
    }
    // A second start finds the shortcuts bound and keeps the user's keys.
    {
        // A new connection and new CallControls find the portal still holding the earlier
        // bindings, so ListShortcuts is enough and no second bind happens.
        GlobalShortcutsPortal shortcuts(QDBusConnection::connectToBus(bus.address(), u"tavlo-again"_s));
        CallControls controls(*m_callState);
        QSignalSpy listed(&controls, &CallControls::globalShortcutsChanged);
        controls.useGlobalShortcuts(shortcuts);
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 10000);
        QCOMPARE(portal.bindCalls(), 1);
        QCOMPARE(controls.shortcutBinding(CallCommand::LeaveCall), u"Ctrl+Alt+H"_s);
    }
    desktop.unregisterObject(QLatin1String(GlobalShortcutsPortal::PortalPath));
    QDBusConnection::disconnectFromBus(u"fake-portal"_s);
}

void TestCallControls::noPortalIsQuiet()
{
    Tavlo::Test::PrivateBus bus;
    QVERIFY2(!bus.address().isEmpty(), qPrintable(bus.error()));
    // Nothing registers the portal service on this bus, so the program has to give up and report
    // it unavailable.
    GlobalShortcutsPortal shortcuts(QDBusConnection::connectToBus(bus.address(), u"tavlo-no-portal"_s));
    QSignalSpy unavailable(&shortcuts, &GlobalShortcuts::unavailable);
    m_controls->useGlobalShortcuts(shortcuts);
    QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 1, 10000);
    QVERIFY(!m_controls->globalShortcutsAvailable());
    QVERIFY(m_controls->shortcutBinding(CallCommand::ToggleMicrophone).isEmpty());
}

int main(int argc, char *argv[])
{
    // This must come before the QApplication is created.
    Tavlo::Test::prepareWebEngineProcess();
    // The runtime folder of these user folders holds the single-instance
    // socket that the second launches look for.
    Tavlo::Test::TempUserDirs dirs;
    // The web engine needs shared OpenGL contexts, and this attribute must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tavlo-callcontrols-test"_s);

    LocalWebServer sites;
    QString error;
    // Without the local sites no test can load a page, so the run stops.
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test sites: %s", qPrintable(error));
    g_sites = &sites;
    // Requests for MeetHost go to the local server instead of the real service.
    Tavlo::Test::routeHostsToSites(sites, {MeetHost});

    TestCallControls test;
    const int status = QTest::qExec(&test, argc, argv);
    // The pointer is cleared because the server is destroyed when main returns.
    g_sites = nullptr;
    return status;
}

#include "tst_callcontrols.moc"
