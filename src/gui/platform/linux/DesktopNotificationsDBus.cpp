#include "gui/platform/linux/DesktopNotificationsDBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifications, "tavlo.notifications")

namespace Tavlo {
namespace {

// The "urgency" hint's values (a byte on the bus).
uchar urgencyByte(DesktopNotifications::Urgency urgency)
{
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
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return QStringLiteral("unexpected reply");
}

} // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::createForPlatform()
{
    return std::make_unique<DesktopNotificationsDBus>();
}

NotificationServiceSignals::NotificationServiceSignals(const QDBusConnection &bus, QObject *parent)
    : QDBusAbstractInterface(QString::fromLatin1(DesktopNotificationsDBus::Service),
                             QString::fromLatin1(DesktopNotificationsDBus::Path),
                             DesktopNotificationsDBus::Interface, bus, parent)
{}

DesktopNotificationsDBus::DesktopNotificationsDBus(QDBusConnection bus, int callTimeoutMs, QObject *parent)
    : DesktopNotifications(parent), m_bus(std::move(bus)), m_callTimeoutMs(callTimeoutMs)
{
    if (!m_bus.isConnected())
        return;
    m_signals = new NotificationServiceSignals(m_bus, this);
    connect(m_signals, &NotificationServiceSignals::ActivationToken, this,
            [this](uint id, const QString &token) { m_pendingToken.emplace(id, token); });
    connect(m_signals, &NotificationServiceSignals::ActionInvoked, this,
            [this](uint id, const QString &actionKey) {
                QString token;
                if (m_pendingToken && m_pendingToken->first == id)
                    token = m_pendingToken->second;
                m_pendingToken.reset();
                Q_EMIT actionInvoked(id, actionKey, token);
            });
    connect(m_signals, &NotificationServiceSignals::NotificationClosed, this,
            [this](uint id, uint) { Q_EMIT closed(id); });
}

quint32 DesktopNotificationsDBus::notify(const Notification &notification, quint32 replaces)
{
    if (!m_bus.isConnected()) {
        reportUnavailable(QStringLiteral("no D-Bus session bus"));
        return 0;
    }

    QStringList actions;
    for (const Action &action : notification.actions)
        actions << action.key << action.label;
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgencyByte(notification.urgency))}};
    if (!notification.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << uint(replaces) << notification.iconName
         << notification.summary << notification.body << actions << hints
         << qint32(notification.expireTimeoutMs);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
        reportUnavailable(errorText(reply));
        return 0;
    }
    if (m_reportedUnavailable) {
        m_reportedUnavailable = false;
        qCInfo(lcNotifications, "desktop notifications are available again");
    }
    return reply.arguments().constFirst().toUInt();
}

void DesktopNotificationsDBus::close(quint32 id)
{
    if (id == 0 || !m_bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                       QString::fromLatin1(Interface), QStringLiteral("CloseNotification"));
    call << uint(id);
    // Servers answer an error for a notification that is already gone (the
    // user closed it, or pressing one of its buttons did); nothing to do then.
    m_bus.call(call, QDBus::Block, m_callTimeoutMs);
}

void DesktopNotificationsDBus::reportUnavailable(const QString &why)
{
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcNotifications, "desktop notifications unavailable, reminders show in Tavlo's panel only: %ls",
              qUtf16Printable(why));
}

} // namespace Tavlo
