// Reminders in the real program: the panel that comes up on screen (read
// through the accessibility bus) and the desktop notification that reaches
// a fake notification server on the session bus, for a test reminder sent
// from Settings and for a meeting listed from a local stand-in of Google's
// Calendar API.
#include "TavloProcess.h"

#include "core/keychain/KeychainStore.h"
#include "support/FakeBusService.h"
#include "support/FakeGoogleProvider.h"
#include "support/FakeNotificationServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Tavlo;
using namespace Tavlo::Test;

namespace {
// Title of the reminder window; verifyReminderPanel finds the panel among the program's windows by
// this name, so it must match what the program shows.
const QString ReminderWindow = u"Meeting reminder"_s;
}

// Qt Test runs the private slots in order: initTestCase starts one fake notification server for
// the whole run, and each test then starts its own program in fresh temporary user folders.
class E2eRemindersTest : public QObject
{
    Q_OBJECT

private:
    // Owns the fake notification server from initTestCase until cleanupTestCase resets it; it is
    // null outside that span.
    std::unique_ptr<FakeBusService> m_notifications;

    FakeNotificationServer *notifications() const
    {
        // Valid only between initTestCase and cleanupTestCase, because m_notifications is null
        // outside them.
        return m_notifications->object<FakeNotificationServer>();
    }

    // The reminder panel, on screen, with its two actions.
    void verifyReminderPanel(TavloProcess &tavlo, const QString &title)
    {
        AtSpi &spi = E2eSession::instance().atSpi();
        // Filled inside the wait lambda, so the window is looked up again on each poll until it
        // appears or 60 seconds pass.
        std::optional<AtSpiNode> panel;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    panel = tavlo.window(ReminderWindow);
                    return panel.has_value();
                },
                60000),
            qPrintable(u"no window named \"Meeting reminder\" on screen; the program:\n"_s + tavlo.dump()));
        // An alert, which a screen reader reads out as it appears.
        QCOMPARE(spi.roleName(*panel), u"alert message"_s);
        QVERIFY(tavlo.waitFor(Roles::Button, u"Join now"_s, 20000, panel));
        QVERIFY(tavlo.waitFor(Roles::Button, u"Snooze"_s, 20000, panel));
        // An empty title skips the title check, so the Settings test checks only the panel and its
        // two buttons.
        if (!title.isEmpty()) {
            // Either the node's accessible name or its text may carry the title, so a match on
            // either one passes.
            const auto saysTitle = [title](AtSpi &atSpi, const AtSpiNode &node) {
                return atSpi.name(node) == title || atSpi.text(node) == title;
            };
            QVERIFY2(spi.waitFor(*panel, saysTitle, 20000), qPrintable(spi.dump(*panel).left(900)));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_notifications = startNotificationServer(QString());
        // Every notification check depends on this server being on the bus, so a failure here
        // stops the run before any test starts.
        QVERIFY(m_notifications->isRegistered());
    }

    void cleanupTestCase() { m_notifications.reset(); }

    void testReminderFromSettings()
    {
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        AtSpi &spi = E2eSession::instance().atSpi();
        // Counting first means only a new notification passes the later check. For example, with 2
        // already recorded, the test waits for a third.
        const qsizetype notifiedBefore = notifications()->notified().size();

        const std::optional<AtSpiNode> settingsButton = tavlo.waitFor(Roles::Button, u"Settings"_s);
        QVERIFY2(settingsButton, qPrintable(tavlo.dump()));
        QVERIFY(spi.press(*settingsButton));
        std::optional<AtSpiNode> settings;
        QVERIFY(QTest::qWaitFor(
            [&] {
                settings = tavlo.window(u"Tavlo Settings"_s);
                return settings.has_value();
            },
            60000));
        // Searching only inside the Settings window keeps a same-named element in another window
        // from matching.
        const std::optional<AtSpiNode> tab = tavlo.waitFor(Roles::Tab, u"Reminders"_s, 30000, settings);
        QVERIFY2(tab, qPrintable(spi.dump(*settings).left(900)));
        QVERIFY(spi.press(*tab));
        const std::optional<AtSpiNode> send =
            tavlo.waitFor(Roles::Button, u"Send a test reminder now"_s, 30000, settings);
        QVERIFY2(send, qPrintable(spi.dump(*settings).left(900)));
        QVERIFY(spi.press(*send));

        verifyReminderPanel(tavlo, QString());
        // A failed QVERIFY inside verifyReminderPanel returns only from the helper, so this check
        // stops the test before the screenshot and the notification wait.
        if (QTest::currentTestFailed())
            return;
        E2eSession::screenshot(u"test-reminder"_s);
        QTRY_VERIFY_WITH_TIMEOUT(notifications()->notified().size() > notifiedBefore, 60000);
    }

    // A signed-in user with a Meet meeting three minutes away: the program
    // lists the calendar at start and raises the reminder.
    void listedMeetingRaisesTheReminder()
    {
        FakeGoogleProvider provider;
        QVERIFY(provider.start());
        // Any POST to the token path returns an access token valid for 3600 seconds, which is
        // longer than this test runs.
        provider.setResponse(
            "POST", FakeGoogleProvider::tokenPath(),
            {200, R"({"access_token": "e2e-access", "token_type": "Bearer", "expires_in": 3600})"});
        const QString title = u"Design review (end-to-end)"_s;
        // The meeting starts 180 seconds from now, in UTC. For example, a run at 10:00:00Z lists a
        // meeting at 10:03:00Z, soon enough for the reminder to come up during the test.
        const QString start = QDateTime::currentDateTimeUtc().addSecs(180).toString(Qt::ISODate);
        const QJsonObject meeting = FakeGoogleProvider::event(
            u"e2e-meeting"_s, title, start, 30,
            {{u"hangoutLink"_s, u"https://meet.google.com/abc-defg-hij"_s},
             {u"conferenceData"_s, FakeGoogleProvider::meetConference(u"abc-defg-hij"_s)}});
        provider.setResponse("GET", FakeGoogleProvider::eventsPath(u"primary"_s),
                             {200, FakeGoogleProvider::eventsPage(QJsonArray{meeting})});

        // Signed in: a client ID in the settings, a refresh token in the
        // keyring, where the program keeps them.
        TempUserDirs dirs;
        TavloProcess::writeSettings(dirs,
                                    {{u"onboardingCompleted"_s, true},
                                     {u"googleClientID"_s, u"e2e-client.apps.googleusercontent.com"_s}});
        KeychainStore keychain;
        keychain.set(u"e2e-refresh-token"_s, QString::fromLatin1(KeychainStore::RefreshTokenAccount));
        bool stored = false;
        // The program is started only after the keyring reports the refresh-token entry as
        // present, so it cannot start before the token is readable.
        keychain.exists(QString::fromLatin1(KeychainStore::RefreshTokenAccount), this,
                        [&stored](bool exists) { stored = exists; });
        QTRY_VERIFY_WITH_TIMEOUT(stored, 30000);

        TavloProcess tavlo(dirs);
        // The provider's base URL is passed without a trailing slash.
        tavlo.setEnvironment(u"TAVLO_TEST_PROVIDER"_s, provider.baseUrl().toString(QUrl::StripTrailingSlash));
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        // Waiting for the events request first tells apart a program that never listed the
        // calendar from one that listed it but raised no panel.
        QTRY_VERIFY2_WITH_TIMEOUT(
            !provider.requests("GET", FakeGoogleProvider::eventsPath(u"primary"_s)).isEmpty(),
            "the program never asked the local provider for events", 60000);
        verifyReminderPanel(tavlo, title);
        if (QTest::currentTestFailed())
            return;
        E2eSession::screenshot(u"meeting-reminder"_s);
    }
};

int main(int argc, char **argv)
{
    E2eRemindersTest test;
    // E2eSession::exec runs the test object with the command-line arguments and returns its result
    // as the exit code.
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_reminders.moc"
