// A session bus that takes long to connect (where no bus address is set, the
// first connection starts a bus daemon for the display) holds up neither the
// GUI thread nor what Tavlo's D-Bus users are asked meanwhile: they go ahead
// once the connection attempt has finished.
//
// The stand-in bus accepts the connection and never answers, as a bus still
// being started does; Qt makes every thread that asks for the session bus
// wait for it. Closing it ends the attempt without a bus.
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/PowerInhibitor.h"
#include "gui/platform/SessionBus.h"

#include "support/EventLoopGaps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Tavlo;

using Tavlo::Test::EventLoopGaps;

namespace {

QTemporaryDir *g_socketDir = nullptr;

QString socketPath()
{
    return g_socketDir->filePath(QStringLiteral("bus"));
}

} // namespace

class SlowSessionBusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingWaitsForTheBus()
    {
        // Listening before anything asks for the bus.
        QLocalServer bus;
        QVERIFY(bus.listen(socketPath()));
        QList<QLocalSocket *> clients;
        connect(&bus, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *client = bus.nextPendingConnection())
                clients << client;
        });

        EventLoopGaps gaps;
        QElapsedTimer took;
        took.start();
        SessionBus::connectInBackground();
        const std::unique_ptr<DesktopNotifications> notifications = DesktopNotifications::createForPlatform();
        const std::unique_ptr<PowerInhibitor> inhibitor = PowerInhibitor::createForPlatform();
        QSignalSpy closed(notifications.get(), &DesktopNotifications::closed);
        DesktopNotifications::Notification note;
        note.summary = QStringLiteral("Meeting");
        const quint32 id = notifications->notify(note, 0);
        QVERIFY(id != 0);
        bool inhibited = false;
        quint32 cookie = 1;
        inhibitor->inhibit(QStringLiteral("In a call"), [&](quint32 answer) {
            inhibited = true;
            cookie = answer;
        });
        // All of that returned at once, with the bus still connecting.
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY(!clients.isEmpty());
        QTest::qWait(1500);
        QVERIFY(!SessionBus::isSettled());
        QVERIFY(closed.isEmpty());
        QVERIFY(!inhibited);

        // The bus goes away before it ever answered: the notification is
        // reported gone, the inhibition as not made.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("desktop notifications unavailable")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("display sleep cannot be prevented")));
        qDeleteAll(clients);
        bus.close();
        QTRY_VERIFY_WITH_TIMEOUT(SessionBus::isSettled(), 20000);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.constFirst().constFirst().value<quint32>(), id);
        QTRY_VERIFY(inhibited);
        QCOMPARE(cookie, 0u);
        // The bound only tells a blocked event loop (the whole connection
        // attempt) from a running one; speed is the benchmark's.
        QVERIFY2(gaps.longestMs() < 1000,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(gaps.longestMs())));
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir socketDir;
    g_socketDir = &socketDir;
    // Before anything in the process can ask for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socketPath()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo"));
    SlowSessionBusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_slowsessionbus.moc"
