#pragma once

#include "core/reminders/Reminder.h"
#include "gui/platform/DesktopNotifications.h"

#include <QObject>

#include <optional>

namespace Tavlo {

class ReminderService;
class SettingsStore;

// Shows the reminder that is up as a desktop notification too, when the
// settings ask for it: the meeting's title, its countdown at that moment,
// and Join now, Snooze 1 min and Dismiss, which act on the engine like the
// panel's buttons. The notification is replaced whenever the reminder is
// assigned again and closed when it goes away; one the user closes by hand
// changes nothing in the engine.
class ReminderNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderNotifier)
    Q_PROPERTY(quint32 notificationId READ notificationId NOTIFY notificationIdChanged)

public:
    static constexpr char JoinAction[] = "join";
    static constexpr char SnoozeAction[] = "snooze";
    static constexpr char DismissAction[] = "dismiss";

    ReminderNotifier(ReminderService &service, SettingsStore &settings, DesktopNotifications &notifications,
                     QObject *parent = nullptr);

    // Fed by the panel controller with every delivery of the engine's state.
    void reminderChanged(const std::optional<Reminder> &reminder);
    void fullScreenChanged(bool showFullScreen);

    // The notification on screen; 0 when none is.
    quint32 notificationId() const { return m_id; }

    // What the notification for this reminder says, with the engine's clock
    // and full-screen state of now.
    DesktopNotifications::Notification notificationFor(const Reminder &reminder) const;

Q_SIGNALS:
    void notificationIdChanged(quint32 id);

private:
    void show(const Reminder &reminder);
    void closeShown();
    void setId(quint32 id);
    void onActionInvoked(quint32 id, const QString &actionKey, const QString &activationToken);

    ReminderService &m_service;
    SettingsStore &m_settings;
    DesktopNotifications &m_notifications;
    std::optional<Reminder> m_reminder;
    quint32 m_id = 0;
    DesktopNotifications::Urgency m_shownUrgency = DesktopNotifications::Urgency::Normal;
};

} // namespace Tavlo
