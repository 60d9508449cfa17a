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

} // namespace Tavlo::Test
