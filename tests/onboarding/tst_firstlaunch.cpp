// A first launch with a fresh settings file: the welcome walkthrough fills
// the main window, and Meet is not asked for anything until it is completed.
// Meet's and Calendar's hosts lead to a local stand-in server.
#include "core/app/AppInfo.h"
#include "core/app/SettingsStore.h"
#include "core/app/SingleInstance.h"
#include "gui/app/TavloApp.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/ui/ContentView.h"
#include "gui/web/MeetWebView.h"
#include "support/LocalWebServer.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWebEngineView>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using Test::LocalWebServer;

namespace {
LocalWebServer *g_sites = nullptr;
Test::TempUserDirs *g_dirs = nullptr;

const QString MeetHost = QString::fromLatin1(AppInfo::MeetHost);
const QString CalendarHost = QString::fromLatin1(AppInfo::CalendarHost);
} // namespace

class FirstLaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The installed program, left alone for a while on its first launch.
    void theProgramAsksMeetForNothing()
    {
        QProcess tavlo;
        QProcessEnvironment env = g_dirs->processEnvironment();
        env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
        tavlo.setProcessEnvironment(env);
        tavlo.setProcessChannelMode(QProcess::ForwardedChannels);
        tavlo.start(QStringLiteral(TAVLO_BINARY), {});
        QVERIFY(tavlo.waitForStarted());
        // Up and listening for other launches: its windows are built.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath()), 30000);
        QTest::qWait(3000);
        QCOMPARE(tavlo.state(), QProcess::Running);
        QCOMPARE(g_sites->requests().size(), 0);
        tavlo.terminate();
        QVERIFY(tavlo.waitForFinished(20000));
        QFile::remove(SingleInstance::socketPath());
    }

    // The same start in this process, where the window can be looked at.
    void walkthroughFillsTheWindowUntilCompleted()
    {
        g_sites->clearRequests();
        TavloApp app({QStringLiteral("tavlo")});
        QVERIFY(!app.start().has_value());
        MainWindow *window = app.mainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        OnboardingView *walkthrough = window->onboarding();
        QVERIFY(walkthrough);
        QVERIFY(walkthrough->isVisible());
        QCOMPARE(walkthrough->size(), window->centralWidget()->size());
        QVERIFY(!window->content());
        QVERIFY(!SettingsStore::instance().onboardingCompleted());
        QTest::qWait(1500);
        QCOMPARE(g_sites->requests().size(), 0);

        // What Continue does.
        SettingsStore::instance().setOnboardingCompleted(true);
        QVERIFY(window->content());
        QTRY_COMPARE_WITH_TIMEOUT(window->content()->webView()->webView()->title(), u"Meet home"_s, 20000);
        QCOMPARE(g_sites->requestCount(MeetHost, u"/"_s), 1);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Test::TempUserDirs dirs;
    g_dirs = &dirs;
    TavloApp::prepareProcess();
    QApplication app(argc, argv);

    LocalWebServer sites;
    QString error;
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test sites: %s", qPrintable(error));
    sites.setPage(MeetHost, u"/"_s,
                  "<!doctype html><html><head><title>Meet home</title></head><body>Meet</body></html>");
    g_sites = &sites;
    Tavlo::Test::routeHostsToSites(sites, {MeetHost, CalendarHost});

    FirstLaunchTest test;
    const int status = QTest::qExec(&test, argc, argv);
    g_sites = nullptr;
    return status;
}

#include "tst_firstlaunch.moc"
