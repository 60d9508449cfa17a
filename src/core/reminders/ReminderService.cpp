#include "core/reminders/ReminderService.h"

#include "core/app/Clock.h"
#include "core/app/Destination.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/AppActivator.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcReminders, "tavlo.reminders", QtInfoMsg)

namespace Tavlo {
namespace {

constexpr qint64 MsPerSecond = 1000;
// Far beyond any meeting, and still safe to add to any start.
constexpr qint64 MaxOffsetMs = qint64(100'000'000) * 86'400 * MsPerSecond;

// A link that cannot be loaded counts as no link: it must neither reach the
// router nor raise the full-screen alert.
std::optional<QUrl> usableLink(const std::optional<QUrl> &link)
{
    if (link && link->isValid() && !link->isEmpty())
        return link;
    return std::nullopt;
}

qint64 msSinceEpoch(const QDateTime &instant)
{
    return instant.toMSecsSinceEpoch();
}

// minutes × 60 s in milliseconds, saturated instead of overflowing.
qint64 minutesToMs(qint64 minutes)
{
    qint64 ms = 0;
    if (__builtin_mul_overflow(minutes, 60 * MsPerSecond, &ms))
        return minutes < 0 ? -MaxOffsetMs : MaxOffsetMs;
    return std::clamp(ms, -MaxOffsetMs, MaxOffsetMs);
}

} // namespace

ReminderService::ReminderService(GoogleCalendarService &calendar, SettingsStore &settings, MeetRouter &router,
                                 KeyValueStore &defaults, const Clock &clock, AppActivator *activator,
                                 QObject *parent)
    : QObject(parent), m_calendar(calendar), m_settings(settings), m_router(router), m_records(defaults),
      m_clock(clock), m_activator(activator)
{}

ReminderService::~ReminderService() = default;

ReminderService &ReminderService::instance()
{
    static ReminderService *service =
        new ReminderService(GoogleCalendarService::instance(), SettingsStore::instance(),
                            MeetRouter::instance(), KeyValueStore::instance(), Clock::system());
    return *service;
}

void ReminderService::setActiveReminder(const std::optional<Reminder> &reminder)
{
    m_activeReminder = reminder;
    Q_EMIT activeReminderChanged(m_activeReminder);
}

void ReminderService::setShowFullScreen(bool show)
{
    m_showFullScreen = show;
    Q_EMIT showFullScreenChanged(m_showFullScreen);
}

void ReminderService::startMonitoring()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(FirstEvaluationDelayMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_timer->interval() != EvaluationPeriodMs)
            m_timer->setInterval(EvaluationPeriodMs);
        // The pass runs as a task of its own, after whatever the event loop
        // is doing now; the context object drops it if the service is gone.
        QMetaObject::invokeMethod(this, &ReminderService::evaluate, Qt::QueuedConnection);
    });
    m_timer->start();
    m_records.pruneDismissals(m_clock.now());
}

CalendarEventList ReminderService::calendarEvents() const
{
    if (const auto &override = m_calendar.upcomingTextOverrideForTest())
        return *override;
    return m_calendar.upcomingEvents();
}

void ReminderService::evaluate()
{
    if (!m_settings.remindersEnabled()) {
        if (m_activeReminder)
            clear();
        return;
    }
    if (m_activeReminder &&
        msSinceEpoch(m_clock.now()) - msSinceEpoch(m_activeReminder->start) > GraceSeconds * MsPerSecond)
        clear();

    const QDateTime now = m_clock.now();
    const qint64 nowMs = msSinceEpoch(now);
    refreshSchedule();
    if (m_schedule.isEmpty())
        return;

    // Events that started more than the grace period ago are over; the
    // schedule is sorted, so they are all at its front.
    const qint64 graceMs = GraceSeconds * MsPerSecond;
    auto first = std::upper_bound(m_schedule.cbegin(), m_schedule.cend(), nowMs - graceMs,
                                  [](qint64 limit, const Scheduled &s) { return limit < s.startMs; });
    if (first == m_schedule.cend())
        return;

    // The window ends at the lead time, or later for an event whose snooze
    // ran out (a snooze never reaches past its event's start, but the lead
    // time may have been shortened since). Snooze keys end in the start.
    const qint64 leadMs = minutesToMs(m_settings.reminderLeadMinutes());
    const ReminderRecords::SnoozeTable snoozes = m_records.loadSnoozes();
    qint64 windowEndMs = nowMs + leadMs;
    for (auto it = snoozes.constBegin(); it != snoozes.constEnd(); ++it) {
        if (nowMs < msSinceEpoch(it.value()))
            continue;
        bool ok = false;
        const qint64 startSeconds = it.key().mid(it.key().lastIndexOf(u'|') + 1).toLongLong(&ok);
        if (ok && startSeconds < std::numeric_limits<qint64>::max() / MsPerSecond - 1)
            windowEndMs = std::max(windowEndMs, (startSeconds + 1) * MsPerSecond);
    }
    if (first->startMs > windowEndMs)
        return;

    const QSet<QString> dismissed = m_records.loadDismissals();
    for (auto it = first; it != m_schedule.cend() && it->startMs <= windowEndMs; ++it) {
        const CalendarEvent &event = m_source.at(it->index);
        const qint64 startMs = it->startMs;
        const QString key = reminderKey(event.id, *event.start);
        if (dismissed.contains(key))
            continue;

        if (const auto snoozed = snoozes.constFind(key); snoozed != snoozes.constEnd()) {
            // A pending snooze holds back this event's lead-time reminder
            // but not the events after it.
            if (nowMs < msSinceEpoch(snoozed.value()))
                continue;
            m_records.setSnooze(key, std::nullopt);
            if (m_panelKey != key)
                present(event, Trigger::Snoozed);
            considerFullScreen(event, now, Trigger::Snoozed);
            return;
        }

        if (startMs - leadMs <= nowMs && nowMs <= startMs) {
            if (m_panelKey != key)
                present(event, Trigger::LeadTime);
            considerFullScreen(event, now, m_activeReminder ? m_activeReminder->trigger : Trigger::LeadTime);
            return;
        }
    }
}

void ReminderService::refreshSchedule()
{
    const CalendarEventList events = calendarEvents();
    if (m_haveSchedule && events.isSharedWith(m_source) && events.size() == m_source.size())
        return;
    m_source = events;
    m_haveSchedule = true;
    m_schedule.clear();
    m_schedule.reserve(m_source.size());
    for (qsizetype i = 0; i < m_source.size(); ++i) {
        const CalendarEvent &event = m_source.at(i);
        if (event.start && event.start->isValid() && wantsReminder(event))
            m_schedule.append({msSinceEpoch(*event.start), i});
    }
    // Stable, so events with the same start keep the calendar's order.
    std::stable_sort(m_schedule.begin(), m_schedule.end(),
                     [](const Scheduled &a, const Scheduled &b) { return a.startMs < b.startMs; });
}

void ReminderService::present(const CalendarEvent &event, Trigger trigger)
{
    if (!event.start)
        return;
    m_panelKey = reminderKey(event.id, *event.start);
    setActiveReminder(Reminder{event.id, event.summary, *event.start, usableLink(event.meetLink), trigger});
}

void ReminderService::considerFullScreen(const CalendarEvent &event, const QDateTime &now, Trigger trigger)
{
    // The alert exists only for meetings that can be joined from it.
    if (!m_settings.fullScreenRemindersEnabled() || !event.start || !usableLink(event.meetLink))
        return;
    const qint64 startMs = msSinceEpoch(*event.start);
    const qint64 nowMs = msSinceEpoch(now);
    const qint64 alertMs = startMs - qint64(m_settings.fullScreenLeadSeconds()) * MsPerSecond;
    if (!(alertMs <= nowMs && nowMs < startMs))
        return;
    const QString key = reminderKey(event.id, *event.start);
    if (m_fullScreenKey == key)
        return;
    m_fullScreenKey = key;
    setShowFullScreen(true);
    if (m_activeReminder && m_activeReminder->eventID == event.id) {
        // Assigned anew so that the windows show the reminder again, now
        // full screen.
        Reminder again = *m_activeReminder;
        again.trigger = trigger;
        setActiveReminder(again);
    }
}

void ReminderService::clear()
{
    setActiveReminder(std::nullopt);
    setShowFullScreen(false);
    m_panelKey.reset();
    m_fullScreenKey.reset();
}

void ReminderService::dismiss()
{
    if (m_activeReminder) {
        const QString key = reminderKey(*m_activeReminder);
        m_records.addDismissal(key);
        m_records.setSnooze(key, std::nullopt);
    }
    clear();
}

void ReminderService::joinMeeting(const QString &activationToken)
{
    if (m_activeReminder && m_activeReminder->meetLink) {
        m_router.join(*m_activeReminder->meetLink);
        if (m_activator)
            m_activator->activateApplication(activationToken);
        else
            qCDebug(lcReminders, "no application activator installed; not raising the window");
    }
    dismiss();
}

void ReminderService::snooze(qint64 minutes)
{
    if (!m_activeReminder)
        return;
    qint64 targetMs = msSinceEpoch(m_clock.now()) + minutesToMs(minutes);
    const qint64 startMs = msSinceEpoch(m_activeReminder->start);
    // A snooze never outlasts the meeting's start.
    if (startMs < targetMs)
        targetMs = startMs;
    snoozeUntil(QDateTime::fromMSecsSinceEpoch(targetMs, QTimeZone::utc()));
}

void ReminderService::snoozeUntil(const QDateTime &until)
{
    if (!m_activeReminder)
        return;
    const QString key = reminderKey(*m_activeReminder);
    m_records.setSnooze(key, until);
    m_records.removeDismissal(key);
    clear();
}

void ReminderService::showTestReminder()
{
    const QDateTime start = m_clock.now().addSecs(TestReminderLeadSeconds);
    setActiveReminder(Reminder{QString::fromLatin1(TestEventID), QString::fromUtf8(TestTitle), start,
                               Destination::homeUrl(), Trigger::LeadTime});
    m_panelKey = QString::fromLatin1(TestEventID);
    if (m_settings.fullScreenRemindersEnabled()) {
        m_fullScreenKey = QString::fromLatin1(TestEventID);
        setShowFullScreen(true);
    }
}

} // namespace Tavlo
