#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Tavlo {

// Notifications in the desktop's own notification area, with buttons
// (actions) that report back which one the user pressed.
class DesktopNotifications : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifications)

public:
    enum class Urgency
    {
        Low,
        Normal,
        Critical,
    };

    struct Action
    {
        QString key;   // reported back by actionInvoked
        QString label; // the button's text
        friend bool operator==(const Action &, const Action &) = default;
    };

    struct Notification
    {
        QString summary;
        QString body;
        QList<Action> actions;
        Urgency urgency = Urgency::Normal;
        QString iconName;     // an icon-theme name
        QString desktopEntry; // the desktop entry's name without ".desktop"
        // Milliseconds until the desktop removes it; 0 keeps it until it is
        // closed, -1 leaves the choice to the desktop.
        int expireTimeoutMs = -1;
        friend bool operator==(const Notification &, const Notification &) = default;
    };

    using QObject::QObject;
    ~DesktopNotifications() override = default;

    // Shows a notification in place of the one with the identifier replaces
    // (0: a new one). Returns its identifier at once, without waiting for
    // the desktop, or 0 (logged once while the desktop keeps failing) when
    // none can be shown. A notification the desktop refuses later is
    // reported through closed().
    virtual quint32 notify(const Notification &notification, quint32 replaces) = 0;
    // Takes a notification down; unknown or already closed ones are ignored.
    virtual void close(quint32 id) = 0;

    // The notifications of the platform Tavlo was built for.
    static std::unique_ptr<DesktopNotifications> createForPlatform();

Q_SIGNALS:
    // activationToken: the desktop's permission to bring Tavlo forward for
    // this press, where the notification service gives one; otherwise empty.
    void actionInvoked(quint32 id, const QString &actionKey, const QString &activationToken);
    // The notification went away: expired, closed by the user or by close().
    void closed(quint32 id);
};

} // namespace Tavlo
