/*
 * Checks the network-free half of the calendar code. GoogleCalendarService::parseEvents turns a
 * Calendar API listing body into a CalendarEventList, IsoDateParser reads timestamps, and
 * EventParsing finds meeting links and page tokens. CalendarEvent supplies the start label,
 * equality, hashing, reminder eligibility and the conference notice. Most checks are data-driven:
 * each *_data slot fills a QTest table and its partner slot reads a row with QFETCH and compares.
 * initTestCase runs first and fixes zone and locale, because the start label depends on both.
 * Bodies of the wrong shape must give an empty list, not an error.
 */
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/EventParsing.h"
#include "core/calendar/GoogleCalendarService.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Tavlo;

class CalendarEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void parseEvents_data();
    void parseEvents();
    void missingIdsAreFreshEachParse();
    void isoDates_data();
    void isoDates();
    void startLabel();
    void equalityAndHashCoverEveryField();
    void meetLinks_data();
    void meetLinks();
    void meetingLinksInText_data();
    void meetingLinksInText();
    void attendanceAndKind_data();
    void attendanceAndKind();
    void listingPages_data();
    void listingPages();
    void conferenceNotices();
};

namespace {
// Parses ISO text and converts it to UTC, so that expected values can be written with any offset
// and still compare equal to what the parser returns; for example "2025-03-01T10:00:00+01:00"
// gives 09:00 UTC.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A compact way to give the expected first event: "-" means absent.
struct Expected
{
    QString id;
    QString summary;
    // start and end go through utc before comparison, so a row may write them with an offset; "-"
    // stands for an absent value, as it does for the link and location fields.
    QString start;
    QString end;
    QString meetLink;
    QString htmlLink;
    QString location;
};
} // namespace

// Registers Expected with the meta-type system so that QTest::addColumn<Expected> and QFETCH can
// store it in the test table; without it those templates do not compile.
Q_DECLARE_METATYPE(Expected)

void CalendarEventsTest::initTestCase()
{
    // Labels are written in the user's zone and language; fix both.
    qputenv("TZ", "UTC");
    // tzset makes the C runtime reread TZ after qputenv, so local-time conversions inside the
    // process really use UTC.
    tzset();
    // Fixes the default locale, so day and month names come out as "Sat" and "Mar".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void CalendarEventsTest::parseEvents_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<Expected>("first"); // checked when count > 0; id "*" is any generated one

    // An all-empty Expected for rows whose count is 0; parseEvents returns before reading any of
    // its fields.
    const Expected none{};
    QTest::newRow("empty items") << QByteArray(R"({"items": []})") << 0 << none;
    QTest::newRow("no items member") << QByteArray(R"({"kind": "calendar#events"})") << 0 << none;
    QTest::newRow("items not an array") << QByteArray(R"({"items": {"id": "a"}})") << 0 << none;
    // A single bad item next to a valid one rejects the whole listing, not just that item, so the
    // count is 0 and not 1.
    QTest::newRow("one non-object item") << QByteArray(R"({"items": [{"id": "a"}, 7]})") << 0 << none;
    // A top-level array is rejected even though it holds a well-formed event: the body must be an
    // object with an items array.
    QTest::newRow("top level array") << QByteArray(R"([{"id": "a"}])") << 0 << none;
    QTest::newRow("not json") << QByteArray("<html>Service Unavailable</html>") << 0 << none;
    QTest::newRow("truncated json") << QByteArray(R"({"items": [{"id": "a", "summary": "Stand)") << 0 << none;
    QTest::newRow("empty body") << QByteArray() << 0 << none;

    // Every member filled in; meetLink comes from hangoutLink, and start and end are read as UTC.
    QTest::newRow("full event") << QByteArray(R"({"items": [{
            "id": "ev1", "summary": "Standup",
            "start": {"dateTime": "2025-03-01T09:15:00Z"}, "end": {"dateTime": "2025-03-01T09:30:00Z"},
            "hangoutLink": "https://meet.google.com/abc-defg-hij",
            "htmlLink": "https://www.google.com/calendar/event?eid=xyz", "location": "Room 1"}]})")
                                << 1
                                << Expected{"ev1",
                                            "Standup",
                                            "2025-03-01T09:15:00Z",
                                            "2025-03-01T09:30:00Z",
                                            "https://meet.google.com/abc-defg-hij",
                                            "https://www.google.com/calendar/event?eid=xyz",
                                            "Room 1"};
    // hangoutLink is preferred over a video entry point in conferenceData; an event without a
    // summary gets "(no title)".
    QTest::newRow("hangoutLink wins over entry point")
        << QByteArray(R"({"items": [{"id": "e",
            "hangoutLink": "https://meet.google.com/aaa-bbbb-ccc",
            "conferenceData": {"entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/zzz-zzzz-zzz"}]}}]})")
        << 1 << Expected{"e", "(no title)", "-", "-", "https://meet.google.com/aaa-bbbb-ccc", "-", "-"};
    // A hangoutLink that is not a usable meeting link is not kept; the parser falls through to the
    // conferenceData entry points.
    QTest::newRow("unparsable hangoutLink falls back")
        << QByteArray(R"({"items": [{"id": "e",
            "hangoutLink": "not a link at all",
            "conferenceData": {"entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/zzz-zzzz-zzz"}]}}]})")
        << 1 << Expected{"e", "(no title)", "-", "-", "https://meet.google.com/zzz-zzzz-zzz", "-", "-"};
    // The phone entry point is skipped, the video one whose uri is the number 42 is skipped, and
    // the first remaining video link wins over the later one.
    QTest::newRow("first video entry point")
        << QByteArray(R"({"items": [{"id": "e",
            "conferenceData": {"entryPoints": [
                {"entryPointType": "phone", "uri": "tel:+1-555-0100"},
                {"entryPointType": "video", "uri": 42},
                {"entryPointType": "video", "uri": "https://meet.google.com/uuu-uuuu-uuu"},
                {"entryPointType": "video", "uri": "https://meet.google.com/vvv-vvvv-vvv"}]}}]})")
        << 1 << Expected{"e", "(no title)", "-", "-", "https://meet.google.com/uuu-uuuu-uuu", "-", "-"};
    // A non-object in entryPoints makes the whole entry-point list be ignored, so no link is taken
    // even though a valid video entry follows; the event itself is still kept.
    QTest::newRow("entry points with a non-object")
        << QByteArray(R"({"items": [{"id": "e",
            "conferenceData": {"entryPoints": ["x", {"entryPointType": "video", "uri": "https://meet.google.com/uuu-uuuu-uuu"}]}}]})")
        << 1 << Expected{"e", "(no title)", "-", "-", "-", "-", "-"};
    // Date-only start and end (all-day entries) leave start and end absent rather than set to
    // midnight.
    QTest::newRow("all-day event") << QByteArray(R"({"items": [{"id": "holiday", "summary": "Holiday",
            "start": {"date": "2025-03-01"}, "end": {"date": "2025-03-02"}}]})")
                                   << 1 << Expected{"holiday", "Holiday", "-", "-", "-", "-", "-"};
    // The +01:00 start becomes 09:00 UTC; the end carries fractional seconds, which the parser
    // rejects, so end stays absent.
    QTest::newRow("offset start") << QByteArray(R"({"items": [{"id": "o",
            "start": {"dateTime": "2025-03-01T10:00:00+01:00"}, "end": {"dateTime": "2025-03-01T10:30:00.000Z"}}]})")
                                  << 1
                                  << Expected{"o", "(no title)", "2025-03-01T09:00:00Z", "-", "-", "-", "-"};
    // Every member has the wrong JSON type. The event is still kept, with a generated id, the
    // default title, and everything else absent.
    QTest::newRow("wrong member types") << QByteArray(R"({"items": [{"id": 12, "summary": ["x"],
            "start": "2025-03-01T09:00:00Z", "end": {"dateTime": 1740819600},
            "hangoutLink": {"uri": "https://meet.google.com/abc-defg-hij"}, "htmlLink": true, "location": 3,
            "conferenceData": "video"}]})")
                                        << 1 << Expected{"*", "(no title)", "-", "-", "-", "-", "-"};
    // Events keep the order of the body; they are not sorted by id or title.
    QTest::newRow("two events keep their order")
        << QByteArray(R"({"items": [{"id": "second-by-id", "summary": "B"}, {"id": "a", "summary": "A"}]})")
        << 2 << Expected{"second-by-id", "B", "-", "-", "-", "-", "-"};

    // A very large answer: fine, as long as it is what the parser expects.
    QByteArray large = R"({"padding": ")" + QByteArray(4 * 1024 * 1024, 'x') + R"(", "items": [)";
    // A comma goes before every element except the first, giving ids e0 to e19 after the 4 MiB
    // padding member.
    for (int i = 0; i < 20; ++i)
        large +=
            (i ? "," : "") + QByteArray(R"({"id": "e)") + QByteArray::number(i) + R"(", "summary": "S"})";
    large += "]}";
    QTest::newRow("multi-megabyte body") << large << 20 << Expected{"e0", "S", "-", "-", "-", "-", "-"};
    // 3 MiB of opening braces is not valid JSON and must simply give no events.
    QTest::newRow("multi-megabyte garbage") << QByteArray(3 * 1024 * 1024, '{') << 0 << none;
}

// Compares the count; for non-empty rows it then compares the first event field by field, mapping
// "-" to an empty string or to std::nullopt.
void CalendarEventsTest::parseEvents()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(Expected, first);

    const CalendarEventList events = GoogleCalendarService::parseEvents(body);
    QCOMPARE(events.size(), count);
    // Rows with count 0 carry the empty Expected, so there is nothing more to check.
    if (count == 0)
        return;

    const CalendarEvent &event = events.first();
    auto optionalText = [](const QString &text) {
        return text == QLatin1String("-") ? QString() : text;
    };
    // Generated ids differ on each run, so "*" rows check only their length of 36 characters.
    if (first.id == QLatin1String("*"))
        QCOMPARE(event.id.size(), 36);
    else
        QCOMPARE(event.id, first.id);
    QCOMPARE(event.summary, first.summary);
    // Compared as std::optional<QDateTime>, so both whether start is present and its instant are
    // checked.
    QCOMPARE(event.start,
             first.start == QLatin1String("-") ? std::nullopt : std::optional(utc(qPrintable(first.start))));
    QCOMPARE(event.end,
             first.end == QLatin1String("-") ? std::nullopt : std::optional(utc(qPrintable(first.end))));
    QCOMPARE(event.meetLink ? event.meetLink->toString() : QString(), optionalText(first.meetLink));
    QCOMPARE(event.htmlLink ? event.htmlLink->toString() : QString(), optionalText(first.htmlLink));
    QCOMPARE(event.location.value_or(QString()), optionalText(first.location));
    // Only the two-event row has count 2; its second id confirms the body's order was kept.
    if (count == 2)
        QCOMPARE(events[1].id, QStringLiteral("a"));
}

// An event without an id gets a non-empty generated one, and parsing the same body twice gives
// different ids, so the id is not derived from the event's content.
void CalendarEventsTest::missingIdsAreFreshEachParse()
{
    const QByteArray body = R"({"items": [{"summary": "No id"}]})";
    const CalendarEventList a = GoogleCalendarService::parseEvents(body);
    const CalendarEventList b = GoogleCalendarService::parseEvents(body);
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    QVERIFY(!a[0].id.isEmpty());
    QVERIFY(a[0].id != b[0].id);
}

// Only full date-times with seconds and with either "Z" or a ±hh:mm offset are accepted; every
// other form must give std::nullopt.
void CalendarEventsTest::isoDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utcText"); // empty: does not parse

    QTest::newRow("zulu") << "2025-03-01T08:15:30Z"
                          << "2025-03-01T08:15:30Z";
    QTest::newRow("plus offset") << "2025-03-01T10:00:00+01:00"
                                 << "2025-03-01T09:00:00Z";
    // 20:30 at -05:30 is 20:30 + 5:30 = 02:00 UTC on the next day, which also crosses from
    // February into March.
    QTest::newRow("minus offset across midnight") << "2025-02-28T20:30:00-05:30"
                                                  << "2025-03-01T02:00:00Z";
    QTest::newRow("zero offset") << "2025-03-01T10:00:00+00:00"
                                 << "2025-03-01T10:00:00Z";
    // Fractional seconds are rejected, which is why the end in the "offset start" row of
    // parseEvents stays absent.
    QTest::newRow("fractional seconds") << "2025-03-01T10:00:00.123Z"
                                        << "";
    QTest::newRow("no zone") << "2025-03-01T10:00:00"
                             << "";
    QTest::newRow("date only") << "2025-03-01"
                               << "";
    QTest::newRow("no seconds") << "2025-03-01T10:00Z"
                                << "";
    QTest::newRow("offset without colon") << "2025-03-01T10:00:00+0100"
                                          << "";
    QTest::newRow("space for T") << "2025-03-01 10:00:00Z"
                                 << "";
    // Out-of-range calendar values are rejected rather than rolled over into the next month, day
    // or hour.
    QTest::newRow("month 13") << "2025-13-01T10:00:00Z"
                              << "";
    QTest::newRow("30 February") << "2025-02-30T10:00:00Z"
                                 << "";
    QTest::newRow("hour 24") << "2025-03-01T24:00:00Z"
                             << "";
    // The whole string must match; text after the zone makes it fail.
    QTest::newRow("trailing text") << "2025-03-01T10:00:00Zjunk"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

// An empty utcText means the parse must fail; otherwise the parsed instant is compared with the
// expected one in UTC.
void CalendarEventsTest::isoDates()
{
    QFETCH(QString, text);
    QFETCH(QString, utcText);
    const IsoDateParser parser;
    const auto parsed = parser.parse(text);
    if (utcText.isEmpty()) {
        QCOMPARE(parsed, std::nullopt);
    } else {
        QVERIFY(parsed);
        QCOMPARE(*parsed, utc(qPrintable(utcText)));
    }
}

// An event without a start is labelled "No time". Otherwise the label is weekday, day, short month
// and 24-hour time in the local zone and default locale fixed in initTestCase: 2025-03-01 09:15
// UTC gives "Sat 1 Mar, 09:15".
void CalendarEventsTest::startLabel()
{
    CalendarEvent event;
    QCOMPARE(event.startLabel(), QStringLiteral("No time"));
    event.start = utc("2025-03-01T09:15:00Z");
    QCOMPARE(event.startLabel(), QStringLiteral("Sat 1 Mar, 09:15"));
    event.start = utc("2025-12-24T18:05:00Z");
    QCOMPARE(event.startLabel(), QStringLiteral("Wed 24 Dec, 18:05"));
}

// Each case changes exactly one field of base, and both operator== and qHash must notice the
// change. Adding a field to CalendarEvent needs a new case here and a higher loop bound.
void CalendarEventsTest::equalityAndHashCoverEveryField()
{
    CalendarEvent base;
    base.id = QStringLiteral("id");
    base.summary = QStringLiteral("s");
    base.start = utc("2025-03-01T09:15:00Z");

    QList<CalendarEvent> variants;
    // The bound must equal the number of cases: an index without a case would leave changed equal
    // to base and fail the check below.
    for (int field = 0; field < 10; ++field) {
        CalendarEvent changed = base;
        switch (field) {
        case 0:
            changed.id = QStringLiteral("other");
            break;
        case 1:
            changed.summary = QStringLiteral("other");
            break;
        case 2:
            changed.start.reset();
            break;
        case 3:
            // base has no end, so copying its start into end is a change from absent to present.
            changed.end = base.start;
            break;
        case 4:
            changed.meetLink = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
            break;
        case 5:
            changed.htmlLink = QUrl(QStringLiteral("https://calendar.google.com/"));
            break;
        case 6:
            changed.location = QString();
            break; // present but empty differs from absent
        case 7:
            changed.declined = true;
            break;
        case 8:
            changed.eventType = QStringLiteral("focusTime");
            break;
        case 9:
            changed.conferenceStatus = ConferenceStatus::Pending;
            break;
        }
        QVERIFY2(!(changed == base), qPrintable(QString::number(field)));
        // A different hash is required for every single-field change, so each field must feed into
        // qHash.
        QVERIFY2(qHash(changed) != qHash(base), qPrintable(QString::number(field)));
    }
    // A plain copy must be equal and hash the same, the other half of the contract.
    CalendarEvent copy = base;
    QVERIFY(copy == base);
    QCOMPARE(qHash(copy), qHash(base));
}

// The link is looked for first among the conferenceData video entry points, then in the location,
// then in the description, and only meet.google.com links count.
void CalendarEventsTest::meetLinks_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<QString>("meetLink"); // empty: none

    // A conference as the API writes it, with phone, video and "more" entry points; the video one
    // is taken even though hangoutLink is missing.
    QTest::newRow("conference only, real entry point kind") << QByteArray(R"({"conferenceData": {
            "conferenceId": "abc-mnop-xyz",
            "conferenceSolution": {"key": {"type": "hangoutsMeet"}, "name": "Google Meet"},
            "entryPoints": [
                {"entryPointType": "phone", "uri": "tel:+1-555-010-0199", "pin": "123"},
                {"entryPointType": "video", "uri": "https://meet.google.com/abc-mnop-xyz",
                 "label": "meet.google.com/abc-mnop-xyz"},
                {"entryPointType": "more", "uri": "https://tel.meet/abc-mnop-xyz?pin=123"}]}})")
                                                            << "https://meet.google.com/abc-mnop-xyz";
    // The kind is read only from "entryPointType"; an entry using "type" is ignored.
    QTest::newRow("the entry point kind is not \"type\"")
        << QByteArray(R"({"conferenceData": {"entryPoints": [
                {"type": "video", "uri": "https://meet.google.com/abc-mnop-xyz"}]}})")
        << "";
    // The add-on's video entry point is on another host, so no link is taken from it.
    QTest::newRow("add-on conference of another service") << QByteArray(R"({"conferenceData": {
            "conferenceSolution": {"key": {"type": "addOn"}, "name": "Zoom Meeting"},
            "entryPoints": [{"entryPointType": "video", "uri": "https://example.zoom.us/j/123456789"},
                            {"entryPointType": "phone", "uri": "tel:+1-555-010-0100"}]}})")
                                                          << "";
    // When the conference has no Meet link, the search goes on to the description.
    QTest::newRow("add-on conference, Meet link in the description")
        << QByteArray(R"({"conferenceData": {"entryPoints": [
                {"entryPointType": "video", "uri": "https://example.zoom.us/j/1"}]},
            "description": "Or: https://meet.google.com/dsc-abcd-xyz"})")
        << "https://meet.google.com/dsc-abcd-xyz";
    QTest::newRow("link only in location")
        << QByteArray(R"({"location": "https://meet.google.com/loc-abcd-xyz"})")
        << "https://meet.google.com/loc-abcd-xyz";
    // In an HTML description the link is taken from the href, with "&amp;" decoded to "&" and the
    // query kept.
    QTest::newRow("link only in an HTML description")
        << QByteArray(
               R"({"description": "Join with Google Meet: <a href=\"https://meet.google.com/dsc-abcd-xyz?authuser=0&amp;hs=1\">meet.google.com/dsc-abcd-xyz</a><br>Or dial: +1 555-010-0100"})")
        << "https://meet.google.com/dsc-abcd-xyz?authuser=0&hs=1";
    // The location is searched before the description; its link has no scheme and ends with a full
    // stop, and comes out with https added and the stop dropped.
    QTest::newRow("location before description")
        << QByteArray(R"({"location": "Room 4, meet.google.com/loc-abcd-xyz.",
                          "description": "https://meet.google.com/dsc-abcd-xyz"})")
        << "https://meet.google.com/loc-abcd-xyz";
    // A conference link wins over a link in the location.
    QTest::newRow("conference before location")
        << QByteArray(R"({"location": "https://meet.google.com/loc-abcd-xyz",
            "conferenceData": {"entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/cnf-abcd-xyz"}]}})")
        << "https://meet.google.com/cnf-abcd-xyz";
    // A hyphenated phrase is not taken for a meeting code, and a URL on another host whose path
    // contains the Meet host does not count.
    QTest::newRow("only other links and a hyphenated phrase")
        << QByteArray(
               R"({"location": "Room team-sync-call", "description": "https://example.com/meet.google.com/x"})")
        << "";
}

// Wraps each event object in an items array so it goes through the full parseEvents path.
void CalendarEventsTest::meetLinks()
{
    QFETCH(QByteArray, event);
    QFETCH(QString, meetLink);
    const CalendarEventList events = GoogleCalendarService::parseEvents("{\"items\": [" + event + "]}");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].meetLink ? events[0].meetLink->toString() : QString(), meetLink);
}

// Free-text scanning returns the first Meet link; it adds https when the scheme is missing and
// drops surrounding brackets and trailing punctuation.
void CalendarEventsTest::meetingLinksInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link"); // empty: none

    QTest::newRow("plain link") << "https://meet.google.com/abc-defg-hij"
                                << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("without scheme, end of sentence") << "Join at meet.google.com/abc-defg-hij."
                                                     << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("in angle brackets") << "Meet: <https://meet.google.com/abc-defg-hij>"
                                       << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("in parentheses") << "(https://meet.google.com/abc-defg-hij)"
                                    << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("first of two")
        << "https://meet.google.com/aaa-aaaa-aaa or https://meet.google.com/bbb-bbbb-bbb"
        << "https://meet.google.com/aaa-aaaa-aaa";
    // Without the host, a code alone is not taken for a link.
    QTest::newRow("bare code is not a link") << "code: abc-defg-hij"
                                             << "";
    // A link with no meeting path after the host is not a meeting.
    QTest::newRow("front page is no meeting") << "https://meet.google.com/"
                                              << "";
    // The host must be exactly meet.google.com, not merely start with it.
    QTest::newRow("other host") << "https://meet.google.com.example.net/abc-defg-hij"
                                << "";
    // Only web schemes count, even with the right host and path.
    QTest::newRow("another scheme") << "javascript://meet.google.com/abc-defg-hij"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void CalendarEventsTest::meetingLinksInText()
{
    QFETCH(QString, text);
    QFETCH(QString, link);
    const auto found = EventParsing::firstMeetingLinkIn(text);
    QCOMPARE(found ? found->toString() : QString(), link);
}

// declined is true only when the attendee marked self with a boolean true answered "declined".
// eventType falls back to "default". wantsReminder is false for declined events and for focus
// time, out of office, working location and birthdays.
void CalendarEventsTest::attendanceAndKind_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("eventType");
    QTest::addColumn<bool>("wantsReminder");

    QTest::newRow("no attendees") << QByteArray(R"({})") << false << "default" << true;
    QTest::newRow("self declined") << QByteArray(R"({"attendees": [
            {"email": "boss@example.com", "organizer": true, "responseStatus": "accepted"},
            {"email": "me@example.com", "self": true, "responseStatus": "declined"}]})")
                                   << true << "default" << false;
    // Another attendee's "declined" does not count; only the self entry's answer matters.
    QTest::newRow("someone else declined") << QByteArray(R"({"attendees": [
            {"email": "other@example.com", "responseStatus": "declined"},
            {"email": "me@example.com", "self": true, "responseStatus": "accepted"}]})")
                                           << false << "default" << true;
    QTest::newRow("self tentative") << QByteArray(R"({"attendees": [
            {"email": "me@example.com", "self": true, "responseStatus": "tentative"}]})")
                                    << false << "default" << true;
    QTest::newRow("self not answered") << QByteArray(R"({"attendees": [
            {"email": "me@example.com", "self": true, "responseStatus": "needsAction"}]})")
                                       << false << "default" << true;
    // "self" must be a JSON boolean; the string "true" does not mark the user.
    QTest::newRow("self as a string is not self") << QByteArray(R"({"attendees": [
            {"email": "me@example.com", "self": "true", "responseStatus": "declined"}]})")
                                                  << false << "default" << true;
    QTest::newRow("focus time") << QByteArray(R"({"eventType": "focusTime",
            "focusTimeProperties": {"autoDeclineMode": "declineOnlyNewConflictingInvitations"}})")
                                << false << "focusTime" << false;
    QTest::newRow("out of office") << QByteArray(R"({"eventType": "outOfOffice"})") << false << "outOfOffice"
                                   << false;
    QTest::newRow("working location") << QByteArray(R"({"eventType": "workingLocation",
            "workingLocationProperties": {"type": "homeOffice", "homeOffice": {}}})")
                                      << false << "workingLocation" << false;
    QTest::newRow("birthday") << QByteArray(R"({"eventType": "birthday"})") << false << "birthday" << false;
    // fromGmail events still want a reminder, unlike the other special kinds.
    QTest::newRow("from Gmail") << QByteArray(R"({"eventType": "fromGmail"})") << false << "fromGmail"
                                << true;
    // A non-string eventType is treated as absent, giving "default".
    QTest::newRow("kind of the wrong type")
        << QByteArray(R"({"eventType": 3})") << false << "default" << true;
}

void CalendarEventsTest::attendanceAndKind()
{
    QFETCH(QByteArray, event);
    QFETCH(bool, declined);
    QFETCH(QString, eventType);
    QFETCH(bool, wantsReminder);
    const CalendarEventList events = GoogleCalendarService::parseEvents("{\"items\": [" + event + "]}");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].declined, declined);
    QCOMPARE(events[0].eventType, eventType);
    QCOMPARE(Tavlo::wantsReminder(events[0]), wantsReminder);
}

// The next page token is read even when items is empty or missing; nextSyncToken is not a page
// token, and a non-string token counts as absent.
void CalendarEventsTest::listingPages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("nextPageToken"); // empty: none

    QTest::newRow("page with a next page")
        << QByteArray(R"({"items": [{"id": "a"}], "nextPageToken": "tok"})") << 1 << "tok";
    QTest::newRow("empty page with a next page")
        << QByteArray(R"({"items": [], "nextPageToken": "tok"})") << 0 << "tok";
    QTest::newRow("next page without items") << QByteArray(R"({"nextPageToken": "tok"})") << 0 << "tok";
    QTest::newRow("last page") << QByteArray(R"({"items": [{"id": "a"}], "nextSyncToken": "sync"})") << 1
                               << "";
    QTest::newRow("token of the wrong type") << QByteArray(R"({"items": [], "nextPageToken": 5})") << 0 << "";
    // A body that is not JSON gives no events and no token.
    QTest::newRow("not JSON") << QByteArray("nextPageToken") << 0 << "";
}

void CalendarEventsTest::listingPages()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QString, nextPageToken);
    const EventParsing::EventsPage page = EventParsing::parseEventsPage(body);
    QCOMPARE(page.events.size(), count);
    // value_or maps an absent token to an empty string, matching the table's convention for
    // "none".
    QCOMPARE(page.nextPageToken.value_or(QString()), nextPageToken);
}

// A create request whose status is "pending" parses as ConferenceStatus::Pending, and the notice
// then says the link is still being added. A failed request without a link gives the failure text;
// any meetLink, or the default status None, gives no notice.
void CalendarEventsTest::conferenceNotices()
{
    // What the scheduling sheet says when a created event has no link.
    const QByteArray pending = R"({"items": [{"id": "p", "conferenceData": {"createRequest": {
            "requestId": "r", "conferenceSolutionKey": {"type": "hangoutsMeet"}, "status": {"statusCode": "pending"}}}}]})";
    // value(0) returns a default event if parsing gave nothing, so a parse failure shows up as a
    // failed comparison rather than an out-of-range access.
    CalendarEvent event = GoogleCalendarService::parseEvents(pending).value(0);
    QCOMPARE(event.conferenceStatus, ConferenceStatus::Pending);
    QVERIFY(conferenceNotice(event).value_or(QString()).contains(QStringLiteral("still adding")));

    event.conferenceStatus = ConferenceStatus::Failure;
    QCOMPARE(conferenceNotice(event),
             QStringLiteral("The meeting was created, but Google could not add a Meet link to it."));
    // Once a link is present the notice goes away, even though the status is still Failure.
    event.meetLink = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    QCOMPARE(conferenceNotice(event), std::nullopt);

    event = CalendarEvent{};
    QCOMPARE(event.conferenceStatus, ConferenceStatus::None);
    QCOMPARE(conferenceNotice(event), std::nullopt);
}

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(CalendarEventsTest)
#include "tst_calendarevents.moc"
