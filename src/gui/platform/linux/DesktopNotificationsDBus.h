#pragma once

#include "gui/platform/DesktopNotifications.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QHash>

#include <memory>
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
//
// Every call to the service is asynchronous: a busy or hung notification
// server never holds up the GUI thread. notify() therefore hands out an
// identifier of its own at once and maps it to the server's when the server
// answers; a notification the server refuses or does not answer in time is
// reported as closed.
class DesktopNotificationsDBus final : public DesktopNotifications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotificationsDBus)

public:
    static constexpr int DefaultCallTimeoutMs = 2000;
    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";
    static constexpr char Interface[] = "org.freedesktop.Notifications";

    explicit DesktopNotificationsDBus(QDBusConnection bus, int callTimeoutMs = DefaultCallTimeoutMs,
                                      QObject *parent = nullptr);
    // On the desktop's session bus once it is connected (see SessionBus);
    // notifications asked for before then go up when it is.
    static std::unique_ptr<DesktopNotificationsDBus> onSessionBus();

    quint32 notify(const Notification &notification, quint32 replaces) override;
    void close(quint32 id) override;

    // The server's identifier of one of ours; 0 while it has not answered,
    // and for identifiers that are not (or no longer) ours.
    quint32 serverId(quint32 id) const;

private:
    // One notification of ours, from notify() until it is closed.
    struct Entry
    {
        quint32 serverId = 0;
        // A Notify call is on its way.
        bool waiting = false;
        // close() came while it was on its way.
        bool closeWhenAnswered = false;
        // A replacement that came while it was on its way; sent once the
        // server has named the notification.
        std::optional<Notification> replacement;
        // Not sent yet: the session bus is still connecting.
        std::optional<Notification> unsent;
    };

    struct WaitForSessionBus
    {
    };
    explicit DesktopNotificationsDBus(WaitForSessionBus);
    void listen();
    void sendUnsent();

    void send(quint32 id, const Notification &notification, quint32 replacesOnServer);
    void answered(quint32 id, const QDBusMessage &reply);
    void closeOnServer(quint32 serverId);
    // Ours for the server's identifier; 0 when it is not ours.
    quint32 ownId(quint32 serverId) const;
    void reportUnavailable(const QString &why);

    QDBusConnection m_bus;
    int m_callTimeoutMs;
    NotificationServiceSignals *m_signals = nullptr;
    bool m_reportedUnavailable = false;
    bool m_waitingForBus = false;
    QHash<quint32, Entry> m_entries;
    quint32 m_lastId = 0;
    // The token of the press whose ActionInvoked is still to come (the
    // server's identifier).
    std::optional<std::pair<quint32, QString>> m_pendingToken;
};

} // namespace Tavlo
