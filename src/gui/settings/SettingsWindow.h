#pragma once

#include "gui/settings/SettingsServices.h"

#include <QWidget>

class QTabWidget;

namespace Tavlo {

class AboutSettingsTab;
class CalendarSettingsTab;
class GeneralSettingsTab;
class PermissionsSettingsTab;
class RemindersSettingsTab;

// The settings window: five tabs that change the settings the moment a
// control changes (there is no Apply). The application has one, created on
// first use and brought forward when asked for again.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    static constexpr QSize FixedSize{560, 420};

    enum class Tab
    {
        General,
        Calendar,
        Reminders,
        Permissions,
        About
    };

    explicit SettingsWindow(SettingsServices services, QWidget *parent = nullptr);

    // Shows the application's settings window, creating it the first time,
    // and brings it to the front.
    static void showShared();
    // The same, on the given tab (for example Calendar, to enter a client).
    static void showSharedAt(Tab tab);
    // The application's settings window, if it was created.
    static SettingsWindow *sharedWindow();

    // Puts the window in the middle of owner, on owner's screen.
    void placeOver(QWidget *owner);

    QTabWidget *tabs() const { return m_tabs; }
    GeneralSettingsTab *generalTab() const { return m_general; }
    CalendarSettingsTab *calendarTab() const { return m_calendar; }
    RemindersSettingsTab *remindersTab() const { return m_reminders; }
    PermissionsSettingsTab *permissionsTab() const { return m_permissions; }
    AboutSettingsTab *aboutTab() const { return m_about; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    SettingsServices m_services;
    QTabWidget *m_tabs = nullptr;
    GeneralSettingsTab *m_general = nullptr;
    CalendarSettingsTab *m_calendar = nullptr;
    RemindersSettingsTab *m_reminders = nullptr;
    PermissionsSettingsTab *m_permissions = nullptr;
    AboutSettingsTab *m_about = nullptr;
};

} // namespace Tavlo
