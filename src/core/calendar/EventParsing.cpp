/*
 * Turns the provider's JSON listing pages into CalendarEvent values. parseEventsPage checks the
 * document, takes the next page token, and builds one event per item with eventFromJSON, sharing a
 * single IsoDateParser across all items. An event's meeting link is sought first in hangoutLink,
 * then in the conference's video entry points, then in the location and description text.
 * firstMeetingLinkIn splits free text into words and keeps the first that meetingLink accepts.
 * Members of the wrong JSON type are read as absent rather than failing the page.
 */
#include "core/calendar/EventParsing.h"

#include "core/app/MeetRouter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

namespace Tavlo {

// Whole seconds only, with no fraction, followed by either "Z" or a "+hh:mm"/"-hh:mm" offset; any
// other form does not match.
IsoDateParser::IsoDateParser()
    : m_pattern(QStringLiteral(
          "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"))
{}

std::optional<QDateTime> IsoDateParser::parse(const QString &text) const
{
    const QRegularExpressionMatch match = m_pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) {
        return match.capturedView(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const int hour = number(4), minute = number(5), second = number(6);
    // QDate rejects impossible days such as the 31st of a 30-day month, and hour 24 or second 60
    // are refused here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    // Group 7 is the "Z"; without it the regex guarantees that groups 8 to 10 hold the sign and
    // offset. Example: "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
    if (!match.hasCaptured(7)) {
        const int offsetHours = number(9), offsetMinutes = number(10);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.capturedView(8) == u"-" ? -1 : 1);
    }
    const QDateTime local(date, QTime(hour, minute, second), QTimeZone(offsetSeconds));
    if (!local.isValid())
        return std::nullopt;
    // Returned in UTC so events from different offsets compare directly. Example: 09:30:00+02:00
    // becomes 07:30:00 UTC.
    return local.toUTC();
}

namespace EventParsing {

namespace {
// A non-string, empty or strictly invalid value yields no URL.
std::optional<QUrl> urlFrom(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Only the "dateTime" member is read; a start or end given in any other form yields no time.
std::optional<QString> dateTimeText(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue dateTime = value.toObject().value(QLatin1String("dateTime"));
    if (!dateTime.isString())
        return std::nullopt;
    return dateTime.toString();
}

// An empty array counts as true, since all_of holds for no elements.
bool isArrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue &element) { return element.isObject(); });
}

// A missing or non-string member reads as an empty string.
QString stringMember(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

// A link to a meeting on the meeting host; the host's front page is none.
std::optional<QUrl> meetingLink(const QString &text)
{
    // Text that is only a meeting code, once trimmed, is not treated as a link.
    static const QRegularExpression bareCode(QString::fromLatin1(MeetRouter::MeetingCodePattern));
    if (bareCode.match(text.trimmed()).hasMatch())
        return std::nullopt;
    const std::optional<QUrl> url = MeetRouter::normalizedMeetURL(text);
    // A path of "" or "/" is the host's front page rather than a meeting.
    if (!url || url->path().size() <= 1)
        return std::nullopt;
    return url;
}

// The conference's video entry point, when it is on the meeting host: an
// add-on conference of another service has a video entry point too.
std::optional<QUrl> conferenceLinkOf(const QJsonObject &object)
{
    const QJsonValue conference = object.value(QLatin1String("conferenceData"));
    if (!conference.isObject())
        return std::nullopt;
    const QJsonValue entryPoints = conference.toObject().value(QLatin1String("entryPoints"));
    if (!isArrayOfObjects(entryPoints))
        return std::nullopt;
    const QJsonArray entries = entryPoints.toArray();
    // The first video entry whose uri is a string and passes meetingLink wins; later entries are
    // not examined.
    for (const QJsonValue &entry : entries) {
        const QJsonObject point = entry.toObject();
        const QJsonValue uri = point.value(QLatin1String("uri"));
        if (stringMember(point, "entryPointType") != QLatin1String("video") || !uri.isString())
            continue;
        if (auto link = meetingLink(uri.toString()))
            return link;
    }
    return std::nullopt;
}

std::optional<QUrl> meetLinkOf(const QJsonObject &object)
{
    // hangoutLink only has to be a valid URL; unlike the other sources it is not passed through
    // meetingLink.
    if (auto link = urlFrom(object.value(QLatin1String("hangoutLink"))))
        return link;
    if (auto link = conferenceLinkOf(object))
        return link;
    // Invitations from other calendar systems carry the link in the text.
    for (const char *member : {"location", "description"}) {
        if (auto link = firstMeetingLinkIn(stringMember(object, member)))
            return link;
    }
    return std::nullopt;
}

// The first attendee marked self decides. Only a response of "declined" counts, and with no self
// attendee the event is not declined.
bool declinedBySelf(const QJsonObject &object)
{
    const QJsonValue attendees = object.value(QLatin1String("attendees"));
    if (!attendees.isArray())
        return false;
    const QJsonArray list = attendees.toArray();
    for (const QJsonValue &entry : list) {
        const QJsonObject attendee = entry.toObject();
        if (attendee.value(QLatin1String("self")).toBool(false))
            return stringMember(attendee, "responseStatus") == QLatin1String("declined");
    }
    return false;
}

ConferenceStatus conferenceStatusOf(const QJsonObject &object)
{
    // Each missing level reads as an empty object, so an absent member anywhere in the chain gives
    // an empty code and therefore None.
    const QString code = stringMember(object.value(QLatin1String("conferenceData"))
                                          .toObject()
                                          .value(QLatin1String("createRequest"))
                                          .toObject()
                                          .value(QLatin1String("status"))
                                          .toObject(),
                                      "statusCode");
    if (code == QLatin1String("pending"))
        return ConferenceStatus::Pending;
    if (code == QLatin1String("success"))
        return ConferenceStatus::Success;
    if (code == QLatin1String("failure"))
        return ConferenceStatus::Failure;
    return ConferenceStatus::None;
}

std::optional<QDateTime> parseOptional(const IsoDateParser &dates, const std::optional<QString> &text)
{
    return text ? dates.parse(*text) : std::nullopt;
}
} // namespace

// The page token is dropped, and an unreadable body yields an empty list.
CalendarEventList parseEvents(const QByteArray &body)
{
    return parseEventsPage(body).events;
}

EventsPage parseEventsPage(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that is valid JSON but not an object, such as a top-level array, is unreadable too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        EventsPage unreadable;
        unreadable.readable = false;
        return unreadable;
    }
    EventsPage page;
    // An empty token means no further page.
    const QString token = stringMember(document.object(), "nextPageToken");
    if (!token.isEmpty())
        page.nextPageToken = token;
    const QJsonValue items = document.object().value(QLatin1String("items"));
    // If items is missing, or even one element is not an object, the page keeps its token but has
    // no events.
    if (!isArrayOfObjects(items))
        return page;

    const IsoDateParser dates;
    const QJsonArray array = items.toArray();
    page.events.reserve(array.size());
    for (const QJsonValue &item : array)
        page.events.append(eventFromJSON(item.toObject(), dates));
    return page;
}

CalendarEvent eventFromJSON(const QJsonObject &object, const IsoDateParser &dates)
{
    const std::optional<QString> startText = dateTimeText(object.value(QLatin1String("start")));
    const std::optional<QString> endText = dateTimeText(object.value(QLatin1String("end")));

    CalendarEvent event;
    event.meetLink = meetLinkOf(object);
    const QJsonValue id = object.value(QLatin1String("id"));
    // With no string id, a fresh random UUID is used, so the same item gets a different id on each
    // parse.
    event.id = id.isString() ? id.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonValue summary = object.value(QLatin1String("summary"));
    event.summary = summary.isString() ? summary.toString() : QStringLiteral("(no title)");
    event.start = parseOptional(dates, startText);
    event.end = parseOptional(dates, endText);
    event.htmlLink = urlFrom(object.value(QLatin1String("htmlLink")));
    const QJsonValue location = object.value(QLatin1String("location"));
    if (location.isString())
        event.location = location.toString();
    event.declined = declinedBySelf(object);
    const QString eventType = stringMember(object, "eventType");
    if (!eventType.isEmpty())
        event.eventType = eventType;
    event.conferenceStatus = conferenceStatusOf(object);
    return event;
}

std::optional<QUrl> firstMeetingLinkIn(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Descriptions are often HTML: links stand in attributes and text, with
    // "&" written as an entity.
    QString plain = text;
    // Only "&amp;" is decoded; other entities stay as written.
    plain.replace(QLatin1String("&amp;"), QLatin1String("&"));
    static const QRegularExpression separators(QStringLiteral("[\\s<>\"'()\\[\\]{}|\\\\]+"));
    const QStringList words = plain.split(separators, Qt::SkipEmptyParts);
    for (QString word : words) {
        // Strips trailing punctuation, so a link that ends a sentence, as in "…/abc-defg-hij.", is
        // still found.
        while (!word.isEmpty() && QStringView(u".,;:!?*").contains(word.back()))
            word.chop(1);
        // Words with no slash are skipped, so plain words and bare meeting codes never reach
        // meetingLink.
        if (!word.contains(u'/'))
            continue;
        if (auto link = meetingLink(word))
            return link;
    }
    return std::nullopt;
}

} // namespace EventParsing
} // namespace Tavlo
