#pragma once

#include "core/reminders/Reminder.h"
#include "core/reminders/ReminderRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTimer;

namespace Tavlo {

class AppActivator;
class Clock;
class GoogleCalendarService;
class KeyValueStore;
class MeetRouter;
class SettingsStore;

// Decides every few seconds whether one of the upcoming calendar events
// deserves a reminder now, publishes the one that is due and whether the
// full-screen alert is wanted, and turns the user's join, snooze and dismiss
// into persistent records. It has no window of its own: the reminder windows
// observe its two properties, which notify on every assignment (also of an
// unchanged value), because a re-assignment tells them to show the reminder
// anew.
class ReminderService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderService)
    Q_PROPERTY(std::optional<Tavlo::Reminder> activeReminder READ activeReminder NOTIFY activeReminderChanged)
    Q_PROPERTY(bool showFullScreen READ showFullScreen NOTIFY showFullScreenChanged)

public:
    static constexpr int FirstEvaluationDelayMs = 1000;
    static constexpr int EvaluationPeriodMs = 5000;
    // Events that started at least this long ago are ignored, and a reminder
    // up longer than this after its start is taken down.
    static constexpr qint64 GraceSeconds = 600;
    static constexpr qint64 TestReminderLeadSeconds = 60;
    static constexpr char TestEventID[] = "__test__";
    static constexpr char TestTitle[] = "Test reminder \u2014 Tavlo";

    ReminderService(GoogleCalendarService &calendar, SettingsStore &settings, MeetRouter &router,
                    KeyValueStore &defaults, const Clock &clock, AppActivator *activator = nullptr,
                    QObject *parent = nullptr);
    ~ReminderService() override;

    // The process-wide engine on the shared calendar, settings, router and
    // store and the system clock. It starts without an activator; the GUI
    // installs one with setActivator().
    static ReminderService &instance();

    const std::optional<Reminder> &activeReminder() const { return m_activeReminder; }
    bool showFullScreen() const { return m_showFullScreen; }

    // Key of the occurrence whose panel has been raised, so that later passes
    // do not raise it again; and likewise for the full-screen alert.
    const std::optional<QString> &panelKey() const { return m_panelKey; }
    const std::optional<QString> &fullScreenKey() const { return m_fullScreenKey; }

    ReminderRecords &records() { return m_records; }
    const Clock &clock() const { return m_clock; }

    void setActivator(AppActivator *activator) { m_activator = activator; }
    AppActivator *activator() const { return m_activator; }

    // Starts the evaluation timer (first pass after 1 s, then every 5 s) and
    // prunes the dismissal records; later calls do nothing.
    void startMonitoring();
    bool isMonitoring() const { return m_timer != nullptr; }
    const QTimer *monitoringTimer() const { return m_timer; }

    // One evaluation pass: at most one event is acted on, the earliest one
    // whose snooze ran out or whose lead window is open.
    void evaluate();

    // Opens the reminder's meeting in the main window, brings the application
    // to the front and dismisses the reminder. Without a link it only
    // dismisses. activationToken: the desktop's permission to come forward,
    // when the join was asked for outside Tavlo (a notification's button).
    void joinMeeting(const QString &activationToken = {});
    // Snoozes by whole minutes, never past the meeting's start.
    void snooze(qint64 minutes);
    void snoozeUntil(const QDateTime &until);
    // Records the reminder as dismissed for good and takes it down.
    void dismiss();
    // Takes down whatever is shown without recording anything.
    void clear();
    // Raises a synthetic reminder so the user can see what the panels look like.
    void showTestReminder();

Q_SIGNALS:
    void activeReminderChanged(const std::optional<Tavlo::Reminder> &reminder);
    void showFullScreenChanged(bool showFullScreen);

private:
    void setActiveReminder(const std::optional<Reminder> &reminder);
    void setShowFullScreen(bool show);
    CalendarEventList calendarEvents() const;
    // The events that may get a reminder, by start, rebuilt only when the
    // calendar's list is a new one.
    void refreshSchedule();
    void present(const CalendarEvent &event, Trigger trigger);
    void considerFullScreen(const CalendarEvent &event, const QDateTime &now, Trigger trigger);

    GoogleCalendarService &m_calendar;
    SettingsStore &m_settings;
    MeetRouter &m_router;
    ReminderRecords m_records;
    const Clock &m_clock;
    AppActivator *m_activator = nullptr;

    std::optional<Reminder> m_activeReminder;
    bool m_showFullScreen = false;
    QTimer *m_timer = nullptr;
    std::optional<QString> m_panelKey;
    std::optional<QString> m_fullScreenKey;

    struct Scheduled
    {
        qint64 startMs = 0;
        qsizetype index = 0; // in m_source
    };
    // A shared copy of the list the schedule was built from: while the
    // calendar still holds the same list the two stay shared, and any change
    // on its side makes them part.
    CalendarEventList m_source;
    bool m_haveSchedule = false;
    QList<Scheduled> m_schedule;
};

} // namespace Tavlo
