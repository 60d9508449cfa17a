/*
 * Sends desktop notifications to the freedesktop notification service without ever blocking,
 * keeping identifiers of its own in m_entries and mapping each to the server's once its Notify
 * call is answered. notify() hands out an identifier and either queues the notification as unsent
 * while the session bus is settling or passes it to send(); answered() records the server's
 * identifier, then carries out a close or a replacement that came in the meantime. The service's
 * signals are turned back into our identifiers by ownId() and re-emitted as actionInvoked and
 * closed. An entry lives from notify() until the caller, the server or a failed call closes it.
 */
#include "gui/platform/linux/DesktopNotificationsDBus.h"

#include "gui/platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifications, "tavlo.notifications")

namespace Tavlo {
namespace {

// The "urgency" hint's values (a byte on the bus).
uchar urgencyByte(DesktopNotifications::Urgency urgency)
{
    // Any value outside the three enumerators falls through to the byte of Normal.
    switch (urgency) {
    case DesktopNotifications::Urgency::Low:
        return 0;
    case DesktopNotifications::Urgency::Normal:
        return 1;
    case DesktopNotifications::Urgency::Critical:
        return 2;
    }
    return 1;
}

QString errorText(const QDBusMessage &reply)
{
    // Only an error reply has a name and message; a reply of the wrong shape is reported as
    // unexpected.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return QStringLiteral("unexpected reply");
}

} // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::createForPlatform()
{
    return DesktopNotificationsDBus::onSessionBus();
}

std::unique_ptr<DesktopNotificationsDBus> DesktopNotificationsDBus::onSessionBus()
{
    // Built with new because the tag constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<DesktopNotificationsDBus>(new DesktopNotificationsDBus(WaitForSessionBus{}));
}

DesktopNotificationsDBus::DesktopNotificationsDBus(WaitForSessionBus)
    : DesktopNotifications(nullptr), m_bus(QString()), m_callTimeoutMs(DefaultCallTimeoutMs),
      m_waitingForBus(true)
{
    // The proxy is made before the queued notifications go up, so the signals for them are heard;
    // clearing m_waitingForBus first lets later notify() calls send directly.
    SessionBus::whenSettled(this, [this] {
        m_bus = QDBusConnection::sessionBus();
        m_waitingForBus = false;
        listen();
        sendUnsent();
    });
}

NotificationServiceSignals::NotificationServiceSignals(const QDBusConnection &bus, QObject *parent)
    : QDBusAbstractInterface(QString::fromLatin1(DesktopNotificationsDBus::Service),
                             QString::fromLatin1(DesktopNotificationsDBus::Path),
                             DesktopNotificationsDBus::Interface, bus, parent)
{}

DesktopNotificationsDBus::DesktopNotificationsDBus(QDBusConnection bus, int callTimeoutMs, QObject *parent)
    : DesktopNotifications(parent), m_bus(std::move(bus)), m_callTimeoutMs(callTimeoutMs)
{
    // This constructor never waits: with a disconnected bus, notify() reports unavailable at once.
    listen();
}

void DesktopNotificationsDBus::listen()
{
    // Without a connection no proxy is made, so m_signals stays null and no signal reaches us.
    if (!m_bus.isConnected())
        return;
    m_signals = new NotificationServiceSignals(m_bus, this);
    connect(m_signals, &NotificationServiceSignals::ActivationToken, this,
            [this](uint id, const QString &token) { m_pendingToken.emplace(id, token); });
    connect(m_signals, &NotificationServiceSignals::ActionInvoked, this,
            [this](uint serverId, const QString &actionKey) {
                QString token;
                // The token is used only when it belongs to the same notification, and it is
                // dropped after every press so it never carries over to a later one.
                if (m_pendingToken && m_pendingToken->first == serverId)
                    token = m_pendingToken->second;
                m_pendingToken.reset();
                // Other applications' notifications are not ours to report.
                if (const quint32 id = ownId(serverId))
                    Q_EMIT actionInvoked(id, actionKey, token);
            });
    // The close reason is not used; any close of ours is reported the same way.
    connect(m_signals, &NotificationServiceSignals::NotificationClosed, this, [this](uint serverId, uint) {
        const quint32 id = ownId(serverId);
        if (id == 0)
            return;
        // A replacement still on its way becomes a new notification, which
        // its answer closes again: the caller has been told this one went.
        m_entries.remove(id);
        Q_EMIT closed(id);
    });
}

quint32 DesktopNotificationsDBus::notify(const Notification &notification, quint32 replaces)
{
    // Returns 0 only when the bus is known to be missing; while it is still connecting,
    // notifications are queued instead.
    if (!m_waitingForBus && !m_bus.isConnected()) {
        reportUnavailable(QStringLiteral("no D-Bus session bus"));
        return 0;
    }
    const auto replaced = m_entries.find(replaces);
    // A replaces that is 0 or no longer ours makes a new notification rather than failing.
    if (replaces != 0 && replaced != m_entries.end()) {
        if (replaced->unsent) {
            // Still queued: the newer content takes the queued one's place.
            replaced->unsent = notification;
        } else if (replaced->waiting) {
            // The server has not named the first one yet: the replacement
            // follows its answer.
            replaced->replacement = notification;
            // A replacement after close() revives the notification: the pending close is dropped.
            replaced->closeWhenAnswered = false;
        } else {
            // The server already knows it, so passing its identifier replaces it in place; send()
            // marks the entry waiting again.
            send(replaces, notification, replaced->serverId);
        }
        return replaces;
    }
    // Skips 0, which means none, and identifiers still in use; after 4294967295 the counter wraps
    // to 0, which is skipped, and goes on at 1 if that is free.
    do
        ++m_lastId;
    while (m_lastId == 0 || m_entries.contains(m_lastId));
    const quint32 id = m_lastId;
    m_entries.insert(id, Entry{});
    if (m_waitingForBus) {
        // Marked waiting so close() and notify() treat it as on its way, not as answered.
        m_entries[id].waiting = true;
        m_entries[id].unsent = notification;
    } else {
        send(id, notification, 0);
    }
    return id;
}

void DesktopNotificationsDBus::sendUnsent()
{
    // A copy of the keys, because the loop erases entries as it goes.
    const QList<quint32> ids = m_entries.keys();
    for (quint32 id : ids) {
        const auto entry = m_entries.find(id);
        if (entry == m_entries.end() || !entry->unsent)
            continue;
        const Notification notification = *std::exchange(entry->unsent, std::nullopt);
        if (entry->closeWhenAnswered) {
            m_entries.erase(entry);
        } else if (!m_bus.isConnected()) {
            reportUnavailable(QStringLiteral("no D-Bus session bus"));
            m_entries.erase(entry);
            Q_EMIT closed(id);
        } else {
            send(id, notification, 0);
        }
    }
}

void DesktopNotificationsDBus::send(quint32 id, const Notification &notification, quint32 replacesOnServer)
{
    QStringList actions;
    // Actions go flat as key, label pairs: two actions become key1, label1, key2, label2.
    for (const Action &action : notification.actions)
        actions << action.key << action.label;
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgencyByte(notification.urgency))}};
    if (!notification.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    // Arguments follow Notify's order: application name, identifier to replace (0 for a new one),
    // icon, summary, body, actions, hints, expiry.
    call << QCoreApplication::applicationName() << uint(replacesOnServer) << notification.iconName
         << notification.summary << notification.body << actions << hints
         << qint32(notification.expireTimeoutMs);
    m_entries[id].waiting = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this);
    // Our identifier is captured, not the entry, since the entry may be gone by the time the
    // answer comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        answered(id, pending->reply());
    });
}

void DesktopNotificationsDBus::answered(quint32 id, const QDBusMessage &reply)
{
    // A good answer is exactly one uint, the server's identifier.
    const bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
                    reply.arguments().constFirst().metaType() == QMetaType::fromType<uint>();
    const quint32 serverId = ok ? reply.arguments().constFirst().toUInt() : 0;
    const auto entry = m_entries.find(id);
    if (entry == m_entries.end()) {
        // Gone meanwhile (the server closed the one it replaced).
        closeOnServer(serverId);
        return;
    }
    entry->waiting = false;
    // A refused or timed-out call closes the notification for the caller.
    if (!ok) {
        reportUnavailable(errorText(reply));
        m_entries.erase(entry);
        Q_EMIT closed(id);
        return;
    }
    // A good answer after a failure logs once and re-arms reportUnavailable().
    if (m_reportedUnavailable) {
        m_reportedUnavailable = false;
        qCInfo(lcNotifications, "desktop notifications are available again");
    }
    entry->serverId = serverId;
    // close() came while the call was on its way: the notification is removed as soon as it has a
    // server identifier.
    if (entry->closeWhenAnswered) {
        m_entries.erase(entry);
        closeOnServer(serverId);
        return;
    }
    if (entry->replacement) {
        const Notification next = *std::exchange(entry->replacement, std::nullopt);
        // Replaces the one just answered, which makes the entry waiting again.
        send(id, next, serverId);
    }
}

quint32 DesktopNotificationsDBus::serverId(quint32 id) const
{
    // An unknown id yields a default Entry, hence 0.
    return m_entries.value(id).serverId;
}

quint32 DesktopNotificationsDBus::ownId(quint32 serverId) const
{
    // Entries not yet answered also hold 0, so 0 must never match.
    if (serverId == 0)
        return 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->serverId == serverId)
            return it.key();
    }
    return 0;
}

void DesktopNotificationsDBus::close(quint32 id)
{
    const auto entry = m_entries.find(id);
    if (id == 0 || entry == m_entries.end())
        return;
    // Not sent yet, so there is nothing on the server to close.
    if (entry->unsent) {
        m_entries.erase(entry);
        return;
    }
    if (entry->waiting) {
        // Its server identifier is not known yet; answered() closes it and any replacement is
        // dropped.
        entry->closeWhenAnswered = true;
        entry->replacement.reset();
        return;
    }
    const quint32 serverId = entry->serverId;
    m_entries.erase(entry);
    closeOnServer(serverId);
}

void DesktopNotificationsDBus::closeOnServer(quint32 serverId)
{
    // Identifier 0 means the server never named it.
    if (serverId == 0 || !m_bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QString::fromLatin1(Interface), QStringLiteral("CloseNotification"));
    call << uint(serverId);
    // Servers answer an error for a notification that is already gone (the
    // user closed it, or pressing one of its buttons did); nothing to do
    // then, so nobody waits for the answer.
    m_bus.asyncCall(call, m_callTimeoutMs);
}

void DesktopNotificationsDBus::reportUnavailable(const QString &why)
{
    // Logs once until a good answer clears the flag, so a missing server does not flood the log.
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcNotifications, "desktop notifications unavailable, reminders show in Tavlo's panel only: %ls",
              qUtf16Printable(why));
}

} // namespace Tavlo
