/*
 * Shared helpers, the service's construction and its automatic listing live here. The constructor
 * hands the ListingSchedule a lister that runs fetchEventWindow through listForSchedule and turns
 * its failure into the schedule's Outcome. The constructor also learns whether a refresh token
 * exists. Queued calls and keychain callbacks check m_generation first, so an answer that a later
 * sign-in or sign-out has overtaken changes nothing. Automatic listing runs only after
 * startAutomaticListing and only while signed in; updateAutomaticListing applies that rule after
 * every change to either flag.
 */
#include "core/calendar/GoogleCalendarService.h"

#include "core/app/Clock.h"
#include "core/calendar/CalendarServiceInternal.h"
#include "core/calendar/CalendarTransport.h"
#include "core/calendar/ListingSchedule.h"
#include "core/keychain/KeychainStore.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCalendar, "tavlo.calendar")

namespace Tavlo {

namespace CalendarInternal {
QString utcInternetDateTime(const QDateTime &instant)
{
    QDateTime utc = instant.toUTC();
    // Drops the milliseconds so the text has whole seconds, the form IsoDateParser accepts; for
    // example 10:15:30.250 becomes 10:15:30.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

const QString &refreshAccount()
{
    // Built once, on first use, and returned by reference.
    static const QString account = QString::fromLatin1(GoogleCalendarService::RefreshAccount);
    return account;
}

const QString &clientSecretAccount()
{
    static const QString account = QString::fromLatin1(GoogleCalendarService::ClientSecretAccount);
    return account;
}
} // namespace CalendarInternal

using CalendarInternal::refreshAccount;

GoogleCalendarService::GoogleCalendarService(QObject *parent)
    : GoogleCalendarService(KeychainStore::instance(), Clock::system(), GoogleEndpoints::forThisProcess(),
                            parent)
{}

GoogleCalendarService::GoogleCalendarService(KeychainStore &keychain, const Clock &clock,
                                             GoogleEndpoints endpoints, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_clock(clock), m_endpoints(std::move(endpoints)),
      m_transport(new CalendarTransport(this))
{
    m_schedule = new ListingSchedule(
        m_clock,
        [this](ListingSchedule::Trigger, ListingSchedule::Finished finished) {
            // A listing without a failure leaves Outcome at its defaults, so ok stays true.
            listForSchedule([this, finished](const CalendarFailure *failure) {
                ListingSchedule::Outcome outcome;
                if (failure) {
                    outcome.ok = false;
                    outcome.backOff = failure->asksToBackOff();
                    outcome.retryAfterSeconds = failure->retryAfterSeconds();
                }
                // Called before the message is built so that backOffUntil already holds the wait
                // set by this failure.
                finished(outcome);
                // Say when the provider will be asked again.
                if (failure && failure->asksToBackOff() && m_schedule->backOffUntil())
                    setLastError(failure->description() + QStringLiteral(" Tavlo tries again at ") +
                                 QLocale().toString(m_schedule->backOffUntil()->toLocalTime().time(),
                                                    QStringLiteral("HH:mm")) +
                                 u'.');
            });
        },
        this);
    connect(m_schedule, &ListingSchedule::inFlightChanged, this, &GoogleCalendarService::isListingChanged);

    // The signed-in state is the refresh token's presence; learn it without
    // waiting, from memory when the store knows it, else from the keychain.
    // A sign-in or sign-out before the answer is newer news than it.
    const quint64 generation = m_generation;
    if (m_keychain.isCached(refreshAccount())) {
        // Queued even when the answer is known at once, so the signed-in change arrives after the
        // constructor has returned.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (isCurrent(generation))
                    setIsSignedIn(true);
            },
            Qt::QueuedConnection);
    } else {
        m_keychain.exists(refreshAccount(), this, [this, generation](bool found) {
            if (isCurrent(generation))
                setIsSignedIn(found);
        });
    }
}

GoogleCalendarService::~GoogleCalendarService() = default;

GoogleCalendarService &GoogleCalendarService::instance()
{
    static GoogleCalendarService *service = new GoogleCalendarService();
    return *service;
}

void GoogleCalendarService::setLastError(const std::optional<QString> &error)
{
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void GoogleCalendarService::setUpcomingEvents(CalendarEventList events)
{
    m_upcomingEvents = std::move(events);
    Q_EMIT upcomingEventsChanged();
}

void GoogleCalendarService::setIsSignedIn(bool signedIn)
{
    // True only on a change from signed out to signed in; a repeated true does not start another
    // listing.
    const bool signedInJustNow = signedIn && !m_isSignedIn;
    m_isSignedIn = signedIn;
    Q_EMIT isSignedInChanged();
    updateAutomaticListing(signedInJustNow);
}

// ---- listing without being asked -------------------------------------------------

bool GoogleCalendarService::isListing() const
{
    return m_schedule->inFlight();
}

void GoogleCalendarService::startAutomaticListing()
{
    // std::exchange returns the previous value, so every call after the first returns here.
    if (std::exchange(m_automaticListing, true))
        return;
    qCInfo(lcCalendar, "automatic listing on");
    updateAutomaticListing(m_isSignedIn);
}

void GoogleCalendarService::updateAutomaticListing(bool signedInJustNow)
{
    // A sign-out turns the schedule off, and that clears its back-off and failure count.
    m_schedule->setAutomatic(m_automaticListing && m_isSignedIn);
    if (!signedInJustNow || !m_schedule->isAutomatic())
        return;
    // After the code that signed in has finished (a code exchange stores its
    // access token right after), so that the listing uses that token.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (isCurrent(generation) && m_schedule->isAutomatic())
                m_schedule->request(ListingSchedule::Trigger::Start);
        },
        Qt::QueuedConnection);
}

void GoogleCalendarService::refreshEvents()
{
    m_schedule->request(ListingSchedule::Trigger::User);
}

void GoogleCalendarService::noteWake()
{
    qCInfo(lcCalendar, "woke from suspend: listing again");
    m_schedule->request(ListingSchedule::Trigger::Wake);
}

void GoogleCalendarService::noteNetworkBack()
{
    qCInfo(lcCalendar, "network back: listing again");
    m_schedule->request(ListingSchedule::Trigger::NetworkBack);
}

void GoogleCalendarService::listForSchedule(std::function<void(const CalendarFailure *failure)> finished)
{
    // With no source or no sign-in, nothing is fetched. The listing still finishes, queued and as
    // a success, because the schedule expects finished to be called exactly once and later.
    if (!m_listingSource || !m_isSignedIn) {
        QMetaObject::invokeMethod(
            this, [finished] { finished(nullptr); }, Qt::QueuedConnection);
        return;
    }
    // Read anew for each listing, so a changed calendar or client is used from the next one.
    const ListingSource source = m_listingSource();
    fetchEventWindow(
        source.calendarID, source.clientID,
        [this, finished](const CalendarResult<CalendarEventList> &result) {
            if (result.ok()) {
                // What stays true after a good listing: the sign-in
                // may not be allowed to create events.
                setLastError(mayCreateEvents()
                                 ? std::nullopt
                                 : std::optional(CalendarError::writeAccessNotGranted().description()));
                finished(nullptr);
                return;
            }
            const CalendarFailure &failure = result.failure();
            // Signed out meanwhile: not worth a message.
            const bool signedOutMeanwhile =
                failure.calendarError() &&
                failure.calendarError()->kind() == CalendarError::Case::NotSignedIn && !m_isSignedIn;
            if (!signedOutMeanwhile)
                setLastError(failure.description());
            // The schedule reads the failure to choose between the back-off wait and the shorter
            // retry.
            finished(&failure);
        });
}

} // namespace Tavlo
