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
    connect(&m_settings, &SettingsStore::reminderNotificationsEnabledChanged, this, [this] {
        if (!m_settings.reminderNotificationsEnabled())
            closeShown();
        else if (m_reminder && m_id == 0)
            show(*m_reminder);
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
    n.urgency = m_service.showFullScreen() ? DesktopNotifications::Urgency::Critical
                                           : DesktopNotifications::Urgency::Normal;
    n.iconName = AppInfo::appIdentifier();
    n.desktopEntry = AppInfo::appIdentifier();
    // Up for as long as the reminder is: Tavlo closes it.
    n.expireTimeoutMs = 0;
    return n;
}

void ReminderNotifier::reminderChanged(const std::optional<Reminder> &reminder)
{
    m_reminder = reminder;
    if (!reminder) {
        closeShown();
        return;
    }
    if (m_settings.reminderNotificationsEnabled())
        show(*reminder);
}

void ReminderNotifier::fullScreenChanged(bool showFullScreen)
{
    if (!showFullScreen)
        return;
    // The notification turns critical with the alert. Looked at after the
    // deliveries already queued: the engine usually assigns the reminder
    // again right after raising the alert, which shows it critical anyway;
    // the test reminder raises the alert after its reminder.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_reminder && m_id != 0 && m_shownUrgency != DesktopNotifications::Urgency::Critical &&
                m_service.showFullScreen() && m_settings.reminderNotificationsEnabled())
                show(*m_reminder);
        },
        Qt::QueuedConnection);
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
