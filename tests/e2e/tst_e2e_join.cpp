// Joining meetings in the real program, driven through the accessibility
// bus: by the toolbar's field, by a second launch that hands its link to
// the running one, and by the browser companion's native messaging host. The local stand-in of
// meet.google.com tells what loaded.
#include "TavloProcess.h"

#include "../callcontrols/MeetCallStandIn.h"

#include "core/app/AppInfo.h"
#include "support/LocalWebServer.h"

#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;
using Tavlo::Test::meetCallStandIn;

namespace {
const QString MeetHost = QString::fromLatin1(Tavlo::AppInfo::MeetHost);
}

class E2eJoinTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempUserDirs> m_dirs;
    std::unique_ptr<TavloProcess> m_tavlo;

private Q_SLOTS:
    // A returning user: the walkthrough is done.
    void initTestCase()
    {
        m_dirs = std::make_unique<TempUserDirs>();
        TavloProcess::writeSettings(*m_dirs, {{u"onboardingCompleted"_s, true}});
        m_tavlo = std::make_unique<TavloProcess>(*m_dirs);
        QString error;
        QVERIFY2(m_tavlo->start(&error), qPrintable(error));
        QVERIFY2(m_tavlo->waitFor(Roles::TextField, u"Meet link or code"_s), qPrintable(m_tavlo->dump()));
        // Meet home has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(E2eSession::instance().sites().requestCount(MeetHost, u"/"_s) >= 1, 60000);
    }

    void cleanupTestCase()
    {
        if (m_tavlo && m_tavlo->isRunning()) {
            QVERIFY(m_tavlo->quitFromMenu());
            QCOMPARE(m_tavlo->waitForExit(), std::optional<int>(0));
        }
        m_tavlo.reset();
        m_dirs.reset();
    }

    void joinFromTheToolbar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("loadedPath"); // empty: nothing loads
        QTest::addColumn<QString>("error");      // empty: no error shown
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("meeting code") << u"abc-defg-hij"_s << u"/abc-defg-hij"_s << QString() << QString();
        QTest::newRow("not a meeting")
            << u"hello world"_s << QString() << u"That doesn't look like a Meet link or code."_s
            << u"hello world"_s;
    }

    void joinFromTheToolbar()
    {
        QFETCH(QString, typed);
        QFETCH(QString, loadedPath);
        QFETCH(QString, error);
        QFETCH(QString, fieldAfter);
        AtSpi &spi = E2eSession::instance().atSpi();
        LocalWebServer &sites = E2eSession::instance().sites();
        sites.clearRequests();

        const std::optional<AtSpiNode> field = m_tavlo->waitFor(Roles::TextField, u"Meet link or code"_s);
        QVERIFY(field);
        QVERIFY(spi.setText(*field, typed));
        QTRY_COMPARE_WITH_TIMEOUT(spi.text(*field), typed, 20000);
        const std::optional<AtSpiNode> join = m_tavlo->waitFor(Roles::Button, u"Join"_s);
        QVERIFY(join);
        QVERIFY(spi.press(*join));

        if (!loadedPath.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(sites.requestCount(MeetHost, loadedPath) >= 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(spi.text(*field), fieldAfter, 30000);
        if (!error.isEmpty()) {
            // Perceivable as the name, description or text of something on
            // screen.
            const auto saysIt = [error](AtSpi &atSpi, const AtSpiNode &node) {
                return atSpi.name(node) == error || atSpi.description(node) == error ||
                       atSpi.text(node) == error;
            };
            QVERIFY2(
                spi.waitFor(m_tavlo->app(), saysIt, 30000),
                qPrintable(u"the error is not on the accessibility bus; the window:\n"_s + m_tavlo->dump()));
            E2eSession::screenshot(u"join-error"_s);
            // Nothing was loaded for it. (The page of an earlier row may
            // still be finishing on a busy machine: only what was typed
            // counts.)
            const QString word = typed.section(u' ', 0, 0);
            for (const LocalWebServer::Seen &seen : sites.requests()) {
                QVERIFY2(!seen.path.contains(word) && !seen.query.toString().contains(word),
                         qPrintable(seen.host + seen.path));
            }
        }
    }

    // A meeting page that cannot be reached: Tavlo's own message, in plain
    // words, stands in place of the page at once, and Retry brings the page
    // when it can be reached again.
    void unreachablePageShowsTavloMessage()
    {
        AtSpi &spi = E2eSession::instance().atSpi();
        LocalWebServer &sites = E2eSession::instance().sites();
        auto reachable = std::make_shared<bool>(false);
        sites.setHandler(MeetHost, u"/cut-offl-ine"_s, [reachable](const QHttpServerRequest &) {
            LocalWebServer::Response response;
            response.dropConnection = !*reachable;
            response.body = "<!doctype html><html><head><title>Back</title></head><body>Back</body></html>";
            return response;
        });
        const std::optional<AtSpiNode> field = m_tavlo->waitFor(Roles::TextField, u"Meet link or code"_s);
        QVERIFY(field);
        QVERIFY(spi.setText(*field, u"cut-offl-ine"_s));
        QVERIFY(spi.press(*m_tavlo->waitFor(Roles::Button, u"Join"_s)));

        const QString message = u"Tavlo could not load the page. Check your connection, then retry."_s;
        const std::optional<AtSpiNode> shown = m_tavlo->waitFor(Roles::Label, message, 60000);
        QVERIFY2(shown, qPrintable(m_tavlo->dump()));
        const std::optional<AtSpiNode> retry = m_tavlo->waitFor(Roles::Button, u"Retry"_s);
        QVERIFY(retry);
        E2eSession::screenshot(u"offline-message"_s);

        *reachable = true;
        sites.clearRequests();
        QVERIFY(spi.press(*retry));
        QTRY_VERIFY_WITH_TIMEOUT(sites.requestCount(MeetHost, u"/cut-offl-ine"_s) >= 1, 60000);
        // The message goes once the page has loaded.
        QVERIFY(QTest::qWaitFor(
            [&] { return !spi.find(m_tavlo->app(), Roles::Label, message, true).has_value(); }, 60000));
    }

    // A second launch with a meeting link hands it over and ends; the first
    // one loads the meeting.
    void secondLaunchHandsOverItsLink()
    {
        LocalWebServer &sites = E2eSession::instance().sites();
        sites.clearRequests();
        TavloProcess second(*m_dirs);
        second.setArguments({u"https://meet.google.com/kln-mnop-qrs"_s});
        QString error;
        QVERIFY2(second.startDetached(&error), qPrintable(error));
        QCOMPARE(second.waitForExit(), std::optional<int>(0));
        QTRY_VERIFY_WITH_TIMEOUT(sites.requestCount(MeetHost, u"/kln-mnop-qrs"_s) >= 1, 60000);
        QVERIFY(m_tavlo->isRunning());
        QVERIFY(m_tavlo->mainWindow());
    }

    // The browser companion starts tavlo as its native messaging host: the
    // host answers only once the running Tavlo has the meeting, which it
    // then loads.
    void browserCompanionHandsOverThroughTheHost()
    {
        LocalWebServer &sites = E2eSession::instance().sites();
        sites.clearRequests();
        const QByteArray body = R"({"type":"open","url":"https://meet.google.com/kmn-mnop-qrs?authuser=1"})";
        const auto length = quint32(body.size());
        QByteArray message(reinterpret_cast<const char *>(&length), sizeof length);
        message += body;

        QProcess host;
        host.setProcessEnvironment(m_dirs->processEnvironment());
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As Chromium starts it: the extension's address as the one argument.
        host.start(QStringLiteral(TAVLO_BINARY), {u"chrome-extension://ifcghoejpjlpdbffandpdadognbcjkbe/"_s});
        QVERIFY(host.waitForStarted());
        host.write(message);
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(60000));
        const QByteArray reply = host.readAllStandardOutput();
        QCOMPARE(reply.mid(sizeof length), R"({"ok":true})"_ba);
        QTRY_VERIFY_WITH_TIMEOUT(sites.requestCount(MeetHost, u"/kmn-mnop-qrs"_s) >= 1, 60000);
        QVERIFY(m_tavlo->isRunning());
        QVERIFY(m_tavlo->mainWindow());
    }

    // In a call, `tavlo --toggle-microphone` (what a desktop's key binding
    // runs) mutes the microphone in the page through Meet's own shortcut,
    // and the Call menu shows the page's new state; the menu unmutes it
    // again and leaves the call.
    void toggleMicrophoneFromASecondLaunch()
    {
        AtSpi &spi = E2eSession::instance().atSpi();
        LocalWebServer &sites = E2eSession::instance().sites();
        sites.setPage(MeetHost, u"/cal-lctr-lsx"_s, meetCallStandIn(true));
        const std::optional<AtSpiNode> field = m_tavlo->waitFor(Roles::TextField, u"Meet link or code"_s);
        QVERIFY(field);
        QVERIFY(spi.setText(*field, u"cal-lctr-lsx"_s));
        QVERIFY(spi.press(*m_tavlo->waitFor(Roles::Button, u"Join"_s)));
        // The menu is closed, so its items are not showing.
        const auto menuItem = [&](const QString &name) {
            return spi.find(m_tavlo->app(), Roles::MenuItem, name, false);
        };
        QVERIFY2(QTest::qWaitFor([&] { return menuItem(u"Mute microphone"_s).has_value(); }, 60000),
                 qPrintable(m_tavlo->dump()));

        TavloProcess second(*m_dirs);
        second.setArguments({u"--toggle-microphone"_s});
        QString error;
        QVERIFY2(second.startDetached(&error), qPrintable(error));
        QCOMPARE(second.waitForExit(), std::optional<int>(0));
        QVERIFY2(QTest::qWaitFor([&] { return menuItem(u"Unmute microphone"_s).has_value(); }, 30000),
                 qPrintable(m_tavlo->dump()));

        QVERIFY(spi.press(*menuItem(u"Unmute microphone"_s)));
        QVERIFY(QTest::qWaitFor([&] { return menuItem(u"Mute microphone"_s).has_value(); }, 30000));
        QVERIFY(spi.press(*menuItem(u"Leave call"_s)));
        // The call has ended: nothing more to mute.
        QVERIFY2(QTest::qWaitFor([&] { return menuItem(u"Toggle microphone"_s).has_value(); }, 30000),
                 qPrintable(m_tavlo->dump()));
    }
};

int main(int argc, char **argv)
{
    E2eJoinTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_join.moc"
