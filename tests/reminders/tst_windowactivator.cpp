#include "gui/platform/WindowSystem.h"
#include "gui/reminders/WindowActivator.h"
#include "support/WaylandCompositor.h"

#include <QApplication>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

// Real windows on the test session's display (the virtual X server or the
// Wayland compositor) or the offscreen platform.
class WindowActivatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // X11 lets Tavlo take the keyboard. A Wayland compositor gives it only
    // through xdg-activation; one without it (Weston 10) leaves the keyboard
    // where it is, and Tavlo's windows where they are.
    void bringsTheTitledWindowsForward()
    {
        WindowActivator activator(WindowSystem::createForPlatform());
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Tavlo"));
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QWidget hidden;
        hidden.setWindowTitle(QStringLiteral("Hidden"));
        // A second titled window (the settings window) comes forward too, but
        // the main window takes the keyboard.
        QWidget settings;
        settings.setWindowTitle(QStringLiteral("Settings"));
        settings.resize(300, 200);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));

        // A reminder panel: frameless and a tool window; it must not take the
        // activation away from the main window.
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel.resize(200, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        QTRY_VERIFY(panel.isActiveWindow());

        main.showMinimized();
        QTRY_VERIFY(main.isMinimized());

        QSignalSpy requests(&activator, &WindowActivator::activationRequested);
        activator.activateApplication();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).value<QWidget *>(), &main);
        QVERIFY(!main.isMinimized());
        QVERIFY(main.isVisible());
        QVERIFY(settings.isVisible());
        QVERIFY(!hidden.isVisible());

        if (!onWayland() || Test::waylandCompositorActivates()) {
            QTRY_VERIFY(main.isActiveWindow());
            QVERIFY(!panel.isActiveWindow());
        } else {
            // Time for an activation to arrive, had the compositor granted one.
            QTest::qWait(300);
            QVERIFY(panel.isActiveWindow());
            QVERIFY(!main.isActiveWindow());
        }
    }

    // A desktop's activation token is good for one activation: it goes with
    // the request (on Wayland; X11 needs none), and never stays behind for
    // programs Tavlo starts later. Qt's own tray icon leaves the token of a
    // click in XDG_ACTIVATION_TOKEN for the next request; it is spent the
    // same way.
    void activationTokenIsSpentOnce_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QByteArray>("inEnvironment");
        QTest::newRow("with the request") << "launcher-token-1" << QByteArray();
        QTest::newRow("left by the tray icon") << "" << QByteArray("tray-token-2");
        QTest::newRow("none") << "" << QByteArray();
    }

    void activationTokenIsSpentOnce()
    {
        QFETCH(QString, given);
        QFETCH(QByteArray, inEnvironment);
        WindowActivator activator(WindowSystem::createForPlatform());
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Tavlo"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        if (inEnvironment.isEmpty())
            qunsetenv("XDG_ACTIVATION_TOKEN");
        else
            qputenv("XDG_ACTIVATION_TOKEN", inEnvironment);

        QSignalSpy requests(&activator, &WindowActivator::activationRequested);
        activator.activateApplication(given);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).value<QWidget *>(), &main);
        QCOMPARE(requests.first().at(1).toString(), given);
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }

    void withoutTitledWindowsNothingIsAsked()
    {
        WindowActivator activator(WindowSystem::createForPlatform());
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy requests(&activator, &WindowActivator::activationRequested);
        activator.activateApplication(QStringLiteral("unused-token"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).value<QWidget *>(), nullptr);
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowActivatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowactivator.moc"
