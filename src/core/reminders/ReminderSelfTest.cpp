/*
 * Drives the reminder engine through one synthetic meeting by hand and writes a PASS or FAIL line
 * per check, then a verdict. Each step builds on what the steps before it left in the engine and
 * in the stored records, so their order matters. The calendar override and the two record keys are
 * set up before the first pass and put back after the last.
 */
#include "core/reminders/ReminderSelfTest.h"

#include "core/app/Clock.h"
#include "core/app/Destination.h"
#include "core/app/KeyValueStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"

#include <QJsonValue>
#include <QMap>

namespace Tavlo {

ReminderSelfTest::ReminderSelfTest(ReminderService &engine, GoogleCalendarService &calendar, LineSink output)
    : m_engine(engine), m_calendar(calendar), m_output(std::move(output))
{}

void ReminderSelfTest::check(const char *label, bool passed)
{
    print((passed ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) + QString::fromUtf8(label));
    if (!passed)
        ++m_failures;
}

QString ReminderSelfTest::recordSummary() const
{
    const QStringList snoozed = m_engine.records().loadSnoozes().keys();
    const QStringList dismissed = m_engine.records().storedDismissals();
    return QStringLiteral("snoozes=%1[%2] dismissed=%3[%4]")
        .arg(snoozed.size())
        .arg(snoozed.join(u','))
        .arg(dismissed.size())
        .arg(dismissed.join(u','));
}

int ReminderSelfTest::run()
{
    m_failures = 0;
    ReminderRecords &records = m_engine.records();
    KeyValueStore &defaults = records.store();
    const Clock &clock = m_engine.clock();
    const QString recordKeys[] = {QString::fromLatin1(ReminderRecords::SnoozesKey),
                                  QString::fromLatin1(ReminderRecords::DismissedKey)};

    // The user's records are kept as stored, unreadable ones included, so
    // that they come back exactly as they were.
    QMap<QString, QJsonValue> backup;
    for (const QString &key : recordKeys) {
        if (defaults.contains(key))
            backup.insert(key, defaults.value(key));
    }
    // With empty records and a cleared engine, no earlier snooze or dismissal can hold back the
    // test event.
    for (const QString &key : recordKeys)
        defaults.remove(key);
    m_engine.clear();

    CalendarEvent event;
    event.id = QString::fromLatin1(EventID);
    event.summary = QString::fromUtf8(EventSummary);
    // Two minutes ahead, so the first pass finds the event inside the lead window only when the
    // lead time is at least two minutes.
    event.start = clock.now().addSecs(StartOffsetSeconds);
    event.end = event.start->addSecs(DurationSeconds);
    event.meetLink = Destination::homeUrl();
    const QString key = reminderKey(event.id, *event.start);
    // The user's real events take no part in the run.
    m_calendar.setUpcomingTextOverrideForTest(CalendarEventList{event});

    const auto isUp = [this](Trigger trigger) {
        const auto &reminder = m_engine.activeReminder();
        return reminder && reminder->eventID == QLatin1String(EventID) && reminder->trigger == trigger;
    };

    m_engine.evaluate();
    check("lead fired", isUp(Trigger::LeadTime));
    check("panel showing", m_engine.panelKey() == key);

    // One minute ends before the start two minutes away, so the snooze is kept rather than cut at
    // the start.
    m_engine.snooze(1);
    check("snoozed panel cleared", !m_engine.activeReminder() && records.loadSnoozes().contains(key));
    print(QStringLiteral("after snooze: ") + recordSummary());

    // The snooze still has about a minute to run, so this pass must skip the event.
    m_engine.evaluate();
    check("no early re-fire", !m_engine.activeReminder());

    // An instant five seconds past makes the snooze due without waiting.
    records.setSnooze(key, clock.now().addSecs(-5));
    m_engine.evaluate();
    check("snooze re-fired", isUp(Trigger::Snoozed));
    check("snooze consumed", !records.loadSnoozes().contains(key));

    m_engine.dismiss();
    check("dismissed panel cleared", !m_engine.activeReminder());
    print(QStringLiteral("after dismiss: ") + recordSummary());

    // Two passes: the dismissal must hold on each pass, not only the next.
    m_engine.evaluate();
    m_engine.evaluate();
    check("dismiss sticks (no re-fire)",
          !m_engine.activeReminder() && records.loadDismissals().contains(key));

    // Clearing forgets the panel key, so the next pass presents the event anew instead of taking
    // it as already shown.
    m_engine.clear();
    records.setSnooze(key, clock.now().addSecs(-5));
    // A due snooze with no dismissal must bring the reminder back with the Snoozed trigger.
    records.removeDismissal(key);
    m_engine.evaluate();
    check("un-dismissed snooze re-fires",
          m_engine.activeReminder() && m_engine.activeReminder()->trigger == Trigger::Snoozed);

    m_calendar.setUpcomingTextOverrideForTest(std::nullopt);
    m_engine.clear();
    // Keys that were absent before the run are removed, not left empty.
    for (const QString &recordKey : recordKeys) {
        if (const auto saved = backup.constFind(recordKey); saved != backup.constEnd())
            defaults.setValue(recordKey, saved.value());
        else
            defaults.remove(recordKey);
    }

    print(m_failures == 0 ? QStringLiteral("REMINDER_SELFTEST: ALL PASS")
                          : QStringLiteral("REMINDER_SELFTEST: %1 FAILURE(S)").arg(m_failures));
    return m_failures;
}

} // namespace Tavlo
