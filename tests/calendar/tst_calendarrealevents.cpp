/*
 * Feeds a realistic two-page events listing through GoogleCalendarService, served by a local
 * FakeGoogleProvider, and checks what upcomingEvents then holds and what ReminderService raises
 * for each event. init builds a fresh stack for every test: temporary directories, a keychain
 * holding a refresh token, a manual clock, the fake server's token and listing answers, the
 * service, settings with reminders on, a router and the reminder service built on all of them.
 * cleanup tears that stack down dependents first. Every test starts by calling list, which waits
 * for sign-in and the whole fetch.
 */
#include "CalendarTestSupport.h"

#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"
#include "support/FakeGoogleProvider.h"
#include "support/TempUserDirs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Tavlo;
using Test::FakeGoogleProvider;

// What the sidebar lists and what the reminder engine raises for events as
// the real Calendar API writes them: Meet conferences without a hangoutLink,
// add-on conferences of other services, links only in the location or the
// description, declined meetings, focus time, out of office, working
// location, all-day entries and birthdays, spread over a short first page
// and a second one.
class CalendarRealEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sidebarListsEveryEventInOrder();
    void eachEvent_data();
    void eachEvent();

private:
    // Waits until the service reports itself signed in, which depends on an asynchronous keychain
    // read, then fetches and fails the test with the service's own failure description.
    void list();

    std::unique_ptr<Test::TempUserDirs> m_dirs;
    std::unique_ptr<KeychainStore> m_keychain;
    // Time only moves when the test calls setNow, so which reminder is due depends on nothing but
    // the test's own steps.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeGoogleProvider> m_provider;
    std::unique_ptr<GoogleCalendarService> m_service;
    std::unique_ptr<KeyValueStore> m_defaults;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MeetRouter> m_router;
    std::unique_ptr<ReminderService> m_reminders;
};

namespace {
const QString ClientID = QStringLiteral("test-client.apps.googleusercontent.com");
// The keychain account the service reads its refresh token from; init stores "rt-1" for it and
// cleanup removes it.
const QString RefreshAccount = QString::fromLatin1(GoogleCalendarService::RefreshAccount);

// ISO text for the given hour on Monday 3 March 2025, UTC; at(9) gives "2025-03-03T09:00:00Z".
QString at(int hour)
{
    return QDateTime(QDate(2025, 3, 3), QTime(hour, 0), QTimeZone::utc()).toString(Qt::ISODate);
}

// The organizer has accepted; only the self entry's answer varies, and it alone decides whether
// the event counts as declined.
QJsonObject attendees(const QString &myAnswer)
{
    return {
        {"attendees",
         QJsonArray{
             QJsonObject{{"email", "boss@example.com"}, {"organizer", true}, {"responseStatus", "accepted"}},
             QJsonObject{{"email", "me@example.com"}, {"self", true}, {"responseStatus", myAnswer}}}},
        {"organizer", QJsonObject{{"email", "boss@example.com"}}}};
}

// Merges b into a copy of a, with b's value winning when both have the same key.
QJsonObject with(QJsonObject a, const QJsonObject &b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// Three events served with the page token "page-2", so the service must request a second page to
// see the rest; the working-location entry runs from 08:00 for 540 minutes.
QJsonArray firstPage()
{
    return {
        FakeGoogleProvider::allDayEvent("all-day", "Team offsite", "2025-03-03"),
        FakeGoogleProvider::event("working-location", "Home", at(8), 540,
                                  {{"eventType", "workingLocation"},
                                   {"workingLocationProperties",
                                    QJsonObject{{"type", "homeOffice"}, {"homeOffice", QJsonObject{}}}},
                                   {"transparency", "transparent"},
                                   {"visibility", "public"}}),
        FakeGoogleProvider::event("meet-conference", "Planning", at(9), 30,
                                  {{"conferenceData", FakeGoogleProvider::meetConference("abc-mnop-xyz")}}),
    };
}

// Timed events one hour apart from 10:00 to 16:00, plus a birthday; the Zoom add-on carries the
// members the real API sends.
QJsonArray secondPage()
{
    const QJsonObject zoom{
        {"conferenceId", "84512345678"},
        {"conferenceSolution", QJsonObject{{"key", QJsonObject{{"type", "addOn"}}},
                                           {"name", "Zoom Meeting"},
                                           {"iconUri", "https://lh3.googleusercontent.com/zoom-icon"}}},
        {"entryPoints", QJsonArray{QJsonObject{{"entryPointType", "video"},
                                               {"uri", "https://us02web.zoom.us/j/84512345678?pwd=abc"},
                                               {"label", "us02web.zoom.us/j/84512345678"},
                                               {"meetingCode", "84512345678"},
                                               {"passcode", "123456"}},
                                   QJsonObject{{"entryPointType", "phone"},
                                               {"uri", "tel:+1-555-010-0123"},
                                               {"label", "+1 555 010 0123"}}}},
        {"parameters",
         QJsonObject{{"addOnParameters", QJsonObject{{"parameters", QJsonObject{{"meetingType", "2"}}}}}}},
    };
    // Shared by the declined and accepted events, so that they differ only in the user's answer.
    const QJsonObject meet{{"hangoutLink", "https://meet.google.com/dec-abcd-xyz"},
                           {"conferenceData", FakeGoogleProvider::meetConference("dec-abcd-xyz")}};
    return {
        FakeGoogleProvider::event("zoom-addon", "Vendor call", at(10), 30, {{"conferenceData", zoom}}),
        FakeGoogleProvider::event("link-in-location", "From another calendar", at(11), 30,
                                  {{"location", "https://meet.google.com/loc-abcd-xyz"}}),
        FakeGoogleProvider::event(
            "link-in-description", "Invitation", at(12), 30,
            {{"description", "Join with Google Meet: <a href=\"https://meet.google.com/dsc-abcd-xyz\">"
                             "meet.google.com/dsc-abcd-xyz</a><br>Join by phone: +1 555-010-0100"}}),
        FakeGoogleProvider::event("declined", "Status meeting", at(13), 30,
                                  with(meet, attendees("declined"))),
        FakeGoogleProvider::event(
            "focus-time", "Focus time", at(14), 60,
            {{"eventType", "focusTime"},
             {"focusTimeProperties", QJsonObject{{"autoDeclineMode", "declineOnlyNewConflictingInvitations"},
                                                 {"chatStatus", "doNotDisturb"}}}}),
        FakeGoogleProvider::event(
            "out-of-office", "Dentist", at(15), 60,
            {{"eventType", "outOfOffice"},
             {"outOfOfficeProperties", QJsonObject{{"autoDeclineMode", "declineAllConflictingInvitations"},
                                                   {"declineMessage", "Out of office"}}}}),
        FakeGoogleProvider::event("accepted", "Review", at(16), 30, with(meet, attendees("accepted"))),
        FakeGoogleProvider::allDayEvent(
            "birthday", "Ana's birthday", "2025-03-04",
            {{"eventType", "birthday"},
             {"birthdayProperties", QJsonObject{{"type", "birthday"}, {"contact", "people/c12345"}}},
             {"visibility", "private"}}),
    };
}
} // namespace

void CalendarRealEventsTest::initTestCase()
{
    // Start labels are written in the user's zone and language; fix both.
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void CalendarRealEventsTest::init()
{
    m_dirs = std::make_unique<Test::TempUserDirs>();
    QVERIFY(m_dirs->isValid());
    // A keychain of its own, so that this test's token neither meets nor leaves items for other
    // tests.
    m_keychain = Test::makeTestKeychain();
    m_keychain->set(QStringLiteral("rt-1"), RefreshAccount);
    // 07:00 UTC lies before every timed event, the earliest of which starts at 08:00.
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 3), QTime(7, 0), QTimeZone::utc()));
    m_provider = std::make_unique<FakeGoogleProvider>();
    QVERIFY(m_provider->start());
    // Lets the stored refresh token be exchanged for an access token before the listing calls.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(),
                            {200, R"({"access_token": "at-1", "expires_in": 3600, "token_type": "Bearer"})"});
    // The first GET gets the first page with its page token, the second gets the last page.
    m_provider->setResponses("GET", FakeGoogleProvider::eventsPath("primary"),
                             {{200, FakeGoogleProvider::eventsPage(firstPage(), "page-2")},
                              {200, FakeGoogleProvider::eventsPage(secondPage())}});
    m_service = std::make_unique<GoogleCalendarService>(*m_keychain, *m_clock, m_provider->endpoints());
    m_defaults = std::make_unique<KeyValueStore>(m_dirs->settingsFile());
    m_settings = std::make_unique<SettingsStore>(*m_defaults);
    m_settings->setRemindersEnabled(true);
    // With a 5-minute lead, checking 2 minutes before a start falls inside that event's window,
    // and since the events are an hour apart no other timed event does.
    m_settings->setReminderLeadMinutes(5);
    m_router = std::make_unique<MeetRouter>(*m_defaults);
    m_reminders =
        std::make_unique<ReminderService>(*m_service, *m_settings, *m_router, *m_defaults, *m_clock);
}

// Destroys dependents before what they use: the reminder service holds references to the service,
// settings, router, defaults and clock. The keychain is cleared after the service is gone and
// before it is destroyed.
void CalendarRealEventsTest::cleanup()
{
    m_reminders.reset();
    m_router.reset();
    m_settings.reset();
    m_defaults.reset();
    m_service.reset();
    Test::clearKeychain(*m_keychain, {RefreshAccount});
    m_keychain.reset();
    m_provider.reset();
    m_clock.reset();
    m_dirs.reset();
}

void CalendarRealEventsTest::list()
{
    // Polled, because the signed-in state appears only once the keychain has answered.
    QTRY_VERIFY(m_service->isSignedIn());
    const auto result = Test::await<CalendarEventList>(
        [&](auto done) { m_service->fetchUpcomingEvents(QStringLiteral("primary"), ClientID, 20, done); });
    QVERIFY(result);
    // failure() is read only when ok() is false, hence the second ok() check inside the message.
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->failure().description()));
}

void CalendarRealEventsTest::sidebarListsEveryEventInOrder()
{
    list();
    QStringList ids;
    for (const CalendarEvent &event : m_service->upcomingEvents())
        ids << event.id;
    // The order is first page then second page, exactly as served; all-day entries and birthdays
    // are listed too.
    QCOMPARE(ids, (QStringList{"all-day", "working-location", "meet-conference", "zoom-addon",
                               "link-in-location", "link-in-description", "declined", "focus-time",
                               "out-of-office", "accepted", "birthday"}));
    // Exactly two GETs: the page token was followed once, and the last page ended the listing.
    QCOMPARE(m_provider->requests("GET", FakeGoogleProvider::eventsPath("primary")).size(), 2);
}

// Each row gives one event's expected link, declined mark, start label and whether it raises a
// reminder; events without a start are labelled "No time".
void CalendarRealEventsTest::eachEvent_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("meetLink"); // empty: none, so no "Join now"
    QTest::addColumn<bool>("declined");    // the sidebar marks it
    QTest::addColumn<QString>("startLabel");
    QTest::addColumn<bool>("reminded"); // a reminder comes up shortly before its start

    QTest::newRow("all-day") << "all-day"
                             << "" << false << "No time" << false;
    QTest::newRow("working location") << "working-location"
                                      << "" << false << "Mon 3 Mar, 08:00" << false;
    QTest::newRow("Meet conference without hangoutLink")
        << "meet-conference"
        << "https://meet.google.com/abc-mnop-xyz" << false << "Mon 3 Mar, 09:00" << true;
    // The add-on conference is reminded although it has no Meet link, so its reminder has no link
    // either.
    QTest::newRow("add-on conference of another service") << "zoom-addon"
                                                          << "" << false << "Mon 3 Mar, 10:00" << true;
    QTest::newRow("link only in location")
        << "link-in-location"
        << "https://meet.google.com/loc-abcd-xyz" << false << "Mon 3 Mar, 11:00" << true;
    QTest::newRow("link only in description")
        << "link-in-description"
        << "https://meet.google.com/dsc-abcd-xyz" << false << "Mon 3 Mar, 12:00" << true;
    // The declined event keeps its link for the sidebar but raises no reminder.
    QTest::newRow("declined") << "declined"
                              << "https://meet.google.com/dec-abcd-xyz" << true << "Mon 3 Mar, 13:00"
                              << false;
    QTest::newRow("focus time") << "focus-time"
                                << "" << false << "Mon 3 Mar, 14:00" << false;
    QTest::newRow("out of office") << "out-of-office"
                                   << "" << false << "Mon 3 Mar, 15:00" << false;
    QTest::newRow("accepted") << "accepted"
                              << "https://meet.google.com/dec-abcd-xyz" << false << "Mon 3 Mar, 16:00"
                              << true;
    QTest::newRow("birthday") << "birthday"
                              << "" << false << "No time" << false;
}

void CalendarRealEventsTest::eachEvent()
{
    QFETCH(QString, id);
    QFETCH(QString, meetLink);
    QFETCH(bool, declined);
    QFETCH(QString, startLabel);
    QFETCH(bool, reminded);

    list();
    const CalendarEventList events = m_service->upcomingEvents();
    const auto found =
        std::find_if(events.begin(), events.end(), [&id](const CalendarEvent &e) { return e.id == id; });
    QVERIFY2(found != events.end(), "the sidebar does not list it");
    // A copy, since events is a local list.
    const CalendarEvent event = *found;
    QCOMPARE(event.meetLink ? event.meetLink->toString() : QString(), meetLink);
    QCOMPARE(event.declined, declined);
    QCOMPARE(event.startLabel(), startLabel);

    // Two minutes before its start only this event is in its lead window
    // (the events are an hour apart).
    m_clock->setNow(event.start ? event.start->addSecs(-120)
                                : QDateTime(QDate(2025, 3, 3), QTime(12, 0), QTimeZone::utc()));
    // evaluate reads the clock just set and decides which reminder, if any, is active.
    m_reminders->evaluate();
    const auto &reminder = m_reminders->activeReminder();
    // reminded means some reminder is active and it belongs to this event.
    QCOMPARE(reminder && reminder->eventID == id, reminded);
    if (reminded) {
        QCOMPARE(reminder->meetLink ? reminder->meetLink->toString() : QString(), meetLink);
    } else if (event.start) {
        QCOMPARE(reminder, std::nullopt);
    }
}

QTEST_GUILESS_MAIN(CalendarRealEventsTest)
#include "tst_calendarrealevents.moc"
