#pragma once

#include "gui/platform/DesktopNotifications.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>

#include <optional>
#include <utility>

namespace Tavlo {

// The signals of the desktop's org.freedesktop.Notifications service. As a
// proxy it follows the service's owner, so a notification server started
// after Tavlo is heard too.
class NotificationServiceSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationServiceSignals)

public:
    NotificationServiceSignals(const QDBusConnection &bus, QObject *parent);

Q_SIGNALS:
    // Named as on the bus: the proxy subscribes to the bus signal of the
    // same name.
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    // Sent right before ActionInvoked by servers that speak version 1.2 of
    // the freedesktop notifications protocol.
    void ActivationToken(uint id, const QString &activationToken);
};

// Notifications through the freedesktop notification service (GNOME Shell,
// Plasma, Xfce, dunst, mako, …) on the session bus.
class DesktopNotificationsDBus final : public DesktopNotifications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotificationsDBus)

public:
    static constexpr int DefaultCallTimeoutMs = 2000;
    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";
    static constexpr char Interface[] = "org.freedesktop.Notifications";

    explicit DesktopNotificationsDBus(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      int callTimeoutMs = DefaultCallTimeoutMs, QObject *parent = nullptr);

    quint32 notify(const Notification &notification, quint32 replaces) override;
    void close(quint32 id) override;

private:
    void reportUnavailable(const QString &why);

    QDBusConnection m_bus;
    int m_callTimeoutMs;
    NotificationServiceSignals *m_signals = nullptr;
    bool m_reportedUnavailable = false;
    // The token of the press whose ActionInvoked is still to come.
    std::optional<std::pair<quint32, QString>> m_pendingToken;
};

} // namespace Tavlo
