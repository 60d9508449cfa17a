// Sharing the screen from a Meet page in the real program, on a Wayland
// desktop whose web engine cannot capture: Tavlo asks the desktop's
// ScreenCast portal, reads the PipeWire stream and hands the page a live
// video track. The desktop is sway on its headless back end with PipeWire
// and the portal (support/screencast-session.sh); a painter window of this
// program fills the output with the colours the test picks, and the page
// reports what its track shows.
#include "TavloProcess.h"

#include "core/app/AppInfo.h"
#include "support/EnvironmentFile.h"
#include "support/LocalWebServer.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

const QString MeetHost = QString::fromLatin1(Tavlo::AppInfo::MeetHost);
const QString SharePath = u"/sha-rest-est"_s;
const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalSessions = u"/org/freedesktop/portal/desktop/session"_s;

// The meeting page's stand-in: shares the screen as soon as it loads, reads
// its track's frames and reports the colour at (1500, 800) whenever it
// changes; in the first round it stops the track itself once it has seen
// the colour the test names as the last one (the screen may still show it
// when a later round starts). Every report carries the share's round; the next
// round starts when the test's command names it.
QByteArray sharePage()
{
    return R"HTML(<!doctype html><title>Share</title><body><script>
const report = (data) => fetch('/report?' + new URLSearchParams(data));
const share = async (round) => {
  let stream;
  try {
    // The fourth share asks for at most two frames a second, as a page
    // showing slides may.
    const video = round === 4 ? { frameRate: { max: 2 } } : true;
    stream = await navigator.mediaDevices.getDisplayMedia({ video, audio: false });
  } catch (e) {
    report({ round, event: 'error', name: e.name });
    return;
  }
  const track = stream.getVideoTracks()[0];
  track.addEventListener('ended', () => report({ round, event: 'ended', state: track.readyState }));
  report({ round, event: 'started', kind: track.kind, state: track.readyState,
           rate: track.getSettings().frameRate });
  const reader = new MediaStreamTrackProcessor({ track }).readable.getReader();
  const canvas = new OffscreenCanvas(1, 1);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  let last = '';
  let frames = 0;
  for (;;) {
    const { value: frame, done } = await reader.read();
    if (done) break;
    ++frames;
    context.drawImage(frame, 1500, 800, 1, 1, 0, 0, 1, 1);
    const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
    const width = frame.displayWidth, height = frame.displayHeight;
    frame.close();
    const colour = [r, g, b].join(',');
    if (colour === last) continue;
    last = colour;
    report({ round, event: 'frame', r, g, b, width, height, frames, at: Math.round(performance.now()) });
    if (round === 1 && r < 40 && g < 40 && b > 200) {
      track.stop();
      report({ round, event: 'stopped', state: track.readyState });
      break;
    }
  }
};
(async () => {
  for (let round = 1; ; ++round) {
    await share(round);
    const next = 'share ' + (round + 1);
    while ((await (await fetch('/command')).text()) !== next)
      await new Promise((resolve) => setTimeout(resolve, 200));
  }
})();
</script></body>)HTML";
}

// The painter: a window of this program on the shared desktop, filled with
// each colour read from standard input.
int runPainter(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"tavlo-screencast-painter"_s);
    class Painter final : public QRasterWindow
    {
    public:
        QColor colour = Qt::black;

    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), colour); }
    } window;
    window.resize(1920, 1080);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        window.colour = QColor(QString::fromLatin1(line).trimmed());
        window.update();
    });
    return app.exec();
}

} // namespace

class E2eScreenShareTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_desktop;
    QProcess m_painter;
    QTemporaryDir m_folder;
    QHash<QString, QString> m_desktopEnvironment;
    QList<QUrlQuery> m_reports;
    std::unique_ptr<TempUserDirs> m_dirs;
    std::unique_ptr<TavloProcess> m_tavlo;

    QByteArray m_command;

    void paint(const QString &colour) { m_painter.write(colour.toLatin1() + '\n'); }

    // The first report of the share's round and event that satisfies the
    // check.
    std::optional<QUrlQuery> waitForReport(int round, const QString &event,
                                           std::function<bool(const QUrlQuery &)> check = {},
                                           int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (const QUrlQuery &report : std::as_const(m_reports)) {
                if (report.queryItemValue(u"round"_s).toInt() == round &&
                    report.queryItemValue(u"event"_s) == event && (!check || check(report)))
                    return report;
            }
            if (timer.elapsed() >= timeoutMs)
                return std::nullopt;
            QTest::qWait(50);
        }
    }

    // Paints the screen in the colour until a frame of that colour reaches
    // the page: a repaint gives the desktop a new frame to send, should the
    // one after the first paint have been taken before it showed.
    std::optional<QUrlQuery> paintUntilSeen(int round, const QString &colour, int timeoutMs = 30000)
    {
        const QColor wanted(colour);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            paint(colour);
            if (auto seen = waitForReport(
                    round, u"frame"_s,
                    [&](const QUrlQuery &r) { return near(r, wanted.red(), wanted.green(), wanted.blue()); },
                    1000))
                return seen;
        }
        return std::nullopt;
    }

    int portalSessionsClosed() const { return int(portalLog().count(u"dbus: session closed"_s)); }

    // The children of an object of the portal, as it introspects them.
    static QStringList portalChildren(const QString &path)
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(PortalService, path, u"org.freedesktop.DBus.Introspectable"_s,
                                           u"Introspect"_s),
            QDBus::Block, 10000);
        QStringList children;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return children;
        QXmlStreamReader xml(reply.arguments().value(0).toString());
        int depth = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (++depth == 2 && xml.name() == u"node"_s)
                    children << xml.attributes().value(u"name"_s).toString();
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        return children;
    }

    // The sessions the portal has open, for any program: the objects under
    // .../session/<program>/<token>.
    static QStringList portalSessions()
    {
        QStringList sessions;
        for (const QString &program : portalChildren(PortalSessions)) {
            for (const QString &token : portalChildren(PortalSessions + u'/' + program))
                sessions << PortalSessions + u'/' + program + u'/' + token;
        }
        return sessions;
    }

    // The desktop's PipeWire objects, as pw-dump lists them.
    QJsonArray pipeWireObjects() const
    {
        QProcess dump;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PIPEWIRE_RUNTIME_DIR"_s, m_desktopEnvironment.value(u"XDG_RUNTIME_DIR"_s));
        dump.setProcessEnvironment(environment);
        dump.start(u"pw-dump"_s, QStringList());
        if (!dump.waitForFinished(15000) || dump.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    }

    static qint64 number(const QJsonValue &value)
    {
        return value.isString() ? value.toString().toLongLong() : value.toInteger();
    }

    // Tavlo's streams on the desktop's PipeWire, by name.
    QStringList tavloStreams() const
    {
        const QJsonArray objects = pipeWireObjects();
        if (objects.isEmpty())
            return {u"(pw-dump failed)"_s};
        // Tavlo's stream belongs to its connections to PipeWire: the portal
        // makes them (they carry the portal's credentials) and Tavlo names
        // its own process on them.
        QList<qint64> tavloClients;
        for (const QJsonValue &object : objects) {
            if (object[u"type"_s].toString() == u"PipeWire:Interface:Client"_s &&
                number(object[u"info"_s][u"props"_s][u"application.process.id"_s]) == m_tavlo->pid())
                tavloClients << number(object[u"id"_s]);
        }
        QStringList nodes;
        for (const QJsonValue &object : objects) {
            if (object[u"type"_s].toString() != u"PipeWire:Interface:Node"_s)
                continue;
            const QJsonObject properties = object[u"info"_s][u"props"_s].toObject();
            if (tavloClients.contains(number(properties.value(u"client.id"_s))))
                nodes << properties.value(u"node.name"_s).toString() + u" ("_s +
                             properties.value(u"media.class"_s).toString() + u')';
        }
        return nodes;
    }

    static bool near(const QUrlQuery &report, int r, int g, int b)
    {
        auto close = [&](const char *key, int expected) {
            return qAbs(report.queryItemValue(QString::fromLatin1(key)).toInt() - expected) <= 6;
        };
        return close("r", r) && close("g", g) && close("b", b);
    }

    QString reportsSeen() const
    {
        QStringList all;
        for (const QUrlQuery &report : m_reports)
            all << report.toString();
        return all.join(u'\n');
    }

    QString portalLog() const
    {
        QFile log(m_desktopEnvironment.value(u"TAVLO_SCREENCAST_LOGS"_s) + u"/portal-wlr.log"_s);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The desktop, on this program's own session bus; it stays up until
        // its command (which writes its environment and waits) ends.
        const QString environmentFile = m_folder.filePath(u"desktop.env"_s);
        m_desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TAVLO_SCREENCAST_SHIM"_s, QString::fromLatin1(TAVLO_SCREENCAST_SHIM));
        m_desktop.setProcessEnvironment(environment);
        m_desktop.start(u"bash"_s, {QString::fromLatin1(TAVLO_SCREENCAST_SESSION), u"bash"_s, u"-c"_s,
                                    u"env -0 > \"$0.part\" && mv \"$0.part\" \"$0\" && cat >/dev/null"_s,
                                    environmentFile});
        QVERIFY(m_desktop.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(environmentFile) || m_desktop.state() == QProcess::NotRunning,
                                 60000);
        const auto reported = Tavlo::Test::readEnvironmentFile(environmentFile);
        QVERIFY(reported);
        m_desktopEnvironment = *reported;
        const QString unavailable = m_desktopEnvironment.value(u"TAVLO_SCREENCAST_UNAVAILABLE"_s);
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(u"no Wayland desktop that shares its screen here: "_s + unavailable));
        // By absolute path: the programs get runtime folders of their own.
        const QString wayland = m_desktopEnvironment.value(u"XDG_RUNTIME_DIR"_s) + u'/' +
                                m_desktopEnvironment.value(u"WAYLAND_DISPLAY"_s);

        QProcessEnvironment painterEnvironment = QProcessEnvironment::systemEnvironment();
        painterEnvironment.remove(u"DISPLAY"_s);
        painterEnvironment.insert(u"WAYLAND_DISPLAY"_s, wayland);
        painterEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        m_painter.setProcessEnvironment(painterEnvironment);
        m_painter.setProcessChannelMode(QProcess::ForwardedChannels);
        m_painter.start(QCoreApplication::applicationFilePath(), {u"--paint"_s});
        QVERIFY(m_painter.waitForStarted());
        paint(u"#204080"_s);

        LocalWebServer &sites = E2eSession::instance().sites();
        sites.setPage(MeetHost, SharePath, sharePage());
        sites.setHandler(MeetHost, u"/command"_s, [this](const QHttpServerRequest &) {
            LocalWebServer::Response response;
            response.contentType = "text/plain";
            response.body = m_command;
            return response;
        });
        sites.setHandler(MeetHost, u"/report"_s, [this](const QHttpServerRequest &request) {
            m_reports.append(request.query());
            LocalWebServer::Response response;
            response.contentType = "text/plain";
            response.body = "ok";
            return response;
        });

        m_dirs = std::make_unique<TempUserDirs>();
        TavloProcess::writeSettings(*m_dirs, {{u"onboardingCompleted"_s, true}});
        m_tavlo = std::make_unique<TavloProcess>(*m_dirs);
        m_tavlo->setEnvironment(u"WAYLAND_DISPLAY"_s, wayland);
        m_tavlo->setEnvironment(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        m_tavlo->setEnvironment(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
        m_tavlo->setEnvironment(u"DISPLAY"_s, QString());
        m_tavlo->setArguments({u"https://"_s + MeetHost + SharePath});
        QString error;
        QVERIFY2(m_tavlo->start(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_tavlo && m_tavlo->isRunning()) {
            QVERIFY(m_tavlo->quitFromMenu());
            m_tavlo->waitForExit();
        }
        m_tavlo.reset();
        m_dirs.reset();
        if (m_painter.state() != QProcess::NotRunning) {
            m_painter.closeWriteChannel();
            if (!m_painter.waitForFinished(10000))
                m_painter.kill();
        }
        if (m_desktop.state() != QProcess::NotRunning) {
            m_desktop.closeWriteChannel();
            if (!m_desktop.waitForFinished(30000))
                m_desktop.kill();
        }
    }

    // The page gets a live track whose frames are the screen as it is drawn,
    // and stopping the track ends the desktop's sharing session.
    void pageTrackShowsTheScreenUntilStopped()
    {
        const auto started = waitForReport(1, u"started"_s, {}, 60000);
        QVERIFY2(started, qPrintable(waitForReport(1, u"error"_s, {}, 0)
                                         .value_or(QUrlQuery(u"name=no answer"_s))
                                         .queryItemValue(u"name"_s)));
        QCOMPARE(started->queryItemValue(u"kind"_s), u"video"_s);
        QCOMPARE(started->queryItemValue(u"state"_s), u"live"_s);

        // The screen repaints: its colour reaches the page, at the screen's
        // size.
        const auto red = paintUntilSeen(1, u"#e01010"_s);
        QVERIFY2(red, qPrintable(reportsSeen()));
        QCOMPARE(red->queryItemValue(u"width"_s), u"1920"_s);
        QCOMPARE(red->queryItemValue(u"height"_s), u"1080"_s);
        QVERIFY2(paintUntilSeen(1, u"#10c020"_s), qPrintable(reportsSeen()));

        // While it lasts, the portal has the session and PipeWire Tavlo's
        // stream.
        QCOMPARE(portalSessions().size(), 1);
        const QStringList streams = tavloStreams();
        QVERIFY2(!streams.isEmpty() && !streams.contains(u"(pw-dump failed)"_s),
                 qPrintable(streams.join(u", "_s)));

        // Blue makes the page stop its track.
        const int closedBefore = portalSessionsClosed();
        QVERIFY2(paintUntilSeen(1, u"#1010f0"_s), qPrintable(reportsSeen()));
        const auto stopped = waitForReport(1, u"stopped"_s);
        QVERIFY2(stopped, qPrintable(reportsSeen()));
        QCOMPARE(stopped->queryItemValue(u"state"_s), u"ended"_s);
        QTRY_VERIFY_WITH_TIMEOUT(portalSessionsClosed() > closedBefore, 15000);
        // Nothing of the share is left: no session at the portal, no stream.
        QTRY_COMPARE_WITH_TIMEOUT(portalSessions(), QStringList(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tavloStreams(), QStringList(), 15000);
    }

    // The desktop's picker closed without a choice: the page's request is
    // refused as a user's refusal, and Tavlo leaves no session open.
    void declinedPickerRefusesThePage()
    {
        QFile decline(m_desktopEnvironment.value(u"TAVLO_SCREENCAST_DECLINE"_s));
        QVERIFY(decline.open(QIODevice::WriteOnly));
        decline.close();
        const int closedBefore = portalSessionsClosed();
        m_command = "share 2";
        const auto refused = waitForReport(2, u"error"_s, {}, 60000);
        QVERIFY(decline.remove());
        QVERIFY2(refused, qPrintable(reportsSeen()));
        QCOMPARE(refused->queryItemValue(u"name"_s), u"NotAllowedError"_s);
        QVERIFY(!waitForReport(2, u"started"_s, {}, 0));
        QTRY_VERIFY_WITH_TIMEOUT(portalSessionsClosed() > closedBefore, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(portalSessions(), QStringList(), 15000);
    }

    // The desktop ends the share (its sharing indicator): the back end
    // closes its session and announces it, the portal tells Tavlo, and the
    // page's track ends as a browser's capture does, with an "ended" event;
    // nothing of the share is left.
    void desktopEndingTheShareEndsTheTrack()
    {
        m_command = "share 3";
        const auto started = waitForReport(3, u"started"_s, {}, 60000);
        QVERIFY2(started, qPrintable(reportsSeen()));
        QVERIFY2(paintUntilSeen(3, u"#e0c010"_s), qPrintable(reportsSeen()));
        const QStringList streams = tavloStreams();
        QVERIFY2(!streams.isEmpty() && !streams.contains(u"(pw-dump failed)"_s),
                 qPrintable(streams.join(u", "_s)));
        const QStringList sessions = portalSessions();
        QCOMPARE(sessions.size(), 1);

        // The back end's own session object, at the same path as the
        // portal's.
        const QDBusMessage closed = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.freedesktop.impl.portal.desktop.wlr"_s, sessions.first(),
                                           u"org.freedesktop.impl.portal.Session"_s, u"Close"_s),
            QDBus::Block, 10000);
        QCOMPARE(closed.type(), QDBusMessage::ReplyMessage);

        const auto ended = waitForReport(3, u"ended"_s);
        QVERIFY2(ended, qPrintable(reportsSeen()));
        QCOMPARE(ended->queryItemValue(u"state"_s), u"ended"_s);
        QVERIFY(!waitForReport(3, u"stopped"_s, {}, 0));
        QTRY_COMPARE_WITH_TIMEOUT(portalSessions(), QStringList(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tavloStreams(), QStringList(), 15000);
    }

    // A page that asks for at most two frames a second gets no more, however
    // fast the screen changes: Tavlo sends fewer, it does not just drop them
    // in the page.
    void pageGetsTheFrameRateItAskedFor()
    {
        m_command = "share 4";
        const auto started = waitForReport(4, u"started"_s, {}, 60000);
        QVERIFY2(started, qPrintable(reportsSeen()));
        QCOMPARE(started->queryItemValue(u"rate"_s).toDouble(), 2.0);
        QVERIFY2(paintUntilSeen(4, u"#e01010"_s), qPrintable(reportsSeen()));

        // A new colour every 50 ms for 3 s: every frame the page gets is a
        // new colour, and so a report.
        const auto framesSoFar = [this] {
            int frames = 0;
            for (const QUrlQuery &report : std::as_const(m_reports)) {
                if (report.queryItemValue(u"round"_s).toInt() == 4 &&
                    report.queryItemValue(u"event"_s) == u"frame")
                    frames = qMax(frames, report.queryItemValue(u"frames"_s).toInt());
            }
            return frames;
        };
        const int before = framesSoFar();
        QElapsedTimer painting;
        painting.start();
        for (int i = 0; painting.elapsed() < 3000; ++i) {
            paint(QColor::fromHsv((i * 37) % 360, 200, 230).name());
            QTest::qWait(50);
        }
        const qint64 paintedMs = painting.elapsed();
        QTest::qWait(600); // the last frame on its way
        const int frames = framesSoFar() - before;
        // Two a second over the time painted, and one that may have been
        // asked for just before it began and one as it ended.
        QVERIFY2(frames >= 2, qPrintable(reportsSeen()));
        QVERIFY2(frames <= 2 * (paintedMs + 600) / 1000 + 2,
                 qPrintable(u"%1 frames in %2 ms\n"_s.arg(frames).arg(paintedMs) + reportsSeen()));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--paint") == 0)
        return runPainter(argc, argv);
    E2eScreenShareTest test;
    return E2eSession::exec(argc, argv, test);
}

#include "tst_e2e_screenshare.moc"
