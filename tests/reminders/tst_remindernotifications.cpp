// Reminders as desktop notifications, against a fake notification server on
// a D-Bus daemon of the test's own.
#include "ReminderTestFixture.h"
#include "support/EventLoopGaps.h"
#include "support/FakeNotificationServer.h"

#include "core/app/AppInfo.h"
#include "gui/platform/WindowSystem.h"
#include "gui/platform/linux/DesktopNotificationsDBus.h"
#include "gui/reminders/ReminderNotifier.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/ReminderWindow.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

struct NotifyingFixture : ReminderFixture
{
    explicit NotifyingFixture(const QDBusConnection &bus)
        : NotifyingFixture(new DesktopNotificationsDBus(bus))
    {}
    explicit NotifyingFixture(DesktopNotificationsDBus *notifications)
        : dbus(notifications), controller(service, settings, WindowSystem::createForPlatform(),
                                          std::unique_ptr<DesktopNotifications>(notifications))
    {
        controller.beginObserving();
    }
    DesktopNotificationsDBus *dbus;
    ReminderPanelController controller;

    quint32 notificationId() const { return controller.notifier()->notificationId(); }
    // The notification server's identifier of the one on screen, once it
    // has answered.
    quint32 serverId() const { return dbus->serverId(notificationId()); }
};

// A notification server that takes every call and never answers, as a hung
// desktop shell does.
class HungNotificationServer final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        setDelayedReply(true);
        ++calls;
        return 0;
    }
    void CloseNotification(uint) { setDelayedReply(true); }

public:
    std::atomic<int> calls = 0;
};

void deliver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

const QStringList AllActions{"join", "Join now", "snooze", "Snooze 1 min", "dismiss", "Dismiss"};

} // namespace

class ReminderNotificationsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateBus> m_bus;
    QDBusConnection m_client{QString()};
    std::unique_ptr<FakeBusService> m_server;
    std::unique_ptr<NotifyingFixture> f;

    FakeNotificationServer *server() const { return m_server->object<FakeNotificationServer>(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(!m_bus->address().isEmpty(), qPrintable(m_bus->error()));
        m_client = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("tavlo-client"));
        QVERIFY(m_client.isConnected());
    }
    void init()
    {
        m_server = startNotificationServer(m_bus->address());
        QVERIFY(m_server->isRegistered());
        f = std::make_unique<NotifyingFixture>(m_client);
        deliver();
    }
    void cleanup()
    {
        f.reset();
        m_server.reset();
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tavlo-client"));
        m_bus.reset();
    }

    void notificationCarriesTheReminder_data()
    {
        QTest::addColumn<bool>("hasLink");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("lead time") << true << AllActions;
        QTest::newRow("no meeting link") << false << AllActions.mid(2);
    }

    // A heads-up of a few seconds; the panel comes when it has gone, so the
    // two never cover each other's buttons.
    void notificationCarriesTheReminder()
    {
        QFETCH(bool, hasLink);
        QFETCH(QStringList, actions);
        const std::optional<QUrl> link =
            hasLink ? std::optional(meetUrl(QStringLiteral("abc-defg-hij"))) : std::nullopt;
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4), link)});
        f->evaluateAt(utc(9, 0));
        deliver();
        // Held back from the moment the notification is asked for, before
        // the server has answered.
        QVERIFY(f->notificationId() != 0);
        QVERIFY(f->controller.heldReminder().has_value());
        QTRY_VERIFY(f->serverId() != 0);

        const QList<FakeNotificationServer::NotifyCall> calls = server()->notified();
        QCOMPARE(calls.size(), 1);
        const FakeNotificationServer::NotifyCall &n = calls.constLast();
        QCOMPARE(n.appName, QStringLiteral("Tavlo"));
        QCOMPARE(n.appIcon, AppInfo::appIdentifier());
        QCOMPARE(n.summary, QStringLiteral("Meeting a"));
        QCOMPARE(n.body, QStringLiteral("starts in 4 min"));
        QCOMPARE(n.actions, actions);
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), AppInfo::appIdentifier());
        QCOMPARE(n.expireTimeout, ReminderNotifier::HeadsUpMs);
        QCOMPARE(f->serverId(), n.id);
        QVERIFY(f->controller.heldReminder().has_value());
        QVERIFY(!f->controller.panelWindow() || !f->controller.panelWindow()->isVisible());

        // The engine's next passes say nothing new: no second heads-up.
        f->evaluateAt(utc(9, 0, 5));
        deliver();
        QCOMPARE(server()->notified().size(), 1);

        // Gone from the screen (here closed; a desktop's expiry is the same
        // signal): the panel comes up.
        server()->closeByUser(n.id);
        QTRY_COMPARE(f->notificationId(), 0u);
        QVERIFY(f->controller.panelWindow());
        QVERIFY(f->controller.panelWindow()->isVisible());
        QVERIFY(!f->controller.heldReminder());
    }

    // A desktop that never says the heads-up went: the panel comes anyway.
    void panelComesWhenTheDesktopNeverTells()
    {
        f->controller.setHoldLimitMs(300);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QVERIFY(f->notificationId() != 0);
        QTRY_VERIFY(f->controller.panelWindow() && f->controller.panelWindow()->isVisible());
        QVERIFY(server()->closedByCall().isEmpty());
    }

    // With the full-screen alert there is one reminder on screen: where the
    // alert has a window of its own, no notification comes with it (and a
    // heads-up still up goes); where it has none (Wayland), a critical
    // notification that stays stands in for it.
    void alertAndNotificationAreOneReminder()
    {
        const bool alertShows = f->controller.windowSystem().placesOwnWindows();
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QTRY_VERIFY(f->serverId() != 0);
        QCOMPARE(server()->notified().size(), 1);
        const uint id = server()->notified().constFirst().id;

        if (!alertShows)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("full-screen reminder not shown")));
        f->evaluateAt(utc(9, 3, 30));
        deliver();
        deliver();
        QVERIFY(f->service.showFullScreen());
        if (alertShows) {
            QTRY_COMPARE(server()->closedByCall(), QList<uint>{id});
            QCOMPARE(server()->notified().size(), 1);
            QVERIFY(f->controller.fullScreenWindow());
            QVERIFY(f->controller.fullScreenWindow()->isVisible());
        } else {
            QTRY_COMPARE(server()->notified().size(), 2);
            const FakeNotificationServer::NotifyCall again = server()->notified().constLast();
            QCOMPARE(again.replacesId, id);
            QCOMPARE(again.hints.value(QStringLiteral("urgency")).toInt(), 2);
            QCOMPARE(again.expireTimeout, 0);
            QCOMPARE(again.body, QStringLiteral("starts in 30s"));
            QCOMPARE(again.actions, AllActions);
            QCOMPARE(f->controller.fullScreenWindow(), nullptr);
        }

        f->service.snooze(1);
        deliver();
        QCOMPARE(f->notificationId(), 0u);
        if (!alertShows)
            QTRY_COMPARE(server()->closedByCall(), QList<uint>{id});
    }

    // The test reminder raises the alert after its reminder.
    void testReminderWithTheAlert()
    {
        const bool alertShows = f->controller.windowSystem().placesOwnWindows();
        if (!alertShows)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("full-screen reminder not shown")));
        f->settings.setFullScreenRemindersEnabled(true);
        f->service.showTestReminder();
        deliver();
        deliver();
        if (!alertShows)
            QTRY_VERIFY(f->serverId() != 0);
        const QList<FakeNotificationServer::NotifyCall> calls = server()->notified();
        if (alertShows) {
            QVERIFY(calls.isEmpty());
            QVERIFY(f->controller.fullScreenWindow()->isVisible());
            return;
        }
        QCOMPARE(calls.constLast().summary, QString::fromUtf8(ReminderService::TestTitle));
        QCOMPARE(calls.constLast().body, QStringLiteral("starts in 1 min"));
        QCOMPARE(calls.constLast().hints.value(QStringLiteral("urgency")).toInt(), 2);
    }

    void buttonsActOnTheEngine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("ownNotification");
        QTest::addColumn<QString>("activationToken");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("join") << "join" << true << ""
                              << "joined";
        // The server's activation token goes with the join, for the window to
        // come forward where the compositor asks for one (Wayland).
        QTest::newRow("join with the server's token") << "join" << true << "gnome-shell/Tavlo/7-3-host_TIME42"
                                                      << "joined";
        QTest::newRow("snooze") << "snooze" << true << ""
                                << "snoozed";
        QTest::newRow("dismiss") << "dismiss" << true << ""
                                 << "dismissed";
        QTest::newRow("another application's notification") << "join" << false << ""
                                                            << "unchanged";
    }

    void buttonsActOnTheEngine()
    {
        QFETCH(QString, action);
        QFETCH(bool, ownNotification);
        QFETCH(QString, activationToken);
        QFETCH(QString, outcome);
        const CalendarEvent event = meeting(QStringLiteral("a"), utc(9, 4));
        const QString key = reminderKey(event.id, *event.start);
        f->setEvents({event});
        f->evaluateAt(utc(9, 0));
        deliver();
        QTRY_VERIFY(f->serverId() != 0);
        const quint32 id = f->serverId();

        server()->pressAction(ownNotification ? id : id + 100, action, activationToken);
        if (outcome == QLatin1String("unchanged")) {
            // Signals from the server arrive in order: once ours is closed,
            // the other one's button has been seen.
            server()->closeByUser(id);
            QTRY_COMPARE(f->notificationId(), 0u);
            deliver();
            QVERIFY(f->service.activeReminder().has_value());
            QCOMPARE(f->router.destination().kind(), Destination::Kind::Home);
            return;
        }
        QTRY_COMPARE(f->service.activeReminder(), std::nullopt);
        if (outcome == QLatin1String("joined")) {
            QCOMPARE(f->router.destination().kind(), Destination::Kind::Join);
            QCOMPARE(f->router.destination().url(), *event.meetLink);
            QCOMPARE(f->activator.tokens, QStringList{activationToken});
            QVERIFY(f->service.records().loadDismissals().contains(key));
        } else if (outcome == QLatin1String("snoozed")) {
            QCOMPARE(f->service.records().loadSnoozes().value(key), utc(9, 1));
        } else {
            QVERIFY(f->service.records().loadDismissals().contains(key));
        }
        deliver();
        QTRY_COMPARE(f->notificationId(), 0u);
        deliver();
        // The panel that waited for the notification never comes.
        QVERIFY(!f->controller.panelWindow() || !f->controller.panelWindow()->isVisible());
        QVERIFY(!f->controller.heldReminder());
    }

    void closedByTheUserChangesNothing()
    {
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QTRY_VERIFY(f->serverId() != 0);
        const quint32 id = f->serverId();

        server()->closeByUser(id);
        QTRY_COMPARE(f->notificationId(), 0u);
        QVERIFY(f->service.activeReminder().has_value());
        QVERIFY(f->service.records().loadSnoozes().isEmpty());
        QVERIFY(f->service.records().loadDismissals().isEmpty());
        QVERIFY(f->controller.panelWindow()->isVisible());

        // Nothing left to close when the reminder goes.
        f->service.clear();
        deliver();
        QVERIFY(server()->closedByCall().isEmpty());
    }

    void settingSwitchesThemOnAndOff()
    {
        f->settings.setReminderNotificationsEnabled(false);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4)), meeting(QStringLiteral("b"), utc(9, 30))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QVERIFY(f->controller.panelWindow()->isVisible());
        QVERIFY(server()->notified().isEmpty());

        // Switched on, it waits for the next reminder: this one is on screen.
        f->settings.setReminderNotificationsEnabled(true);
        QVERIFY(server()->notified().isEmpty());
        f->service.dismiss();
        f->evaluateAt(utc(9, 26));
        deliver();
        QTRY_VERIFY(f->serverId() != 0);
        QCOMPARE(server()->notified().size(), 1);
        const quint32 id = f->serverId();

        // Switched off while the heads-up is up: it goes, the panel comes.
        f->settings.setReminderNotificationsEnabled(false);
        QTRY_COMPARE(server()->closedByCall(), QList<uint>{id});
        QCOMPARE(f->notificationId(), 0u);
        QVERIFY(f->controller.panelWindow()->isVisible());
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("b"));
    }

    // No notification server: one log line, and the panel as ever.
    void withoutAServerThePanelStillWorks()
    {
        m_server.reset();
        const QRegularExpression unavailable(QStringLiteral("desktop notifications unavailable"));
        QTest::ignoreMessage(QtWarningMsg, unavailable);
        QTest::failOnWarning(unavailable);

        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        // The bus answers for the missing server: the panel comes at once.
        QTRY_VERIFY(f->controller.panelWindow() && f->controller.panelWindow()->isVisible());
        QCOMPARE(f->notificationId(), 0u);

        f->setEvents({meeting(QStringLiteral("b"), utc(9, 3))});
        f->evaluateAt(utc(9, 0, 5));
        deliver();
        QTRY_COMPARE(f->notificationId(), 0u);
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("b"));
        QTRY_VERIFY(f->controller.panelWindow()->isVisible());
    }

    // A notification server that takes the calls and never answers holds up
    // neither the GUI thread nor the reminders: each reminder's panel comes
    // when the call gives up. The bound only tells a blocked event loop
    // (seconds per call) from a running one; speed is the benchmark's.
    void aHungServerHoldsNothingUp()
    {
        f.reset();
        m_server.reset();
        FakeBusService hung(
            QStringLiteral("hung-notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            [](QDBusConnection) -> QObject * { return new HungNotificationServer; }, m_bus->address());
        QVERIFY(hung.isRegistered());
        f = std::make_unique<NotifyingFixture>(
            new DesktopNotificationsDBus(m_client, DesktopNotificationsDBus::DefaultCallTimeoutMs));
        f->controller.setHoldLimitMs(60000);
        deliver();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("desktop notifications unavailable")));

        EventLoopGaps gaps;
        const QStringList ids{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (qsizetype i = 0; i < ids.size(); ++i) {
            f->setEvents({meeting(ids.at(i), utc(9, 4 + int(i)))});
            f->evaluateAt(utc(9, int(i)));
            deliver();
            QCOMPARE(f->service.activeReminder()->eventID, ids.at(i));
            // Held for the heads-up until the call gives up.
            QVERIFY(f->controller.heldReminder().has_value());
            QTRY_VERIFY_WITH_TIMEOUT(f->notificationId() == 0 && f->controller.panelWindow() &&
                                         f->controller.panelWindow()->isVisible(),
                                     20000);
            QVERIFY(!f->controller.heldReminder());
        }
        QCOMPARE(hung.object<HungNotificationServer>()->calls.load(), 3);
        QVERIFY2(gaps.longestMs() < 1000,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(gaps.longestMs())));
        f.reset();
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo"));
    ReminderNotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remindernotifications.moc"
