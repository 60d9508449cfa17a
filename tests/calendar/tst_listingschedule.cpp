/*
 * Tests ListingSchedule, which decides when a calendar listing starts: on start, on sign-in, on
 * the user's request, on waking, when the network comes back, each period, and as retries after
 * failures. The Fixture's start function records each trigger and keeps the Finished callback. A
 * test ends a listing by calling that callback with an Outcome. Time moves only through
 * ManualClock, followed by check(), so periodic listings and retries fire without real waiting.
 * Outcome{} counts as success. backOff builds a failure that makes the schedule wait, and
 * Outcome{false, false, std::nullopt} a failure that does not.
 */
#include "core/app/Clock.h"
#include "core/calendar/ListingSchedule.h"

#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;
using Trigger = ListingSchedule::Trigger;
using Outcome = ListingSchedule::Outcome;

namespace {
// A schedule whose listings the test ends by hand, on a clock the test moves:
// nothing here waits for real time.
struct Fixture
{
    // Members are built in declaration order, so the clock and both lists exist before the
    // schedule that uses them.
    ManualClock clock;
    QList<Trigger> started;
    QList<ListingSchedule::Finished> pending;
    ListingSchedule schedule{clock, [this](Trigger trigger, ListingSchedule::Finished finished) {
                                 started << trigger;
                                 pending << std::move(finished);
                             }};

    // This ends the oldest listing still pending. If the QVERIFY fails, it returns from finish
    // only, and the calling test goes on.
    void finish(const Outcome &outcome = {})
    {
        QVERIFY(!pending.isEmpty());
        pending.takeFirst()(outcome);
    }
    // The clock has to move before check(), because check compares the schedule's due times with
    // the clock's now.
    void advance(qint64 seconds)
    {
        clock.advanceSeconds(seconds);
        schedule.check();
    }
};

Outcome backOff(std::optional<qint64> retryAfter = std::nullopt)
{
    return Outcome{false, true, retryAfter};
}
} // namespace

class ListingScheduleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsAtStartThenEveryPeriod();
    void neverTwoListingsAtOnce();
    void automaticTriggersNeedAutomaticListing_data();
    void automaticTriggersNeedAutomaticListing();
    void providerAskingToWaitIsLeftAlone_data();
    void providerAskingToWaitIsLeftAlone();
    void waitsDoubleUpToTheCap();
    void otherFailuresAreRetriedSoonWithoutHoldingBackTheUser();
    void wakeAndNetworkAreSpacedOut_data();
    void wakeAndNetworkAreSpacedOut();
    void signingOutForgetsTheWait();
    void anAnswerOfAnEarlierRunIsIgnored();
};

void ListingScheduleTest::listsAtStartThenEveryPeriod()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    // request returns true only when it actually started a listing.
    QVERIFY(f.schedule.request(Trigger::Start));
    QCOMPARE(f.started, QList<Trigger>{Trigger::Start});
    // No next listing is set while one is in flight.
    QVERIFY(!f.schedule.nextListing());
    f.finish();
    QCOMPARE(f.schedule.nextListing(), f.clock.now().addSecs(ListingSchedule::PeriodSeconds));

    // An idle hour: one listing per period, none early.
    for (int period = 0; period < 12; ++period) {
        f.advance(ListingSchedule::PeriodSeconds - 1);
        QCOMPARE(f.started.size(), 1 + period);
        f.advance(1);
        QCOMPARE(f.started.size(), 2 + period);
        QCOMPARE(f.started.last(), Trigger::Periodic);
        f.finish();
    }
    QCOMPARE(f.schedule.listingsStarted(), quint64(13));
}

void ListingScheduleTest::neverTwoListingsAtOnce()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    QSignalSpy inFlight(&f.schedule, &ListingSchedule::inFlightChanged);
    QVERIFY(f.schedule.request(Trigger::Start));
    // While a listing is in flight, every trigger is refused, including another Start.
    for (Trigger trigger :
         {Trigger::SignIn, Trigger::User, Trigger::Wake, Trigger::NetworkBack, Trigger::Start})
        QVERIFY(!f.schedule.request(trigger));
    // Even three periods passing start nothing while the first listing has not answered.
    f.advance(ListingSchedule::PeriodSeconds * 3);
    QCOMPARE(f.started.size(), 1);
    QVERIFY(f.schedule.inFlight());
    f.finish();
    QVERIFY(!f.schedule.inFlight());
    // inFlightChanged fires twice: once when the listing starts and once when it finishes.
    QCOMPARE(inFlight.size(), 2);
    // Once it has answered, the user's Refresh lists again at once.
    QVERIFY(f.schedule.request(Trigger::User));
    QCOMPARE(f.started.size(), 2);
}

void ListingScheduleTest::automaticTriggersNeedAutomaticListing_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<bool>("lists");
    // The Fixture never calls setAutomatic(true) here.
    QTest::newRow("start") << Trigger::Start << false;
    QTest::newRow("wake") << Trigger::Wake << false;
    QTest::newRow("network back") << Trigger::NetworkBack << false;
    QTest::newRow("user") << Trigger::User << true;
}

// Signed out, or before the program has turned it on: only the user lists.
void ListingScheduleTest::automaticTriggersNeedAutomaticListing()
{
    QFETCH(Trigger, trigger);
    QFETCH(bool, lists);
    Fixture f;
    QCOMPARE(f.schedule.request(trigger), lists);
    QCOMPARE(f.started.size(), lists ? 1 : 0);
    if (lists)
        f.finish();
    // After the user's listing no periodic one follows, and nextListing stays empty.
    f.advance(ListingSchedule::PeriodSeconds * 2);
    QCOMPARE(f.started.size(), lists ? 1 : 0);
    QVERIFY(!f.schedule.nextListing());
}

void ListingScheduleTest::providerAskingToWaitIsLeftAlone_data()
{
    QTest::addColumn<std::optional<qint64>>("retryAfter");
    QTest::addColumn<qint64>("wait");
    // A Retry-After is kept as given, even when it is longer than the period. A very long one is
    // cut to MaxRetryAfterSeconds, and with none the wait is FirstBackOffSeconds.
    QTest::newRow("Retry-After 120") << std::optional<qint64>(120) << qint64(120);
    QTest::newRow("Retry-After longer than the period") << std::optional<qint64>(900) << qint64(900);
    QTest::newRow("Retry-After of days is capped")
        << std::optional<qint64>(5 * 24 * 3600) << ListingSchedule::MaxRetryAfterSeconds;
    QTest::newRow("no Retry-After") << std::optional<qint64>() << ListingSchedule::FirstBackOffSeconds;
}

void ListingScheduleTest::providerAskingToWaitIsLeftAlone()
{
    QFETCH(std::optional<qint64>, retryAfter);
    QFETCH(qint64, wait);
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    f.finish(backOff(retryAfter));
    // backOffUntil is the time at which the wait ends, counted from the moment of failure.
    QCOMPARE(f.schedule.backOffUntil(), f.clock.now().addSecs(wait));

    // Nobody gets through before the wait is over: not the user, not a wake.
    f.advance(wait - 1);
    for (Trigger trigger : {Trigger::User, Trigger::Wake, Trigger::NetworkBack})
        QVERIFY(!f.schedule.request(trigger));
    QCOMPARE(f.started.size(), 1);
    // When the wait ends, check() starts the retry itself, with the trigger Retry.
    f.advance(1);
    QCOMPARE(f.started.size(), 2);
    QCOMPARE(f.started.last(), Trigger::Retry);
    f.finish();
    // Success clears the wait and the failure count and returns to the normal period.
    QVERIFY(!f.schedule.backOffUntil());
    QCOMPARE(f.schedule.consecutiveFailures(), 0);
    QCOMPARE(f.schedule.nextListing(), f.clock.now().addSecs(ListingSchedule::PeriodSeconds));
}

void ListingScheduleTest::waitsDoubleUpToTheCap()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    QList<qint64> waits;
    for (int failure = 0; failure < 9; ++failure) {
        f.finish(backOff());
        // The wait is read back as the seconds from now to backOffUntil.
        const qint64 wait = f.clock.now().secsTo(*f.schedule.backOffUntil());
        waits << wait;
        f.advance(wait);
        QCOMPARE(f.started.size(), failure + 2);
    }
    // Without Retry-After the wait doubles from 60 s: 60, 120, …, 1920. The next doubling, 3840,
    // is held at 3600, and so is every wait after it.
    QCOMPARE(waits, (QList<qint64>{60, 120, 240, 480, 960, 1920, 3600, 3600, 3600}));
}

void ListingScheduleTest::otherFailuresAreRetriedSoonWithoutHoldingBackTheUser()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    // A failure that asks for no back-off sets no wait: it brings the next listing forward to
    // FirstBackOffSeconds and still lets the user list.
    f.finish(Outcome{false, false, std::nullopt}); // no network
    QVERIFY(!f.schedule.backOffUntil());
    QCOMPARE(f.schedule.nextListing(), f.clock.now().addSecs(ListingSchedule::FirstBackOffSeconds));
    QVERIFY(f.schedule.request(Trigger::User));
    f.finish(Outcome{false, false, std::nullopt});
    // Retries space out, but never further apart than the period.
    for (int failure = 0; failure < 5; ++failure) {
        // This jumps to the next listing if it is still ahead, and otherwise runs check at once.
        f.advance(*f.schedule.nextListing() > f.clock.now() ? f.clock.now().secsTo(*f.schedule.nextListing())
                                                            : 0);
        f.finish(Outcome{false, false, std::nullopt});
        QVERIFY(f.clock.now().secsTo(*f.schedule.nextListing()) <= ListingSchedule::PeriodSeconds);
    }
    // After repeated failures the gap has grown until it equals the period.
    QCOMPARE(f.clock.now().secsTo(*f.schedule.nextListing()), ListingSchedule::PeriodSeconds);
}

void ListingScheduleTest::wakeAndNetworkAreSpacedOut_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("wake") << Trigger::Wake;
    QTest::newRow("network back") << Trigger::NetworkBack;
}

void ListingScheduleTest::wakeAndNetworkAreSpacedOut()
{
    QFETCH(Trigger, trigger);
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    f.finish();
    // The clock moves without check(), so only the requested trigger can start a listing. The gap
    // is measured from the previous listing.
    f.clock.advanceSeconds(ListingSchedule::MinimumEventGapSeconds - 1);
    QVERIFY(!f.schedule.request(trigger));
    f.clock.advanceSeconds(1);
    QVERIFY(f.schedule.request(trigger));
    QCOMPARE(f.started.last(), trigger);
    f.finish();
    // A burst of them (a flapping network, a stray signal) is one listing.
    for (int i = 0; i < 20; ++i)
        f.schedule.request(trigger);
    QCOMPARE(f.started.size(), 2);
}

void ListingScheduleTest::signingOutForgetsTheWait()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    // Turning automatic listing off drops a 3600 s wait, so signing in again lists at once.
    f.finish(backOff(3600));
    f.schedule.setAutomatic(false);
    QVERIFY(!f.schedule.backOffUntil());
    QVERIFY(!f.schedule.nextListing());
    f.schedule.setAutomatic(true);
    QVERIFY(f.schedule.request(Trigger::SignIn));
}

void ListingScheduleTest::anAnswerOfAnEarlierRunIsIgnored()
{
    Fixture f;
    f.schedule.setAutomatic(true);
    f.schedule.request(Trigger::Start);
    // Taking the callback out keeps finish() from calling it. Calling it a second time, after a
    // new listing has started, must neither end that listing nor set a wait.
    ListingSchedule::Finished first = f.pending.takeFirst();
    first(Outcome{});
    QVERIFY(f.schedule.request(Trigger::User));
    // The first listing's callback, called again, changes nothing.
    first(backOff(600));
    QVERIFY(f.schedule.inFlight());
    QVERIFY(!f.schedule.backOffUntil());
}

QTEST_GUILESS_MAIN(ListingScheduleTest)
#include "tst_listingschedule.moc"
