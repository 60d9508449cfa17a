#include "core/calendar/EventParsing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

namespace Tavlo {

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
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    if (!match.hasCaptured(7)) {
        const int offsetHours = number(9), offsetMinutes = number(10);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.capturedView(8) == u"-" ? -1 : 1);
    }
    const QDateTime local(date, QTime(hour, minute, second), QTimeZone(offsetSeconds));
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

namespace EventParsing {

namespace {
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

std::optional<QString> dateTimeText(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue dateTime = value.toObject().value(QLatin1String("dateTime"));
    if (!dateTime.isString())
        return std::nullopt;
    return dateTime.toString();
}

bool isArrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue &element) { return element.isObject(); });
}

std::optional<QUrl> meetLinkOf(const QJsonObject &object)
{
    if (auto link = urlFrom(object.value(QLatin1String("hangoutLink"))))
        return link;
    const QJsonValue conference = object.value(QLatin1String("conferenceData"));
    if (!conference.isObject())
        return std::nullopt;
    const QJsonValue entryPoints = conference.toObject().value(QLatin1String("entryPoints"));
    if (!isArrayOfObjects(entryPoints))
        return std::nullopt;
    const QJsonArray entries = entryPoints.toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject point = entry.toObject();
        const QJsonValue type = point.value(QLatin1String("type"));
        const QJsonValue uri = point.value(QLatin1String("uri"));
        if (type.isString() && type.toString() == QLatin1String("video") && uri.isString())
            return urlFrom(uri);
    }
    return std::nullopt;
}

std::optional<QDateTime> parseOptional(const IsoDateParser &dates, const std::optional<QString> &text)
{
    return text ? dates.parse(*text) : std::nullopt;
}
} // namespace

CalendarEventList parseEvents(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue items = document.object().value(QLatin1String("items"));
    if (!isArrayOfObjects(items))
        return {};

    const IsoDateParser dates;
    CalendarEventList events;
    const QJsonArray array = items.toArray();
    events.reserve(array.size());
    for (const QJsonValue &item : array)
        events.append(eventFromJSON(item.toObject(), dates));
    return events;
}

CalendarEvent eventFromJSON(const QJsonObject &object, const IsoDateParser &dates)
{
    const std::optional<QString> startText = dateTimeText(object.value(QLatin1String("start")));
    const std::optional<QString> endText = dateTimeText(object.value(QLatin1String("end")));

    CalendarEvent event;
    event.meetLink = meetLinkOf(object);
    const QJsonValue id = object.value(QLatin1String("id"));
    event.id = id.isString() ? id.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonValue summary = object.value(QLatin1String("summary"));
    event.summary = summary.isString() ? summary.toString() : QStringLiteral("(no title)");
    event.start = parseOptional(dates, startText);
    event.end = parseOptional(dates, endText);
    event.htmlLink = urlFrom(object.value(QLatin1String("htmlLink")));
    const QJsonValue location = object.value(QLatin1String("location"));
    if (location.isString())
        event.location = location.toString();
    return event;
}

} // namespace EventParsing
} // namespace Tavlo
