#pragma once

#include "core/reminders/Reminder.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/WindowSystem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace Tavlo {

class ReminderNotifier;
class ReminderService;
class ReminderWindow;
class SettingsStore;

// Puts the reminder engine's state on screen: the reminder panel in the
// top-right corner of the primary screen while a reminder is up, the
// full-screen alert while the engine wants it, and the reminder as a
// desktop notification. Both windows are made on their first show and
// reused; their content is built anew for every delivery of the engine's
// state, so a re-assigned reminder shows collapsed and back in its corner.
// While the reminder's desktop notification is on screen (a heads-up of a
// few seconds, see ReminderNotifier), the panel waits for it to go: both
// are drawn in the top-right corner by most desktops, and one would cover
// the other's buttons.
class ReminderPanelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderPanelController)

public:
    // notifications may be null: reminders then show in the windows only.
    ReminderPanelController(ReminderService &service, SettingsStore &settings,
                            std::unique_ptr<WindowSystem> windowSystem,
                            std::unique_ptr<DesktopNotifications> notifications, QObject *parent = nullptr);
    ~ReminderPanelController() override;

    // On the shared engine and settings, the platform's window system and
    // desktop notifications.
    static ReminderPanelController &instance();

    // Subscribes to the engine's activeReminder and showFullScreen, once:
    // later calls do nothing. Every assignment, also of an equal value,
    // arrives in order, queued on the event loop; the current values arrive
    // first.
    void beginObserving();
    bool isObserving() const { return !m_subscriptions.isEmpty(); }

    // Shows, refreshes or hides the panel.
    void updatePanel(const std::optional<Reminder> &reminder);
    // Shows or hides the full-screen alert; it shows only while a reminder is
    // up.
    void updateFullScreen(bool showFullScreen);

    // The reminder whose panel waits for its notification to go, if any.
    const std::optional<Reminder> &heldReminder() const { return m_held; }
    // The longest the panel waits, for desktops that never report the
    // notification gone.
    void setHoldLimitMs(int ms);

    ReminderWindow *panelWindow() const;
    ReminderWindow *fullScreenWindow() const;
    ReminderNotifier *notifier() const { return m_notifier; }
    WindowSystem &windowSystem() const { return *m_windowSystem; }

Q_SIGNALS:
    // After each update, for those who watch the windows.
    void panelUpdated(const std::optional<Tavlo::Reminder> &reminder);
    void fullScreenUpdated(bool showFullScreen);

private:
    void placePanel();
    void showPanel(const Reminder &reminder);
    void releaseHeld();

    ReminderService &m_service;
    SettingsStore &m_settings;
    std::unique_ptr<WindowSystem> m_windowSystem;
    std::unique_ptr<DesktopNotifications> m_notifications;
    ReminderNotifier *m_notifier = nullptr;
    QPointer<ReminderWindow> m_panelWindow;
    QPointer<ReminderWindow> m_fullScreenWindow;
    QList<QMetaObject::Connection> m_subscriptions;
    std::optional<Reminder> m_held;
    // The occurrence the panel on screen shows.
    std::optional<QString> m_panelKey;
    QTimer *m_holdLimit = nullptr;
};

} // namespace Tavlo
