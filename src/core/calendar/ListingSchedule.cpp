/*
 * The schedule lists at most one calendar listing at a time. Requests and timer checks go through
 * start. start marks the listing in flight and gives it a run number. finish accepts only the
 * answer of the current run, then sets the next due moment from the result. rearm only arms the
 * timer; what happens is decided by the clock.
 */
#include "core/calendar/ListingSchedule.h"

#include "core/app/Clock.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcListing, "tavlo.calendar.listing")

namespace Tavlo {

ListingSchedule::ListingSchedule(const Clock &clock, Lister lister, QObject *parent)
    : QObject(parent), m_clock(clock), m_lister(std::move(lister))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ListingSchedule::check);
}

ListingSchedule::~ListingSchedule() = default;

void ListingSchedule::setAutomatic(bool automatic)
{
    if (m_automatic == automatic)
        return;
    m_automatic = automatic;
    if (!automatic) {
        m_due.reset();
        m_backOffUntil.reset();
        m_failures = 0;
    }
    rearm();
}

std::optional<QDateTime> ListingSchedule::nextListing() const
{
    if (!m_automatic || m_inFlight)
        return std::nullopt;
    return m_due;
}

bool ListingSchedule::request(Trigger trigger)
{
    // The user's Refresh is allowed even while automatic listing is off.
    if (trigger != Trigger::User && !m_automatic)
        return false;
    if (m_inFlight)
        return false;
    const QDateTime now = m_clock.now();
    // The secsTo(now) >= 0 test means a last start that lies in the future, after the clock was
    // set back, does not suppress the listing.
    if ((trigger == Trigger::Wake || trigger == Trigger::NetworkBack) && m_lastStart &&
        m_lastStart->secsTo(now) < MinimumEventGapSeconds && m_lastStart->secsTo(now) >= 0)
        return false;
    if (m_backOffUntil && now < *m_backOffUntil) {
        qCInfo(lcListing, "listing held back: the provider asked to wait %lld s more",
               static_cast<long long>(now.secsTo(*m_backOffUntil)));
        // It lists when the wait is over.
        m_due = m_backOffUntil;
        rearm();
        return false;
    }
    start(trigger);
    return true;
}

void ListingSchedule::check()
{
    if (m_automatic && !m_inFlight && m_due && m_clock.now() >= *m_due)
        start(m_failures > 0 ? Trigger::Retry : Trigger::Periodic);
    else
        rearm();
}

void ListingSchedule::start(Trigger trigger)
{
    m_inFlight = true;
    m_due.reset();
    m_backOffUntil.reset();
    m_lastStart = m_clock.now();
    ++m_started;
    // The run number lets finish ignore a finished callback from an earlier listing.
    const quint64 run = ++m_run;
    m_timer.stop();
    Q_EMIT inFlightChanged(true);
    qCDebug(lcListing) << "listing:" << trigger;
    // The callback may outlive the schedule; the QPointer is null once it is destroyed.
    QPointer<ListingSchedule> self(this);
    m_lister(trigger, [self, run](const Outcome &outcome) {
        if (self)
            self->finish(run, outcome);
    });
}

qint64 ListingSchedule::failureDelay() const
{
    // 60 s, 120 s, 240 s, … up to the cap.
    const int doublings = std::clamp(m_failures - 1, 0, 16);
    // With 7 failures the doublings are 6, and 60 << 6 = 3840 is capped to 3600.
    return std::min(FirstBackOffSeconds << doublings, MaxBackOffSeconds);
}

void ListingSchedule::finish(quint64 run, const Outcome &outcome)
{
    // Stale or repeated answers change nothing.
    if (run != m_run || !m_inFlight)
        return;
    m_inFlight = false;
    const QDateTime now = m_clock.now();
    if (outcome.ok) {
        m_failures = 0;
        m_due = now.addSecs(PeriodSeconds);
    } else {
        ++m_failures;
        qint64 wait = failureDelay();
        if (outcome.backOff) {
            if (outcome.retryAfterSeconds)
                wait = std::clamp<qint64>(*outcome.retryAfterSeconds, 1, MaxRetryAfterSeconds);
            m_backOffUntil = now.addSecs(wait);
            qCInfo(lcListing, "the provider asked to slow down: next listing in %lld s",
                   static_cast<long long>(wait));
        }
        // A failure without back-off waits no longer than the period: the 4th failure gives 480 s,
        // which is cut to 300 s.
        m_due = now.addSecs(std::min(wait, outcome.backOff ? wait : PeriodSeconds));
    }
    // The timer is rearmed before the signal, so listeners already see the new nextListing.
    rearm();
    Q_EMIT inFlightChanged(false);
}

void ListingSchedule::rearm()
{
    m_timer.stop();
    if (!m_automatic || m_inFlight || !m_due)
        return;
    const qint64 untilDue = std::max<qint64>(m_clock.now().secsTo(*m_due), 0);
    // The extra second lands the check after the due moment. Capping the wait at 60 s catches up
    // after a suspend; for example, a listing due in 300 s gets a 60 s timer, and check simply
    // rearms it.
    m_timer.start(std::chrono::seconds(std::min(untilDue + 1, CheckIntervalSeconds)));
}

} // namespace Tavlo
