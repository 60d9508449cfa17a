// Call state on a private D-Bus session bus: the test runs itself inside a
// dbus-run-session of its own, so its fake screen saver and portal meet
// nobody else's calls.
#include "FakeInhibitServices.h"

#include "core/app/KeyValueStore.h"
#include "core/app/SettingsStore.h"
#include "gui/app/CallStateManager.h"
#include "gui/platform/WindowSystem.h"
#include "gui/platform/linux/PowerInhibitorDBus.h"
#include "gui/ui/TitledWindows.h"
#include "support/MessageWatch.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// Its presence marks the child run that already has its own bus, so main re-executes only once.
constexpr char OwnBusVariable[] = "TAVLO_CALLSTATE_OWN_BUS";

// The factory receives the connection of the service's thread, and FakeScreenSaver keeps it for
// delayed replies. The returned service goes away at the end of the caller's scope.
std::unique_ptr<FakeBusService> startScreenSaver()
{
    return std::make_unique<FakeBusService>(
        QStringLiteral("fake-screensaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        [](QDBusConnection bus) -> QObject * { return new FakeScreenSaver(bus); });
}

std::unique_ptr<FakeBusService> startPortal()
{
    return std::make_unique<FakeBusService>(
        QStringLiteral("fake-portal"), QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        [](QDBusConnection bus) -> QObject * { return new FakeInhibitPortal(bus); });
}

// Reads only the widget's own flags, not what the window system actually does with them.
bool staysOnTop(const QWidget &w)
{
    return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// X11: yes. Wayland: the compositor decides the stacking, and the windows
// are left alone.
bool keepsWindowsAbove()
{
    // A new WindowSystem is made on each call, so the answer follows the Qt platform in use,
    // including offscreen.
    return WindowSystem::createForPlatform()->keepsWindowsAbove();
}

} // namespace

// Each test gets a fresh settings file, inhibitor and manager from init. Fake services live only
// inside the test that starts them, so a test without one sees no screen saver or portal on the
// private bus.
class TestCallState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KeyValueStore> m_defaults;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PowerInhibitorDBus> m_inhibitor;
    std::unique_ptr<CallStateManager> m_manager;

    // The manager reads these at the start and end of a call, so changing them mid-call affects
    // only later calls.
    void configure(bool alwaysOnTop, bool preventSleep)
    {
        m_settings->setAlwaysOnTopInCall(alwaysOnTop);
        m_settings->setPreventSleepInCall(preventSleep);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The temporary directory outlives each test, so the old settings file is removed to start
        // every test from defaults.
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_defaults = std::make_unique<KeyValueStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(*m_defaults);
        m_inhibitor =
            std::make_unique<PowerInhibitorDBus>(QDBusConnection::sessionBus(), QStringLiteral("Tavlo"));
        // The manager holds references to the inhibitor and the settings. It is made last here and
        // destroyed first in cleanup.
        m_manager = std::make_unique<CallStateManager>(*m_inhibitor, *m_settings);
    }

    void cleanup()
    {
        m_manager.reset();
        m_inhibitor.reset();
        m_settings.reset();
        m_defaults.reset();
        // Test windows are created with new and no parent, so they are deleted here rather than
        // leaking into the next test.
        qDeleteAll(QApplication::topLevelWidgets());
    }

    // A title bar comes from a normal window or dialog type. A customised window has one only with
    // WindowTitleHint, and frameless windows, tools, popups, tooltips and splash screens never
    // have one.
    void hasTitleBar_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("titled");
        QTest::newRow("window") << int(Qt::Window) << true;
        QTest::newRow("dialog") << int(Qt::Dialog) << true;
        QTest::newRow("window already on top") << int(Qt::Window | Qt::WindowStaysOnTopHint) << true;
        QTest::newRow("frameless window") << int(Qt::Window | Qt::FramelessWindowHint) << false;
        QTest::newRow("tool") << int(Qt::Tool) << false;
        QTest::newRow("frameless tool panel") << int(Qt::Tool | Qt::FramelessWindowHint |
                                                     Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
                                              << false;
        QTest::newRow("popup") << int(Qt::Popup) << false;
        QTest::newRow("tooltip") << int(Qt::ToolTip) << false;
        QTest::newRow("splash") << int(Qt::SplashScreen) << false;
        QTest::newRow("customised without title") << int(Qt::Window | Qt::CustomizeWindowHint) << false;
        QTest::newRow("customised with title")
            << int(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) << true;
    }

    void hasTitleBar()
    {
        QFETCH(int, flags);
        QFETCH(bool, titled);
        QCOMPARE(Tavlo::hasTitleBar(Qt::WindowFlags(flags)), titled);
    }

    // What a call start and end do, for each combination of the settings.
    void callFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("alwaysOnTop");
        QTest::addColumn<bool>("preventSleep");
        QTest::newRow("both off") << false << false;
        QTest::newRow("on top only") << true << false;
        QTest::newRow("keep awake only") << false << true;
        QTest::newRow("both on") << true << true;
    }

    void callFollowsTheSettings()
    {
        QFETCH(bool, alwaysOnTop);
        QFETCH(bool, preventSleep);
        // The service stops when this local goes out of scope at the end of the test.
        auto service = startScreenSaver();
        QVERIFY(service->isRegistered());
        auto *screenSaver = service->object<FakeScreenSaver>();
        configure(alwaysOnTop, preventSleep);

        auto *main = new QMainWindow;
        main->setWindowTitle(QStringLiteral("Tavlo"));
        main->show();
        auto *settingsWindow = new QDialog;
        settingsWindow->show();
        auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel->show();
        // Waiting until the window is exposed gives it a native window before the call changes its
        // flags.
        QVERIFY(QTest::qWaitForWindowExposed(main));

        QSignalSpy inCallSpy(m_manager.get(), &CallStateManager::inCallChanged);
        m_manager->setInCall(true);
        QVERIFY(m_manager->inCall());
        QCOMPARE(inCallSpy.count(), 1);
        // Only titled windows are raised, and only when the setting is on and the window system
        // honours the hint. The frameless tool panel is never raised.
        QCOMPARE(staysOnTop(*main), alwaysOnTop && keepsWindowsAbove());
        QCOMPARE(staysOnTop(*settingsWindow), alwaysOnTop && keepsWindowsAbove());
        QVERIFY(!staysOnTop(*panel));
        // Raised windows stay on screen.
        QVERIFY(main->isVisible());
        QVERIFY(settingsWindow->isVisible());
        QVERIFY(panel->isVisible());

        // The inhibition reply arrives asynchronously, so the test waits until the manager has
        // stored a nonzero ID.
        if (preventSleep)
            QTRY_VERIFY(m_manager->sleepAssertionID() != 0);
        const QList<FakeScreenSaver::Inhibition> taken = screenSaver->inhibitions();
        if (preventSleep) {
            QCOMPARE(taken.size(), 1);
            QCOMPARE(taken.first().application, QStringLiteral("Tavlo"));
            QCOMPARE(taken.first().reason, QStringLiteral("Tavlo call in progress"));
            // The manager's ID is the screen saver's cookie, 4000 for this first inhibition.
            QCOMPARE(m_manager->sleepAssertionID(), taken.first().cookie);
        } else {
            QVERIFY(taken.isEmpty());
            QCOMPARE(m_manager->sleepAssertionID(), 0u);
        }

        m_manager->setInCall(false);
        QVERIFY(!m_manager->inCall());
        QCOMPARE(inCallSpy.count(), 2);
        QVERIFY(!staysOnTop(*main));
        QVERIFY(!staysOnTop(*settingsWindow));
        QVERIFY(main->isVisible());
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        // UnInhibit is sent without waiting, so the test polls the fake. The expected list is
        // empty when nothing was inhibited.
        QTRY_COMPARE(screenSaver->released(),
                     preventSleep ? QList<uint>{taken.first().cookie} : QList<uint>{});
    }

    // A repeated start emits nothing and takes no second inhibition. A repeated end gives the
    // cookie back only once.
    void secondStartDoesNothing()
    {
        auto service = startScreenSaver();
        auto *screenSaver = service->object<FakeScreenSaver>();
        configure(true, true);
        m_manager->setInCall(true);
        QTRY_VERIFY(m_manager->sleepAssertionID() != 0);
        const quint32 id = m_manager->sleepAssertionID();

        QSignalSpy inCallSpy(m_manager.get(), &CallStateManager::inCallChanged);
        m_manager->setInCall(true);
        QCOMPARE(inCallSpy.count(), 0);
        QCOMPARE(screenSaver->inhibitions().size(), 1);
        QCOMPARE(m_manager->sleepAssertionID(), id);

        m_manager->setInCall(false);
        m_manager->setInCall(false);
        QTRY_COMPARE(screenSaver->released(), QList<uint>{id});
    }

    void settingsChangedDuringACallApplyToTheNextCall()
    {
        auto service = startScreenSaver();
        auto *screenSaver = service->object<FakeScreenSaver>();
        configure(true, true);
        auto *main = new QMainWindow;
        main->show();

        m_manager->setInCall(true);
        QTRY_VERIFY(m_manager->sleepAssertionID() != 0);
        const quint32 id = m_manager->sleepAssertionID();
        QCOMPARE(staysOnTop(*main), keepsWindowsAbove());
        // Both settings are turned off mid-call. The end of this call must still undo what its
        // start did.
        configure(false, false);

        m_manager->setInCall(false);
        // Released even though the setting is off now.
        QTRY_COMPARE(screenSaver->released(), QList<uint>{id});
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        QVERIFY(!staysOnTop(*main));

        // The new settings apply now: there is no new inhibition (the count stays at 1), the ID
        // stays 0 and nothing is raised.
        m_manager->setInCall(true);
        QCOMPARE(screenSaver->inhibitions().size(), 1);
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        QVERIFY(!staysOnTop(*main));
        m_manager->setInCall(false);
    }

    // Only windows present at call start are raised. A window shown later keeps its flags through
    // the call and its end.
    void windowsOpenedDuringACallKeepTheirLevel()
    {
        configure(true, false);
        m_manager->setInCall(true);
        auto *late = new QMainWindow;
        late->show();
        QVERIFY(!staysOnTop(*late));
        m_manager->setInCall(false);
        QVERIFY(!staysOnTop(*late));
    }

    void callEndLeavesFramelessToolWindowsAlone()
    {
        configure(true, false);
        // A reminder panel floats above everything by itself.
        auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel->show();
        // A titled window someone raised outside a call is lowered at call
        // end all the same, where the window system keeps windows above.
        auto *raised = new QMainWindow(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        raised->show();

        m_manager->setInCall(true);
        m_manager->setInCall(false);
        QVERIFY(staysOnTop(*panel));
        QVERIFY(panel->isVisible());
        // Where the window system keeps windows above, the end of a call clears the hint even on a
        // window that had it beforehand. Elsewhere, the window is not touched.
        QCOMPARE(staysOnTop(*raised), !keepsWindowsAbove());
    }

    // Where the compositor decides the stacking (Wayland), a call leaves the
    // windows as they are: the hint would mean nothing there, and changing
    // it would unmap them and have the compositor place them anew.
    void callLeavesTheStackingToACompositorThatDecidesIt()
    {
        configure(true, false);
        auto *main = new QMainWindow;
        main->setWindowTitle(QStringLiteral("Tavlo"));
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // QPointer goes null if the native window is destroyed, so the comparison below detects
        // re-creation.
        const QPointer<QWindow> handle = main->windowHandle();
        QSignalSpy shownOrHidden(handle.data(), &QWindow::visibleChanged);
        const bool above = keepsWindowsAbove();
        // On the compositor path, the manager logs an info message that would otherwise fail the
        // test as unexpected output.
        if (!above)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("compositor decides the stacking")));

        m_manager->setInCall(true);
        QCOMPARE(staysOnTop(*main), above);
        QVERIFY(main->isVisible());
        m_manager->setInCall(false);
        QVERIFY(!staysOnTop(*main));
        QVERIFY(main->isVisible());
        if (!above) {
            // The same native window with no visibility change shows that it was neither
            // re-created nor unmapped.
            QCOMPARE(main->windowHandle(), handle.data());
            QCOMPARE(shownOrHidden.count(), 0);
        } else {
            // Re-created with the new flags and shown again in place.
            QVERIFY(QTest::qWaitForWindowExposed(main));
        }
    }

    void portalIsUsedWithoutAScreenSaver()
    {
        auto service = startPortal();
        QVERIFY(service->isRegistered());
        auto *portal = service->object<FakeInhibitPortal>();
        configure(false, true);

        m_manager->setInCall(true);
        QTRY_VERIFY(m_manager->sleepAssertionID() != 0);
        const QList<FakeInhibitPortal::Inhibition> taken = portal->inhibitions();
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().flags, 8u); // idle
        QCOMPARE(taken.first().options.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("Tavlo call in progress"));
        QVERIFY(portal->closed().isEmpty());

        m_manager->setInCall(false);
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        // Closing goes to the request path the portal handed out, the one ending in t1.
        QTRY_COMPARE(portal->closed(), QStringList{taken.first().handle});
    }

    void screenSaverIsPreferredOverThePortal()
    {
        // Both services run, so the assertion must come from the screen saver, and the portal sees
        // no Inhibit at all.
        auto portalService = startPortal();
        auto screenSaverService = startScreenSaver();
        configure(false, true);
        m_manager->setInCall(true);
        QTRY_VERIFY(m_manager->sleepAssertionID() != 0);
        QCOMPARE(screenSaverService->object<FakeScreenSaver>()->inhibitions().size(), 1);
        QVERIFY(portalService->object<FakeInhibitPortal>()->inhibitions().isEmpty());
        m_manager->setInCall(false);
    }

    void withoutAnyServiceTheCallGoesOnWithoutAnAssertion()
    {
        configure(false, true);
        // With neither service on the private bus, the manager logs a warning and an info message.
        // Both are declared as expected so they do not fail the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^display sleep cannot be prevented")));
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("without keeping the display awake")));
        // The info message can come after setInCall returns, so the test waits until a message
        // with this text has been seen.
        const MessageWatch watch(QStringLiteral("without keeping the display awake"));
        m_manager->setInCall(true);
        QVERIFY(m_manager->inCall());
        QTRY_VERIFY(watch.seen());
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        m_manager->setInCall(false);
        QVERIFY(!m_manager->inCall());
    }

    // A screen saver that owns its name but is slow to answer must not hold
    // up the window at the start of a call: the call starts at once and the
    // inhibition follows when the desktop answers.
    void callStartDoesNotWaitForTheDesktop()
    {
        auto service = startScreenSaver();
        auto *screenSaver = service->object<FakeScreenSaver>();
        // Inhibit calls from here on reach the fake and are recorded but get no reply, so the
        // client's call stays pending.
        screenSaver->holdAnswers();
        configure(false, true);

        m_manager->setInCall(true);
        QVERIFY(m_manager->inCall());
        QTRY_COMPARE(screenSaver->inhibitions().size(), 1);
        // While the reply is held, the call is already on but the manager has no assertion ID.
        QCOMPARE(m_manager->sleepAssertionID(), 0u);

        screenSaver->answerHeldCalls();
        const uint cookie = screenSaver->inhibitions().first().cookie;
        // After the held reply is sent, the manager takes that cookie (4000) as its ID.
        QTRY_COMPARE(m_manager->sleepAssertionID(), cookie);
        m_manager->setInCall(false);
        QCOMPARE(m_manager->sleepAssertionID(), 0u);
        QTRY_COMPARE(screenSaver->released(), QList<uint>{cookie});
    }

    // An inhibition that arrives after its call has ended is given back; the
    // one for the call going on now is kept.
    void lateInhibitionsOfEndedCallsAreGivenBack()
    {
        auto service = startScreenSaver();
        auto *screenSaver = service->object<FakeScreenSaver>();
        screenSaver->holdAnswers();
        configure(false, true);

        m_manager->setInCall(true);
        // Both Inhibit calls are held, one for the ended call and one for the current call, so
        // their replies arrive only after the first call is over.
        QTRY_COMPARE(screenSaver->inhibitions().size(), 1);
        m_manager->setInCall(false);
        m_manager->setInCall(true);
        QTRY_COMPARE(screenSaver->inhibitions().size(), 2);
        // These are 4000 and 4007, in the order the fake received them.
        const uint first = screenSaver->inhibitions().at(0).cookie;
        const uint second = screenSaver->inhibitions().at(1).cookie;

        screenSaver->answerHeldCalls();
        // The reply for the current call becomes the ID. The reply for the ended call is given
        // back straight away.
        QTRY_COMPARE(m_manager->sleepAssertionID(), second);
        QTRY_COMPARE(screenSaver->released(), QList<uint>{first});
        m_manager->setInCall(false);
        // The late first cookie was released before the second, so the list keeps that order.
        QTRY_COMPARE(screenSaver->released(), (QList<uint>{first, second}));
    }
};

int main(int argc, char **argv)
{
    // Re-run inside a session bus of our own (see the top of this file).
    if (!qEnvironmentVariableIsSet(OwnBusVariable)) {
        qputenv(OwnBusVariable, "1");
        // The variable is set first, so the run on the new bus takes the branch below instead of
        // re-executing again.
        return Tavlo::Test::execOnOwnSessionBus(argc, argv);
    }
    // Without an X11 or Wayland display, the offscreen platform is used, and keepsWindowsAbove
    // reports what that platform does.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestCallState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_callstate.moc"
