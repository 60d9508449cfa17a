#include "core/app/MeetRouter.h"
#include "core/app/SingleInstance.h"
#include "gui/app/TavloApp.h"
#include "support/TempUserDirs.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using namespace Tavlo;

// The running Tavlo is this process; the second launch is the real program,
// started the way a browser starts it for a tavlo: link.
class TestHandOver : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;

private Q_SLOTS:
    void secondLaunchJoinsWithTheQueryAndRaisesTheWindow()
    {
        TavloApp app({QStringLiteral("tavlo")});
        QVERIFY(!app.start().has_value());
        MainWindow *window = app.mainWindow();
        QVERIFY(window);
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

        QProcess second;
        QProcessEnvironment env = m_dirs.processEnvironment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
        QTRY_VERIFY(!window->isMinimized());
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(!browser.isActiveWindow());
    }
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
