// The page script that stands in for getDisplayMedia where Tavlo shares the
// screen itself, run in the real web engine on a meeting page. A small
// WebSocket server plays Tavlo's side of the channel (the real one needs a
// desktop's ScreenCast portal; the end-to-end test runs it on one), so these
// cases see what the script asks for and what the page gets.
#include "core/web/ScreenShareScript.h"
#include "support/LocalWebServer.h"
#include "support/TempUserDirs.h"
#include "support/WebEngineTest.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <memory>

using namespace Qt::StringLiterals;
using Tavlo::Test::LocalWebServer;

namespace {

LocalWebServer *g_sites = nullptr;
constexpr char MeetHost[] = "meet.google.com";

// One I420 frame as Tavlo sends it: the header, then the three planes.
QByteArray frameMessage(int width, int height)
{
    // Sizes follow the I420 layout: a full-size Y plane, then U and V at half width and half
    // height. For 64×48: strideY 64, strideUV 32, offsetU 64·48 = 3072, offsetV 3072 + 32·24 =
    // 3840, and the message is FrameHeaderSize + 3840 + 768 bytes.
    const int strideY = width, strideUV = width / 2;
    const int offsetU = strideY * height, offsetV = offsetU + strideUV * (height / 2);
    // Every byte starts as 0x80; only the header at the front is then overwritten, so the planes
    // keep that value.
    QByteArray message(Tavlo::Web::ScreenShare::FrameHeaderSize + offsetV + strideUV * (height / 2), '\x80');
    const quint32 fields[] = {Tavlo::Web::ScreenShare::FrameMagic,
                              quint32(width),
                              quint32(height),
                              quint32(strideY),
                              quint32(strideUV),
                              quint32(offsetU),
                              quint32(offsetV),
                              0};
    // The eight 32-bit fields go little-endian at bytes 0–31 in the order above, with the last one
    // zero.
    for (int i = 0; i < 8; ++i)
        qToLittleEndian(fields[i], message.data() + 4 * i);
    // A 64-bit zero at byte 32 ends the written header, so these writes need FrameHeaderSize to be
    // at least 40.
    qToLittleEndian(quint64(0), message.data() + 32);
    return message;
}

} // namespace

class TestScreenShareScript final : public QObject
{
    Q_OBJECT

    QWebSocketServer m_channel{u"tavlo-test-channel"_s, QWebSocketServer::NonSecureMode};
    // Sockets taken from the server are deleted by cleanup after each test, so each test starts
    // with an empty list. The refused cases rely on that.
    QList<QWebSocket *> m_sockets;
    // Text from every socket, in arrival order. The first entry is read as the start message.
    QStringList m_messages;
    std::unique_ptr<QWebEngineProfile> m_profile;
    // Declared after the profile it uses; cleanupTestCase resets the page first.
    std::unique_ptr<QWebEnginePage> m_page;

    // Runs the script asynchronously and spins the event loop for up to 10 s. If the page never
    // answers, it only warns and returns an invalid QVariant, which callers then see as empty,
    // false or zero.
    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool done = false;
        m_page->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            qWarning("the page did not answer");
        return result;
    }

    // Calls getDisplayMedia with these options (a JavaScript expression) and
    // waits for its outcome: "stream", or the name of the error.
    QString share(const QString &options)
    {
        // Clears the last outcome and track first, so an earlier test's result cannot satisfy the
        // poll below. The trailing true makes the evaluation yield a plain value rather than the
        // pending promise.
        evaluate(u"window.outcome = ''; window.track = null;"
                 "navigator.mediaDevices.getDisplayMedia("_s +
                 options +
                 u").then(function (s) { window.track = s.getVideoTracks()[0]; window.outcome = 'stream'; },"
                 " function (e) { window.outcome = e.name; }); true"_s);
        // Polls the page until the promise settles. After 10 s it returns an empty string, which
        // fails any comparison with an expected outcome.
        QString outcome;
        (void)QTest::qWaitFor(
            [&] {
                outcome = evaluate(u"window.outcome"_s).toString();
                return !outcome.isEmpty();
            },
            10000);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Listens on an ephemeral port of the loopback interface; the chosen port goes into the
        // channel URL below.
        QVERIFY(m_channel.listen(QHostAddress::LocalHost));
        connect(&m_channel, &QWebSocketServer::newConnection, this, [this] {
            // Drains every pending connection, since one signal may stand for several.
            while (QWebSocket *socket = m_channel.nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QWebSocket::textMessageReceived, this,
                        [this](const QString &message) { m_messages.append(message); });
            }
        });
        const QUrl channel(u"ws://127.0.0.1:%1/channel"_s.arg(m_channel.serverPort()));

        // A fresh profile keeps the injected script and the routed host away from any other
        // profile.
        m_profile = std::make_unique<QWebEngineProfile>();
        QWebEngineScript script;
        script.setName(u"screenShare"_s);
        // Injected at document creation in the main world, so getDisplayMedia is already replaced
        // before the meeting page's own scripts run.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(Tavlo::Web::ScreenShare::pageScript(channel));
        m_profile->scripts()->insert(script);
        m_page = std::make_unique<QWebEnginePage>(m_profile.get());
        // The page is served by the local HTTPS site that main routes the meeting host to.
        g_sites->setPage(QString::fromLatin1(MeetHost), u"/"_s,
                         "<!doctype html><html><head><title>Meet</title></head><body></body></html>");
        QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
        m_page->load(QUrl(u"https://meet.google.com/"_s));
        QVERIFY(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
        QVERIFY(loaded.first().first().toBool());
        // Checked only after the load, since the script's replacement depends on this API in the
        // real page.
        if (evaluate(u"typeof MediaStreamTrackGenerator"_s).toString() != u"function")
            QSKIP("this engine has no MediaStreamTrackGenerator, which the script needs");
    }

    void cleanup()
    {
        // Stops any track left by the test, so a share does not run into the next one.
        evaluate(u"if (window.track) window.track.stop(); true"_s);
        // The list is emptied before its sockets are deleted.
        qDeleteAll(std::exchange(m_sockets, {}));
        m_messages.clear();
    }

    void cleanupTestCase()
    {
        m_page.reset();
        m_profile.reset();
    }

    // What a page may ask for, and what the script makes of it: the message
    // that starts the share, or the error a browser gives.
    void optionsTakenAsABrowserDoes_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("outcome");    // "stream" or an error's name
        QTest::addColumn<QVariant>("askedRate"); // in the start message; invalid: none

        QTest::newRow("no options") << QString() << u"stream"_s << QVariant();
        QTest::newRow("video") << u"{video: true}"_s << u"stream"_s << QVariant();
        QTest::newRow("video and audio") << u"{video: true, audio: true}"_s << u"stream"_s << QVariant();
        QTest::newRow("a frame rate") << u"{video: {frameRate: 5}}"_s << u"stream"_s << QVariant(5.0);
        // An upper bound wins over the hoped-for value: ideal 5 with max 10 asks for 10.
        QTest::newRow("the most frames")
            << u"{video: {frameRate: {ideal: 5, max: 10}}}"_s << u"stream"_s << QVariant(10.0);
        // With no max, the ideal value is sent, and a width upper bound does not cause a refusal.
        QTest::newRow("the frames hoped for")
            << u"{video: {frameRate: {ideal: 12}, width: {max: 1280}}}"_s << u"stream"_s << QVariant(12.0);
        QTest::newRow("no video") << u"{video: false}"_s << u"TypeError"_s << QVariant();
        QTest::newRow("audio alone") << u"{audio: true, video: false}"_s << u"TypeError"_s << QVariant();
        // Least values, exact values, advanced sets and exact audio settings are all refused with
        // TypeError, as is a non-object.
        QTest::newRow("a least width") << u"{video: {width: {min: 640}}}"_s << u"TypeError"_s << QVariant();
        QTest::newRow("an exact frame rate")
            << u"{video: {frameRate: {exact: 5}}}"_s << u"TypeError"_s << QVariant();
        QTest::newRow("advanced constraints")
            << u"{video: {advanced: [{width: 640}]}}"_s << u"TypeError"_s << QVariant();
        QTest::newRow("exact audio") << u"{video: true, audio: {sampleRate: {exact: 48000}}}"_s
                                     << u"TypeError"_s << QVariant();
        QTest::newRow("not an object") << u"'screen'"_s << u"TypeError"_s << QVariant();
    }

    void optionsTakenAsABrowserDoes()
    {
        QFETCH(QString, options);
        QFETCH(QString, outcome);
        QFETCH(QVariant, askedRate);
        // Tavlo's side answers the start at once.
        QMetaObject::Connection answer = connect(&m_channel, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = m_sockets.constLast();
            connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &message) {
                if (message.contains(u"\"start\""_s))
                    socket->sendTextMessage(u"{\"type\":\"started\"}"_s);
            });
        });
        const QString got = share(options);
        // Disconnected so later tests do not get this answering handler as well.
        disconnect(answer);
        QCOMPARE(got, outcome);
        if (outcome != u"stream") {
            // Refused before Tavlo is asked anything.
            QVERIFY(m_sockets.isEmpty());
            return;
        }
        QVERIFY(!m_messages.isEmpty());
        const QJsonObject start = QJsonDocument::fromJson(m_messages.constFirst().toUtf8()).object();
        QCOMPARE(start.value(u"type"_s).toString(), u"start"_s);
        // frameRate appears in the start message only when the page asked for a rate.
        QCOMPARE(start.contains(u"frameRate"_s), askedRate.isValid());
        if (askedRate.isValid())
            QCOMPARE(start.value(u"frameRate"_s).toDouble(), askedRate.toDouble());
    }

    // The track tells what is shared, as a captured one does, and ends when
    // Tavlo says the share has ended.
    void trackTellsWhatIsShared()
    {
        // Also answers each "next" request with one 64×48 frame, so the script receives frames
        // only when it asks.
        QMetaObject::Connection answer = connect(&m_channel, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = m_sockets.constLast();
            connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &message) {
                if (message.contains(u"\"start\""_s))
                    socket->sendTextMessage(u"{\"type\":\"started\"}"_s);
                else if (message.contains(u"\"next\""_s))
                    socket->sendBinaryMessage(frameMessage(64, 48));
            });
        });
        QCOMPARE(share(u"{video: {frameRate: 5}}"_s), u"stream"_s);
        disconnect(answer);
        // Retries until the first frame has arrived; the width comes from that frame's header.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(u"window.track.getSettings().width"_s).toInt(), 64, 10000);
        const QVariantMap settings = evaluate(u"window.track.getSettings()"_s).toMap();
        QCOMPARE(settings.value(u"height"_s).toInt(), 48);
        // The reported rate is the one asked for, not one measured from frames.
        QCOMPARE(settings.value(u"frameRate"_s).toDouble(), 5.0);
        QCOMPARE(evaluate(u"window.track.readyState"_s).toString(), u"live"_s);

        evaluate(u"window.endedSeen = false;"
                 "window.track.addEventListener('ended', function () { window.endedSeen = true; }); true"_s);
        QVERIFY(!m_sockets.isEmpty());
        // Tavlo's side alone ends the share here; the page does not stop the track.
        m_sockets.constLast()->sendTextMessage(u"{\"type\":\"ended\"}"_s);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(u"window.endedSeen"_s).toBool(), 10000);
        QCOMPARE(evaluate(u"window.track.readyState"_s).toString(), u"ended"_s);
    }

    // Tavlo's limits on the rate a page asks for.
    void framesPerSecond_data()
    {
        QTest::addColumn<QJsonValue>("asked");
        QTest::addColumn<double>("sent");
        using Tavlo::Web::ScreenShare::MaxFramesPerSecond;
        using Tavlo::Web::ScreenShare::MinFramesPerSecond;
        // A missing rate gets the maximum.
        QTest::newRow("not asked") << QJsonValue() << MaxFramesPerSecond;
        QTest::newRow("five") << QJsonValue(5) << 5.0;
        // 0.5 passes unchanged, while 0.001 is raised to the minimum.
        QTest::newRow("a fraction") << QJsonValue(0.5) << 0.5;
        QTest::newRow("the most") << QJsonValue(MaxFramesPerSecond) << MaxFramesPerSecond;
        // 60 is above the maximum and is capped to it.
        QTest::newRow("more than the most") << QJsonValue(60) << MaxFramesPerSecond;
        QTest::newRow("less than the least") << QJsonValue(0.001) << MinFramesPerSecond;
        // Zero, negative and non-numeric values fall back to the maximum, not the minimum.
        QTest::newRow("zero") << QJsonValue(0) << MaxFramesPerSecond;
        QTest::newRow("negative") << QJsonValue(-5) << MaxFramesPerSecond;
        QTest::newRow("a text") << QJsonValue(u"5"_s) << MaxFramesPerSecond;
        QTest::newRow("an object") << QJsonValue(QJsonObject{{u"max"_s, 5}}) << MaxFramesPerSecond;
    }

    void framesPerSecond()
    {
        QFETCH(QJsonValue, asked);
        QFETCH(double, sent);
        QCOMPARE(Tavlo::Web::ScreenShare::framesPerSecond(asked), sent);
    }
};

int main(int argc, char *argv[])
{
    Tavlo::Test::prepareWebEngineProcess();
    Tavlo::Test::TempUserDirs dirs;
    // Qt WebEngine needs this attribute set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tavlo-web-test"_s);

    // The meeting host leads to this server inside this test's engine only.
    LocalWebServer sites;
    QString error;
    // Without the test site, no test can load the meeting page, so the run stops.
    if (!sites.listenHttps(&error))
        qFatal("cannot start the test site: %s", qPrintable(error));
    // Set before qExec, because initTestCase serves the meeting page through it. It is cleared
    // afterwards since the server is a local of main.
    g_sites = &sites;
    // Only the meeting host is routed to the local server.
    Tavlo::Test::routeHostsToSites(sites, {QString::fromLatin1(MeetHost)});

    TestScreenShareScript test;
    const int status = QTest::qExec(&test, argc, argv);
    g_sites = nullptr;
    return status;
}

#include "tst_screensharescript.moc"
