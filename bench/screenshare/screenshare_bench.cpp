// Screen sharing on Wayland through Tavlo's own share: the real tavlo shares
// a 1920x1080 headless sway output (tests/support/screencast-session.sh)
// whose content changes on every frame, and a Meet page stand-in reads its
// track for a while. Reports the frames per second the page's track
// delivered, the delay from a change painted on the screen to the page's
// frame showing it, and the CPU time Tavlo (with its web engine processes)
// spent per second of sharing.
//
//   TAVLO_BENCH_SECONDS=30 tavlo_bench_screenshare
//
// TAVLO_BENCH_FRAMERATE=N makes the page ask for at most N frames a second,
// as Meet may.
#include "../../tests/e2e/TavloProcess.h"

#include "core/app/AppInfo.h"
#include "support/EnvironmentFile.h"
#include "support/LocalWebServer.h"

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
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

// Tavlo is started with this host and path, which serve the bench page.
const QString MeetHost = QString::fromLatin1(Tavlo::AppInfo::MeetHost);
const QString SharePath = u"/ben-chsh-are"_s;

// Uses CLOCK_REALTIME so the painter's stamps, taken in another process, and the page's
// performance.timeOrigin + performance.now() are on one clock and can be subtracted.
double wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The frame number n is painted as the colour (n mod 64) * 4 in red and
// (n / 64 mod 64) * 4 in green, which survives the colour conversions.
QByteArray benchPage(int seconds, double frameRate)
{
    // The script reads the shared track frame by frame and samples one pixel at (1500, 800), below
    // the white bar, to decode the frame number: frame 130 is painted with red (130 % 64) * 4 = 8
    // and green (130 / 64 % 64) * 4 = 8, and round(8 / 4) + 64 * round(8 / 4) gives 130. Every
    // 30th frame it reports progress; after the given seconds it posts every [n, time] pair, or
    // the error if anything failed.
    QByteArray page = R"HTML(<!doctype html><title>Share bench</title><body><script>
(async () => {
  const stream = await navigator.mediaDevices.getDisplayMedia({ video: @VIDEO@ });
  const track = stream.getVideoTracks()[0];
  const reader = new MediaStreamTrackProcessor({ track }).readable.getReader();
  const canvas = new OffscreenCanvas(1, 1);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const seen = [];
  let first = 0, frames = 0;
  for (;;) {
    const { value: frame, done } = await reader.read();
    if (done) break;
    const now = performance.timeOrigin + performance.now();
    context.drawImage(frame, 1500, 800, 1, 1, 0, 0, 1, 1);
    frame.close();
    const [r, g] = context.getImageData(0, 0, 1, 1).data;
    const n = Math.round(r / 4) + 64 * Math.round(g / 4);
    if (!first) first = now;
    ++frames;
    if (frames % 30 === 1) fetch('/progress?' + new URLSearchParams({ frames, n }));
    seen.push([n, now]);
    if (now - first >= @SECONDS@ * 1000) break;
  }
  const last = seen.length ? seen[seen.length - 1][1] : first;
  track.stop();
  await fetch('/result', { method: 'POST', body: JSON.stringify({ frames, seconds: (last - first) / 1000, seen }) });
})().catch((e) => fetch('/result', { method: 'POST', body: JSON.stringify({ error: String(e) }) }));
</script></body>)HTML";
    // A positive frame rate becomes a constraint: 15 gives { frameRate: { max: 15 } }; otherwise
    // the page asks only for video: true.
    page.replace("@SECONDS@", QByteArray::number(seconds));
    page.replace("@VIDEO@", frameRate > 0 ? "{ frameRate: { max: " + QByteArray::number(frameRate) + " } }"
                                          : QByteArray("true"));
    return page;
}

// The moving screen: a full-output window that repaints at the display's
// pace (60 Hz), each frame in the colour of its number with a bar sweeping across
// its top, and writes "n wall-clock-ms" for every frame it paints.
int runPainter(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"tavlo-screencast-painter"_s);
    class Painter final : public QRasterWindow
    {
    public:
        // Counts paints from 1; each paint shows the colour of its number.
        int frame = 0;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            ++frame;
            QPainter painter(this);
            // Blue stays at 128 while red and green carry the number; the 160x200 white bar moves
            // 24 pixels a paint and, on a 1920-wide output, returns to x = 0 every 80 paints.
            painter.fillRect(QRect(QPoint(), size()), QColor((frame % 64) * 4, (frame / 64 % 64) * 4, 128));
            painter.fillRect(QRect((frame * 24) % width(), 0, 160, 200), Qt::white);
            // Flushed at once, so the measuring program reads each stamp while the frame is still
            // recent.
            std::printf("%d %.3f\n", frame, wallMs());
            std::fflush(stdout);
        }
    } window;
    window.resize(1920, 1080);
    window.show();
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &window, [&window] { window.update(); });
    // A 16 ms timer asks for a repaint.
    frames.start(16);
    // Ends with the measuring program, which holds the other end.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        // A read of 0 bytes means end of input, which comes when the measuring program closes its
        // write channel or exits.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

// utime + stime of the process and all its descendants, in seconds.
double cpuSeconds(qint64 root)
{
    // Reads every /proc/<pid>/stat. After the command name, field 1 is the parent and fields 11
    // and 12 are user and system time in clock ticks. Each process is then counted if the root is
    // the process itself or one of its ancestors. A process that has already exited adds nothing.
    const long ticks = sysconf(_SC_CLK_TCK);
    QHash<qint64, qint64> parents;
    QHash<qint64, double> cpu;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Splits after the last ')' because the command name may itself hold spaces or
        // parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parents.insert(pid, fields.at(1).toLongLong());
        cpu.insert(pid, double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks));
    }
    double total = 0;
    for (auto it = cpu.cbegin(); it != cpu.cend(); ++it) {
        // The walk up the parents ends at pid 1, or at 0 when a parent was not read.
        for (qint64 p = it.key(); p > 1; p = parents.value(p, 0)) {
            if (p == root) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

class ScreenShareBench final : public QObject
{
    Q_OBJECT

public:
    // Seconds the page reads the track; main sets this from TAVLO_BENCH_SECONDS.
    int seconds = 30;
    double frameRate = 0; // none asked for

private Q_SLOTS:
    void share()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess desktop;
        const QString environmentFile = folder.filePath(u"desktop.env"_s);
        desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TAVLO_SCREENCAST_SHIM"_s, QString::fromLatin1(TAVLO_SCREENCAST_SHIM));
        desktop.setProcessEnvironment(environment);
        // The session script runs a bash command that writes its environment, NUL-separated, to a
        // .part file and renames it, so the file appears only when complete. Then cat waits on
        // stdin, which keeps the session alive until its write channel is closed at the end.
        desktop.start(u"bash"_s, {QString::fromLatin1(TAVLO_SCREENCAST_SESSION), u"bash"_s, u"-c"_s,
                                  u"env -0 > \"$0.part\" && mv \"$0.part\" \"$0\" && cat >/dev/null"_s,
                                  environmentFile});
        QVERIFY(desktop.waitForStarted());
        // Waits up to 60 seconds for the environment file, or for the script to end without it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(environmentFile) || desktop.state() == QProcess::NotRunning,
                                 60000);
        const auto readEnvironment = Tavlo::Test::readEnvironmentFile(environmentFile);
        QVERIFY(readEnvironment);
        const QHash<QString, QString> desktopEnvironment = *readEnvironment;
        const QString unavailable = desktopEnvironment.value(u"TAVLO_SCREENCAST_UNAVAILABLE"_s);
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(u"no Wayland desktop that shares its screen here: "_s + unavailable));
        // The Wayland socket as a full path, handed to both the painter and Tavlo as
        // WAYLAND_DISPLAY.
        const QString wayland = desktopEnvironment.value(u"XDG_RUNTIME_DIR"_s) + u'/' +
                                desktopEnvironment.value(u"WAYLAND_DISPLAY"_s);

        QProcess painter;
        QProcessEnvironment painterEnvironment = QProcessEnvironment::systemEnvironment();
        // Without DISPLAY, and with the wayland platform, the painter can only open its window on
        // the headless output.
        painterEnvironment.remove(u"DISPLAY"_s);
        painterEnvironment.insert(u"WAYLAND_DISPLAY"_s, wayland);
        painterEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        painter.setProcessEnvironment(painterEnvironment);
        // Maps each frame number the painter printed to the time it was painted; lines that are
        // not two fields are dropped.
        QHash<int, double> painted;
        connect(&painter, &QProcess::readyReadStandardOutput, this, [&] {
            while (painter.canReadLine()) {
                const QList<QByteArray> parts = painter.readLine().trimmed().split(' ');
                if (parts.size() == 2)
                    painted.insert(parts.at(0).toInt(), parts.at(1).toDouble());
            }
        });
        // Runs this same binary; main sends --paint to runPainter.
        painter.start(QCoreApplication::applicationFilePath(), {u"--paint"_s});
        QVERIFY(painter.waitForStarted());

        LocalWebServer &sites = E2eSession::instance().sites();
        sites.setPage(MeetHost, SharePath, benchPage(seconds, frameRate));
        // The handlers outlive this function in the session's server.
        auto result = std::make_shared<QJsonObject>();
        double cpuAtFirst = -1;
        double firstAt = 0;
        sites.setHandler(MeetHost, u"/progress"_s, [](const QHttpServerRequest &request) {
            std::printf("progress: %s\n", qPrintable(request.query().toString()));
            std::fflush(stdout);
            return LocalWebServer::Response{};
        });
        sites.setHandler(MeetHost, u"/result"_s, [result](const QHttpServerRequest &request) {
            *result = QJsonDocument::fromJson(request.body()).object();
            LocalWebServer::Response response;
            response.contentType = "text/plain";
            return response;
        });
        // The one-minute load average before Tavlo starts, or -1 if /proc/loadavg cannot be read.
        const double loadBefore = [] {
            QFile load(u"/proc/loadavg"_s);
            return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0).toDouble() : -1.0;
        }();

        TempUserDirs dirs;
        // Onboarding is marked done so Tavlo opens the given URL and not the first launch's
        // walkthrough.
        TavloProcess::writeSettings(dirs, {{u"onboardingCompleted"_s, true}});
        TavloProcess tavlo(dirs);
        tavlo.setEnvironment(u"WAYLAND_DISPLAY"_s, wayland);
        tavlo.setEnvironment(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        tavlo.setEnvironment(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
        tavlo.setEnvironment(u"DISPLAY"_s, QString());
        tavlo.setArguments({u"https://"_s + MeetHost + SharePath});
        QString error;
        QVERIFY2(tavlo.start(&error), qPrintable(error));
        // CPU is counted from the moment the share has started.
        QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(sites.requestCount(MeetHost, SharePath) >= 1, 60000);
        QTest::qWait(3000);
        cpuAtFirst = cpuSeconds(tavlo.pid());
        firstAt = wallMs();
        // Allows the page's reading time plus 60 seconds for the result to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!result->isEmpty(), (seconds + 60) * 1000);
        const double cpuUsed = cpuSeconds(tavlo.pid()) - cpuAtFirst;
        // CPU is divided by the wall time between the two readings, so the result is in cores and
        // may exceed 1.
        const double cpuWindow = (wallMs() - firstAt) / 1000.0;
        QVERIFY2(!result->contains(u"error"_s), qPrintable(result->value(u"error"_s).toString()));

        // Delay: from the painter's paint of frame n to the page's first
        // frame showing n (frame numbers repeat every 4096 paints, so the
        // newest paint of that number before the page saw it counts).
        QList<double> delays;
        QSet<int> counted;
        const QJsonArray seen = result->value(u"seen"_s).toArray();
        for (const QJsonValue &entry : seen) {
            const int n = entry.toArray().at(0).toInt();
            const double at = entry.toArray().at(1).toDouble();
            double paintedAt = -1;
            int paintedFrame = -1;
            // Tries n, n + 4096, n + 8192 and so on while painted has them, and keeps the newest
            // paint not later than the page's frame. If the page sees n = 5 at 68,050 ms, and 5
            // was painted at 100 ms and 4101 at 68,000 ms, frame 4101 is taken and the delay is 50
            // ms.
            for (int k = n; painted.contains(k); k += 4096) {
                if (painted.value(k) <= at) {
                    paintedAt = painted.value(k);
                    paintedFrame = k;
                }
            }
            // Each paint is counted once, at the first page frame that shows it; later frames
            // still showing the same picture are skipped.
            if (paintedFrame < 0 || counted.contains(paintedFrame))
                continue;
            counted.insert(paintedFrame);
            delays.append(at - paintedAt);
        }
        std::sort(delays.begin(), delays.end());
        const auto percentile = [&delays](double p) {
            // Index p times the count, capped at the last index: with 10 delays, 0.5 gives index 5
            // and 0.9 gives index 9. With no delays every figure is -1.
            return delays.isEmpty() ? -1.0 : delays.at(qMin(delays.size() - 1, qsizetype(p * delays.size())));
        };
        const double pageSeconds = result->value(u"seconds"_s).toDouble();
        const int frames = result->value(u"frames"_s).toInt();
        std::printf("SHARE_SECONDS=%.1f\n", pageSeconds);
        std::printf("PAGE_FRAMES=%d\n", frames);
        // Page frames over the span from its first to its last frame.
        std::printf("PAGE_FPS=%.1f\n", pageSeconds > 0 ? frames / pageSeconds : 0.0);
        const auto [earliest, latest] = std::minmax_element(painted.cbegin(), painted.cend());
        // Paints over the span between the earliest and latest paint times; qMax keeps the divisor
        // at 1 ms or more.
        std::printf("SCREEN_FPS=%.1f\n", painted.size() * 1000.0 / qMax(1.0, *latest - *earliest));
        std::printf("DELAY_MS_MEDIAN=%.0f\nDELAY_MS_P90=%.0f\nDELAY_MS_MAX=%.0f\n", percentile(0.5),
                    percentile(0.9), delays.isEmpty() ? -1.0 : delays.last());
        std::printf("TAVLO_CPU_PER_SECOND=%.2f\n", cpuWindow > 0 ? cpuUsed / cpuWindow : -1.0);
        std::printf("LOAD_AVERAGE_BEFORE=%.1f\nCORES=%ld\n", loadBefore, sysconf(_SC_NPROCESSORS_ONLN));
        std::fflush(stdout);

        // Tavlo quits first; closing the painter's stdin then ends it, and closing the session's
        // stdin ends its cat.
        QVERIFY(tavlo.quitFromMenu());
        tavlo.waitForExit();
        painter.closeWriteChannel();
        if (!painter.waitForFinished(10000))
            painter.kill();
        desktop.closeWriteChannel();
        if (!desktop.waitForFinished(30000))
            desktop.kill();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The painter mode is chosen before any application object is made, because runPainter makes
    // its own.
    if (argc > 1 && qstrcmp(argv[1], "--paint") == 0)
        return runPainter(argc, argv);
    ScreenShareBench bench;
    // An unset or non-positive TAVLO_BENCH_SECONDS gives 30 seconds; an unset or unreadable frame
    // rate is 0, which sets no limit.
    bench.seconds = qEnvironmentVariableIntValue("TAVLO_BENCH_SECONDS");
    bench.frameRate = qEnvironmentVariable("TAVLO_BENCH_FRAMERATE").toDouble();
    if (bench.seconds <= 0)
        bench.seconds = 30;
    return E2eSession::exec(argc, argv, bench);
}

#include "screenshare_bench.moc"
