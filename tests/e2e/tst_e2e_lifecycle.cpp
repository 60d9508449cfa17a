// The real program's life from outside: a setting changed in the Settings
// window is still set after a restart, so is the camera and microphone
// answer given to Meet (until it is forgotten in the Settings window),
// closing the window with a tray on the desktop keeps Tavlo running until
// it is started again, and File ▸ Quit Tavlo ends the program with status 0.
#include "TavloProcess.h"
#include "WindowClose.h"

#include "core/app/AppInfo.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LocalWebServer.h"

#include <QHttpServerRequest>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {
const QString DarkMode = u"Dark mode for Meet & Calendar pages"_s;
}

class E2eLifecycleTest : public QObject
{
    Q_OBJECT

private:
    // A tab of the Settings window, opened through the File menu as a user
    // opens it; the window.
    std::optional<AtSpiNode> openSettingsTab(TavloProcess &tavlo, const QString &tabName)
    {
        AtSpi &spi = E2eSession::instance().atSpi();
        const std::optional<AtSpiNode> item =
            spi.find(tavlo.app(), Roles::MenuItem, u"Settings\u2026"_s, false);
        if (!item || !spi.press(*item)) {
            qWarning("no Settings\u2026 menu item to press; the program:\n%s", qPrintable(tavlo.dump()));
            return std::nullopt;
        }
        std::optional<AtSpiNode> settings;
        (void)QTest::qWaitFor(
            [&] {
                settings = tavlo.window(u"Tavlo Settings"_s);
                return settings.has_value();
            },
            60000);
        if (!settings)
            return std::nullopt;
        if (const std::optional<AtSpiNode> tab = tavlo.waitFor(Roles::Tab, tabName, 30000, settings))
            spi.press(*tab);
        return settings;
    }

    // Settings ▸ General's dark mode check box.
    std::optional<AtSpiNode> openDarkModeToggle(TavloProcess &tavlo)
    {
        const std::optional<AtSpiNode> settings = openSettingsTab(tavlo, u"General"_s);
        if (!settings)
            return std::nullopt;
        return tavlo.waitFor(Roles::CheckBox, DarkMode, 30000, settings);
    }

    // Starts Tavlo on the meeting page, waits for what the page says it
    // finds (the camera's and the microphone's permission state) and, if it
    // asks for the devices, for the stream. The program is left running.
    static QString startOnMeeting(TavloProcess &tavlo, const std::shared_ptr<QStringList> &reports,
                                  bool askForDevices)
    {
        reports->clear();
        const QString url = u"https://"_s + QString::fromLatin1(Tavlo::AppInfo::MeetHost) +
                            u"/ask-once-pls"_s + (askForDevices ? u"?ask"_s : QString());
        tavlo.setArguments({url});
        // Chromium's fake camera and microphone stand in for devices this
        // machine lacks; the permission is still Tavlo's to give.
        tavlo.setEnvironment(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, E2eSession::instance().chromiumFlags() +
                                                                  u" --use-fake-device-for-media-stream"_s);
        QString error;
        if (!tavlo.start(&error))
            return u"not started: "_s + error;
        if (!QTest::qWaitFor([&] { return reports->size() >= (askForDevices ? 2 : 1); }, 90000))
            return u"no report from the page: "_s + reports->join(u", "_s);
        return reports->join(u", "_s);
    }

private Q_SLOTS:
    void settingSurvivesARestart()
    {
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        AtSpi &spi = E2eSession::instance().atSpi();
        {
            TavloProcess tavlo(dirs);
            QString error;
            QVERIFY2(tavlo.start(&error), qPrintable(error));
            const std::optional<AtSpiNode> toggle = openDarkModeToggle(tavlo);
            QVERIFY2(toggle, qPrintable(tavlo.dump()));
            QVERIFY(!spi.hasState(*toggle, AtSpi::State::Checked));
            QVERIFY(spi.toggle(*toggle));
            QTRY_VERIFY_WITH_TIMEOUT(spi.hasState(*toggle, AtSpi::State::Checked), 30000);
            E2eSession::screenshot(u"settings-general"_s);
            QVERIFY(tavlo.quitFromMenu());
            QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
        }
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        const std::optional<AtSpiNode> toggle = openDarkModeToggle(tavlo);
        QVERIFY2(toggle, qPrintable(tavlo.dump()));
        QVERIFY(spi.hasState(*toggle, AtSpi::State::Checked));
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }

    // Meet is asked for the camera and microphone once: after one allow,
    // the page of the next start finds both "granted", although the web
    // engine keeps its grants only while Tavlo runs. "Forget camera and
    // microphone answers" in Settings ▸ Permissions makes the start after
    // that find them "prompt" again.
    void mediaAnswersSurviveARestart()
    {
        const QString meet = QString::fromLatin1(Tavlo::AppInfo::MeetHost);
        LocalWebServer &sites = E2eSession::instance().sites();
        sites.setPage(
            meet, u"/ask-once-pls"_s,
            "<!doctype html><html><head><title>Meeting ask-once-pls</title></head><body><script>\n"
            "(async function () {\n"
            "  var say = function (what) { return fetch('/devices-report?' + encodeURIComponent(what)); };\n"
            "  var s = await Promise.all([navigator.permissions.query({name: 'camera'}),\n"
            "                             navigator.permissions.query({name: 'microphone'})]);\n"
            "  await say(s[0].state + ' ' + s[1].state);\n"
            "  if (location.search !== '?ask') return;\n"
            "  try {\n"
            "    var stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});\n"
            "    stream.getTracks().forEach(function (t) { t.stop(); });\n"
            "    await say('stream');\n"
            "  } catch (e) { await say(e.name); }\n"
            "})();\n"
            "</script></body></html>");
        auto reports = std::make_shared<QStringList>();
        sites.setHandler(meet, u"/devices-report"_s, [reports](const QHttpServerRequest &request) {
            reports->append(QUrl::fromPercentEncoding(request.url().query(QUrl::FullyEncoded).toUtf8()));
            LocalWebServer::Response response;
            response.contentType = "text/plain";
            response.body = "ok";
            return response;
        });

        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        {
            TavloProcess tavlo(dirs);
            QCOMPARE(startOnMeeting(tavlo, reports, true), u"prompt prompt, stream"_s);
            QVERIFY(tavlo.quitFromMenu());
            QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
        }
        {
            TavloProcess tavlo(dirs);
            QCOMPARE(startOnMeeting(tavlo, reports, false), u"granted granted"_s);
            AtSpi &spi = E2eSession::instance().atSpi();
            const std::optional<AtSpiNode> settings = openSettingsTab(tavlo, u"Permissions"_s);
            QVERIFY2(settings, qPrintable(tavlo.dump()));
            const std::optional<AtSpiNode> forget =
                tavlo.waitFor(Roles::Button, u"Forget camera and microphone answers"_s, 30000, settings);
            QVERIFY2(forget, qPrintable(tavlo.dump()));
            QVERIFY(spi.hasState(*forget, AtSpi::State::Enabled));
            QVERIFY(spi.press(*forget));
            // Nothing is left to forget.
            QTRY_VERIFY_WITH_TIMEOUT(!spi.hasState(*forget, AtSpi::State::Enabled), 30000);
            QVERIFY(tavlo.quitFromMenu());
            QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
        }
        TavloProcess tavlo(dirs);
        QCOMPARE(startOnMeeting(tavlo, reports, false), u"prompt prompt"_s);
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }

    // With a tray on the desktop, closing the window keeps Tavlo running in
    // the tray; starting Tavlo again brings the window back; Quit ends it.
    void closeToTrayAndComeBack()
    {
        const std::unique_ptr<FakeBusService> panel = startStatusNotifierWatcher();
        QVERIFY(panel->isRegistered());
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        QVERIFY2(tavlo.waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(tavlo.dump()));
        // Its icon is in the panel.
        QTRY_VERIFY_WITH_TIMEOUT(!FakeStatusNotifierWatcher::of(*panel)->items().isEmpty(), 30000);

        if (!requestWindowClose(tavlo.pid(), u"Tavlo"_s))
            QSKIP("no window manager's close here: only the compositor can ask a Wayland window to close");
        // As a user would, the close button is clicked again while the
        // window is still there (a busy machine may still be setting it up).
        bool closed = false;
        for (int click = 0; click < 12 && !closed; ++click) {
            if (click > 0)
                requestWindowClose(tavlo.pid(), u"Tavlo"_s);
            closed = QTest::qWaitFor([&] { return !tavlo.mainWindow().has_value(); }, 5000);
        }
        QVERIFY2(closed, qPrintable(tavlo.dump()));
        QVERIFY(tavlo.isRunning());

        // Started again from the desktop's menu: the window comes back.
        TavloProcess again(dirs);
        QVERIFY2(again.startDetached(&error), qPrintable(error));
        QCOMPARE(again.waitForExit(), std::optional<int>(0));
        QVERIFY2(QTest::qWaitFor([&] { return tavlo.mainWindow().has_value(); }, 60000),
                 qPrintable(tavlo.dump()));

        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }

    void quitEndsTheProgram_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("from the walkthrough") << false;
        QTest::newRow("from Meet") << true;
    }

    void quitEndsTheProgram()
    {
        QFETCH(bool, onboarded);
        TempUserDirs dirs;
        if (onboarded)
            TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        if (onboarded)
            QVERIFY2(tavlo.waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(tavlo.dump()));
        else
            QVERIFY2(tavlo.waitFor(Roles::Label, u"Welcome to Tavlo"_s), qPrintable(tavlo.dump()));
        QVERIFY(tavlo.quitFromMenu());
        QCOMPARE(tavlo.waitForExit(), std::optional<int>(0));
    }
};

int main(int argc, char **argv)
{
    E2eLifecycleTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_lifecycle.moc"
