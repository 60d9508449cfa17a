#pragma once

#include "support/AtSpi.h"
#include "support/TempUserDirs.h"

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo::Test {

class LocalWebServer;

// What every end-to-end test program shares: a D-Bus session of its own
// (with a Secret Service and the accessibility bus switched on as a screen
// reader does), an AT-SPI client, and a local HTTPS stand-in that Meet's and
// Calendar's host names lead to.
class E2eSession final
{
public:
    // Runs the test object inside that session. The first call re-runs the
    // program under a dbus-run-session of its own and never returns.
    static int exec(int argc, char **argv, QObject &test);

    static E2eSession &instance();

    AtSpi &atSpi() { return m_atSpi; }
    LocalWebServer &sites() { return *m_sites; }
    // What the web engine of a started Tavlo is given, on top of the
    // environment's own flags: the host mapping and the test certificate.
    QString chromiumFlags() const { return m_chromiumFlags; }

    // Saves a picture of the whole screen as <name>.png into the folder that
    // TAVLO_E2E_SCREENSHOTS names; does nothing when it is not set, or when
    // the platform lets no client read the screen (Wayland).
    static void screenshot(const QString &name);

private:
    E2eSession() = default;
    bool setUp(QString *error);

    AtSpi m_atSpi;
    LocalWebServer *m_sites = nullptr;
    QString m_chromiumFlags;
};

// The real tavlo program, started as a user starts it: its own main, the
// default wiring, the given user folders. It is looked at and driven only
// through the accessibility bus.
class TavloProcess final
{
public:
    explicit TavloProcess(const TempUserDirs &dirs);
    ~TavloProcess();
    TavloProcess(const TavloProcess &) = delete;
    TavloProcess &operator=(const TavloProcess &) = delete;

    // Writes settings.json before the start (the keys as Tavlo stores them).
    static void writeSettings(const TempUserDirs &dirs, const QJsonObject &settings);

    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setEnvironment(const QString &name, const QString &value) { m_extraEnvironment.insert(name, value); }
    // Runs Tavlo through another program (program args… tavlo arguments…),
    // which must end by executing it in the same process.
    void setLauncher(const QString &program, const QStringList &arguments)
    {
        m_launcher = program;
        m_launcherArguments = arguments;
    }

    // Starts the program and waits until its application node and its main
    // window are on the accessibility bus and showing.
    bool start(QString *error);
    // Starts the program and only waits for it to end (a second launch).
    bool startDetached(QString *error);

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    AtSpiNode app() const { return m_app; }
    // The showing top-level window with this name, if any.
    std::optional<AtSpiNode> window(const QString &name);
    std::optional<AtSpiNode> mainWindow() { return window(QStringLiteral("Tavlo")); }
    // Waits until a showing node below the application matches.
    std::optional<AtSpiNode> waitFor(const QStringList &roles, const QString &name, int timeoutMs = 60000,
                                     const std::optional<AtSpiNode> &below = std::nullopt);

    // File ▸ Quit Tavlo, through the accessibility bus.
    bool quitFromMenu();
    // Waits for the process to end; its exit status, or nothing on a crash or
    // time-out.
    std::optional<int> waitForExit(int timeoutMs = 60000);

    // The tree below the application, for failure messages.
    QString dump();

private:
    QProcessEnvironment environment() const;

    const TempUserDirs &m_dirs;
    QProcess m_process;
    QStringList m_arguments;
    QHash<QString, QString> m_extraEnvironment;
    QString m_launcher;
    QStringList m_launcherArguments;
    AtSpiNode m_app;
};

} // namespace Tavlo::Test
