#pragma once

#include "gui/platform/PowerInhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>

class QDBusMessage;
class QDBusPendingCall;

namespace Tavlo {

// Idle inhibition through the desktop's D-Bus services: the freedesktop
// screen saver (GNOME, KDE, Xfce, …) first, whose cookie is the identifier,
// then the inhibit portal (sandboxed and portal-only desktops). Both drop an
// inhibition when its connection closes, so one left by a crashed process
// does not outlive it. Every call is asynchronous; messages on one
// connection reach the desktop in the order they are sent.
class PowerInhibitorDBus final : public PowerInhibitor
{
public:
    static constexpr int DefaultCallTimeoutMs = 2000;

    explicit PowerInhibitorDBus(QDBusConnection bus, QString applicationName = {},
                                int callTimeoutMs = DefaultCallTimeoutMs);
    // On the desktop's session bus once it is connected (see SessionBus):
    // an inhibition asked for before then is made when it is.
    static std::unique_ptr<PowerInhibitorDBus> onSessionBus();
    ~PowerInhibitorDBus() override;
    PowerInhibitorDBus(const PowerInhibitorDBus &) = delete;
    PowerInhibitorDBus &operator=(const PowerInhibitorDBus &) = delete;

    void inhibit(const QString &reason, Done done) override;
    void release(quint32 id) override;

private:
    struct Held
    {
        bool viaPortal = false;
        quint32 cookie = 0;
        QDBusObjectPath request;
    };

    void inhibitPortal(const QString &reason, const QString &screenSaverError, const Done &done);
    // Runs then with the reply once it arrives; never after this object is gone.
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QDBusMessage &reply)> then);
    void sendAndLogFailure(const QDBusMessage &call, const char *what);

    QDBusConnection m_bus;
    bool m_waitingForBus = false;
    QString m_applicationName;
    int m_callTimeoutMs;
    QHash<quint32, Held> m_held;
    quint32 m_lastPortalId = 0;
    // Parent of the pending replies' watchers: they go with this object.
    QObject m_replies;
};

} // namespace Tavlo
