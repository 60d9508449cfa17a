/*
 * Lists a calendar's upcoming events by following the provider's page tokens, with every page of
 * one listing sharing a Listing record that each page's callback carries forward.
 * fetchUpcomingEvents and fetchEventWindow fill that record with different stop rules and hand it
 * to startListing. startListing checks the address, fixes the generation and the lower time bound,
 * and asks for the first page. fetchPage requests one page through apiRequest and appends its
 * events. It then either asks for the next page, or trims the list, stores it with
 * setUpcomingEvents and calls done; a failure ends the listing through done without storing
 * anything.
 */
#include "core/calendar/GoogleCalendarService.h"

#include "core/app/Clock.h"
#include "core/calendar/CalendarServiceInternal.h"

#include <QNetworkRequest>
#include <QUrlQuery>

// Event listing: the upcoming events of one calendar, page by page.

namespace Tavlo {

using CalendarInternal::utcInternetDateTime;

// ---- events --------------------------------------------------------------------

struct GoogleCalendarService::Listing
{
    QString clientID;
    // Copied from m_generation once in startListing, so every page of this listing is requested
    // under the same generation.
    quint64 generation = 0;
    QUrl url;
    QString timeMin;
    // Events per page asked for.
    int pageSize = 0;
    // A hard cap on pages, checked before wantsMore, so a listing ends even while it still wants
    // more events.
    int maxPages = 0;
    // Pages are followed until this many events are there…
    int wanted = 0;
    // …and, for a window, until the events reach this far.
    std::optional<QDateTime> horizon;
    // A count listing keeps only the events it wanted.
    bool keepOnlyWanted = true;
    // Pages received so far, compared with maxPages after each page.
    int pages = 0;
    CalendarEventList events;
    ResultCallback<CalendarEventList> done;

    // Example: wanted 20 with 12 events gives true. With 25 events and a horizon, the answer
    // depends on the last event, which starts latest because pages are ordered by start time; a
    // last event with no start keeps the listing going.
    bool wantsMore() const
    {
        if (events.size() < wanted)
            return true;
        if (!horizon || events.isEmpty())
            return false;
        const std::optional<QDateTime> &lastStart = events.last().start;
        return !lastStart || *lastStart < *horizon;
    }
};

void GoogleCalendarService::fetchUpcomingEvents(const QString &calendarID, const QString &clientID,
                                                int maxResults, ResultCallback<CalendarEventList> done)
{
    auto listing = std::make_shared<Listing>();
    listing->clientID = clientID;
    // The page size equals the count wanted, so one full page usually ends a count listing.
    listing->pageSize = maxResults;
    listing->maxPages = MaxListingPages;
    listing->wanted = maxResults;
    listing->done = std::move(done);
    startListing(listing, calendarID);
}

void GoogleCalendarService::fetchEventWindow(const QString &calendarID, const QString &clientID,
                                             ResultCallback<CalendarEventList> done)
{
    auto listing = std::make_shared<Listing>();
    listing->clientID = clientID;
    listing->pageSize = WindowPageSize;
    listing->maxPages = WindowMaxPages;
    listing->wanted = WindowMinimumEvents;
    // The window's far edge, fixed once at the start so every page compares against the same
    // moment.
    listing->horizon = m_clock.now().addSecs(WindowHorizonSeconds);
    // A window returns every event its pages brought, past the minimum count and the horizon
    // alike.
    listing->keepOnlyWanted = false;
    listing->done = std::move(done);
    startListing(listing, calendarID);
}

void GoogleCalendarService::startListing(const std::shared_ptr<Listing> &listing, const QString &calendarID)
{
    const QUrl url(eventsUrlText(m_endpoints.calendarApiBase, calendarID), QUrl::StrictMode);
    if (!url.isValid()) {
        // The token is still checked first, as for any listing.
        accessTokenFor(listing->clientID, m_generation,
                       [done = listing->done](const CalendarResult<QString> &token) {
                           if (!token.ok())
                               done(token.failure());
                           else
                               done(CalendarFailure::invalidUrl(
                                   QStringLiteral("The calendar ID does not form a valid address.")));
                       });
        return;
    }
    listing->generation = m_generation;
    listing->url = url;
    // One lower bound for every page: the provider ties its page tokens to
    // the query they continue.
    listing->timeMin = utcInternetDateTime(m_clock.now());
    // No page token: this is the first page.
    fetchPage(listing, std::nullopt);
}

void GoogleCalendarService::fetchPage(const std::shared_ptr<Listing> &listing,
                                      const std::optional<QString> &pageToken)
{
    QUrlQuery query;
    query.setQueryItems({
        {QStringLiteral("timeMin"), listing->timeMin},
        {QStringLiteral("singleEvents"), QStringLiteral("true")},
        {QStringLiteral("orderBy"), QStringLiteral("startTime")},
        {QStringLiteral("maxResults"), QString::number(listing->pageSize)},
    });
    // Only continuation pages carry a token; every other query item stays the same as on the first
    // page.
    if (pageToken)
        query.addQueryItem(QStringLiteral("pageToken"), *pageToken);
    QUrl url = listing->url;
    url.setQuery(query);

    apiRequest(listing->clientID, listing->generation, QNetworkRequest(url), "GET", {},
               [this, listing](const CalendarResult<QByteArray> &body) {
                   // A failed page ends the whole listing, and events from earlier pages are
                   // neither stored nor returned.
                   if (!body.ok()) {
                       listing->done(body.failure());
                       return;
                   }
                   // A page may be short, or empty, while more follow.
                   EventParsing::EventsPage page = EventParsing::parseEventsPage(body.value());
                   if (!page.readable) {
                       // Cut off, or a web page in place of the listing: the
                       // meetings known so far stay.
                       qCWarning(lcCalendar, "a listing answer was not JSON (%lld bytes)",
                                 static_cast<long long>(body.value().size()));
                       listing->done(CalendarFailure::json(
                           QStringLiteral("Google's answer could not be read. The meetings shown are from "
                                          "the last listing.")));
                       return;
                   }
                   listing->events.append(page.events);
                   ++listing->pages;
                   // The next page is fetched only when the provider gave a token, the page cap is
                   // not reached and the stop rule still wants events.
                   if (page.nextPageToken && listing->pages < listing->maxPages && listing->wantsMore()) {
                       fetchPage(listing, page.nextPageToken);
                       return;
                   }
                   // Example: wanted 10 and three pages brought 25 events, so the first 10 are
                   // kept; a negative count is clamped to 0 and gives an empty list.
                   CalendarEventList events = listing->keepOnlyWanted
                                                  ? listing->events.mid(0, std::max(listing->wanted, 0))
                                                  : listing->events;
                   // Stored before done runs, so the callback already sees the new list in the
                   // service.
                   setUpcomingEvents(events);
                   listing->done(std::move(events));
               });
}

} // namespace Tavlo
