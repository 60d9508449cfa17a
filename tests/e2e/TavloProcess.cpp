/*
 * Builds the environment that end-to-end tests run in and drives the program under test. On its
 * first entry, exec re-runs the test on a session bus of its own; on the second entry it makes the
 * application, and setUp starts a private keyring daemon, enables and connects the accessibility
 * bus, and serves local HTTPS pages under the Meet, Calendar and Accounts host names, keeping
 * Chromium flags that map those names to it. TavloProcess starts the built binary with the
 * temporary user folders, those flags and any extra variables. It then waits on the accessibility
 * bus for the program's application node and main window, and offers window lookup, a menu quit,
 * waiting for exit and tree dumps. The session must be set up before any TavloProcess starts,
 * since the flags and the AT-SPI client come from it.
 */
#include "TavloProcess.h"

#include "core/app/AppInfo.h"
#include "support/LocalWebServer.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace Tavlo::Test {
namespace {

// Set before the re-run, so the child process sees it and runs the tests instead of re-running
// itself again.
constexpr char OwnBusVariable[] = "TAVLO_E2E_OWN_BUS";
// Each of the two waits in start gets the full 90 s on its own.
constexpr int StartTimeoutMs = 90000;

// The title appears both as the document title and as a heading, so a window or node name can be
// matched against it.
QByteArray page(const char *title)
{
    return "<!doctype html><html><head><title>" + QByteArray(title) + "</title></head><body><h1>" +
           QByteArray(title) + "</h1></body></html>";
}

// A Secret Service on this session's bus: gnome-keyring with a login
// keyring of its own, unlocked (and created) with a password on standard
// input. It ends with the bus.
bool startKeyring(const QString &home, QString *error)
{
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Told where the test session's own daemon listens, gnome-keyring-daemon
    // would hand the unlock to that one, whose login keyring other tests
    // running side by side are using.
    env.remove(u"GNOME_KEYRING_CONTROL"_s);
    env.remove(u"GNOME_KEYRING_PID"_s);
    // HOME and both XDG folders point into the given folder, so the daemon keeps its keyring files
    // and sockets there and not in the user's real folders.
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
    QDir().mkpath(home + u"/data"_s);
    QDir().mkpath(home + u"/runtime"_s);
    // The runtime folder is made readable, writable and enterable only by its owner, as an XDG
    // runtime folder is expected to be.
    QFile::setPermissions(home + u"/runtime"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    keyring.setProcessEnvironment(env);
    // Standard output is thrown away; standard error is kept so that a failure can be reported
    // with it.
    keyring.setStandardOutputFile(QProcess::nullDevice());
    keyring.start(u"gnome-keyring-daemon"_s, {u"--unlock"_s, u"--components=secrets"_s});
    if (!keyring.waitForStarted(20000)) {
        *error = u"gnome-keyring-daemon did not start: "_s + keyring.errorString();
        return false;
    }
    // The password goes to standard input, and closing the write channel ends that input so that
    // --unlock can go ahead.
    keyring.write("tavlo-test");
    keyring.closeWriteChannel();
    // The started process must end within 30 s with status 0; otherwise its standard error becomes
    // the message.
    if (!keyring.waitForFinished(30000) || keyring.exitCode() != 0) {
        *error = u"gnome-keyring-daemon failed: "_s + QString::fromUtf8(keyring.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

E2eSession &E2eSession::instance()
{
    // A function-local static: one session per process, built on first use.
    static E2eSession session;
    return session;
}

bool E2eSession::setUp(QString *error)
{
    // Static, so the keyring folder lives for the whole run and is removed only when the program
    // ends.
    static QTemporaryDir keyringHome;
    if (!startKeyring(keyringHome.path(), error))
        return false;
    // The order matters: the keyring first, then accessibility switched on for the bus, then the
    // AT-SPI client's connection; the first failure stops setUp and returns false.
    if (!AtSpi::enableOnSessionBus(error))
        return false;
    if (!m_atSpi.connect(error))
        return false;

    // Parented to the application so it lives as long as the application does, which requires qApp
    // to exist here.
    m_sites = new LocalWebServer(qApp);
    if (!m_sites->listenHttps(error))
        return false;
    const QString meet = QString::fromLatin1(AppInfo::MeetHost);
    const QString calendar = QString::fromLatin1(AppInfo::CalendarHost);
    const QString accounts = QString::fromLatin1(AppInfo::AccountsHost);
    m_sites->setPage(meet, u"/"_s, page("Meet home"));
    m_sites->setPage(meet, u"/abc-defg-hij"_s, page("Meeting abc-defg-hij"));
    m_sites->setPage(meet, u"/kln-mnop-qrs"_s, page("Meeting kln-mnop-qrs"));
    m_sites->setPage(meet, u"/new"_s, page("New meeting"));
    m_sites->setPage(calendar, u"/calendar/u/0/r/week"_s, page("Week"));
    // The new flags are appended to whatever QTWEBENGINE_CHROMIUM_FLAGS already holds; certificate
    // errors are ignored so the local HTTPS pages load, and the resolver rules are quoted as the
    // value of one flag.
    m_chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") +
                      u" --ignore-certificate-errors --host-resolver-rules=\""_s +
                      m_sites->hostResolverRules({meet, calendar, accounts}) + u'"';
    return true;
}

int E2eSession::exec(int argc, char **argv, QObject &test)
{
    // First entry: the variable is not set yet, so it is set, a private runtime folder is made,
    // and the program is run again on its own bus.
    if (!qEnvironmentVariableIsSet(OwnBusVariable)) {
        qputenv(OwnBusVariable, "1");
        // The accessibility bus's launcher names its socket after the X
        // display, under the runtime folder; sessions of programs running
        // side by side (on one Wayland display) each get a folder of their
        // own, inside the one they share, so it is cleaned up with it.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()) + u"/tavlo-e2e-"_s +
                                QString::number(QCoreApplication::applicationPid());
        // For example, with XDG_RUNTIME_DIR=/run/user/1000 and process id 4242 the folder is
        // /run/user/1000/tavlo-e2e-4242; without XDG_RUNTIME_DIR the temporary folder is the base.
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return execOnOwnSessionBus(argc, argv);
    }
    // Second entry: the application must exist before setUp, which parents the web server to it.
    QGuiApplication app(argc, argv);
    QString error;
    if (!instance().setUp(&error)) {
        std::fprintf(stderr, "end-to-end session: %s\n", qPrintable(error));
        // Status 1 on a failed setup; otherwise the result of the test run.
        return 1;
    }
    return QTest::qExec(&test, argc, argv);
}

void E2eSession::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVLO_E2E_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 grabs the whole screen; with no screen, or when grabbing is refused, the pixmap is
    // null.
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull()) {
        qInfo("no screenshot %s: this platform does not let a client read the screen", qPrintable(name));
        return;
    }
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + u".png"_s);
    if (!picture.save(file, "PNG"))
        qWarning("cannot save %s", qPrintable(file));
}

TavloProcess::TavloProcess(const TempUserDirs &dirs) : m_dirs(dirs)
{
    // The child's output goes straight to this test's own output, so none of it is read back.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

// First a polite terminate with 20 s to end, then a kill with 10 s more.
TavloProcess::~TavloProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void TavloProcess::writeSettings(const TempUserDirs &dirs, const QJsonObject &settings)
{
    QDir().mkpath(QFileInfo(dirs.settingsFile()).path());
    QFile file(dirs.settingsFile());
    // Truncating replaces any earlier settings; a file that cannot be opened stops the test run at
    // once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(dirs.settingsFile()));
    file.write(QJsonDocument(settings).toJson());
}

QProcessEnvironment TavloProcess::environment() const
{
    // Extra variables are inserted last, so setEnvironment can override the user folders'
    // variables and even the Chromium flags.
    QProcessEnvironment env = m_dirs.processEnvironment();
    env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, E2eSession::instance().chromiumFlags());
    for (auto it = m_extraEnvironment.cbegin(); it != m_extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

bool TavloProcess::startDetached(QString *error)
{
    m_process.setProcessEnvironment(environment());
    if (m_launcher.isEmpty()) {
        m_process.start(QStringLiteral(TAVLO_BINARY), m_arguments);
    } else {
        // With a launcher, the binary's path goes between the launcher's own arguments and Tavlo's
        // arguments.
        m_process.start(m_launcher,
                        m_launcherArguments + QStringList{QStringLiteral(TAVLO_BINARY)} + m_arguments);
    }
    // Only the process start is awaited here, nothing on the accessibility bus.
    if (!m_process.waitForStarted(30000)) {
        *error = u"tavlo did not start: "_s + m_process.errorString();
        return false;
    }
    return true;
}

bool TavloProcess::start(QString *error)
{
    if (!startDetached(error))
        return false;
    AtSpi &spi = E2eSession::instance().atSpi();
    // The wait also stops when the process ends; then app stays empty and the message tells an
    // early exit from a program that never showed up on the bus.
    std::optional<AtSpiNode> app;
    (void)QTest::qWaitFor(
        [&] {
            if (!isRunning())
                return true;
            app = spi.applicationOf(pid());
            return app.has_value();
        },
        StartTimeoutMs);
    if (!app) {
        *error = isRunning() ? u"tavlo never appeared on the accessibility bus"_s
                             : u"tavlo ended at start with status "_s + QString::number(m_process.exitCode());
        return false;
    }
    m_app = *app;
    // The main window gets its own full wait, stopped early too if the process ends.
    std::optional<AtSpiNode> main;
    (void)QTest::qWaitFor(
        [&] {
            main = mainWindow();
            return main.has_value() || !isRunning();
        },
        StartTimeoutMs);
    if (!main) {
        *error = u"tavlo's main window never showed; "_s + dump();
        return false;
    }
    return true;
}

std::optional<AtSpiNode> TavloProcess::window(const QString &name)
{
    AtSpi &spi = E2eSession::instance().atSpi();
    // Only the application's direct children are looked at, and the name must match exactly.
    for (const AtSpiNode &top : spi.children(m_app)) {
        if (spi.name(top) == name && spi.isShowing(top))
            return top;
    }
    return std::nullopt;
}

std::optional<AtSpiNode> TavloProcess::waitFor(const QStringList &roles, const QString &name, int timeoutMs,
                                               const std::optional<AtSpiNode> &below)
{
    // Without a node to search below, the search starts at the application node.
    return E2eSession::instance().atSpi().waitFor(below.value_or(m_app), roles, name, timeoutMs);
}

bool TavloProcess::quitFromMenu()
{
    AtSpi &spi = E2eSession::instance().atSpi();
    // The menu is closed, so its items are not showing; a user would open
    // File first, but the item's action is the same.
    const std::optional<AtSpiNode> quit = spi.find(m_app, Roles::MenuItem, u"Quit Tavlo"_s, false);
    // False when no such item is found or the press does not go through.
    return quit && spi.press(*quit);
}

std::optional<int> TavloProcess::waitForExit(int timeoutMs)
{
    // A process that has already ended skips the wait; a time-out or a crash both give nothing,
    // and only a normal exit gives its code.
    if (m_process.state() != QProcess::NotRunning &&
        !QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
        return std::nullopt;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

QString TavloProcess::dump()
{
    // QtTest cuts long failure messages short: the tree goes to the log,
    // the message says how the process is.
    if (m_process.state() == QProcess::NotRunning) {
        return m_process.exitStatus() == QProcess::CrashExit
                   ? u"tavlo crashed"_s
                   : u"tavlo ended with status "_s + QString::number(m_process.exitCode());
    }
    // The whole tree goes to standard error; the short return value keeps the failure message
    // small.
    const QString tree = E2eSession::instance().atSpi().dump(m_app, 14);
    std::fprintf(stderr, "tavlo's accessible tree:\n%s", qPrintable(tree));
    return u"tavlo runs; its accessible tree is in the log above"_s;
}

} // namespace Tavlo::Test
