// Tavlo's screen-share channel, reached as a page reaches it: a WebSocket on
// 127.0.0.1 that answers only a connection presenting the launch's secret
// from an https page of a host that may use the camera. Every other
// connection is closed before anything is shared.
#include "gui/platform/ScreenCastService.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;

class TestScreenCastChannel final : public QObject
{
    Q_OBJECT

    QUrl m_channel;
    QString m_secret;

private Q_SLOTS:
    void initTestCase()
    {
        // Tavlo shares screens itself in a Wayland session (as its
        // environment says) whose engine cannot capture.
        qputenv("XDG_SESSION_TYPE", "wayland");
        qunsetenv("TAVLO_SCREEN_SHARE");
        if (!Tavlo::ScreenCastService::shared().sharesScreens())
            QSKIP(
                "Tavlo does not share screens itself here (its engine captures, or GStreamer has no PipeWire "
                "source)");
        m_channel = Tavlo::ScreenCastService::shared().channelUrl();
        QCOMPARE(m_channel.scheme(), u"ws"_s);
        QCOMPARE(m_channel.host(), u"127.0.0.1"_s);
        m_secret = QUrlQuery(m_channel).queryItemValue(u"secret"_s);
        QVERIFY(m_secret.size() >= 64);
        QCOMPARE(Tavlo::ScreenCastService::shared().channelUrl(), m_channel);
    }

    void answersOnlyThePageWithTheSecret_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("secret"); // "@" stands for the launch's secret
        QTest::addColumn<bool>("answered");
        const QString meet = u"https://meet.google.com"_s;
        QTest::newRow("the meeting page") << meet << u"@"_s << true;
        QTest::newRow("another page of a camera host") << u"https://accounts.google.com"_s << u"@"_s << true;
        QTest::newRow("wrong secret") << meet << QString(64, u'0') << false;
        QTest::newRow("secret with its last character changed") << meet << u"@~"_s << false;
        QTest::newRow("secret and more") << meet << u"@0"_s << false;
        QTest::newRow("secret cut short") << meet << u"@-"_s << false;
        QTest::newRow("no secret") << meet << QString() << false;
        QTest::newRow("other site") << u"https://example.org"_s << u"@"_s << false;
        QTest::newRow("lookalike site") << u"https://meet.google.com.example.org"_s << u"@"_s << false;
        QTest::newRow("meeting host over http") << u"http://meet.google.com"_s << u"@"_s << false;
        QTest::newRow("local page") << u"http://127.0.0.1:8080"_s << u"@"_s << false;
        QTest::newRow("opaque origin") << u"null"_s << u"@"_s << false;
        QTest::newRow("no origin (another program)") << QString() << u"@"_s << false;
    }

    void answersOnlyThePageWithTheSecret()
    {
        QFETCH(QString, origin);
        QFETCH(QString, secret);
        QFETCH(bool, answered);
        if (secret == u"@~"_s)
            secret = m_secret.chopped(1) + (m_secret.endsWith(u'0') ? u'1' : u'0');
        else if (secret == u"@-"_s)
            secret = m_secret.chopped(1);
        else
            secret.replace(u"@"_s, m_secret);

        QUrl url = m_channel;
        QUrlQuery query;
        if (!secret.isNull())
            query.addQueryItem(u"secret"_s, secret);
        url.setQuery(query);
        QWebSocket socket(origin);
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(url);
        QVERIFY(connected.wait(10000));
        if (!answered) {
            QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
            QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        // An answered page stays connected, and the channel takes its
        // messages: a stop before any share closes it normally.
        QVERIFY(!disconnected.wait(500));
        socket.sendTextMessage(u"{\"type\":\"stop\"}"_s);
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
        QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    }
};

QTEST_GUILESS_MAIN(TestScreenCastChannel)
#include "tst_screencastchannel.moc"
