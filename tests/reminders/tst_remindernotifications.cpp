// Reminders as desktop notifications, against a fake notification server on
// a D-Bus daemon of the test's own.
#include "ReminderTestFixture.h"
#include "support/FakeNotificationServer.h"

#include "core/app/AppInfo.h"
#include "gui/platform/WindowSystem.h"
#include "gui/platform/linux/DesktopNotificationsDBus.h"
#include "gui/reminders/ReminderNotifier.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/ReminderWindow.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QRegularExpression>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

struct NotifyingFixture : ReminderFixture
{
    explicit NotifyingFixture(const QDBusConnection &bus)
        : controller(service, settings, WindowSystem::createForPlatform(),
                     std::make_unique<DesktopNotificationsDBus>(bus))
    {
        controller.beginObserving();
    }
    ReminderPanelController controller;

    quint32 notificationId() const { return controller.notifier()->notificationId(); }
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
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<int>("urgency");
        QTest::newRow("lead time") << true << false << "starts in 4 min" << AllActions << 1;
        QTest::newRow("no meeting link") << false << false << "starts in 4 min" << AllActions.mid(2) << 1;
        QTest::newRow("full-screen alert") << true << true << "starts in 45s" << AllActions << 2;
    }

    void notificationCarriesTheReminder()
    {
        QFETCH(bool, hasLink);
        QFETCH(bool, fullScreen);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QFETCH(int, urgency);
        f->settings.setFullScreenRemindersEnabled(fullScreen);
        const std::optional<QUrl> link =
            hasLink ? std::optional(meetUrl(QStringLiteral("abc-defg-hij"))) : std::nullopt;
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4), link)});
        f->evaluateAt(fullScreen ? utc(9, 3, 15) : utc(9, 0));
        deliver();

        const QList<FakeNotificationServer::NotifyCall> calls = server()->notified();
        QVERIFY(!calls.isEmpty());
        const FakeNotificationServer::NotifyCall &n = calls.constLast();
        QCOMPARE(n.appName, QStringLiteral("Tavlo"));
        QCOMPARE(n.appIcon, AppInfo::appIdentifier());
        QCOMPARE(n.summary, QStringLiteral("Meeting a"));
        QCOMPARE(n.body, body);
        QCOMPARE(n.actions, actions);
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).toInt(), urgency);
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), AppInfo::appIdentifier());
        QCOMPARE(n.expireTimeout, 0);
        QCOMPARE(f->notificationId(), n.id);
        // One notification on screen, however often it was said again.
        for (const FakeNotificationServer::NotifyCall &earlier : calls.mid(1))
            QCOMPARE(earlier.replacesId, calls.constFirst().id);
        QVERIFY(f->controller.panelWindow()->isVisible());
    }

    // The test reminder raises the alert after its reminder: one
    // notification, critical.
    void testReminderIsCritical()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->service.showTestReminder();
        deliver();
        deliver();
        const QList<FakeNotificationServer::NotifyCall> calls = server()->notified();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst().summary, QString::fromUtf8(ReminderService::TestTitle));
        QCOMPARE(calls.constFirst().body, QStringLiteral("starts in 1 min"));
        QCOMPARE(calls.constFirst().hints.value(QStringLiteral("urgency")).toInt(), 2);
    }

    void reassignmentReplacesItAndItGoesWithTheReminder()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QCOMPARE(server()->notified().size(), 1);
        const uint id = server()->notified().constFirst().id;
        QCOMPARE(server()->notified().constFirst().replacesId, 0u);

        // The alert comes up and the engine assigns the reminder again.
        f->evaluateAt(utc(9, 3, 30));
        deliver();
        QCOMPARE(server()->notified().size(), 2);
        const FakeNotificationServer::NotifyCall again = server()->notified().constLast();
        QCOMPARE(again.replacesId, id);
        QCOMPARE(again.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(again.body, QStringLiteral("starts in 30s"));
        QVERIFY(server()->closedByCall().isEmpty());

        f->service.snooze(1);
        deliver();
        QCOMPARE(server()->closedByCall(), QList<uint>{id});
        QCOMPARE(f->notificationId(), 0u);
    }

    // While the alert is wanted, the notification is critical and carries the
    // alert's buttons. Where windows cannot place themselves above the others
    // (Wayland), it stands in for the alert, which is not shown at all.
    void criticalNotificationGoesWithTheAlert()
    {
        const bool alertShows = f->controller.windowSystem().placesOwnWindows();
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        if (!alertShows)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("full-screen reminder not shown")));
        f->evaluateAt(utc(9, 3, 30));
        deliver();
        QVERIFY(f->service.showFullScreen());
        const FakeNotificationServer::NotifyCall shown = server()->notified().constLast();
        QCOMPARE(shown.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(shown.actions, AllActions);
        QVERIFY(f->controller.panelWindow()->isVisible());
        if (alertShows) {
            QVERIFY(f->controller.fullScreenWindow());
            QVERIFY(f->controller.fullScreenWindow()->isVisible());
        } else {
            QCOMPARE(f->controller.fullScreenWindow(), nullptr);
        }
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
        const quint32 id = f->notificationId();
        QVERIFY(id != 0);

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
        QVERIFY(!f->controller.panelWindow()->isVisible());
        QTRY_COMPARE(f->notificationId(), 0u);
    }

    void closedByTheUserChangesNothing()
    {
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        const quint32 id = f->notificationId();
        QVERIFY(id != 0);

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
        f->setEvents({meeting(QStringLiteral("a"), utc(9, 4))});
        f->evaluateAt(utc(9, 0));
        deliver();
        QVERIFY(f->controller.panelWindow()->isVisible());
        QVERIFY(server()->notified().isEmpty());

        f->settings.setReminderNotificationsEnabled(true);
        QCOMPARE(server()->notified().size(), 1);
        const quint32 id = f->notificationId();
        QVERIFY(id != 0);

        f->settings.setReminderNotificationsEnabled(false);
        QCOMPARE(server()->closedByCall(), QList<uint>{id});
        QCOMPARE(f->notificationId(), 0u);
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
        QVERIFY(f->controller.panelWindow()->isVisible());
        QCOMPARE(f->notificationId(), 0u);

        f->setEvents({meeting(QStringLiteral("b"), utc(9, 3))});
        f->evaluateAt(utc(9, 0, 5));
        deliver();
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("b"));
        QVERIFY(f->controller.panelWindow()->isVisible());
        QCOMPARE(f->notificationId(), 0u);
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
