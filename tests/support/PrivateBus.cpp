/*
 * Sets up a D-Bus daemon of the test's own. The constructor writes a bus configuration into a
 * temporary folder, starts dbus-daemon on it, and takes the bus address from the first line the
 * daemon prints. Any failure is recorded in m_error, which leaves the address empty. The
 * destructor stops the daemon. execOnOwnSessionBus replaces the running program with
 * dbus-run-session, which starts it again.
 */
#include "support/PrivateBus.h"

#include <QFile>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Tavlo::Test {

PrivateBus::PrivateBus()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Like a session bus, but without the folders of activatable services.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" +
               m_dir.path().toUtf8() +
               "</listen>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    file.close();

    // --nofork keeps the daemon as this child process, so it can be stopped. --print-address=1
    // writes the address to stdout.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // This waits for a whole line, giving up after 10 s with no new output. Then readLine gives an
    // empty address, which is reported together with the daemon's stderr.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address: ") +
                  QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        // The daemon is asked to end first and is killed only if it has not ended within 5 s.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

int execOnOwnSessionBus(int argc, char **argv)
{
    std::vector<char *> args{const_cast<char *>("dbus-run-session")};
    // The test session's bus configuration, which starts no desktop portal
    // on demand (scripts/test.sh), so that a fake portal gets its name here
    // too.
    std::string config;
    // An unset or empty variable adds no --config-file, so dbus-run-session uses its own default.
    if (const char *file = std::getenv("TAVLO_TEST_BUS_CONFIG"); file && *file) {
        config = std::string("--config-file=") + file;
        // config must stay alive until execvp, because args holds a pointer into its storage.
        args.push_back(config.data());
    }
    args.push_back(const_cast<char *>("--"));
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    // The list is: "dbus-run-session", an optional --config-file, "--", this program's argv, then
    // the null terminator that execvp needs.
    args.push_back(nullptr);
    ::execvp("dbus-run-session", args.data());
    // execvp returns only when it fails, and perror prints the reason from errno.
    std::perror("dbus-run-session");
    return 1;
}

} // namespace Tavlo::Test
