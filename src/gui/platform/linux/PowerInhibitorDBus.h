#pragma once

#include "gui/platform/PowerInhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>

namespace Tavlo {

// Idle inhibition through the desktop's D-Bus services: the freedesktop
// screen saver (GNOME, KDE, Xfce, …) first, whose cookie is the identifier,
// then the inhibit portal (sandboxed and portal-only desktops). Both drop an
// inhibition when its connection closes, so one left by a crashed process
// does not outlive it.
class PowerInhibitorDBus final : public PowerInhibitor
{
public:
    static constexpr int DefaultCallTimeoutMs = 2000;

    explicit PowerInhibitorDBus(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString applicationName = {}, int callTimeoutMs = DefaultCallTimeoutMs);

    quint32 inhibit(const QString &reason) override;
    void release(quint32 id) override;

private:
    struct Held
    {
        bool viaPortal = false;
        quint32 cookie = 0;
        QDBusObjectPath request;
    };

    std::optional<quint32> inhibitScreenSaver(const QString &reason, QString *error);
    std::optional<QDBusObjectPath> inhibitPortal(const QString &reason, QString *error);

    QDBusConnection m_bus;
    QString m_applicationName;
    int m_callTimeoutMs;
    QHash<quint32, Held> m_held;
    quint32 m_lastPortalId = 0;
};

} // namespace Tavlo
