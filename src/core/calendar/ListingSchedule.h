#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace Tavlo {

class Clock;

// When the calendar is listed without being asked. Reminders are only as
// good as the last listing, so while automatic listing is on the schedule
// lists at once, every PeriodSeconds, after a wake from suspend and when the
// network comes back; the user's Refresh goes through it too. Never more
// than one listing is under way: a request while one runs is answered by
// that one.
//
// A provider that asks to slow down (rate limits, 429, 5xx, a time-out) is
// left alone: nothing is sent until its Retry-After has passed, else for a
// wait that doubles from FirstBackOffSeconds up to MaxBackOffSeconds. Other
// failures (no network) are retried sooner than the period, doubling the
// same way, and do not hold back what the user or the desktop asks for.
//
// Everything is decided by the clock it is given; its own timer only makes
// it look at that clock (at the next due moment, and at least every
// CheckIntervalSeconds, so that a suspend that stops timers is caught up
// with). Tests move a ManualClock and call check().
class ListingSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListingSchedule)

public:
    enum class Trigger
    {
        Start,       // automatic listing begins while signed in
        SignIn,      // a sign-in has just finished
        Periodic,    // the period has passed
        Wake,        // the computer woke from suspend
        NetworkBack, // the network came back
        User,        // Refresh, or the sidebar coming on screen
        Retry,       // a failed listing is tried again
    };
    Q_ENUM(Trigger)

    static constexpr qint64 PeriodSeconds = 5 * 60;
    static constexpr qint64 FirstBackOffSeconds = 60;
    static constexpr qint64 MaxBackOffSeconds = 60 * 60;
    // A Retry-After longer than this is taken as this.
    static constexpr qint64 MaxRetryAfterSeconds = 6 * 60 * 60;
    static constexpr qint64 CheckIntervalSeconds = 60;
    // A wake or a returning network lists only when the last listing began
    // at least this long ago: a flapping network (or a stray signal) must
    // not turn into a stream of requests.
    static constexpr qint64 MinimumEventGapSeconds = 30;

    // How a listing ended.
    struct Outcome
    {
        bool ok = true;
        bool backOff = false;                    // the provider asked to slow down
        std::optional<qint64> retryAfterSeconds; // …and named a wait
    };
    using Finished = std::function<void(const Outcome &outcome)>;
    // Starts one listing; calls finished exactly once, later, on this thread.
    using Lister = std::function<void(Trigger trigger, Finished finished)>;

    ListingSchedule(const Clock &clock, Lister lister, QObject *parent = nullptr);
    ~ListingSchedule() override;

    // Whether the automatic triggers list (signed in, and started). Turning
    // it off forgets the back-off: a new sign-in starts afresh.
    void setAutomatic(bool automatic);
    bool isAutomatic() const { return m_automatic; }

    // Asks for a listing now. Starts one unless one is under way, the
    // provider asked to wait, or (for the automatic triggers) automatic
    // listing is off; returns whether it started one.
    bool request(Trigger trigger);
    // Looks at the clock and lists when a listing is due.
    void check();

    bool inFlight() const { return m_inFlight; }
    // When the next automatic listing is due; nothing while one runs or
    // while automatic listing is off.
    std::optional<QDateTime> nextListing() const;
    // Until when the provider is left alone; nothing when it is not.
    std::optional<QDateTime> backOffUntil() const { return m_backOffUntil; }
    int consecutiveFailures() const { return m_failures; }
    quint64 listingsStarted() const { return m_started; }

Q_SIGNALS:
    void inFlightChanged(bool inFlight);

private:
    void start(Trigger trigger);
    void finish(quint64 run, const Outcome &outcome);
    void rearm();
    qint64 failureDelay() const;

    const Clock &m_clock;
    Lister m_lister;
    QTimer m_timer;
    bool m_automatic = false;
    bool m_inFlight = false;
    quint64 m_started = 0;
    // The listing whose answer is awaited; an answer of another is ignored.
    quint64 m_run = 0;
    int m_failures = 0;
    std::optional<QDateTime> m_due;
    std::optional<QDateTime> m_backOffUntil;
    std::optional<QDateTime> m_lastStart;
};

} // namespace Tavlo
