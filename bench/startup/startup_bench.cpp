// Measures, for Tavlo and for a bare web view program, the time from starting
// the process to the first finished load of a local page, and the memory of
// the whole process tree (the web engine's helper processes included) right
// after that load.
//
// The page tells the benchmark that it has loaded: its load handler requests
// /loaded from the same server, so both programs are timed by the same
// outside clock and neither needs code of its own for it.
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
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/types.h>

namespace {

const QByteArray Page = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bench page</title>"
    "<style>body{font-family:sans-serif;margin:2em}.card{border:1px solid #ccc;border-radius:8px;padding:1em;"
    "margin:1em 0;background:#f6f8fa}</style></head><body><h1>Start-up benchmark</h1>"
    "<div class=\"card\"><p>A small page with a heading, some styled blocks and a script, like the first "
    "page "
    "of a web app before its data arrives.</p></div><div class=\"card\"><ul><li>one</li><li>two</li>"
    "<li>three</li></ul></div>"
    "<script>addEventListener('load', () => { fetch('/loaded' + location.search); });</script>"
    "</body></html>");

// How long after the load the memory is read: long enough for the page's
// first paint to settle, short enough that Tavlo's snapshot mode (which ends
// 1.5 s after the load) is still running.
constexpr int MemorySampleDelayMs = 500;
constexpr int LoadTimeoutMs = 60000;

struct Sample
{
    double startToLoadMs = 0;
    qint64 memoryKiB = 0;
    int processes = 0;
};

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
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name may contain spaces and parentheses; the fields
        // after its closing parenthesis are: state, ppid, ...
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()] << pid;
    }
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree << children.value(tree.at(i));
    return tree;
}

// Proportional set size: shared pages are split among the processes that
// share them, so the sum over a tree does not count a library twice. Falls
// back to the resident set size where the kernel has no PSS.
qint64 memoryKiB(qint64 pid)
{
    for (const auto &[file, key] : {std::pair{QStringLiteral("smaps_rollup"), QByteArrayLiteral("Pss:")},
                                    std::pair{QStringLiteral("status"), QByteArrayLiteral("VmRSS:")}}) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Files under /proc report no size, so read them whole rather than
        // asking for the end.
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

class Bench
{
public:
    explicit Bench(QHttpServer &server, quint16 port) : m_port(port)
    {
        server.route(QStringLiteral("/page"),
                     [](const QHttpServerRequest &) { return QHttpServerResponse("text/html", Page); });
        server.route(QStringLiteral("/loaded"), [this](const QHttpServerRequest &request) {
            if (request.url().query() == QStringLiteral("run=%1").arg(m_run))
                emitLoaded();
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
        });
    }

    std::optional<Sample> measure(const QString &program, const QStringList &argumentsBeforeUrl,
                                  const QStringList &argumentsAfterUrl)
    {
        ++m_run;
        m_loaded = false;
        const QString url = QStringLiteral("http://127.0.0.1:%1/page?run=%2").arg(m_port).arg(m_run);

        // Fresh user folders each time: no warm web cache, no stored state.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name), home.path() + u'/' + QString::fromLatin1(name));

        QProcess process;
        process.setProcessEnvironment(environment);
        // Their output is not what is measured; the engine's start-up chatter
        // would bury the table.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());

        QElapsedTimer clock;
        clock.start();
        process.start(program, argumentsBeforeUrl + QStringList{url} + argumentsAfterUrl);
        if (!process.waitForStarted(10000))
            return std::nullopt;

        waitFor([this] { return m_loaded; }, LoadTimeoutMs);
        Sample sample;
        sample.startToLoadMs = double(clock.nsecsElapsed()) / 1e6;
        const bool loaded = m_loaded;

        QEventLoop pause;
        QTimer::singleShot(MemorySampleDelayMs, &pause, &QEventLoop::quit);
        pause.exec();
        const qint64 root = process.processId();
        const QList<qint64> tree = processTree(root);
        for (qint64 pid : tree)
            sample.memoryKiB += memoryKiB(pid);
        sample.processes = int(tree.size());

        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
        // Helpers that outlived their parent are ours to end.
        for (qint64 pid : tree) {
            if (pid != root && QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                ::kill(pid_t(pid), SIGKILL);
        }
        if (!loaded)
            return std::nullopt;
        return sample;
    }

private:
    void emitLoaded() { m_loaded = true; }

    template <typename Condition> static void waitFor(Condition condition, int milliseconds)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    quint16 m_port;
    int m_run = 0;
    bool m_loaded = false;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavlo start-up and memory next to a bare web view"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("tavlo"), QStringLiteral("The Tavlo binary."), QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("bare"), QStringLiteral("The bare web view binary."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Measured runs of each (default 7)."),
                      QStringLiteral("count"), QStringLiteral("7")});
    parser.process(app);
    const QString tavlo = parser.value(QStringLiteral("tavlo"));
    const QString bare = parser.value(QStringLiteral("bare"));
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    if (tavlo.isEmpty() || bare.isEmpty()) {
        std::fprintf(stderr, "usage: %s --tavlo <path> --bare <path> [--runs N]\n", argv[0]);
        return 2;
    }

    // A server of its own handed to the HTTP server: the one way to listen
    // that every supported Qt offers.
    QHttpServer server;
    auto *tcp = new QTcpServer(&server);
    const quint16 port = tcp->listen(QHostAddress::LocalHost) ? tcp->serverPort() : 0;
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.bind(tcp);
    Bench bench(server, port);
    QTextStream out(stdout);

    // Tavlo loads the page in its snapshot mode: the full start-up (settings,
    // main window) and then a web view of its own on its persistent profile.
    auto runTavlo = [&] {
        return bench.measure(tavlo, {QStringLiteral("--snapshot")}, {});
    };
    auto runBare = [&] {
        return bench.measure(bare, {}, {});
    };

    // One unmeasured run of each warms the file cache for both alike.
    runTavlo();
    runBare();

    QList<double> tavloMs, bareMs, tavloKiB, bareKiB;
    out << "run  program  start-to-load-ms  memory-KiB  processes\n";
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so neither always runs on a cooler machine.
        const bool tavloFirst = i % 2 == 0;
        for (int j = 0; j < 2; ++j) {
            const bool isTavlo = (j == 0) == tavloFirst;
            const std::optional<Sample> sample = isTavlo ? runTavlo() : runBare();
            if (!sample) {
                std::fprintf(stderr, "%s did not load the page\n", isTavlo ? "tavlo" : "bare");
                return 1;
            }
            (isTavlo ? tavloMs : bareMs) << sample->startToLoadMs;
            (isTavlo ? tavloKiB : bareKiB) << double(sample->memoryKiB);
            out << QStringLiteral("%1  %2  %3  %4  %5\n")
                       .arg(i + 1, 3)
                       .arg(isTavlo ? QStringLiteral("tavlo  ") : QStringLiteral("bare   "))
                       .arg(sample->startToLoadMs, 16, 'f', 1)
                       .arg(sample->memoryKiB, 10)
                       .arg(sample->processes, 9);
            out.flush();
        }
    }

    const double tMs = median(tavloMs), bMs = median(bareMs), tKiB = median(tavloKiB), bKiB = median(bareKiB);
    out << QStringLiteral("\nmedian over %1 runs\n").arg(runs);
    out << QStringLiteral("tavlo: start to first finished load %1 ms, memory %2 MiB\n")
               .arg(tMs, 0, 'f', 0)
               .arg(tKiB / 1024, 0, 'f', 1);
    out << QStringLiteral("bare:  start to first finished load %1 ms, memory %2 MiB\n")
               .arg(bMs, 0, 'f', 0)
               .arg(bKiB / 1024, 0, 'f', 1);
    out << QStringLiteral("ratio start-to-load tavlo/bare = %1\n").arg(tMs / bMs, 0, 'f', 2);
    out << QStringLiteral("ratio memory tavlo/bare = %1\n").arg(tKiB / bKiB, 0, 'f', 2);
    return 0;
}
