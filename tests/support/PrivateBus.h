#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace Tavlo::Test {

// A D-Bus daemon of the test's own, for fake desktop services that must not
// meet other tests' fakes or real ones on the session bus. It starts no
// services by activation, so a name is owned only when a test owns it.
class PrivateBus final
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start (see error()).
    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// Starts this test program again, with the same arguments, inside a
// dbus-run-session of its own, so that the session bus it sees is its own.
// Returns only when that fails (after saying why), with the exit status to
// end with. The caller marks the re-run (an environment variable) first, so
// that the re-run does not start yet another one.
int execOnOwnSessionBus(int argc, char **argv);

} // namespace Tavlo::Test
