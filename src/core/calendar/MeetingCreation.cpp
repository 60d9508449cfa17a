/*
 * Creates a calendar event through the provider's events API and can ask it to attach a Meet
 * conference. createEvent checks write permission, builds the JSON body and query, posts it
 * through apiRequest and reads the answer with the same parser the event listing uses. When the
 * created event's conference is still pending, a shared ConferencePoll carries the event, the
 * callback and the number of fetches still allowed through repeated pollConference calls. Each of
 * those calls waits m_pollInterval before a GET. Every path ends by handing done either an event
 * or a failure.
 */
#include "core/calendar/GoogleCalendarService.h"

#include "core/calendar/CalendarServiceInternal.h"
#include "core/calendar/TimeZoneName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

// Meeting creation: the event with its Meet conference request, and the
// short wait while the provider adds the conference.

namespace Tavlo {

using CalendarInternal::utcInternetDateTime;

// State that one meeting's conference wait carries from fetch to fetch: the client ID and
// generation of the request, the event's own address, the fetches still allowed, the latest event
// read, and the callback that receives it. It is held by shared pointer, so every timer and
// request callback works on the same count.
struct GoogleCalendarService::ConferencePoll
{
    QString clientID;
    quint64 generation = 0;
    QUrl eventUrl;
    int attemptsLeft = 0;
    CalendarEvent event;
    ResultCallback<CalendarEvent> done;
};

void GoogleCalendarService::createEvent(const QString &calendarID, const QString &clientID,
                                        const QString &title, const QDateTime &start, const QDateTime &end,
                                        const QStringList &attendees, bool wantsMeetLink,
                                        ResultCallback<CalendarEvent> done)
{
    // The sign-in's answer said writing was not granted: asking would only
    // bring the provider's 403.
    if (!mayCreateEvents()) {
        finishLater<CalendarEvent>(done, CalendarError::writeAccessNotGranted());
        return;
    }
    // Start and end use the same zone name, and each time itself is written in UTC by
    // utcInternetDateTime.
    const QString zone = TimeZoneName::forRequests();
    auto when = [&zone](const QDateTime &instant) {
        return QJsonObject{{QStringLiteral("dateTime"), utcInternetDateTime(instant)},
                           {QStringLiteral("timeZone"), zone}};
    };
    QJsonObject body{
        {QStringLiteral("summary"), title},
        {QStringLiteral("start"), when(start)},
        {QStringLiteral("end"), when(end)},
    };
    // With no attendees the attendees key is left out entirely rather than sent as an empty array.
    if (!attendees.isEmpty()) {
        QJsonArray list;
        for (const QString &email : attendees)
            list.append(QJsonObject{{QStringLiteral("email"), email}});
        body.insert(QStringLiteral("attendees"), list);
    }
    if (wantsMeetLink) {
        // A fresh request ID per call, so two creations never share a conference.
        const QJsonObject solution{{QStringLiteral("type"), QStringLiteral("hangoutsMeet")}};
        const QJsonObject createRequest{
            {QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("conferenceSolutionKey"), solution}};
        body.insert(QStringLiteral("conferenceData"),
                    QJsonObject{{QStringLiteral("createRequest"), createRequest}});
    }

    const QString eventsUrl = eventsUrlText(m_endpoints.calendarApiBase, calendarID);
    QUrl url(eventsUrl, QUrl::StrictMode);
    // Taken once here and passed to every request of this creation, the later conference fetches
    // included.
    const quint64 generation = m_generation;
    // An unusable address still asks for a token first, so a missing or failed sign-in is reported
    // ahead of the bad calendar ID.
    if (!url.isValid()) {
        accessTokenFor(clientID, generation, [done](const CalendarResult<QString> &token) {
            if (!token.ok())
                done(token.failure());
            else
                done(CalendarFailure::invalidUrl(
                    QStringLiteral("The calendar ID does not form a valid address.")));
        });
        return;
    }
    // The provider tells attendees only when asked to, whether or not the
    // meeting has a Meet link.
    QUrlQuery query;
    // conferenceDataVersion=1 is sent only with a Meet request, and sendUpdates=all with a Meet
    // request or any attendee; with neither, the URL has no query at all.
    if (wantsMeetLink)
        query.addQueryItem(QStringLiteral("conferenceDataVersion"), QStringLiteral("1"));
    if (wantsMeetLink || !attendees.isEmpty())
        query.addQueryItem(QStringLiteral("sendUpdates"), QStringLiteral("all"));
    if (!query.isEmpty())
        url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    apiRequest(
        clientID, generation, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
        [=, this](const CalendarResult<QByteArray> &answer) {
            if (!answer.ok()) {
                done(answer.failure());
                return;
            }
            // The created event is read with the listing's parser, as the
            // single element of an "items" array.
            const QString text = CalendarRequests::decodeUtf8(answer.value()).value_or(QStringLiteral("{}"));
            const CalendarEventList events =
                parseEvents((QStringLiteral("{\"items\":[") + text + QStringLiteral("]}")).toUtf8());
            // The creation succeeded but no event could be read from the answer, so done still
            // gets an event made from the request's own title and times, with the id "created".
            if (events.isEmpty()) {
                CalendarEvent fallback;
                fallback.id = QStringLiteral("created");
                fallback.summary = title;
                fallback.start = start;
                fallback.end = end;
                done(fallback);
                return;
            }
            const CalendarEvent &created = events.first();
            // The provider may still be adding the conference: look again a
            // few times, until it has a link or has given up.
            const QJsonValue id = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("id"));
            // The poll needs the event's id as a string from the raw answer; without it, or once
            // there is a link or a status other than pending, the created event is final.
            if (created.conferenceStatus != ConferenceStatus::Pending || created.meetLink || !id.isString()) {
                done(created);
                return;
            }
            auto poll = std::make_shared<ConferencePoll>();
            poll->clientID = clientID;
            poll->generation = generation;
            // Only -._~ are left unencoded, so a slash or any other reserved character in the id
            // stays inside a single path segment of the event's address.
            poll->eventUrl =
                QUrl(eventsUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id.toString(), "-._~")),
                     QUrl::StrictMode);
            // Were ConferencePollAttempts 3, the decrements in the fetch callback would give 2, 1
            // and 0, so at most three GETs would run before done gets the last event read.
            poll->attemptsLeft = ConferencePollAttempts;
            poll->event = created;
            poll->done = done;
            // An address that fails strict parsing ends the wait at once with the event as
            // created.
            if (!poll->eventUrl.isValid()) {
                done(created);
                return;
            }
            pollConference(poll);
        });
}

void GoogleCalendarService::pollConference(const std::shared_ptr<ConferencePoll> &poll)
{
    // The lambda holds poll, which keeps the shared state alive until the last pending callback is
    // gone.
    QTimer::singleShot(m_pollInterval, this, [this, poll] {
        apiRequest(poll->clientID, poll->generation, QNetworkRequest(poll->eventUrl), "GET", {},
                   [this, poll](const CalendarResult<QByteArray> &answer) {
                       // The event exists whatever this fetch brings: a failed
                       // fetch only ends the waiting.
                       if (!answer.ok()) {
                           qCInfo(lcCalendar, "fetching the created event failed: %ls",
                                  qUtf16Printable(answer.failure().description()));
                           poll->done(poll->event);
                           return;
                       }
                       // An answer that parses to no event keeps the previous event, which is
                       // still pending without a link and so uses up one more attempt.
                       const CalendarEventList events = parseEvents(QByteArrayLiteral("{\"items\":[") +
                                                                    answer.value() + QByteArrayLiteral("]}"));
                       if (!events.isEmpty())
                           poll->event = events.first();
                       // attemptsLeft is decremented only while the conference is pending without
                       // a link; a link or any other status ends the wait straight away.
                       if (poll->event.conferenceStatus == ConferenceStatus::Pending &&
                           !poll->event.meetLink && --poll->attemptsLeft > 0) {
                           pollConference(poll);
                           return;
                       }
                       poll->done(poll->event);
                   });
    });
}

} // namespace Tavlo
