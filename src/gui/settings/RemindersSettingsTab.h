#pragma once

#include "gui/settings/SettingsPage.h"
#include "gui/settings/SettingsServices.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Tavlo {

// When the reminder panel comes up, the optional full-screen alert, and a
// test reminder. The controls that belong to a switched-off reminder kind
// are hidden, and their stored values kept.
class RemindersSettingsTab final : public SettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemindersSettingsTab)

public:
    RemindersSettingsTab(const SettingsServices &services, QWidget *parent = nullptr);

    QCheckBox *remindersToggle() const { return m_reminders; }
    QWidget *leadControls() const { return m_leadControls; }
    QSpinBox *leadStepper() const { return m_lead; }
    QCheckBox *notificationsToggle() const { return m_notifications; }
    QCheckBox *fullScreenToggle() const { return m_fullScreen; }
    QWidget *fullScreenControls() const { return m_fullScreenControls; }
    QList<QRadioButton *> fullScreenOptions() const { return m_options; }
    QPushButton *testReminderButton() const { return m_test; }

private:
    void showReminders();
    void showLead();
    void showFullScreen();
    void showFullScreenLead();

    SettingsServices m_services;
    QCheckBox *m_reminders = nullptr;
    QWidget *m_leadControls = nullptr;
    QSpinBox *m_lead = nullptr;
    QCheckBox *m_notifications = nullptr;
    QCheckBox *m_fullScreen = nullptr;
    QWidget *m_fullScreenControls = nullptr;
    QButtonGroup *m_optionGroup = nullptr;
    QList<QRadioButton *> m_options;
    QPushButton *m_test = nullptr;
};

} // namespace Tavlo
