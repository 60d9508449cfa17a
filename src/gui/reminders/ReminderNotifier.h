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
// panel's buttons.
//
// The notification is a heads-up, not a second copy of the panel: it comes
// once when a reminder comes up (a new meeting, or a snooze that ran out),
// leaves the screen by itself after HeadsUpMs, and the panel controller
// holds the panel back until it has gone, so the two never cover each
// other. Where the full-screen alert cannot be shown (Wayland), the
// notification stands in for it: critical, and up until the reminder goes.
// Where the alert is shown, the notification goes when the alert comes.
// A notification the user closes by hand changes nothing in the engine.
class ReminderNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderNotifier)
    Q_PROPERTY(quint32 notificationId READ notificationId NOTIFY notificationIdChanged)

public:
    static constexpr char JoinAction[] = "join";
    static constexpr char SnoozeAction[] = "snooze";
    static constexpr char DismissAction[] = "dismiss";
    // How long the heads-up stays on screen, as asked of the desktop.
    static constexpr int HeadsUpMs = 8000;

    ReminderNotifier(ReminderService &service, SettingsStore &settings, DesktopNotifications &notifications,
                     QObject *parent = nullptr);

    // Whether the full-screen alert has a window of its own here (true until
    // told otherwise); without one the notification stands in for it.
    void setAlertHasWindow(bool hasWindow) { m_alertHasWindow = hasWindow; }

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
    // The occurrence the heads-up was shown for; it comes once per reminder.
    std::optional<QString> m_announcedKey;
    bool m_alertHasWindow = true;
    quint32 m_id = 0;
    DesktopNotifications::Urgency m_shownUrgency = DesktopNotifications::Urgency::Normal;
};

} // namespace Tavlo
