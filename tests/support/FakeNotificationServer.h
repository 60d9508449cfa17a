#pragma once

#include "support/FakeBusService.h"

#include <QDBusConnection>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace Tavlo::Test {

// A stand-in for the desktop's notification server
// (org.freedesktop.Notifications). It records what it is asked, and can
// report a pressed button or a notification closed by the user as a real
// server would, by its D-Bus signals.
class FakeNotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall
    {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
        uint id; // the answer
    };

    QList<NotifyCall> notified() const
    {
        QMutexLocker locker(&m_lock);
        return m_notified;
    }
    QList<uint> closedByCall() const
    {
        QMutexLocker locker(&m_lock);
        return m_closedByCall;
    }

    // As when the user presses a notification's button: the button's signal,
    // then the notification goes (a server removes it after an action). A
    // server that hands out activation tokens sends the token first.
    void pressAction(uint id, const QString &actionKey, const QString &activationToken = {})
    {
        QMetaObject::invokeMethod(this, [this, id, actionKey, activationToken] {
            if (!activationToken.isEmpty())
                Q_EMIT ActivationToken(id, activationToken);
            Q_EMIT ActionInvoked(id, actionKey);
            Q_EMIT NotificationClosed(id, 2);
        });
    }
    // As when the user closes a notification by hand (reason 2).
    void closeByUser(uint id)
    {
        QMetaObject::invokeMethod(this, [this, id] { Q_EMIT NotificationClosed(id, 2); });
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        QMutexLocker locker(&m_lock);
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        m_notified.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
        return id;
    }
    void CloseNotification(uint id)
    {
        {
            QMutexLocker locker(&m_lock);
            m_closedByCall.append(id);
        }
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    void ActivationToken(uint id, const QString &activationToken);

private:
    mutable QMutex m_lock;
    QList<NotifyCall> m_notified;
    QList<uint> m_closedByCall;
    uint m_lastId = 40;
};

inline std::unique_ptr<FakeBusService> startNotificationServer(const QString &busAddress)
{
    return std::make_unique<FakeBusService>(
        QStringLiteral("fake-notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        [](QDBusConnection) -> QObject * { return new FakeNotificationServer; }, busAddress);
}

} // namespace Tavlo::Test
