/*
 * Unit tests of ReminderService, each on a fresh ReminderFixture that supplies the settings, the
 * event list, the records store, a meeting router and an activator. Tests set the events with
 * setEvents() and drive passes with evaluateAt(), which sets the time and runs one evaluation;
 * at() only moves the time that a following call such as snooze() or showTestReminder() works
 * from. Signal spies count activeReminderChanged and showFullScreenChanged to pin down exactly
 * when the service announces a change, and the records store is read back to check the snoozes and
 * dismissals each action writes. The cases cover the reminder key, the lead-time window, the 600 s
 * grace after a start, ordering between events, snooze, dismiss and join, the on/off switch, the
 * full-screen alert, the test reminder and the monitoring timer.
 */
#include "ReminderTestFixture.h"

#include "core/app/Destination.h"
#include "core/reminders/ReminderRecords.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// Unpacks the first argument of the index-th emission; std::nullopt there means the reminder was
// taken down.
std::optional<Reminder> reminderAt(const QSignalSpy &spy, qsizetype index)
{
    return spy.at(index).at(0).value<std::optional<Reminder>>();
}

} // namespace

class ReminderServiceTest : public QObject
{
    Q_OBJECT

private:
    // Recreated in init(), so each test and data row starts with empty records and default
    // settings.
    std::unique_ptr<ReminderFixture> f;

    // Dereferences the start, so it is used only for events that have one.
    QString keyOf(const CalendarEvent &event) const { return reminderKey(event.id, *event.start); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ReminderFixture>();
        QVERIFY(f->dirs.isValid());
    }
    void cleanup() { f.reset(); }

    // The key is the id, a bar, then whole seconds since the epoch, truncated toward zero: 42900
    // ms gives 42, -500 ms gives 0 and -1500 ms gives -1.
    void reminderKeyFormat_data()
    {
        QTest::addColumn<qint64>("msSinceEpoch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction truncated") << qint64(42'900) << QStringLiteral("abc123|42");
        QTest::newRow("whole second") << qint64(1'772'445'600'000) << QStringLiteral("abc123|1772445600");
        QTest::newRow("the epoch") << qint64(0) << QStringLiteral("abc123|0");
        QTest::newRow("just before 1970 truncates toward zero") << qint64(-500) << QStringLiteral("abc123|0");
        QTest::newRow("before 1970") << qint64(-1'500) << QStringLiteral("abc123|-1");
    }
    void reminderKeyFormat()
    {
        QFETCH(qint64, msSinceEpoch);
        QFETCH(QString, expected);
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc());
        QCOMPARE(reminderKey(QStringLiteral("abc123"), start), expected);
        // The same key from a reminder as from its event.
        QCOMPARE(reminderKey(Reminder{QStringLiteral("abc123"), {}, start, {}, Trigger::LeadTime}), expected);
    }

    // The first pass inside the window presents the event once; its key becomes the panel key, and
    // with full-screen reminders left off the alert stays down.
    void leadTimePresentsOnceAndLaterPassesStayQuiet()
    {
        const CalendarEvent event = meeting(QStringLiteral("ev1"), utc(10, 0));
        f->setEvents({event});
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);

        f->evaluateAt(utc(9, 56));
        QCOMPARE(spy.count(), 1);
        const Reminder expected{QStringLiteral("ev1"), QStringLiteral("Meeting ev1"), utc(10, 0),
                                event.meetLink, Trigger::LeadTime};
        QCOMPARE(reminderAt(spy, 0), std::optional(expected));
        QCOMPARE(f->service.activeReminder(), std::optional(expected));
        QCOMPARE(f->service.panelKey(), std::optional(keyOf(event)));
        QVERIFY(!f->service.showFullScreen());
        // Also readable through the meta-object, as bindings read it.
        QCOMPARE(f->service.property("activeReminder").value<std::optional<Reminder>>(),
                 std::optional(expected));
        QCOMPARE(f->service.property("showFullScreen"), QVariant(false));

        // Passes up to and including the start find the same reminder and emit nothing more.
        for (const QDateTime &later : {utc(9, 56, 5), utc(9, 58), utc(10, 0)})
            f->evaluateAt(later);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f->service.activeReminder(), std::optional(expected));
    }

    // Where "now" lies relative to the start, and whether a pass presents
    // the event by lead time.
    void leadWindow_data()
    {
        // The window runs from start minus the lead to the start, inclusive at both ends: with
        // lead 5 and a 10:00 start it is 9:55:00 to 10:00:00, so -301 s misses it; a lead of 1440
        // min opens 86400 s early, so -86000 s is inside.
        QTest::addColumn<int>("leadMinutes");
        QTest::addColumn<int>("secondsFromStart");
        QTest::addColumn<bool>("presented");
        QTest::newRow("before the window") << 5 << -301 << false;
        QTest::newRow("window opens (inclusive)") << 5 << -300 << true;
        QTest::newRow("inside") << 5 << -240 << true;
        QTest::newRow("at the start (inclusive)") << 5 << 0 << true;
        QTest::newRow("after the start") << 5 << 1 << false;
        QTest::newRow("two minutes after the start") << 5 << 120 << false;
        QTest::newRow("lead 0: a second before") << 0 << -1 << false;
        QTest::newRow("lead 0: only the start itself") << 0 << 0 << true;
        QTest::newRow("lead 0: a second after") << 0 << 1 << false;
        QTest::newRow("negative lead never opens") << -5 << 0 << false;
        QTest::newRow("long lead") << 1440 << -86'000 << true;
    }
    void leadWindow()
    {
        QFETCH(int, leadMinutes);
        QFETCH(int, secondsFromStart);
        QFETCH(bool, presented);
        f->settings.setReminderLeadMinutes(leadMinutes);
        f->setEvents({meeting(QStringLiteral("ev"), utc(10, 0))});
        f->evaluateAt(utc(10, 0).addSecs(secondsFromStart));
        QCOMPARE(f->service.activeReminder().has_value(), presented);
        if (presented)
            QCOMPARE(f->service.activeReminder()->trigger, Trigger::LeadTime);
    }

    // Events that started a while ago: lead time no longer presents them,
    // an expired snooze does until 600 s after the start.
    void graceAfterStart_data()
    {
        QTest::addColumn<int>("secondsAfterStart");
        QTest::addColumn<bool>("withExpiredSnooze");
        QTest::addColumn<bool>("presented");
        QTest::newRow("2 min after, no snooze") << 120 << false << false;
        // A snooze set to now is already due; it presents the event and is consumed from the
        // records.
        QTest::newRow("2 min after, snooze expiring now") << 120 << true << true;
        QTest::newRow("599 s after, expired snooze") << 599 << true << true;
        // A due snooze presents only while less than 600 s have passed; a reminder already up is
        // kept at exactly 600 s (see the next test).
        QTest::newRow("600 s after, expired snooze") << 600 << true << false;
        QTest::newRow("an hour after, expired snooze") << 3600 << true << false;
    }
    void graceAfterStart()
    {
        QFETCH(int, secondsAfterStart);
        QFETCH(bool, withExpiredSnooze);
        QFETCH(bool, presented);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        const QDateTime now = utc(10, 0).addSecs(secondsAfterStart);
        if (withExpiredSnooze)
            f->service.records().setSnooze(keyOf(event), now);
        f->evaluateAt(now);
        QCOMPARE(f->service.activeReminder().has_value(), presented);
        if (presented) {
            QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
            QVERIFY(!f->service.records().loadSnoozes().contains(keyOf(event)));
        }
    }

    void reminderTakenDownMoreThan600SecondsAfterStart()
    {
        f->setEvents({meeting(QStringLiteral("ev"), utc(10, 0))});
        f->evaluateAt(utc(9, 59));
        QVERIFY(f->service.activeReminder());
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);

        f->evaluateAt(utc(10, 10)); // exactly 600 s: still up
        QVERIFY(f->service.activeReminder());
        QCOMPARE(spy.count(), 0);

        // One second past the 600 s grace: the reminder is taken down with a nullopt emission and
        // the panel key is cleared.
        f->evaluateAt(utc(10, 10, 1));
        QVERIFY(!f->service.activeReminder());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(reminderAt(spy, 0), std::nullopt);
        QCOMPARE(f->service.panelKey(), std::nullopt);
    }

    void earlierEventFirstThenTheNextReplacesIt()
    {
        // With a 10 min lead the windows are 9:50 to 10:00 for "a" and 9:55 to 10:05 for "b".
        f->settings.setReminderLeadMinutes(10);
        // Listed out of order: the engine sorts by start.
        const CalendarEvent later = meeting(QStringLiteral("b"), utc(10, 5));
        const CalendarEvent earlier = meeting(QStringLiteral("a"), utc(10, 0));
        f->setEvents({later, earlier});

        f->evaluateAt(utc(9, 56)); // both windows are open; the earlier one wins
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("a"));
        f->evaluateAt(utc(10, 0));
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("a"));

        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        // "a"'s window closed at 10:00:00, so this pass replaces it with "b" in one emission.
        f->evaluateAt(utc(10, 0, 5));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("b"));
        QCOMPARE(f->service.panelKey(), std::optional(keyOf(later)));
        // The replaced one is neither dismissed nor snoozed.
        QVERIFY(f->service.records().loadDismissals().isEmpty());
        QVERIFY(f->service.records().loadSnoozes().isEmpty());
    }

    void equalStartsKeepTheCalendarsOrder_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("x first") << QStringList{QStringLiteral("x"), QStringLiteral("y")};
        QTest::newRow("y first") << QStringList{QStringLiteral("y"), QStringLiteral("x")};
        // Enough events that an unstable sort would show.
        QStringList many;
        // 37 is odd, so i * 37 mod 64 steps through all of 0 to 63 once: 64 distinct ids in
        // scrambled order, all starting at 10:00.
        for (int i = 0; i < 64; ++i)
            many.append(QStringLiteral("e%1").arg((i * 37) % 64));
        QTest::newRow("many at once") << many;
    }
    void equalStartsKeepTheCalendarsOrder()
    {
        QFETCH(QStringList, listed);
        CalendarEventList events;
        events.append(meeting(QStringLiteral("early"), utc(9, 0))); // long over: ignored
        for (const QString &id : listed)
            events.append(meeting(id, utc(10, 0)));
        // An event without a start is put first and must be skipped, not picked or compared by
        // start.
        CalendarEvent noStart = meeting(QStringLiteral("nostart"), utc(10, 0));
        noStart.start.reset();
        events.prepend(noStart);
        f->setEvents(events);
        f->evaluateAt(utc(9, 57));
        // Among equal starts the event listed first in the calendar wins.
        QCOMPARE(f->service.activeReminder()->eventID, listed.first());
    }

    void pendingSnoozeHoldsOnlyItsOwnEvent()
    {
        const CalendarEvent first = meeting(QStringLiteral("first"), utc(10, 0));
        const CalendarEvent second = meeting(QStringLiteral("second"), utc(10, 3));
        f->setEvents({first, second});
        f->evaluateAt(utc(9, 57));
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("first"));
        // Snoozing takes the panel down at once; the target 9:59 lies before the start.
        f->service.snoozeUntil(utc(9, 59));
        QVERIFY(!f->service.activeReminder());

        // At 9:58 the next event's lead window is open and it is presented, while the pending
        // snooze holds back only "first".
        f->evaluateAt(utc(9, 58));
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("second"));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::LeadTime);

        // The earlier event's snooze runs out and it takes over again.
        f->evaluateAt(utc(9, 59));
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("first"));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
        QVERIFY(f->service.records().loadSnoozes().isEmpty());
    }

    void snoozeTarget_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QDateTime>("now");
        // The target is now plus the minutes, capped at the event's start: 9:58 plus 5 min would
        // be 10:03 and becomes 10:00.
        QTest::addColumn<QDateTime>("expectedTarget");
        QTest::newRow("1 min, well before the start") << qint64(1) << utc(9, 56) << utc(9, 57);
        QTest::newRow("5 min, two minutes before: capped at the start")
            << qint64(5) << utc(9, 58) << utc(10, 0);
        QTest::newRow("exactly reaching the start") << qint64(4) << utc(9, 56) << utc(10, 0);
        // After the start the cap already lies in the past, so the snooze is due at the very next
        // pass.
        QTest::newRow("after the start: the start itself") << qint64(1) << utc(10, 0, 30) << utc(10, 0);
        // Even the largest qint64 count of minutes ends at the start rather than wrapping to some
        // other time.
        QTest::newRow("absurdly long: capped at the start")
            << std::numeric_limits<qint64>::max() << utc(9, 56) << utc(10, 0);
        QTest::newRow("zero minutes") << qint64(0) << utc(9, 56) << utc(9, 56);
    }
    void snoozeTarget()
    {
        QFETCH(qint64, minutes);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expectedTarget);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 56));
        QVERIFY(f->service.activeReminder());

        // Moves the time only, so the snooze below counts from now without a pass in between.
        f->at(now);
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);
        f->service.snooze(minutes);
        QVERIFY(!f->service.activeReminder());
        QCOMPARE(f->service.panelKey(), std::nullopt);
        // snooze() emits showFullScreenChanged once even though the alert was never raised here.
        QCOMPARE(fullScreenSpy.count(), 1);
        const auto snoozes = f->service.records().loadSnoozes();
        QCOMPARE(snoozes.size(), 1);
        QCOMPARE(snoozes.value(keyOf(event)), expectedTarget);
    }

    void snoozedReminderComesBackWhenDue()
    {
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 58));
        // 9:58 plus 5 min is capped at the 10:00 start, so it is due at 10:00 and not a second
        // earlier.
        f->service.snooze(5); // capped at 10:00
        f->evaluateAt(utc(9, 59, 59));
        QVERIFY(!f->service.activeReminder());
        f->evaluateAt(utc(10, 0));
        QVERIFY(f->service.activeReminder());
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
        QVERIFY(!f->service.records().loadSnoozes().contains(keyOf(event)));

        // Snoozing after the start brings it back at the next pass.
        f->at(utc(10, 2));
        // At 10:02 the 1 min target is capped back to the 10:00 start, already past, so the pass
        // at 10:02:05 brings it back.
        f->service.snooze(1);
        f->evaluateAt(utc(10, 2, 5));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
    }

    // The pass looks only at events up to the lead time, except where a
    // snooze ran out: shortening the lead time must not lose that reminder.
    void snoozeThatRanOutBeyondTheLeadTime()
    {
        f->settings.setReminderLeadMinutes(10);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 51));
        QVERIFY(f->service.activeReminder());
        f->service.snoozeUntil(utc(9, 53));
        // Cut to 1 min, the window opens at 9:59, so at 9:53 only the due snooze presents the
        // event.
        f->settings.setReminderLeadMinutes(1);
        f->evaluateAt(utc(9, 53));
        QVERIFY(f->service.activeReminder());
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
    }

    // The engine keeps its sorted schedule between passes; a calendar that
    // hands over a new list (also one of the same length) is seen at once.
    void newListReplacesTheSchedule()
    {
        // Both lists hold one event, so the new list must be taken even when its length is
        // unchanged.
        f->setEvents({meeting(QStringLiteral("late"), utc(12, 0))});
        f->evaluateAt(utc(9, 58));
        QVERIFY(!f->service.activeReminder());
        f->setEvents({meeting(QStringLiteral("soon"), utc(10, 0))});
        f->evaluateAt(utc(9, 58, 5));
        QVERIFY(f->service.activeReminder());
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("soon"));
    }

    void snoozeTwiceKeepsTheLatestTarget()
    {
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 56));
        f->service.snoozeUntil(utc(9, 57));
        f->evaluateAt(utc(9, 57));
        // A second snooze overwrites the first target instead of adding an entry.
        f->service.snoozeUntil(utc(9, 58, 30));
        QCOMPARE(f->service.records().loadSnoozes(),
                 (ReminderRecords::SnoozeTable{{keyOf(event), utc(9, 58, 30)}}));
    }

    void dismissSticksUntilTheEventMoves()
    {
        CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        // A snooze due at 9:56 presents the event at that pass.
        f->service.records().setSnooze(keyOf(event), utc(9, 56));
        f->evaluateAt(utc(9, 56));
        QVERIFY(f->service.activeReminder());

        // A snooze recorded for it meanwhile goes with the dismissal.
        f->service.records().setSnooze(keyOf(event), utc(9, 58));
        f->service.records().setSnooze(QStringLiteral("other|1"), utc(9, 58));
        // Dismissing stores the event's key and drops only that event's snooze; the one for
        // "other|1" stays.
        f->service.dismiss();
        QVERIFY(!f->service.activeReminder());
        QCOMPARE(f->service.records().storedDismissals(), QStringList{keyOf(event)});
        QCOMPARE(f->service.records().loadSnoozes().keys(), QStringList{QStringLiteral("other|1")});

        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        for (const QDateTime &later : {utc(9, 57), utc(9, 59), utc(10, 0)})
            f->evaluateAt(later);
        QCOMPARE(spy.count(), 0);

        // Moved by one second: a different occurrence, so it reminds again.
        event.start = utc(10, 0, 1);
        f->setEvents({event});
        f->evaluateAt(utc(10, 0));
        QVERIFY(f->service.activeReminder());
        QCOMPARE(f->service.activeReminder()->start, utc(10, 0, 1));
    }

    // Dismissing with no reminder up still emits both signals once, and writes no dismissed entry
    // to the defaults.
    void dismissWithNothingUpStillClears()
    {
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);
        f->service.dismiss();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fullScreenSpy.count(), 1);
        QVERIFY(!f->defaults.contains(QLatin1String(ReminderRecords::DismissedKey)));
    }

    void snoozeUntilTakesTheKeyOutOfTheDismissedSet()
    {
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 56));
        // The event is dismissed while "other|1" stands for an unrelated dismissal that must stay.
        f->service.records().addDismissal(keyOf(event));
        f->service.records().addDismissal(QStringLiteral("other|1"));

        // Snoozing removes only this event's key from the dismissals and records its target, so it
        // comes back at 9:58.
        f->service.snoozeUntil(utc(9, 58));
        QCOMPARE(f->service.records().storedDismissals(), QStringList{QStringLiteral("other|1")});
        QCOMPARE(f->service.records().loadSnoozes().value(keyOf(event)), utc(9, 58));
        f->evaluateAt(utc(9, 58));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
    }

    void joinOpensTheMeetingAndDismisses()
    {
        const QUrl link = meetUrl(QStringLiteral("xyz-abcd-efg"));
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0), link);
        f->setEvents({event});
        f->evaluateAt(utc(9, 57));
        QSignalSpy destinationSpy(&f->router, &MeetRouter::destinationChanged);

        // Joining routes to the meeting link once, calls the activator once, then dismisses, so
        // later passes keep the reminder down.
        f->service.joinMeeting();
        QCOMPARE(destinationSpy.count(), 1);
        QCOMPARE(f->router.destination(), Destination::join(link));
        QCOMPARE(f->activator.count, 1);
        QVERIFY(!f->service.activeReminder());
        QCOMPARE(f->service.records().storedDismissals(), QStringList{keyOf(event)});

        f->evaluateAt(utc(9, 58));
        QVERIFY(!f->service.activeReminder());
    }

    void joinWithoutALinkOnlyDismisses_data()
    {
        QTest::addColumn<std::optional<QUrl>>("link");
        QTest::newRow("no link") << std::optional<QUrl>();
        // An empty QUrl counts as no link: the reminder's meetLink is std::nullopt, just as with
        // no link at all.
        QTest::newRow("empty link") << std::optional<QUrl>(QUrl());
    }
    void joinWithoutALinkOnlyDismisses()
    {
        QFETCH(std::optional<QUrl>, link);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0), link);
        f->setEvents({event});
        f->evaluateAt(utc(9, 57));
        QCOMPARE(f->service.activeReminder()->meetLink, std::nullopt);
        const Destination before = f->router.destination();
        QSignalSpy destinationSpy(&f->router, &MeetRouter::destinationChanged);

        f->service.joinMeeting();
        QCOMPARE(destinationSpy.count(), 0);
        QCOMPARE(f->router.destination(), before);
        QCOMPARE(f->activator.count, 0);
        QCOMPARE(f->service.records().storedDismissals(), QStringList{keyOf(event)});
    }

    void remindersSwitchedOff()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 59, 30));
        QVERIFY(f->service.activeReminder());
        QVERIFY(f->service.showFullScreen());

        // Switched off, the next pass takes down both the panel and the alert with one emission
        // each.
        f->settings.setRemindersEnabled(false);
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);
        f->evaluateAt(utc(9, 59, 35));
        QVERIFY(!f->service.activeReminder());
        QVERIFY(!f->service.showFullScreen());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fullScreenSpy.count(), 1);

        // While off nothing is presented, nor assigned at all.
        f->evaluateAt(utc(9, 59, 40));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fullScreenSpy.count(), 1);
        // Taken down without an answer: nothing recorded, and it comes back.
        QVERIFY(f->service.records().loadDismissals().isEmpty());
        // Switched on again, the next pass presents the event and raises the alert once more.
        f->settings.setRemindersEnabled(true);
        f->evaluateAt(utc(9, 59, 45));
        QVERIFY(f->service.activeReminder());
        QVERIFY(f->service.showFullScreen());
    }

    void fullScreenWindow()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        // With 60 s the alert window is 9:59:00 up to, but not including, 10:00:00.
        f->settings.setFullScreenLeadSeconds(60);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);

        // Before 9:59 the panel comes up but showFullScreenChanged is not emitted.
        f->evaluateAt(utc(9, 55)); // the panel only
        f->evaluateAt(utc(9, 58, 59));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fullScreenSpy.count(), 0);
        QVERIFY(!f->service.showFullScreen());

        f->evaluateAt(utc(9, 59)); // 60 s before: the alert comes up
        QVERIFY(f->service.showFullScreen());
        QCOMPARE(fullScreenSpy.count(), 1);
        QCOMPARE(f->service.fullScreenKey(), std::optional(keyOf(event)));
        // The reminder is assigned again, unchanged, so the windows show it anew.
        QCOMPARE(spy.count(), 2);
        // The second emission carries a reminder equal to the first.
        QCOMPARE(reminderAt(spy, 1), reminderAt(spy, 0));

        f->evaluateAt(utc(9, 59, 30));
        // The exclusive end only stops the alert from being raised; once raised at 9:59 it stays
        // up at 10:00.
        f->evaluateAt(utc(10, 0)); // at the start the raised alert stays up
        QCOMPARE(spy.count(), 2);
        QCOMPARE(fullScreenSpy.count(), 1);
        QVERIFY(f->service.showFullScreen());
    }

    void fullScreenEndIsExclusive_data()
    {
        // These rows place the alert window at 60 s before the start, inclusive, up to the start,
        // exclusive; the panel is up in every row.
        QTest::addColumn<int>("secondsFromStart");
        QTest::addColumn<bool>("raised");
        QTest::newRow("61 s before") << -61 << false;
        QTest::newRow("60 s before") << -60 << true;
        QTest::newRow("1 s before") << -1 << true;
        QTest::newRow("at the start") << 0 << false;
    }
    void fullScreenEndIsExclusive()
    {
        QFETCH(int, secondsFromStart);
        QFETCH(bool, raised);
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("ev"), utc(10, 0))});
        f->evaluateAt(utc(10, 0).addSecs(secondsFromStart));
        QVERIFY(f->service.activeReminder());
        QCOMPARE(f->service.showFullScreen(), raised);
    }

    void fullScreenNeedsTheSettingAndALink_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withLink");
        QTest::newRow("setting off") << false << true;
        QTest::newRow("no meeting link") << true << false;
    }
    // The alert needs both the setting and a meeting link; lacking either, the panel still comes
    // up and showFullScreenChanged is never emitted.
    void fullScreenNeedsTheSettingAndALink()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, withLink);
        f->settings.setFullScreenRemindersEnabled(enabled);
        f->setEvents(
            {meeting(QStringLiteral("ev"), utc(10, 0),
                     withLink ? std::optional(meetUrl(QStringLiteral("abc-defg-hij"))) : std::nullopt)});
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);
        for (const QDateTime &now : {utc(9, 58), utc(9, 59, 30), utc(9, 59, 59)})
            f->evaluateAt(now);
        QVERIFY(f->service.activeReminder()); // the panel still comes up
        QVERIFY(!f->service.showFullScreen());
        QCOMPARE(fullScreenSpy.count(), 0);
        QCOMPARE(f->service.fullScreenKey(), std::nullopt);
    }

    // A snooze that runs out while its panel is still up (the records were
    // changed behind the engine's back, as the self-test does) raises the
    // alert and hands the windows the same reminder with only its trigger
    // changed.
    void fullScreenReassignsWithTheNewTrigger()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        const CalendarEvent event = meeting(QStringLiteral("ev"), utc(10, 0));
        f->setEvents({event});
        f->evaluateAt(utc(9, 56));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::LeadTime);

        f->service.records().setSnooze(keyOf(event), utc(9, 59, 10));
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        f->evaluateAt(utc(9, 59, 30));
        QCOMPARE(spy.count(), 1);
        std::optional<Reminder> expected = reminderAt(spy, 0);
        QVERIFY(expected);
        QCOMPARE(expected->trigger, Trigger::Snoozed);
        // Resetting the trigger and comparing to the event's fields shows the trigger is the only
        // thing that changed.
        expected->trigger = Trigger::LeadTime;
        QCOMPARE(expected, std::optional(Reminder{event.id, event.summary, *event.start, event.meetLink,
                                                  Trigger::LeadTime}));
        QVERIFY(f->service.showFullScreen());
        QVERIFY(f->service.records().loadSnoozes().isEmpty());
    }

    // A snoozed reminder keeps its trigger when the alert comes up later by
    // lead time.
    void fullScreenKeepsTheSnoozedTrigger()
    {
        f->settings.setFullScreenRemindersEnabled(true);
        f->setEvents({meeting(QStringLiteral("ev"), utc(10, 0))});
        f->evaluateAt(utc(9, 56));
        f->service.snoozeUntil(utc(9, 57));
        f->evaluateAt(utc(9, 57));
        QCOMPARE(f->service.activeReminder()->trigger, Trigger::Snoozed);
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        // Raising the alert by lead time leaves the trigger at Snoozed instead of switching it
        // back.
        f->evaluateAt(utc(9, 59, 30));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(reminderAt(spy, 0)->trigger, Trigger::Snoozed);
        QVERIFY(f->service.showFullScreen());
    }

    void testReminder_data()
    {
        QTest::addColumn<bool>("fullScreenEnabled");
        QTest::newRow("panel only") << false;
        QTest::newRow("panel and full screen") << true;
    }
    // The test reminder starts one minute after now, carries the home URL as its link, and raises
    // the alert only when full-screen reminders are on.
    void testReminder()
    {
        QFETCH(bool, fullScreenEnabled);
        f->settings.setFullScreenRemindersEnabled(fullScreenEnabled);
        f->setEvents({});
        f->at(utc(9, 0));
        QSignalSpy spy(&f->service, &ReminderService::activeReminderChanged);
        QSignalSpy fullScreenSpy(&f->service, &ReminderService::showFullScreenChanged);
        f->service.showTestReminder();

        const Reminder expected{QStringLiteral("__test__"), QStringLiteral("Test reminder \u2014 Tavlo"),
                                utc(9, 1), Destination::homeUrl(), Trigger::LeadTime};
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f->service.activeReminder(), std::optional(expected));
        QCOMPARE(f->service.panelKey(), std::optional(QStringLiteral("__test__")));
        QCOMPARE(f->service.showFullScreen(), fullScreenEnabled);
        QCOMPARE(fullScreenSpy.count(), fullScreenEnabled ? 1 : 0);
        QCOMPARE(f->service.fullScreenKey(),
                 fullScreenEnabled ? std::optional(QStringLiteral("__test__")) : std::nullopt);

        // Not backed by an event: it stays until 600 s after its start...
        f->evaluateAt(utc(9, 11));
        QCOMPARE(f->service.activeReminder(), std::optional(expected));
        f->evaluateAt(utc(9, 11, 1));
        QVERIFY(!f->service.activeReminder());
        QVERIFY(!f->service.showFullScreen());
    }

    void testReminderGivesWayToARealEvent()
    {
        f->setEvents({meeting(QStringLiteral("ev"), utc(9, 3))});
        f->at(utc(9, 0));
        f->service.showTestReminder();
        // The real event replaces the test reminder at the first pass once its window is open.
        f->evaluateAt(utc(9, 0, 5)); // the event's window has been open since 8:58
        QCOMPARE(f->service.activeReminder()->eventID, QStringLiteral("ev"));
    }

    void testReminderCanBeDismissed()
    {
        f->at(utc(9, 0));
        f->service.showTestReminder();
        f->service.dismiss();
        QVERIFY(!f->service.activeReminder());
        // The dismissal is stored under "__test__" and the 9:01 start, in the same key format as
        // an event's.
        QCOMPARE(f->service.records().storedDismissals(),
                 QStringList{reminderKey(QStringLiteral("__test__"), utc(9, 1))});
    }

    void startMonitoring()
    {
        // A dismissal from two days before 9:00, which the first startMonitoring() prunes, while
        // the one at 9:00 itself is kept.
        f->service.records().addDismissal(QStringLiteral("stale|") +
                                          QString::number(utc(9, 0).addDays(-2).toSecsSinceEpoch()));
        const QString recent = QStringLiteral("recent|") + QString::number(utc(9, 0).toSecsSinceEpoch());
        f->service.records().addDismissal(recent);
        f->setEvents({meeting(QStringLiteral("ev"), utc(9, 3))});
        f->at(utc(9, 0));

        QVERIFY(!f->service.isMonitoring());
        // Starts a precise 1 s timer and prunes dismissals, but runs no pass yet.
        f->service.startMonitoring();
        const QTimer *timer = f->service.monitoringTimer();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(f->service.records().storedDismissals(), QStringList{recent});

        // Later calls neither make a second timer nor prune again.
        const QString staleAgain = QStringLiteral("stale2|1");
        // Another stale dismissal (second 1 of the epoch), added only to show that later calls do
        // not prune.
        f->service.records().addDismissal(staleAgain);
        f->service.startMonitoring();
        QCOMPARE(f->service.monitoringTimer(), timer);
        QCOMPARE(f->service.records().storedDismissals(), (QStringList{recent, staleAgain}));
        QVERIFY(!f->service.activeReminder()); // nothing evaluated synchronously

        // The first pass comes about a second later; then every 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(f->service.activeReminder().has_value(), 3000);
        QCOMPARE(timer->interval(), 5000);
        QVERIFY(timer->isActive());
    }
};

QTEST_GUILESS_MAIN(ReminderServiceTest)
#include "tst_reminderservice.moc"
