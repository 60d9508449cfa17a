#include "gui/reminders/ReminderNotifier.h"

#include "core/app/AppInfo.h"
#include "core/app/Clock.h"
#include "core/app/SettingsStore.h"
#include "core/reminders/ReminderCountdown.h"
#include "core/reminders/ReminderService.h"

namespace Tavlo {

ReminderNotifier::ReminderNotifier(ReminderService &service, SettingsStore &settings,
                                   DesktopNotifications &notifications, QObject *parent)
    : QObject(parent), m_service(service), m_settings(settings), m_notifications(notifications)
{
    connect(&m_notifications, &DesktopNotifications::actionInvoked, this, &ReminderNotifier::onActionInvoked);
    connect(&m_notifications, &DesktopNotifications::closed, this, [this](quint32 id) {
        // Closed by the user, by the desktop or by one of its buttons: the
        // engine is told only through the buttons.
        if (id != 0 && id == m_id)
            setId(0);
    });
    // Switched on while a reminder is up, it waits for the next one: the
    // panel is already on screen for this one.
    connect(&m_settings, &SettingsStore::reminderNotificationsEnabledChanged, this, [this] {
        if (!m_settings.reminderNotificationsEnabled())
            closeShown();
    });
}

DesktopNotifications::Notification ReminderNotifier::notificationFor(const Reminder &reminder) const
{
    DesktopNotifications::Notification n;
    n.summary = reminder.title;
    n.body = panelCountdownText(reminder, m_service.clock().now());
    if (reminder.meetLink)
        n.actions.append({QString::fromLatin1(JoinAction), QStringLiteral("Join now")});
    n.actions.append({QString::fromLatin1(SnoozeAction), QStringLiteral("Snooze 1 min")});
    n.actions.append({QString::fromLatin1(DismissAction), QStringLiteral("Dismiss")});
    n.urgency = m_service.showFullScreen() && !m_alertHasWindow ? DesktopNotifications::Urgency::Critical
                                                                : DesktopNotifications::Urgency::Normal;
    n.iconName = AppInfo::appIdentifier();
    n.desktopEntry = AppInfo::appIdentifier();
    // A heads-up leaves by itself; standing in for the alert, it stays until
    // Tavlo closes it with the reminder.
    n.expireTimeoutMs = n.urgency == DesktopNotifications::Urgency::Critical ? 0 : HeadsUpMs;
    return n;
}

void ReminderNotifier::reminderChanged(const std::optional<Reminder> &reminder)
{
    m_reminder = reminder;
    if (!reminder) {
        m_announcedKey.reset();
        closeShown();
        return;
    }
    // Assigned again for the same occurrence (the alert came, or only its
    // trigger changed): the panel shows that; no second heads-up.
    const QString key = reminderKey(*reminder);
    if (m_announcedKey == key)
        return;
    m_announcedKey = key;
    // Coming up with the alert already on screen: the alert is the reminder.
    if (m_settings.reminderNotificationsEnabled() && !(m_alertHasWindow && m_service.showFullScreen()))
        show(*reminder);
    else
        closeShown();
}

void ReminderNotifier::fullScreenChanged(bool showFullScreen)
{
    if (!showFullScreen || !m_reminder || !m_settings.reminderNotificationsEnabled())
        return;
    if (m_alertHasWindow) {
        // The alert covers the screen with its own buttons: one reminder.
        closeShown();
        return;
    }
    // Without the alert, the notification stands in for it: critical, also
    // when the heads-up had already gone.
    if (m_shownUrgency != DesktopNotifications::Urgency::Critical || m_id == 0)
        show(*m_reminder);
}

void ReminderNotifier::show(const Reminder &reminder)
{
    const DesktopNotifications::Notification n = notificationFor(reminder);
    m_shownUrgency = n.urgency;
    setId(m_notifications.notify(n, m_id));
}

void ReminderNotifier::closeShown()
{
    if (m_id == 0)
        return;
    const quint32 id = m_id;
    setId(0);
    m_notifications.close(id);
}

void ReminderNotifier::setId(quint32 id)
{
    m_id = id;
    Q_EMIT notificationIdChanged(m_id);
}

void ReminderNotifier::onActionInvoked(quint32 id, const QString &actionKey, const QString &activationToken)
{
    if (id == 0 || id != m_id || !m_service.activeReminder())
        return;
    // On Wayland only the notification service's token lets Tavlo come
    // forward from a press outside its own windows.
    if (actionKey == QLatin1String(JoinAction))
        m_service.joinMeeting(activationToken);
    else if (actionKey == QLatin1String(SnoozeAction))
        m_service.snooze(1);
    else if (actionKey == QLatin1String(DismissAction))
        m_service.dismiss();
}

} // namespace Tavlo
