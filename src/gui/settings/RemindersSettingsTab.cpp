/*
 * Builds the Reminders tab, which has three parts: a meeting-reminder section with a lead-time
 * stepper and a notification toggle, an optional full-screen section with one radio button per
 * lead option, and a test button. Each control writes straight to SettingsStore through a signal
 * connection. Each store change signal calls a show method, which reads the stored value back into
 * its control with that control's signals blocked. The constructor calls the show methods once at
 * the end to load the current values. Radio button ids are indices into
 * SettingsPresentation::fullScreenLeadOptions(), and both the click handler and showFullScreenLead
 * depend on that.
 */
#include "gui/settings/RemindersSettingsTab.h"

#include "core/app/SettingsStore.h"
#include "core/reminders/ReminderService.h"
#include "core/settings/SettingsPresentation.h"
#include "gui/style/FormStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Tavlo {

RemindersSettingsTab::RemindersSettingsTab(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent), m_services(services)
{
    SettingsStore &settings = m_services.settings;

    QVBoxLayout *meeting = nullptr;
    // section adds a group box to the page column and returns the box's inner layout through the
    // out pointer, so meeting is set before it is used.
    FormStyle::section(QStringLiteral("Meeting reminders"), column(), &meeting);
    m_reminders = new QCheckBox(QStringLiteral("Remind me before meetings"));
    m_reminders->setAccessibleName(m_reminders->text());
    meeting->addWidget(m_reminders);

    // The stepper, caption and notification toggle share one container, so showReminders can hide
    // them together while their stored values stay untouched.
    m_leadControls = new QWidget;
    auto *lead = new QVBoxLayout(m_leadControls);
    lead->setContentsMargins(0, 0, 0, 0);
    lead->setSpacing(6);
    m_lead = new QSpinBox;
    // The range is 1 to 60 minutes; showLead clamps a stored value outside this range when it is
    // displayed.
    m_lead->setRange(1, 60);
    m_lead->setSingleStep(1);
    // The stepper reads as its label: "Panel appears 5 min before start".
    m_lead->setPrefix(QStringLiteral("Panel appears "));
    m_lead->setSuffix(QStringLiteral(" min before start"));
    auto *leadRow = new QHBoxLayout;
    leadRow->addWidget(m_lead);
    leadRow->addStretch(1);
    lead->addLayout(leadRow);
    lead->addWidget(FormStyle::caption(QStringLiteral("A small panel appears at the top-right of your screen "
                                                      "and stays until you Join, Snooze, or Dismiss it.")));
    m_notifications = new QCheckBox(QStringLiteral("Also show reminders as desktop notifications"));
    m_notifications->setAccessibleName(m_notifications->text());
    lead->addWidget(m_notifications);
    meeting->addWidget(m_leadControls);

    QVBoxLayout *alert = nullptr;
    FormStyle::section(QStringLiteral("Full-screen alert (optional)"), column(), &alert);
    m_fullScreen = new QCheckBox(QStringLiteral("Take over the screen shortly before start"));
    m_fullScreen->setAccessibleName(m_fullScreen->text());
    alert->addWidget(m_fullScreen);

    m_fullScreenControls = new QWidget;
    auto *picker = new QVBoxLayout(m_fullScreenControls);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(4);
    auto *pickerTitle = new QLabel(QStringLiteral("Show full-screen"));
    pickerTitle->setAccessibleName(pickerTitle->text());
    picker->addWidget(pickerTitle);
    // The group is parented to the tab, and each radio button is given its list index as its id
    // below.
    m_optionGroup = new QButtonGroup(this);
    const QList<SettingsPresentation::FullScreenOption> &options =
        SettingsPresentation::fullScreenLeadOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *option = new QRadioButton(options.at(i).label);
        option->setAccessibleName(options.at(i).label);
        // Because the id equals the option's index, idClicked(id) leads back to the same entry of
        // fullScreenLeadOptions(). This works only if that list keeps its order and size while the
        // tab exists.
        m_optionGroup->addButton(option, int(i));
        m_options.append(option);
        picker->addWidget(option);
    }
    picker->addWidget(FormStyle::caption(QStringLiteral(
        "Covers the main display with a Join/Snooze/Dismiss prompt. Dismissing it also dismisses the "
        "panel for that meeting \u2014 use Snooze to be reminded again.")));
    alert->addWidget(m_fullScreenControls);

    QVBoxLayout *test = nullptr;
    // An empty title gives an untitled section for the test button.
    FormStyle::section(QString(), column(), &test);
    m_test = new QPushButton(QStringLiteral("Send a test reminder now"));
    m_test->setAccessibleName(m_test->text());
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addStretch(1);
    test->addLayout(testRow);
    test->addWidget(FormStyle::caption(QStringLiteral(
        "Verifies the panel (and full-screen alert, if enabled) without waiting for a real meeting.")));
    // Adds the trailing stretch that keeps the sections at the top, so no section should be added
    // to column() after this.
    finishColumn();

    // Control-to-store connections: each user change is stored at once, with no Apply step.
    connect(m_reminders, &QCheckBox::toggled, &settings, &SettingsStore::setRemindersEnabled);
    connect(m_lead, &QSpinBox::valueChanged, &settings, &SettingsStore::setReminderLeadMinutes);
    connect(m_notifications, &QCheckBox::toggled, &settings, &SettingsStore::setReminderNotificationsEnabled);
    connect(m_fullScreen, &QCheckBox::toggled, &settings, &SettingsStore::setFullScreenRemindersEnabled);
    // idClicked comes only from a click, not from setChecked, so the checks that
    // showFullScreenLead sets do not write back. For example, clicking the second option (id 1)
    // stores fullScreenLeadOptions().at(1).seconds.
    connect(m_optionGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_services.settings.setFullScreenLeadSeconds(
            SettingsPresentation::fullScreenLeadOptions().at(id).seconds);
    });
    connect(m_test, &QPushButton::clicked, this, [this] { m_services.reminders.showTestReminder(); });

    // Store-to-control connections, so the tab also shows values changed elsewhere.
    connect(&settings, &SettingsStore::remindersEnabledChanged, this, &RemindersSettingsTab::showReminders);
    connect(&settings, &SettingsStore::reminderLeadMinutesChanged, this, &RemindersSettingsTab::showLead);
    connect(&settings, &SettingsStore::reminderNotificationsEnabledChanged, this, [this] {
        // Blocking the toggle's signals keeps this redraw from emitting toggled and writing the
        // same value back to the store.
        const QSignalBlocker quiet(m_notifications);
        m_notifications->setChecked(m_services.settings.reminderNotificationsEnabled());
    });
    connect(&settings, &SettingsStore::fullScreenRemindersEnabledChanged, this,
            &RemindersSettingsTab::showFullScreen);
    connect(&settings, &SettingsStore::fullScreenLeadSecondsChanged, this,
            &RemindersSettingsTab::showFullScreenLead);

    // Initial load; the connections above already exist, which is why the show methods block
    // signals.
    showReminders();
    showLead();
    m_notifications->setChecked(settings.reminderNotificationsEnabled());
    showFullScreen();
    showFullScreenLead();
}

// Checks the toggle without emitting toggled, and shows or hides the lead controls to match the
// stored flag.
void RemindersSettingsTab::showReminders()
{
    const bool on = m_services.settings.remindersEnabled();
    const QSignalBlocker quiet(m_reminders);
    m_reminders->setChecked(on);
    m_leadControls->setVisible(on);
}

void RemindersSettingsTab::showLead()
{
    // A stored value outside the stepper's range is shown at the nearest
    // end, and stays stored until the user steps.
    const int minutes = m_services.settings.reminderLeadMinutes();
    const QSignalBlocker quiet(m_lead);
    // setValue clamps to the range: a stored 90 shows as 60, and the store keeps 90.
    m_lead->setValue(minutes);
    // The accessible name is built from the shown, clamped value, not from the stored one.
    m_lead->setAccessibleName(SettingsPresentation::reminderLeadLabel(m_lead->value()));
}

// Same pattern as showReminders, for the full-screen toggle and its option picker.
void RemindersSettingsTab::showFullScreen()
{
    const bool on = m_services.settings.fullScreenRemindersEnabled();
    const QSignalBlocker quiet(m_fullScreen);
    m_fullScreen->setChecked(on);
    m_fullScreenControls->setVisible(on);
}

void RemindersSettingsTab::showFullScreenLead()
{
    // index is empty when the stored seconds match no option; every radio button is then left
    // unchecked.
    const std::optional<qsizetype> index =
        SettingsPresentation::fullScreenOptionIndex(m_services.settings.fullScreenLeadSeconds());
    // An exclusive group cannot be left with nothing checked.
    m_optionGroup->setExclusive(false);
    for (qsizetype i = 0; i < m_options.size(); ++i)
        m_options.at(i)->setChecked(index && *index == i);
    m_optionGroup->setExclusive(true);
}

} // namespace Tavlo
