#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Tavlo;
using namespace Qt::StringLiterals;

class TestMeetRouter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    // A fresh store file per router, so that restore tests start clean.
    QString nextStorePath() { return m_dir.filePath(QStringLiteral("store-%1.json").arg(++m_counter)); }

private Q_SLOTS:
    void normalizedMeetURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: nothing

        QTest::newRow("code with spaces and a line break") << "  ABC-DEFG-HIJ \n"
                                                           << "https://meet.google.com/abc-defg-hij";
        QTest::newRow("4-4-4 code") << "abcd-efgh-ijkl"
                                    << "https://meet.google.com/abcd-efgh-ijkl";
        QTest::newRow("3-3-3 code") << "abc-def-ghi"
                                    << "https://meet.google.com/abc-def-ghi";
        QTest::newRow("group too short") << "ab-cde-fgh"
                                         << "";
        QTest::newRow("four groups") << "abc-defg-hij-k"
                                     << "";
        QTest::newRow("digits are not letters") << "abc-def1-ghi"
                                                << "";
        QTest::newRow("non-ASCII letters") << "abc-déf-ghi"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only white space") << " \t\n "
                                          << "";
        QTest::newRow("https link unchanged") << "https://meet.google.com/abc-defg-hij?authuser=1"
                                              << "https://meet.google.com/abc-defg-hij?authuser=1";
        QTest::newRow("http link keeps http") << "http://meet.google.com/abc-defg-hij"
                                              << "http://meet.google.com/abc-defg-hij";
        QTest::newRow("capitals in the path are kept") << "https://meet.google.com/Abc-Defg-Hij"
                                                       << "https://meet.google.com/Abc-Defg-Hij";
        QTest::newRow("sub-domain of the meeting host") << "https://x.meet.google.com/abc"
                                                        << "https://x.meet.google.com/abc";
        QTest::newRow("upper-case host") << "https://MEET.GOOGLE.COM/abc"
                                         << "https://meet.google.com/abc";
        QTest::newRow("calendar host") << "https://calendar.google.com/calendar"
                                       << "";
        QTest::newRow("look-alike host") << "https://evilmeet.google.com.example/abc"
                                         << "";
        QTest::newRow("host as a suffix only") << "https://notmeet.google.com/abc"
                                               << "";
        QTest::newRow("no scheme") << "meet.google.com/Abc-Defg-Hij"
                                   << "https://meet.google.com/Abc-Defg-Hij";
        QTest::newRow("no scheme, upper-case host") << "MEET.google.com/abc"
                                                    << "https://meet.google.com/abc";
        QTest::newRow("no scheme, no path") << "meet.google.com"
                                            << "";
        QTest::newRow("script scheme is refused") << "javascript://meet.google.com/%0Aalert(1)"
                                                  << "";
        QTest::newRow("text with a space") << "meet.google.com/abc def"
                                           << "";
        QTest::newRow("free text") << "see you at noon"
                                   << "";
        // No Meet link carries a user name or password: they are dropped.
        QTest::newRow("credentials dropped") << "https://user:secret@meet.google.com/abc-defg-hij?authuser=1"
                                             << "https://meet.google.com/abc-defg-hij?authuser=1";
        QTest::newRow("user name dropped") << "https://user@meet.google.com/abc-defg-hij"
                                           << "https://meet.google.com/abc-defg-hij";
        QTest::newRow("empty credentials dropped") << "https://:@meet.google.com/abc-defg-hij"
                                                   << "https://meet.google.com/abc-defg-hij";
    }

    void normalizedMeetURL()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto url = MeetRouter::normalizedMeetURL(text);
        if (expected.isEmpty()) {
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            QVERIFY(url);
            QCOMPARE(url->toString(), expected);
        }
    }

    void hostTests_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("meet");
        QTest::addColumn<bool>("meetOrCalendar");
        QTest::addColumn<bool>("restorable");

        QTest::newRow("meeting") << "https://meet.google.com/abc-defg-hij" << true << true << true;
        QTest::newRow("home") << "https://meet.google.com/" << true << true << true;
        QTest::newRow("calendar week")
            << "https://calendar.google.com/calendar/u/0/r/week" << false << true << true;
        QTest::newRow("calendar sub-domain") << "https://x.calendar.google.com/" << false << true << true;
        QTest::newRow("provider root") << "https://google.com/" << false << false << true;
        QTest::newRow("sign-in host")
            << "https://accounts.google.com/o/oauth2/v2/auth" << false << false << false;
        QTest::newRow("oauth path elsewhere")
            << "https://www.google.com/o/oauth2/auth" << false << false << false;
        QTest::newRow("signin in any case") << "https://meet.google.com/x/SignIn/y" << true << true << false;
        QTest::newRow("another domain") << "https://example.com/" << false << false << false;
        QTest::newRow("domain that only ends alike") << "https://notgoogle.com/" << false << false << false;
        QTest::newRow("no host") << "mailto:someone@google.com" << false << false << false;
        // Loaded into the signed-in page at start: web pages only.
        QTest::newRow("script URL under the root domain")
            << "javascript://www.google.com/%0Aalert(document.cookie)" << false << false << false;
        QTest::newRow("script URL on meet")
            << "javascript://meet.google.com/%0Aalert(1)" << true << true << false;
        QTest::newRow("file URL with a meet host")
            << "file://meet.google.com/etc/passwd" << true << true << false;
        QTest::newRow("plain http meeting") << "http://meet.google.com/abc-defg-hij" << true << true << true;
    }

    void hostTests()
    {
        QFETCH(QString, url);
        QFETCH(bool, meet);
        QFETCH(bool, meetOrCalendar);
        QFETCH(bool, restorable);
        const QUrl u(url);
        QCOMPARE(MeetRouter::isMeetHost(u.host()), meet);
        QCOMPARE(MeetRouter::isMeetOrCalendarHost(u), meetOrCalendar);
        QCOMPARE(MeetRouter::isRestorableDestination(u), restorable);
    }

    // The call monitor runs on these pages only, so a miss here is a call
    // that Tavlo never notices.
    void meetingPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("meeting");
        QTest::newRow("meeting") << "https://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("meeting with query") << "https://meet.google.com/abc-defg-hij?authuser=1" << true;
        QTest::newRow("meeting, deeper path") << "https://meet.google.com/abcd-efgh-ijkl/x" << true;
        QTest::newRow("upper case code") << "https://meet.google.com/ABC-DEFG-HIJ" << true;
        QTest::newRow("plain http") << "http://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("home") << "https://meet.google.com/" << false;
        QTest::newRow("landing") << "https://meet.google.com/landing" << false;
        QTest::newRow("code under a prefix") << "https://meet.google.com/_meet/abc-defg-hij" << true;
        QTest::newRow("lookup by nickname") << "https://meet.google.com/lookup/team-standup" << false;
        QTest::newRow("code too short") << "https://meet.google.com/ab-defg-hij" << false;
        QTest::newRow("code as query only") << "https://meet.google.com/?code=abc-defg-hij" << false;
        QTest::newRow("calendar") << "https://calendar.google.com/abc-defg-hij" << false;
        QTest::newRow("another host") << "https://example.com/abc-defg-hij" << false;
        QTest::newRow("file URL") << "file://meet.google.com/abc-defg-hij" << false;
    }

    void meetingPage()
    {
        QFETCH(QString, url);
        QFETCH(bool, meeting);
        QCOMPARE(MeetRouter::isMeetingPage(QUrl(url)), meeting);
    }

    void handleOpenURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expectedUrl"); // destination URL afterwards; empty: unchanged
        QTest::addColumn<bool>("reloads");

        QTest::newRow("home") << "tavlo://home"
                              << "https://meet.google.com/" << false;
        QTest::newRow("HOME") << "tavlo://HOME"
                              << "https://meet.google.com/" << false;
        QTest::newRow("join path") << "tavlo://join/abc-defg-hij"
                                   << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("code query") << "tavlo://open?code=abc-defg-hij"
                                    << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("any host") << "tavlo://x/abc-defg-hij"
                                  << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("first code wins") << "tavlo://join?code=abc-defg-hij&code=xyz-abcd-efg"
                                         << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("new by query") << "tavlo://join?code=new"
                                      << "https://meet.google.com/new" << false;
        QTest::newRow("new by path") << "tavlo://x/new"
                                     << "https://meet.google.com/new" << false;
        QTest::newRow("link in the path") << "tavlo://join/meet.google.com/abc-defg-hij"
                                          << "https://meet.google.com/abc-defg-hij" << false;
        // A browser hands over the account a link was meant for in the query.
        QTest::newRow("query kept") << "tavlo://join/abc-defg-hij?authuser=1"
                                    << "https://meet.google.com/abc-defg-hij?authuser=1" << false;
        QTest::newRow("query kept with a link in the path")
            << "tavlo://join/meet.google.com/abc-defg-hij?authuser=1&hs=122"
            << "https://meet.google.com/abc-defg-hij?authuser=1&hs=122" << false;
        QTest::newRow("code query kept without the code")
            << "tavlo://open?authuser=2&code=abc-defg-hij"
            << "https://meet.google.com/abc-defg-hij?authuser=2" << false;
        QTest::newRow("a link's own query wins")
            << "tavlo://open?code=meet.google.com/abc-defg-hij%3Fauthuser%3D3&authuser=1"
            << "https://meet.google.com/abc-defg-hij?authuser=3" << false;
        QTest::newRow("not a code") << "tavlo://join/xyz"
                                    << "" << false;
        QTest::newRow("empty argument") << "tavlo://join/"
                                        << "" << false;
        QTest::newRow("code without a value") << "tavlo://join?code"
                                              << "" << false;
        QTest::newRow("meeting link") << "https://meet.google.com/abc-defg-hij"
                                      << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("other site") << "https://example.com/abc-defg-hij"
                                    << "" << false;
        QTest::newRow("other scheme with the meeting host") << "ftp://meet.google.com/abc"
                                                            << "" << false;
        QTest::newRow("credentials in a meeting link") << "https://user:secret@meet.google.com/abc-defg-hij"
                                                       << "https://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("credentials in an app link's meeting")
            << "tavlo://open?code=https://user:secret%40meet.google.com/abc-defg-hij"
            << "https://meet.google.com/abc-defg-hij" << false;
    }

    void handleOpenURL()
    {
        QFETCH(QString, url);
        QFETCH(QString, expectedUrl);

        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        router.setDestination(Destination::calendar());
        QSignalSpy destinations(&router, &MeetRouter::destinationChanged);

        QCOMPARE(router.handleOpenURL(QUrl(url)), !expectedUrl.isEmpty());
        QVERIFY(!store.string(QLatin1String(MeetRouter::LastDestinationKey))
                     .value_or(QString())
                     .contains(u"secret"));
        if (expectedUrl.isEmpty()) {
            QCOMPARE(destinations.count(), 0);
            QCOMPARE(router.destination(), Destination::calendar());
        } else {
            QCOMPARE(destinations.count(), 1);
            QCOMPARE(router.destination().url().toString(), expectedUrl);
        }
    }

    void newByAppLinkIsANewMeeting()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        router.handleOpenURL(QUrl(QStringLiteral("tavlo://join?code=new")));
        QCOMPARE(router.destination().kind(), Destination::Kind::NewMeeting);
    }

    void joinSameUrlReloadsFirst()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        const QUrl meeting(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        router.join(meeting);

        // Record the order in which observers hear of the two changes.
        QStringList order;
        connect(&router, &MeetRouter::reloadTokenChanged, this,
                [&order] { order << QStringLiteral("token"); });
        connect(&router, &MeetRouter::destinationChanged, this,
                [&order] { order << QStringLiteral("destination"); });

        const QUuid before = router.reloadToken();
        router.join(meeting);
        QCOMPARE(order, QStringList({QStringLiteral("token"), QStringLiteral("destination")}));
        QVERIFY(router.reloadToken() != before);
        QCOMPARE(router.destination().url(), meeting);

        order.clear();
        const QUuid kept = router.reloadToken();
        router.join(QUrl(QStringLiteral("https://meet.google.com/xyz-abcd-efg")));
        QCOMPARE(order, QStringList({QStringLiteral("destination")}));
        QCOMPARE(router.reloadToken(), kept);
    }

    void newMeetingTwiceReloadsOnSecond()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        QSignalSpy tokens(&router, &MeetRouter::reloadTokenChanged);
        QSignalSpy destinations(&router, &MeetRouter::destinationChanged);
        router.newMeeting();
        QCOMPARE(tokens.count(), 0);
        router.newMeeting();
        QCOMPARE(tokens.count(), 1);
        QCOMPARE(destinations.count(), 2);
    }

    void assigningTheSameDestinationNotifiesAndPersists()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        store.remove(QLatin1String(MeetRouter::LastDestinationKey));
        QSignalSpy tokens(&router, &MeetRouter::reloadTokenChanged);
        QSignalSpy destinations(&router, &MeetRouter::destinationChanged);

        router.setDestination(Destination::home());
        QCOMPARE(destinations.count(), 1);
        QCOMPARE(tokens.count(), 0);
        QCOMPARE(store.string(QLatin1String(MeetRouter::LastDestinationKey)), u"https://meet.google.com/"_s);
    }

    void reloadGivesAFreshToken()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        QSignalSpy tokens(&router, &MeetRouter::reloadTokenChanged);
        const QUuid before = router.reloadToken();
        router.reload();
        QCOMPARE(tokens.count(), 1);
        QVERIFY(router.reloadToken() != before);
        QVERIFY(!router.reloadToken().isNull());
    }

    void restoresLastDestination_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("expectedUrl");
        QTest::addColumn<bool>("isJoin");

        QTest::newRow("meeting") << QJsonValue(u"https://meet.google.com/abc-defg-hij"_s)
                                 << "https://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("calendar becomes a join")
            << QJsonValue(u"https://calendar.google.com/calendar/u/0/r/week"_s)
            << "https://calendar.google.com/calendar/u/0/r/week" << true;
        QTest::newRow("sign-in path in capitals")
            << QJsonValue(u"https://meet.google.com/x/SignIn"_s) << "https://meet.google.com/" << false;
        QTest::newRow("sign-in host") << QJsonValue(u"https://accounts.google.com/o/oauth2/v2/auth?x=1"_s)
                                      << "https://meet.google.com/" << false;
        QTest::newRow("other site") << QJsonValue(u"https://example.com/"_s) << "https://meet.google.com/"
                                    << false;
        QTest::newRow("not a URL") << QJsonValue(u"http://exa mple.com/"_s) << "https://meet.google.com/"
                                   << false;
        QTest::newRow("script URL under the root domain")
            << QJsonValue(u"javascript://www.google.com/%0Aalert(document.cookie)"_s)
            << "https://meet.google.com/" << false;
        QTest::newRow("credentials are not restored")
            << QJsonValue(u"https://user:secret@meet.google.com/abc-defg-hij"_s)
            << "https://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("wrong type") << QJsonValue(42) << "https://meet.google.com/" << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "https://meet.google.com/" << false;
    }

    void restoresLastDestination()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, expectedUrl);
        QFETCH(bool, isJoin);

        const QString path = nextStorePath();
        {
            KeyValueStore store(path);
            store.setValue(QLatin1String(MeetRouter::LastDestinationKey), stored);
        }
        KeyValueStore store(path);
        MeetRouter router(store);
        QCOMPARE(router.destination().url().toString(), expectedUrl);
        QCOMPARE(router.destination().kind() == Destination::Kind::Join, isJoin);
    }

    void joinFieldFocusProxy()
    {
        KeyValueStore store(nextStorePath());
        MeetRouter router(store);
        QVERIFY(!router.focusJoinField());
        int focused = 0;
        router.setJoinFieldFocusProxy([&focused] { ++focused; });
        QVERIFY(router.focusJoinField());
        QCOMPARE(focused, 1);
        router.clearJoinFieldFocusProxy();
        QVERIFY(!router.focusJoinField());
        QCOMPARE(focused, 1);
    }
};

QTEST_GUILESS_MAIN(TestMeetRouter)
#include "tst_meetrouter.moc"
