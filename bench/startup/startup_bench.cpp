// Measures Tavlo as a user starts it (main window, toolbar, sidebar, meeting
// view, single instance, reminder monitoring) next to a bare web view program
// loading the same page, and prints each run, the medians with their ranges
// and the ratios.
//
// Both programs load https://meet.google.com/ with the same engine flags:
// Chromium's host-resolver rules send the Meet and Google hosts to this
// program's HTTPS server on 127.0.0.1, whose certificate is made for the run
// (the engine is told to accept it). The page tells the benchmark that it has
// loaded: its load handler requests /loaded from the same server, so both
// programs are timed by the same outside clock and neither needs code of its
// own for it.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/types.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// A stand-in for Meet's home page before its data arrives: a heading,
// styled blocks and a script.
const QByteArray Page = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Google Meet</title>"
    "<style>body{font-family:sans-serif;margin:2em}.card{border:1px solid #ccc;border-radius:8px;padding:1em;"
    "margin:1em 0;background:#f6f8fa}</style></head><body><h1>Video calls and meetings for everyone</h1>"
    "<div class=\"card\"><p>A small page with a heading, some styled blocks and a script, like the first "
    "page of a web app before its data arrives.</p></div><div class=\"card\"><ul><li>one</li><li>two</li>"
    "<li>three</li></ul></div>"
    "<script>addEventListener('load', () => { fetch('/loaded'); });</script>"
    "</body></html>");

// A stand-in for a meeting in progress: the button Meet shows during a call,
// which is what Tavlo's call monitor looks for on every tick.
const QByteArray MeetingPage = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Meet - abc-defg-hij</title></head><body>"
    "<h1>abc-defg-hij</h1><button aria-label=\"Leave call\">Leave call</button>"
    "<script>addEventListener('load', () => { fetch('/loaded'); });</script>"
    "</body></html>");
const QString MeetingPath = QStringLiteral("/abc-defg-hij");

const QStringList MappedHosts{QStringLiteral("meet.google.com"),       QStringLiteral("calendar.google.com"),
                              QStringLiteral("accounts.google.com"),   QStringLiteral("www.googleapis.com"),
                              QStringLiteral("oauth2.googleapis.com"), QStringLiteral("apis.google.com")};
const QString StartUrl = QStringLiteral("https://meet.google.com/");

// After the load, the programs get this long to finish what their start-up
// left for later before memory is read and the idle period begins.
constexpr int SettleMs = 3000;
constexpr int LoadTimeoutMs = 60000;
// How often Tavlo's call monitor looks at a meeting page.
constexpr int CallMonitorTickMs = 2000;

struct Sample
{
    double loadMs = 0;
    double startCpuMs = 0;
    double pssMiB = 0;
    double onceMiB = 0; // resident pages of the tree, each physical page once
    double idleCpuMs = 0;
    double guiIdleCpuMs = 0; // of the idle CPU: the program's main (GUI) thread
    double wakeups = 0;
    double processes = 0;
    double longestStallMs = 0; // the GUI thread's longest time away from its event loop while idle
};

QByteArray readProc(const QString &path)
{
    QFile f(path);
    // Files under /proc report no size: read them whole.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fields after the command name in a stat file (state, ppid, ...).
QList<QByteArray> statFields(const QByteArray &text)
{
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>{} : text.mid(close + 2).split(' ');
}

// The process and all its descendants, read from /proc.
QList<qint64> processTree(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = statFields(readProc(QStringLiteral("/proc/%1/stat").arg(pid)));
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()] << pid;
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree << children.value(tree.at(i));
    return tree;
}

// User and system CPU of the tree in milliseconds, threads that ended
// included (utime and stime count them; cutime and cstime count children
// that were reaped).
double treeCpuMs(const QList<qint64> &tree)
{
    static const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    qint64 ticks = 0;
    for (qint64 pid : tree) {
        const QList<QByteArray> f = statFields(readProc(QStringLiteral("/proc/%1/stat").arg(pid)));
        // Fields 14 to 17 of stat, counted from the state as 0: 11 to 14.
        if (f.size() > 14)
            ticks +=
                f.at(11).toLongLong() + f.at(12).toLongLong() + f.at(13).toLongLong() + f.at(14).toLongLong();
    }
    return double(ticks) * msPerTick;
}

// Per thread: time on the CPU in nanoseconds (schedstat) and context
// switches, voluntary and not. Both only grow while the thread lives.
struct ThreadCounters
{
    qint64 cpuNs = 0;
    qint64 switches = 0;
    QString name; // process name / thread name
};

QHash<QString, ThreadCounters> threadCounters(const QList<qint64> &tree)
{
    QHash<QString, ThreadCounters> counters;
    for (qint64 pid : tree) {
        const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
        const QString process =
            QString::fromLatin1(readProc(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
        const QStringList tids = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &tid : tids) {
            ThreadCounters c;
            c.name = process + u'/' +
                     QString::fromLatin1(readProc(taskDir + u'/' + tid + QStringLiteral("/comm")).trimmed());
            c.cpuNs =
                readProc(taskDir + u'/' + tid + QStringLiteral("/schedstat")).split(' ').first().toLongLong();
            const QList<QByteArray> lines =
                readProc(taskDir + u'/' + tid + QStringLiteral("/status")).split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("voluntary_ctxt_switches:") ||
                    line.startsWith("nonvoluntary_ctxt_switches:"))
                    c.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            counters.insert(QString::number(pid) + u'/' + tid, c);
        }
    }
    return counters;
}

// Whether the thread waits in its event loop: Qt's GUI thread (which in a
// Qt WebEngine program is also Chromium's browser main thread) waits for
// events in poll or ppoll. Anything else, running or waiting for something
// else (a lock, a reply, a read), keeps it from its events.
bool waitsForEvents(qint64 pid)
{
    const QByteArray syscall = readProc(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
    const qsizetype space = syscall.indexOf(' ');
    const QByteArray number = space < 0 ? syscall.trimmed() : syscall.left(space);
    // x86-64: poll is 7, ppoll 271; aarch64 has only ppoll (73).
#if defined(__x86_64__)
    return number == "7" || number == "271";
#elif defined(__aarch64__)
    return number == "73";
#else
    return number != "running" && !number.isEmpty();
#endif
}

// Proportional set size of one process (shared pages split among sharers).
qint64 pssKiB(qint64 pid)
{
    const QList<QByteArray> lines = readProc(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Every physical page resident in the tree, each counted once however many
// processes map it: the frame numbers from pagemap of every mapping with
// resident pages. Needs the right to read frame numbers (root); without it
// the kernel hands out zeros and the result is 0.
qint64 distinctResidentKiB(const QList<qint64> &tree)
{
    const qint64 pageSize = sysconf(_SC_PAGESIZE);
    std::unordered_set<quint64> frames;
    for (qint64 pid : tree) {
        QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
        if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        const QList<QByteArray> lines = readProc(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n');
        quint64 start = 0, end = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const char c = line.at(0);
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
                const QByteArray range = line.left(line.indexOf(' '));
                const qsizetype dash = range.indexOf('-');
                start = range.left(dash).toULongLong(nullptr, 16);
                end = range.mid(dash + 1).toULongLong(nullptr, 16);
                continue;
            }
            if (!line.startsWith("Rss:") || line.mid(4).trimmed().split(' ').first().toLongLong() == 0)
                continue;
            const quint64 pages = (end - start) / quint64(pageSize);
            QByteArray entries(qsizetype(pages * 8), Qt::Uninitialized);
            if (!pagemap.seek(qint64(start / quint64(pageSize) * 8)))
                continue;
            const qint64 got = pagemap.read(entries.data(), entries.size());
            for (qint64 i = 0; i + 8 <= got; i += 8) {
                quint64 entry = 0;
                std::memcpy(&entry, entries.constData() + i, 8);
                const bool present = entry >> 63;
                const quint64 frame = entry & ((quint64(1) << 55) - 1);
                if (present && frame != 0)
                    frames.insert(frame);
            }
        }
    }
    return qint64(frames.size()) * pageSize / 1024;
}

class Bench
{
public:
    Bench(QHttpServer &server, quint16 port, int idleSeconds) : m_port(port), m_idleSeconds(idleSeconds)
    {
        server.route(QStringLiteral("/"),
                     [](const QHttpServerRequest &) { return QHttpServerResponse("text/html", Page); });
        server.route(MeetingPath, [](const QHttpServerRequest &) {
            return QHttpServerResponse("text/html", MeetingPage);
        });
        server.route(QStringLiteral("/loaded"), [this](const QHttpServerRequest &) {
            m_loaded = true;
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
        });
    }

    QString hostResolverRules() const
    {
        QStringList rules;
        for (const QString &host : MappedHosts)
            rules << QStringLiteral("MAP %1 127.0.0.1:%2").arg(host).arg(m_port);
        return rules.join(u',');
    }

    // withBus false: the program starts as in a session without a D-Bus
    // session bus address (a bare window manager, a remote X session), on an
    // X server of its own, where the first D-Bus connection of the run starts
    // a bus daemon for that display (autolaunch) as it would for a user.
    std::optional<Sample> measure(const QString &program, const QStringList &arguments, bool withBus)
    {
        m_loaded = false;

        // Fresh user folders each time: no warm web cache, no stored state.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name), home.path() + u'/' + QString::fromLatin1(name));
        // The start users make every day: past the first launch's walkthrough,
        // which shows instead of Meet and loads nothing. The bare program
        // reads no settings.
        QDir().mkpath(home.path() + QStringLiteral("/XDG_CONFIG_HOME/tavlo"));
        QFile settings(home.path() + QStringLiteral("/XDG_CONFIG_HOME/tavlo/settings.json"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("{\"onboardingCompleted\": true}\n") < 0)
            return std::nullopt;
        settings.close();
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) +
                               QStringLiteral(" --ignore-certificate-errors --host-resolver-rules=\"") +
                               hostResolverRules() + u'"');

        QProcess display;
        if (!withBus) {
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            int number = 150;
            while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                   QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                ++number;
            display.setStandardOutputFile(QProcess::nullDevice());
            display.setStandardErrorFile(QProcess::nullDevice());
            display.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
            waitFor([number] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); },
                    10000);
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        }

        QProcess process;
        process.setProcessEnvironment(environment);
        // Their output is not what is measured.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());

        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForStarted(10000))
            return std::nullopt;
        const qint64 root = process.processId();

        waitFor([this] { return m_loaded; }, LoadTimeoutMs);
        Sample sample;
        sample.loadMs = double(clock.nsecsElapsed()) / 1e6;
        sample.startCpuMs = treeCpuMs(processTree(root));
        const bool loaded = m_loaded;

        pause(SettleMs);
        QList<qint64> tree = processTree(root);
        sample.processes = double(tree.size());
        for (qint64 pid : tree)
            sample.pssMiB += double(pssKiB(pid)) / 1024;
        sample.onceMiB = double(distinctResidentKiB(tree)) / 1024;

        // Idle: nothing touches either program; what they do now they do on
        // their own. Meanwhile the GUI thread is looked at every 2 ms: the
        // longest time it spends away from its event loop is the longest a
        // click or a key would wait.
        tree = processTree(root);
        const QHash<QString, ThreadCounters> before = threadCounters(tree);
        sample.longestStallMs = watchStalls(root, m_idleSeconds * 1000);
        const QHash<QString, ThreadCounters> after = threadCounters(processTree(root));
        m_lastThreads.clear();
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            const ThreadCounters was = before.value(it.key());
            ThreadCounters delta{it.value().cpuNs - was.cpuNs, it.value().switches - was.switches,
                                 it.value().name};
            sample.idleCpuMs += double(delta.cpuNs) / 1e6;
            if (it.key() == QStringLiteral("%1/%1").arg(root))
                sample.guiIdleCpuMs = double(delta.cpuNs) / 1e6;
            sample.wakeups += double(delta.switches);
            if (delta.switches > 0)
                m_lastThreads << delta;
        }
        std::sort(m_lastThreads.begin(), m_lastThreads.end(),
                  [](const ThreadCounters &a, const ThreadCounters &b) { return a.switches > b.switches; });

        const QList<qint64> last = processTree(root);
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
        // Helpers that outlived their parent are ours to end.
        for (qint64 pid : last) {
            if (pid != root && QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                ::kill(pid_t(pid), SIGKILL);
        }
        // A bus daemon started for the display ends with it.
        if (display.state() != QProcess::NotRunning) {
            display.terminate();
            if (!display.waitForFinished(10000))
                display.kill();
        }
        if (!loaded)
            return std::nullopt;
        return sample;
    }

    // The threads that woke during the last idle period, most wake-ups first.
    const QList<ThreadCounters> &lastThreads() const { return m_lastThreads; }

private:
    template <typename Condition> static void waitFor(Condition condition, int milliseconds)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    // Looks at the thread every 2 ms for that long; returns the longest
    // stretch, in milliseconds, from the first look that found it away from
    // its event loop to the next look that found it back.
    static double watchStalls(qint64 pid, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 awaySince = -1;
        qint64 longest = 0;
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        look.setInterval(2);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (waitsForEvents(pid)) {
                if (awaySince >= 0)
                    longest = std::max(longest, now - awaySince);
                awaySince = -1;
            } else if (awaySince < 0) {
                awaySince = now;
            }
        });
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        look.start();
        loop.exec();
        if (awaySince >= 0)
            longest = std::max(longest, clock.nsecsElapsed() - awaySince);
        return double(longest) / 1e6;
    }

    static void pause(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    quint16 m_port;
    int m_idleSeconds;
    bool m_loaded = false;
    QList<ThreadCounters> m_lastThreads;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

struct Measure
{
    const char *name;
    double Sample::*field;
    int decimals;
};

const Measure Measures[] = {
    {"first finished load (ms)", &Sample::loadMs, 0},
    {"start-up CPU, to the load (ms)", &Sample::startCpuMs, 0},
    {"memory PSS (MiB)", &Sample::pssMiB, 1},
    {"memory, each page once (MiB)", &Sample::onceMiB, 1},
    {"idle CPU per idle period (ms)", &Sample::idleCpuMs, 1},
    {"  of it the GUI thread (ms)", &Sample::guiIdleCpuMs, 1},
    {"thread wake-ups per idle period", &Sample::wakeups, 0},
    {"processes", &Sample::processes, 0},
    {"longest GUI-thread stall, idle (ms)", &Sample::longestStallMs, 0},
};

bool makeCertificate(const QTemporaryDir &dir, QSslCertificate *certificate, QSslKey *key)
{
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=meet.google.com")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(keyPath), certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    *key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    *certificate = QSslCertificate(&certFile, QSsl::Pem);
    return !key->isNull() && !certificate->isNull();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavlo's interactive start next to a bare web view"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("tavlo"), QStringLiteral("The Tavlo binary."), QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("bare"), QStringLiteral("The bare web view binary."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("before"),
                      QStringLiteral("Another Tavlo binary to measure alongside (an older build)."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("old-baseline"),
                      QStringLiteral("Also measure the bare view on Qt's default, off-the-record profile.")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Measured rounds (default 5)."),
                      QStringLiteral("count"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("idle"), QStringLiteral("Seconds of idling measured (default 60)."),
                      QStringLiteral("seconds"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("sessions"),
                      QStringLiteral("Which sessions: \"bus\", \"no-bus\" or \"bus,no-bus\" (the default)."),
                      QStringLiteral("list"), QStringLiteral("bus,no-bus")});
    parser.addOption(
        {QStringLiteral("in-call"), QStringLiteral("Also measure the call monitor's work per tick.")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int idle = std::max(1, parser.value(QStringLiteral("idle")).toInt());
    const QStringList sessions = parser.value(QStringLiteral("sessions")).split(u',', Qt::SkipEmptyParts);

    struct Candidate
    {
        QString name;
        QString program;
        QStringList arguments;
        QList<Sample> samples;
    };
    QList<Candidate> candidates;
    if (!parser.value(QStringLiteral("tavlo")).isEmpty())
        candidates.append({QStringLiteral("tavlo"), parser.value(QStringLiteral("tavlo")), {}, {}});
    if (!parser.value(QStringLiteral("before")).isEmpty())
        candidates.append({QStringLiteral("before"), parser.value(QStringLiteral("before")), {}, {}});
    const QString bare = parser.value(QStringLiteral("bare"));
    if (!bare.isEmpty() && parser.isSet(QStringLiteral("old-baseline")))
        candidates.append({QStringLiteral("bare-otr"), bare, {StartUrl}, {}});
    // The yardstick, last: a bare view on a fresh profile of its own on
    // disk, as Tavlo's is.
    if (!bare.isEmpty())
        candidates.append({QStringLiteral("bare"), bare, {QStringLiteral("--fresh-profile"), StartUrl}, {}});
    if (candidates.size() < 2 || candidates.last().name != QLatin1String("bare") || sessions.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --tavlo <path> --bare <path> [--before <path>] [--old-baseline] [--runs N] "
                     "[--idle S] [--sessions bus,no-bus] [--in-call]\n",
                     argv[0]);
        return 2;
    }

    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!makeCertificate(certDir, &certificate, &key)) {
        std::fprintf(stderr, "openssl could not make a certificate\n");
        return 1;
    }
    QHttpServer server;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8's HTTP server listens through a TLS server of one's own.
    auto *tls = new QSslServer(&server);
    QSslConfiguration tlsConfiguration = QSslConfiguration::defaultConfiguration();
    tlsConfiguration.setLocalCertificate(certificate);
    tlsConfiguration.setPrivateKey(key);
    tls->setSslConfiguration(tlsConfiguration);
    const quint16 port = tls->listen(QHostAddress::LocalHost) && server.bind(tls) ? tls->serverPort() : 0;
#else
    server.sslSetup(certificate, key);
    const quint16 port = server.listen(QHostAddress::LocalHost);
#endif
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    Bench bench(server, port, idle);
    QTextStream out(stdout);
    const auto loadAverage = [] {
        return QString::fromLatin1(readProc(QStringLiteral("/proc/loadavg")).split(' ').mid(0, 3).join(' '));
    };

    // One unmeasured round warms the file cache for all alike.
    for (Candidate &c : candidates) {
        if (!bench.measure(c.program, c.arguments, true)) {
            std::fprintf(stderr, "%s did not load the page\n", qPrintable(c.name));
            return 1;
        }
    }

    QList<Candidate> homeRuns; // with the bus, for the call monitor below
    for (const QString &session : sessions) {
        const bool withBus = session != QLatin1String("no-bus");
        for (Candidate &c : candidates)
            c.samples.clear();
        out << "\n== session: " << (withBus ? "with a D-Bus session bus" : "without a session bus address")
            << ", load average " << loadAverage() << " at its start\n";
        QString threadReport;
        out << "round  program   load-ms  startup-cpu-ms  pss-MiB  once-MiB  idle-cpu-ms  wakeups  processes "
               " "
               "stall-ms\n";
        for (int round = 0; round < runs; ++round) {
            // Rotate the order so no program always runs on a cooler machine.
            for (qsizetype k = 0; k < candidates.size(); ++k) {
                Candidate &c = candidates[(k + round) % candidates.size()];
                const std::optional<Sample> s = bench.measure(c.program, c.arguments, withBus);
                if (!s) {
                    std::fprintf(stderr, "%s did not load the page\n", qPrintable(c.name));
                    return 1;
                }
                c.samples << *s;
                // Where the idle wake-ups come from, in the last round.
                if (round + 1 == runs) {
                    for (const ThreadCounters &t : bench.lastThreads())
                        threadReport += QStringLiteral("%1  %2  %3 wake-ups  %4 ms\n")
                                            .arg(c.name, -8)
                                            .arg(t.name, -40)
                                            .arg(t.switches, 5)
                                            .arg(double(t.cpuNs) / 1e6, 7, 'f', 1);
                }
                out << QStringLiteral("%1  %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                           .arg(round + 1, 5)
                           .arg(c.name, -8)
                           .arg(s->loadMs, 8, 'f', 0)
                           .arg(s->startCpuMs, 15, 'f', 0)
                           .arg(s->pssMiB, 8, 'f', 1)
                           .arg(s->onceMiB, 9, 'f', 1)
                           .arg(s->idleCpuMs, 12, 'f', 1)
                           .arg(s->wakeups, 8, 'f', 0)
                           .arg(s->processes, 10, 'f', 0)
                           .arg(s->longestStallMs, 9, 'f', 0);
                out.flush();
            }
        }

        out << QStringLiteral(
                   "\nmedian [min-max] over %1 rounds, idle period %2 s, load average %3 at the end\n")
                   .arg(runs)
                   .arg(idle)
                   .arg(loadAverage());
        out << QStringLiteral("%1").arg(QStringLiteral("measure"), -38);
        for (const Candidate &c : candidates)
            out << QStringLiteral("%1").arg(c.name, -24);
        for (qsizetype i = 0; i + 1 < candidates.size(); ++i)
            out << QStringLiteral("%1").arg(candidates.at(i).name + QStringLiteral("/bare"), -16);
        out << '\n';
        for (const Measure &m : Measures) {
            out << QStringLiteral("%1").arg(QString::fromLatin1(m.name), -38);
            QList<double> medians;
            for (const Candidate &c : candidates) {
                QList<double> values;
                for (const Sample &s : c.samples)
                    values << s.*(m.field);
                const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
                medians << median(values);
                out << QStringLiteral("%1").arg(QStringLiteral("%1 [%2-%3]")
                                                    .arg(medians.last(), 0, 'f', m.decimals)
                                                    .arg(*lo, 0, 'f', m.decimals)
                                                    .arg(*hi, 0, 'f', m.decimals),
                                                -24);
            }
            for (qsizetype i = 0; i + 1 < candidates.size(); ++i)
                out << QStringLiteral("%1").arg(medians.last() > 0 ? medians.at(i) / medians.last() : 0.0,
                                                -16, 'f', 2);
            out << '\n';
        }
        // The machine's speed drifts from minute to minute, and the medians
        // of each program carry that drift apart. Within a round the programs
        // start one right after the other, so the ratio of each round's pair
        // leaves most of it out.
        out << "\nfirst finished load, ratio to bare within each round: median [quartiles]\n";
        const Candidate &yardstick = candidates.last();
        for (qsizetype i = 0; i + 1 < candidates.size(); ++i) {
            QList<double> ratios;
            for (qsizetype r = 0; r < candidates.at(i).samples.size() && r < yardstick.samples.size(); ++r) {
                if (yardstick.samples.at(r).loadMs > 0)
                    ratios << candidates.at(i).samples.at(r).loadMs / yardstick.samples.at(r).loadMs;
            }
            if (ratios.isEmpty())
                continue;
            std::sort(ratios.begin(), ratios.end());
            const auto quartile = [&ratios](int q) {
                return ratios.at((ratios.size() - 1) * q / 4);
            };
            out << QStringLiteral("%1 %2 [%3-%4]\n")
                       .arg(candidates.at(i).name + QStringLiteral("/bare"), -16)
                       .arg(median(ratios), 0, 'f', 2)
                       .arg(quartile(1), 0, 'f', 2)
                       .arg(quartile(3), 0, 'f', 2);
        }
        if (!threadReport.isEmpty())
            out << "\nthreads that woke while idle (last round)\n" << threadReport;
        if (withBus)
            homeRuns = candidates;
        out.flush();
    }

    if (!parser.isSet(QStringLiteral("in-call")) || homeRuns.isEmpty())
        return 0;
    // In a call the monitor looks at the page every two seconds. Its cost on
    // the GUI thread is what that thread spends idling on a meeting page
    // beyond what it spends on the home page, where no monitor runs, per
    // tick.
    const Candidate &tavlo = homeRuns.first();
    QList<double> inCall;
    for (int round = 0; round < runs; ++round) {
        const std::optional<Sample> s =
            bench.measure(tavlo.program, {QStringLiteral("https://meet.google.com") + MeetingPath}, true);
        if (!s) {
            std::fprintf(stderr, "%s did not load the meeting page\n", qPrintable(tavlo.name));
            return 1;
        }
        inCall << s->guiIdleCpuMs;
    }
    QList<double> home;
    for (const Sample &s : tavlo.samples)
        home << s.guiIdleCpuMs;
    const double ticks = double(idle) * 1000 / CallMonitorTickMs;
    const auto [lo, hi] = std::minmax_element(inCall.cbegin(), inCall.cend());
    out << QStringLiteral("\nin a call (%1, a meeting page with Meet's \"Leave call\" button), %2 rounds\n")
               .arg(tavlo.name)
               .arg(runs);
    out << QStringLiteral("GUI thread CPU per idle period: %1 ms [%2-%3]; on the home page: %4 ms\n")
               .arg(median(inCall), 0, 'f', 1)
               .arg(*lo, 0, 'f', 1)
               .arg(*hi, 0, 'f', 1)
               .arg(median(home), 0, 'f', 1);
    out << QStringLiteral("the call monitor's GUI-thread work per tick (every %1 s): %2 ms\n")
               .arg(CallMonitorTickMs / 1000)
               .arg(std::max(0.0, median(inCall) - median(home)) / ticks, 0, 'f', 3);
    return 0;
}
