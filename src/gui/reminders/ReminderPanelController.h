#pragma once

#include "core/reminders/Reminder.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/WindowSystem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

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

    ReminderService &m_service;
    SettingsStore &m_settings;
    std::unique_ptr<WindowSystem> m_windowSystem;
    std::unique_ptr<DesktopNotifications> m_notifications;
    ReminderNotifier *m_notifier = nullptr;
    QPointer<ReminderWindow> m_panelWindow;
    QPointer<ReminderWindow> m_fullScreenWindow;
    QList<QMetaObject::Connection> m_subscriptions;
};

} // namespace Tavlo
