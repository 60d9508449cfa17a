#include "core/app/MeetRouter.h"
#include "core/app/SingleInstance.h"
#include "gui/app/TavloApp.h"
#include "gui/reminders/WindowActivator.h"
#include "support/TempUserDirs.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;

// The running Tavlo is this process; the second launch is the real program,
// started the way a browser or a desktop launcher starts it for a tavlo:
// link, with an activation token in its environment.
class TestHandOver : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;

private Q_SLOTS:
    void secondLaunchJoinsWithTheQueryAndRaisesTheWindow()
    {
        // This instance was launched with a token too: its window shows with
        // it, and programs it starts never inherit it.
        qputenv("XDG_ACTIVATION_TOKEN", "launcher-token-of-the-first-launch");
        QSignalSpy firstShow(&WindowActivator::shared(), &WindowActivator::activationRequested);
        TavloApp app({QStringLiteral("tavlo")});
        QVERIFY(!app.start().has_value());
        MainWindow *window = app.mainWindow();
        QVERIFY(window);
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        QCOMPARE(firstShow.count(), 1);
        QCOMPARE(firstShow.first().at(0).value<QWidget *>(), window);
        QCOMPARE(firstShow.first().at(1).toString(), QStringLiteral("launcher-token-of-the-first-launch"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QFile::exists(SingleInstance::socketPath()));

        // Another window has the focus and Tavlo's is minimised, as when the
        // user clicks a link in a browser. The stand-in has no title bar: a
        // titled window of this process would count as Tavlo's own and be
        // brought forward with it.
        QWidget browser(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        browser.resize(300, 200);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        browser.activateWindow();
        QTRY_VERIFY(browser.isActiveWindow());

        QSignalSpy activations(&WindowActivator::shared(), &WindowActivator::activationRequested);
        QProcess second;
        QProcessEnvironment env = m_dirs.processEnvironment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty() &&
            env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("launcher-token-for-the-link"));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(TAVLO_BINARY), {QStringLiteral("tavlo://join/abc-defg-hij?authuser=1")});
        QVERIFY(second.waitForStarted());
        // The event loop keeps running meanwhile, so this instance can take the hand-over.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 60000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_COMPARE(MeetRouter::instance().destination().url(),
                     QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=1")));
        // The main window is asked to come forward with the launcher's token.
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(activations.first().at(0).value<QWidget *>(), window);
        QCOMPARE(activations.first().at(1).toString(), QStringLiteral("launcher-token-for-the-link"));
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            // A Wayland compositor gives the keyboard only for a token it
            // issued itself; this launcher's is unknown to it (and Weston 10
            // knows no xdg-activation at all). The browser keeps it.
            QTest::qWait(300);
            QVERIFY(browser.isActiveWindow());
            QVERIFY(!window->isActiveWindow());
        } else {
            QTRY_VERIFY(window->isActiveWindow());
            QVERIFY(!browser.isActiveWindow());
        }
    }
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
