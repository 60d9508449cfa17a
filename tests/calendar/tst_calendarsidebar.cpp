/*
 * Tests the calendar sidebar, the pure helpers of its model, the browser sign-in through a
 * one-shot loopback listener, and the schedule-meeting dialog, all against a Google provider
 * served from inside the test. For every slot, init builds fresh temporary user directories, a
 * test keychain, a started provider with a default token answer and an empty event list, and a
 * key-value store with the settings and router on top of it. makeService then builds the calendar
 * service, with or without a stored refresh token, and makeSidebar wires a loopback sign-in into
 * the sidebar. That sign-in's browser opener records each URL in m_opened and returns
 * m_openerWorks. cleanup tears everything down in reverse order and wipes the stored refresh
 * token, so no slot starts signed in by accident.
 */
#include "CalendarTestSupport.h"

#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/CalendarSidebarModel.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/LoopbackSignIn.h"
#include "gui/calendar/CalendarSidebar.h"
#include "gui/calendar/ScheduleMeetingDialog.h"
#include "support/FakeGoogleProvider.h"
#include "support/TempUserDirs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace Tavlo;
using Test::FakeGoogleProvider;
using Body = CalendarSidebarModel::Body;

namespace {
// A non-blank client ID, needed wherever a test must get past the NotConfigured body.
const QString ClientID = QStringLiteral("sidebar-client.apps.googleusercontent.com");
// Keychain account under which the service keeps its refresh token; makeService writes it and
// cleanup clears it.
const QString RefreshAccount = QString::fromLatin1(GoogleCalendarService::RefreshAccount);
// Link carried by every event eventsAnswer builds with a link; Join now is expected to route to
// exactly this URL.
const QString MeetLink = QStringLiteral("https://meet.google.com/abc-defg-hij");

// Builds an events listing whose first withLink items carry MeetLink as hangoutLink and whose
// remaining items have none. For example, eventsAnswer(2, 1) gives event-0 and event-1 with links
// and event-2 without, titled "Meeting 0" to "Meeting 2", all in the same half-hour slot.
// eventsAnswer(0, 0) gives an empty items array.
QByteArray eventsAnswer(int withLink, int withoutLink)
{
    QJsonArray items;
    for (int i = 0; i < withLink + withoutLink; ++i) {
        QJsonObject event{
            {QStringLiteral("id"), QStringLiteral("event-%1").arg(i)},
            {QStringLiteral("summary"), QStringLiteral("Meeting %1").arg(i)},
            {QStringLiteral("start"),
             QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2030-01-07T09:00:00Z")}}},
            {QStringLiteral("end"),
             QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2030-01-07T09:30:00Z")}}},
        };
        // Indices below withLink get the link, so linked events always come first in the list.
        if (i < withLink)
            event.insert(QStringLiteral("hangoutLink"), MeetLink);
        items.append(event);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

QByteArray tokenAnswer()
{
    // The refresh token "rt-new" differs from the "rt-1" that makeService stores, so browserSignIn
    // can tell that the exchange wrote the keychain.
    return R"({"access_token": "at-1", "token_type": "Bearer", "expires_in": 3600, "refresh_token": "rt-new"})";
}

// Every text the user can see in a widget: labels and buttons shown now.
QStringList visibleTexts(QWidget *root)
{
    // Labels are collected first, then buttons. Duplicates are kept, which lets bodies() count how
    // many "Join now" buttons show.
    QStringList texts;
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        // isVisibleTo(root) judges visibility relative to root, so this works even before root
        // itself is shown; empty texts are skipped.
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isVisibleTo(root) && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

template <typename T> T *visibleChild(QWidget *root, const QString &name)
{
    // Several widgets can share a name, such as one join button per row, so the first one visible
    // relative to root is returned, or nullptr if none is. Callers that click the result at once
    // rely on it being found.
    const auto found = root->findChildren<T *>(name);
    for (T *child : found) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// Stands in for the user's browser: fetches a URL and keeps the answer.
struct BrowserAnswer
{
    // Stays 0 when no HTTP answer came, for example when the connection was refused.
    int status = 0;
    QByteArray body;
    // Set to TimeoutError when the reply does not finish within 15 seconds, and otherwise to the
    // reply's own error.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

BrowserAnswer browse(const QUrl &url)
{
    // A manager per call. The reply is deleted below while the manager is still alive, since the
    // manager is destroyed at the end of this function.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    // QSignalSpy::wait runs the event loop, which the loopback listener on this same thread needs
    // in order to accept and answer the request.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    const bool done = finished.wait(15000);
    BrowserAnswer answer;
    answer.error = done ? reply->error() : QNetworkReply::TimeoutError;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

// Collects log lines, to show that a sign-in code never reaches one.
class LogCapture final
{
public:
    // s_current is set before the handler is installed, so the very first message is already
    // captured. The previous handler is kept only to be restored; captured messages are not passed
    // on to it.
    LogCapture() { s_current = this, m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        // Restores the earlier handler first, so no message reaches handle() after s_current is
        // cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(LogCapture)
    QString all() const
    {
        // The handler can run on whichever thread logs, so reads and appends take the same lock.
        QMutexLocker locker(&m_lock);
        return m_lines.join(u'\n');
    }

private:
    // Only the message text is kept; the type and context are dropped.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current) {
            QMutexLocker locker(&s_current->m_lock);
            s_current->m_lines << message;
        }
    }
    // One capture at a time: a second LogCapture would take over s_current, and the first one's
    // destructor would clear it.
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};
} // namespace

// QtTest runs the private slots in declaration order and calls init and cleanup around each one,
// and around each data row of a data-driven slot.
class CalendarSidebarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void attendeesFromText_data();
    void attendeesFromText();
    void eventNote_data();
    void eventNote();
    void bodies_data();
    void bodies();
    void declinedEventIsMarked();
    void buttonsRouteAndOpenSettings();
    void listingFailureKeepsTheList();
    void browserSignIn();
    void signInEndsWithoutSigningIn_data();
    void signInEndsWithoutSigningIn();
    void signInWithoutABrowserOffersItsLink();
    void otherRequestsDoNotEndTheSignIn();
    void strayCallbacksDoNotEndTheSignIn_data();
    void strayCallbacksDoNotEndTheSignIn();
    void oneCodeExchangePerSignIn();
    void cancelledDuringTheExchangeKeepsNoTokens();
    void cancelledSignIn();
    void scheduleForm();
    void createWithoutMeetLink();
    void createWithMeetLink();
    void failingCreationKeepsTheForm();
    void creationWithoutConferenceSaysWhy();

private:
    // Must follow the client-ID and provider setup of each test, since the service reads the
    // keychain and endpoints when it is built.
    void makeService(bool signedIn);
    // Needs m_service, so it always follows makeService.
    void makeSidebar();
    // Returns nullptr rather than failing, because QVERIFY returns from the enclosing function and
    // so only works in functions returning void.
    ScheduleMeetingDialog *openSchedule();

    std::unique_ptr<Test::TempUserDirs> m_dirs;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<FakeGoogleProvider> m_provider;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<MeetRouter> m_router;
    std::unique_ptr<GoogleCalendarService> m_service;
    std::unique_ptr<LoopbackSignIn> m_signIn;
    std::unique_ptr<QAction> m_settingsAction;
    std::unique_ptr<CalendarSidebar> m_sidebar;
    // Every URL the sign-in asked to open in a browser, in order; the consent page's address is
    // read from the first one.
    QList<QUrl> m_opened;
    // Value the opener reports back; a test sets it to false to act as if no browser came up.
    bool m_openerWorks = true;
};

void CalendarSidebarTest::init()
{
    // A failing QVERIFY in init fails the current slot or row before its body runs.
    m_dirs = std::make_unique<Test::TempUserDirs>();
    QVERIFY(m_dirs->isValid());
    m_keychain = Test::makeTestKeychain();
    m_provider = std::make_unique<FakeGoogleProvider>();
    QVERIFY(m_provider->start());
    // Default token answer; tests that need a different or held answer overwrite it before signing
    // in.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {200, tokenAnswer()});
    // Default empty event list, so any listing in a test that sets nothing else gets a valid
    // answer.
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {200, eventsAnswer(0, 0)});
    // The store's file lives inside the temporary root, so settings never leak between slots.
    m_store = std::make_unique<KeyValueStore>(m_dirs->root() + QStringLiteral("/store.json"));
    m_settings = std::make_unique<SettingsStore>(*m_store);
    m_router = std::make_unique<MeetRouter>(*m_store);
    // The settings action is handed to the sidebar; tests spy on its triggered signal.
    m_settingsAction = std::make_unique<QAction>(QStringLiteral("Settings\u2026"));
    // Opener state is reset for each slot, since tests read m_opened.value(0) as this slot's
    // consent page.
    m_opened.clear();
    m_openerWorks = true;
}

void CalendarSidebarTest::cleanup()
{
    // The sidebar goes first because it holds references to the router, service, settings and
    // sign-in. The sign-in goes before the service it references.
    m_sidebar.reset();
    m_signIn.reset();
    m_service.reset();
    // Clears the refresh token, which a successful sign-in may have written, while the keychain
    // still exists.
    Test::clearKeychain(*m_keychain, {RefreshAccount});
    m_keychain.reset();
    m_settingsAction.reset();
    m_router.reset();
    m_settings.reset();
    m_store.reset();
    // The provider is stopped only after every client of its endpoints is gone.
    m_provider.reset();
    m_dirs.reset();
}

void CalendarSidebarTest::makeService(bool signedIn)
{
    // The token is stored before the service is built, so its first keychain lookup finds it.
    if (signedIn)
        m_keychain->set(QStringLiteral("rt-1"), RefreshAccount);
    m_service =
        std::make_unique<GoogleCalendarService>(*m_keychain, Clock::system(), m_provider->endpoints());
    // The service learns from the keychain whether a refresh token is stored.
    QSignalSpy known(m_service.get(), &GoogleCalendarService::isSignedInChanged);
    // The spy is connected right after construction, and the signal still arrives, so the service
    // reports its signed-in state on a later turn of the event loop. The wait both catches that
    // and fails the slot if it never comes.
    QVERIFY(known.wait(10000));
    QCOMPARE(m_service->isSignedIn(), signedIn);
}

void CalendarSidebarTest::makeSidebar()
{
    // The opener lambda captures this and reads m_openerWorks at call time, so a test can change
    // it after makeSidebar.
    m_signIn = std::make_unique<LoopbackSignIn>(*m_service, [this](const QUrl &url) {
        m_opened << url;
        return m_openerWorks;
    });
    m_sidebar = std::make_unique<CalendarSidebar>(*m_router, *m_service, *m_settings, *m_signIn,
                                                  m_settingsAction.get());
    // A fixed size gives rows a known width to lay out and elide their titles in.
    m_sidebar->resize(280, 600);
}

// ---- the sidebar's bodies ------------------------------------------------------------

void CalendarSidebarTest::attendeesFromText_data()
{
    // The rows pin the splitting rule: split at commas, strip spaces and tabs at the ends but not
    // line breaks, and drop empty pieces and pieces without '@' ("bob"). Order is kept and nothing
    // else about an address is checked.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("attendees");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("two addresses among an empty piece and a word")
        << "ann@example.com, , bob ,\tcy@example.org " << QStringList{"ann@example.com", "cy@example.org"};
    QTest::newRow("only commas") << ",,," << QStringList();
    QTest::newRow("order kept, no other check") << "z@x, @, a@b@c" << QStringList{"z@x", "@", "a@b@c"};
    QTest::newRow("line breaks are not trimmed") << "a@b\n" << QStringList{"a@b\n"};
}

void CalendarSidebarTest::attendeesFromText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, attendees);
    // attendeesFromText is static, so no service or widget is needed.
    QCOMPARE(CalendarSidebarModel::attendeesFromText(text), attendees);
}

void CalendarSidebarTest::eventNote_data()
{
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("eventType");
    // An empty note stands for std::nullopt, since the comparison goes through
    // value_or(QString()).
    QTest::addColumn<QString>("note"); // empty: none

    QTest::newRow("meeting") << false << "default"
                             << "";
    QTest::newRow("declined") << true << "default"
                              << "Declined";
    // A declined focus-time event reads "Declined", not "Focus time": declining wins over the
    // event type.
    QTest::newRow("declined focus time") << true << "focusTime"
                                         << "Declined";
    QTest::newRow("out of office") << false << "outOfOffice"
                                   << "Out of office";
    QTest::newRow("focus time") << false << "focusTime"
                                << "Focus time";
    QTest::newRow("working location") << false << "workingLocation"
                                      << "Working location";
    QTest::newRow("birthday") << false << "birthday"
                              << "Birthday";
    // Both "default" and "fromGmail" events carry no note.
    QTest::newRow("from Gmail") << false << "fromGmail"
                                << "";
}

void CalendarSidebarTest::eventNote()
{
    QFETCH(bool, declined);
    QFETCH(QString, eventType);
    QFETCH(QString, note);
    CalendarEvent event;
    event.declined = declined;
    event.eventType = eventType;
    // Only declined and eventType are set; every other field stays default-built.
    QCOMPARE(CalendarSidebarModel::eventNote(event).value_or(QString()), note);
}

void CalendarSidebarTest::declinedEventIsMarked()
{
    m_settings->setGoogleClientID(ClientID);
    // One event with a Meet link whose self attendee has declined. The service is signed in via
    // "rt-1", and the default token answer serves the refresh.
    m_provider->setResponse(
        "GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
        {200,
         R"({"items": [{"id": "d1", "summary": "Budget review", "hangoutLink": "https://meet.google.com/abc-defg-hij",
                  "start": {"dateTime": "2030-01-07T09:00:00Z"},
                  "attendees": [{"email": "me@example.com", "self": true, "responseStatus": "declined"}]}]})"});
    makeService(true);
    makeSidebar();
    m_sidebar->show();
    // Waits for the listing to produce exactly one row.
    QTRY_COMPARE_WITH_TIMEOUT(m_sidebar->findChildren<QWidget *>(QStringLiteral("eventRow")).size(), 1,
                              10000);
    auto *start = m_sidebar->findChild<QLabel *>(QStringLiteral("eventStart"));
    // The note follows the start text, joined by a space, a middle dot and a space.
    QVERIFY2(start->text().endsWith(QStringLiteral(" \u00b7 Declined")), qPrintable(start->text()));
    // Still listed and joinable: declining is the user's call, not the list's.
    // The row's button can show a moment after the row (Qt 6.8 on Wayland).
    QTRY_VERIFY_WITH_TIMEOUT(
        visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("eventJoinButton")), 5000);
}

void CalendarSidebarTest::bodies_data()
{
    // Columns: the stored client ID; whether a credentials resource with a client ID is written;
    // the signed-in state; the events answer (empty keeps the default); the expected body; texts
    // that must and must not show; and the number of "Join now" buttons.
    QTest::addColumn<QString>("clientID");
    QTest::addColumn<bool>("resource");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<int>("body");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("joinButtons");

    // The NotConfigured body has two texts: the one for a built-in client from the credentials
    // resource, and the one asking for a client ID.
    const QString builtIn = CalendarSidebarModel::notConfiguredText(true);
    const QString needsClient = CalendarSidebarModel::notConfiguredText(false);
    const QString add = QStringLiteral("Add OAuth client ID\u2026");
    const QString week = QStringLiteral("Open Calendar week");
    const QString signIn = QStringLiteral("Sign in with Google");
    const QString none = QStringLiteral("No upcoming events with Meet links.");

    // Even without a client ID, Open Calendar week and New meeting stay offered, but sign-in and
    // Schedule do not.
    QTest::newRow("client ID blank") << "" << false << false << QByteArray() << int(Body::NotConfigured)
                                     << QStringList{needsClient, add, week, "New meeting"}
                                     << QStringList{builtIn, signIn, "Schedule"} << 0;
    // A client ID made only of spaces and a tab counts as blank.
    QTest::newRow("client ID of spaces and a tab")
        << "  \t " << false << false << QByteArray() << int(Body::NotConfigured)
        << QStringList{needsClient, add, week} << QStringList{signIn} << 0;
    // The resource supplies the client ID, so the body asks for nothing to be added, yet it still
    // counts as NotConfigured.
    QTest::newRow("credentials resource, empty stored ID")
        << "" << true << false << QByteArray() << int(Body::NotConfigured) << QStringList{builtIn, week}
        << QStringList{needsClient, add, signIn} << 0;
    // Signed out shows the sign-in button and New meeting; the empty-list text and Schedule belong
    // only to the signed-in body.
    QTest::newRow("signed out") << ClientID << false << false << QByteArray() << int(Body::SignedOut)
                                << QStringList{signIn, "New meeting"} << QStringList{week, none, "Schedule"}
                                << 0;
    // Two linked events and one without a link: three titles, two Join now buttons, and Schedule
    // in place of New meeting.
    QTest::newRow("signed in with events, one without a link")
        << ClientID << false << true << eventsAnswer(2, 1) << int(Body::SignedIn)
        << QStringList{"Meeting 0", "Meeting 1", "Meeting 2", "Schedule"}
        << QStringList{none, signIn, "New meeting"} << 2;
    QTest::newRow("signed in without events")
        << ClientID << false << true << eventsAnswer(0, 0) << int(Body::SignedIn)
        << QStringList{none, "Schedule"} << QStringList{signIn} << 0;
}

void CalendarSidebarTest::bodies()
{
    QFETCH(QString, clientID);
    QFETCH(bool, resource);
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, events);
    QFETCH(int, body);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    QFETCH(int, joinButtons);

    if (resource) {
        // The resource file is written before the service and sidebar are built, so their first
        // look at configuration sees it.
        QVERIFY(Test::writeCredentialsResource(
            m_dirs->dataHome(), {{QStringLiteral("GOOGLE_CLIENT_ID"), QStringLiteral("built-in")}}));
    }
    // Set before makeSidebar, so the sidebar's first body is judged from this value.
    m_settings->setGoogleClientID(clientID);
    // An empty events column keeps init's empty answer.
    if (!events.isEmpty())
        m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                                {200, events});
    makeService(signedIn);
    makeSidebar();
    m_sidebar->show();
    // Checked right after show with no wait, so the body is chosen synchronously; only the listing
    // comes later.
    QCOMPARE(int(m_sidebar->body()), body);
    if (signedIn) {
        // Shown while signed in, it lists at once.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_provider->requests("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary"))).size(), 1,
            10000);
        // Only after the loading flag drops are the rows complete.
        QTRY_VERIFY(!m_sidebar->isLoading());
    }

    // Rows lay out (and their titles elide to their width) on the next turns
    // of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(shown.cbegin(), shown.cend(),
                    [this](const QString &text) { return visibleTexts(m_sidebar.get()).contains(text); }),
        5000);
    // Rechecked once the wait succeeds, so a failure names the missing text and everything that
    // did show.
    const QStringList texts = visibleTexts(m_sidebar.get());
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text),
                 qPrintable(text + QStringLiteral(" missing from: ") + texts.join(u'|')));
    for (const QString &text : absent)
        QVERIFY2(!texts.contains(text), qPrintable(text + QStringLiteral(" shown")));
    // Each linked event contributes one "Join now" button and the unlinked one contributes none.
    QCOMPARE(texts.count(QStringLiteral("Join now")), joinButtons);
    // An event without a link has no marker of any kind in its row.
    if (joinButtons == 2) {
        // Rows come in event order, so index 2 is event-2, the one built without a link. It must
        // show exactly two texts, with no Join now button or other marker beside them.
        const auto rows = m_sidebar->findChildren<QWidget *>(QStringLiteral("eventRow"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(visibleTexts(rows.at(2)).size(), 2);
    }
    // No refresh control without a signed-in user.
    QCOMPARE(visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("refreshButton")) != nullptr,
             signedIn);
    // Removes the resource written above.
    if (resource)
        QFile::remove(m_dirs->dataHome() + QStringLiteral("/tavlo/") +
                      QLatin1String(CredentialsResource::FileName));
}

void CalendarSidebarTest::buttonsRouteAndOpenSettings()
{
    // An empty client ID gives the NotConfigured body, the only one with the add-client and
    // calendar-week buttons.
    m_settings->setGoogleClientID(QString());
    makeService(false);
    makeSidebar();
    m_sidebar->show();
    QSignalSpy settingsOpened(m_settingsAction.get(), &QAction::triggered);
    // Settings is asked to open where the client is entered, and only this
    // once: the action itself stays plain.
    QString page;
    // The page is read while triggered is being emitted, because the check below shows the data is
    // cleared again afterwards.
    connect(m_settingsAction.get(), &QAction::triggered, this,
            [this, &page] { page = m_settingsAction->data().toString(); });
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("addClientButton"))->click();
    QCOMPARE(settingsOpened.size(), 1);
    QCOMPARE(page, QString::fromLatin1(CalendarSidebar::CalendarSettingsPage));
    QVERIFY(!m_settingsAction->data().isValid());
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("openCalendarWeekButton"))->click();
    // The calendar-week button routes the main view to the calendar.
    QCOMPARE(m_router->destination().kind(), Destination::Kind::Calendar);
    // Signed out, the bottom button starts an instant meeting.
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("bottomButton"))->click();
    QCOMPARE(m_router->destination().kind(), Destination::Kind::NewMeeting);
    // Signed out, no schedule dialog is made; the instant meeting goes straight through the
    // router.
    QVERIFY(!m_sidebar->scheduleDialog());

    // The body follows the client ID as soon as it changes.
    m_settings->setGoogleClientID(ClientID);
    QCOMPARE(m_sidebar->body(), Body::SignedOut);
    QVERIFY(visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton")));
}

void CalendarSidebarTest::listingFailureKeepsTheList()
{
    m_settings->setGoogleClientID(ClientID);
    // One linked event, so one row exists before the failing refresh.
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {200, eventsAnswer(1, 0)});
    makeService(true);
    makeSidebar();
    m_sidebar->show();
    QTRY_COMPARE_WITH_TIMEOUT(m_sidebar->findChildren<QWidget *>(QStringLiteral("eventRow")).size(), 1,
                              10000);
    QTRY_VERIFY(!m_sidebar->isLoading());

    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {404, QByteArray("Not Found"), "text/plain"});
    auto *refresh = visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("refreshButton"));
    QVERIFY(refresh && refresh->isEnabled());
    refresh->click();
    // The button is disabled synchronously on click and enabled again when loading ends.
    QVERIFY(!refresh->isEnabled()); // while loading
    QTRY_VERIFY_WITH_TIMEOUT(!m_sidebar->isLoading(), 10000);
    QVERIFY(refresh->isEnabled());
    auto *error = visibleChild<QLabel>(m_sidebar.get(), QStringLiteral("sidebarErrorLabel"));
    QVERIFY(error);
    // The error text carries the HTTP status.
    QVERIFY2(error->text().contains(QStringLiteral("404")), qPrintable(error->text()));
    // The failed listing left the earlier row in place instead of emptying the list.
    QCOMPARE(m_sidebar->findChildren<QWidget *>(QStringLiteral("eventRow")).size(), 1);

    // A successful listing clears the text again.
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {200, eventsAnswer(1, 0)});
    refresh->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_sidebar->isLoading(), 10000);
    QVERIFY(!visibleChild<QLabel>(m_sidebar.get(), QStringLiteral("sidebarErrorLabel")));

    // Join now shows the event's meeting.
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("eventJoinButton"))->click();
    // The row's Join now routes to a join destination for the event's hangoutLink.
    QCOMPARE(m_router->destination(), Destination::join(QUrl(MeetLink)));
}

// ---- sign-in through the browser -------------------------------------------------------

void CalendarSidebarTest::browserSignIn()
{
    // Created before any sign-in step, so every log line of the whole flow, including the token
    // exchange, is captured.
    LogCapture log;
    m_settings->setGoogleClientID(ClientID);
    m_provider->setResponse("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {200, eventsAnswer(2, 0)});
    makeService(false);
    makeSidebar();
    // Automatic listing runs alongside; the single listing counted below shows that the sign-in
    // and automatic listing together fetched events only once.
    m_service->startAutomaticListing();
    m_sidebar->show();

    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    // Exactly one browser open: the consent page.
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_signIn->isWaiting());
    QVERIFY(visibleChild<QWidget>(m_sidebar.get(), QStringLiteral("signInWaiting")));
    QVERIFY(!visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton")));

    // The consent page's address names a redirect on this sign-in's own port.
    const QUrlQuery consent(m_opened.first());
    // redirect_uri is stored encoded in the consent URL, so it is fully decoded before being
    // parsed as a URL.
    const QUrl redirect(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    // The redirect's port is the listener's own port for this sign-in.
    QCOMPARE(redirect.port(), int(m_signIn->port()));
    QCOMPARE(redirect.path(), QStringLiteral("/oauth/callback"));
    const QString state = consent.queryItemValue(QStringLiteral("state"));

    // The browser follows the provider's redirect back to Tavlo.
    QUrl back = redirect;
    // The code holds a '/' and an extra scope parameter is sent, to check that the code arrives
    // intact and that other parameters don't matter.
    back.setQuery(QStringLiteral("state=") + state + QStringLiteral("&code=4/secret-code&scope=x"));
    const BrowserAnswer page = browse(back);
    QCOMPARE(page.status, 200);
    // The success page holds the HTML-escaped success text.
    QVERIFY(QString::fromUtf8(page.body).contains(
        QString::fromUtf8(LoopbackSignIn::SuccessPageText).toHtmlEscaped()));

    // The code went to the token endpoint with the same redirect URI.
    const auto exchanges = m_provider->requests("POST", FakeGoogleProvider::tokenPath());
    QCOMPARE(exchanges.size(), 1);
    const auto fields = exchanges.first().formFields();
    // formFields yields name and value pairs; the code must arrive at the token endpoint exactly
    // as the browser delivered it.
    QVERIFY(fields.contains(std::pair(QStringLiteral("code"), QStringLiteral("4/secret-code"))));
    // The token request repeats the redirect URI from the consent page, compared as a string.
    QVERIFY(fields.contains(std::pair(QStringLiteral("redirect_uri"), redirect.toString())));
    QVERIFY(m_service->isSignedIn());
    QVERIFY(!m_signIn->isWaiting());
    QCOMPARE(m_sidebar->body(), Body::SignedIn);
    // The keychain now holds the refresh token from tokenAnswer, not an older one.
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), QStringLiteral("rt-new"));
    QVERIFY(!log.all().contains(QStringLiteral("secret-code")));

    // The finished sign-in lists at once, without Refresh.
    QTRY_COMPARE_WITH_TIMEOUT(m_sidebar->findChildren<QWidget *>(QStringLiteral("eventRow")).size(), 2,
                              10000);
    // Exactly one listing after sign-in: no second fetch from the automatic listing and no Refresh
    // click needed.
    QCOMPARE(m_provider->requests("GET", FakeGoogleProvider::eventsPath(QStringLiteral("primary"))).size(),
             1);

    // The listener took its one answer and is gone: a replay finds nobody.
    QCOMPARE(browse(back).error, QNetworkReply::ConnectionRefusedError);
    // The replay caused no second exchange.
    QCOMPARE(m_provider->requests("POST", FakeGoogleProvider::tokenPath()).size(), 1);
}

void CalendarSidebarTest::signInEndsWithoutSigningIn_data()
{
    // Each row sets the redirect's query, the token endpoint's status and the prefix the service's
    // error text must start with.
    QTest::addColumn<QString>("query"); // %STATE% stands for this sign-in's state; empty: no request
    QTest::addColumn<int>("tokenStatus");
    QTest::addColumn<QString>("message");

    // The browser brings back an error with the right state. The token endpoint would succeed but
    // is never asked.
    QTest::newRow("consent refused") << "state=%STATE%&error=access_denied" << 200
                                     << "Google sign-in was cancelled in the browser.";
    // The token endpoint answers 400 with invalid_grant; the text goes on after the colon with
    // details from the answer.
    QTest::newRow("exchange refused") << "state=%STATE%&code=abc" << 400 << "Google sign-in failed: ";
    // No callback at all; the slot shortens the wait with setTimeout.
    QTest::newRow("no answer in time")
        << "" << 200 << "Google sign-in timed out: nothing came back from your browser within 5 minutes.";
}

// No browser came up: the sign-in goes on waiting, says so, and its page's
// address can be copied and opened by hand, which still signs in.
void CalendarSidebarTest::signInWithoutABrowserOffersItsLink()
{
    m_settings->setGoogleClientID(ClientID);
    // The same token answer init already set.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {200, tokenAnswer()});
    makeService(false);
    makeSidebar();
    // Set after makeSidebar but before the click; the opener reads it at call time.
    m_openerWorks = false;
    m_sidebar->show();
    QSignalSpy finished(m_signIn.get(), &LoopbackSignIn::finished);

    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    QVERIFY(m_signIn->isWaiting());
    // The sign-in keeps waiting even though the opener failed; the service's error text explains
    // why.
    QVERIFY2(m_service->lastErrorText().startsWith(QStringLiteral("Your web browser did not open")),
             qPrintable(m_service->lastErrorText()));
    auto *copy = visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("copySignInLinkButton"));
    QVERIFY(copy);
    // Cleared first so a link left from earlier cannot pass the comparison.
    QGuiApplication::clipboard()->clear();
    copy->click();
    const QUrl copied(QGuiApplication::clipboard()->text());
    // The copied link is the same consent URL the opener was given.
    QCOMPARE(copied, m_signIn->authorizationUrl());
    QCOMPARE(copied, m_opened.value(0));

    const QUrlQuery consent(copied);
    QUrl back(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    back.setQuery(QStringLiteral("state=") + consent.queryItemValue(QStringLiteral("state")) +
                  QStringLiteral("&code=abc"));
    // The hand-opened callback succeeds like a browser-opened one.
    QCOMPARE(browse(back).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // finished carries true on success, as its first argument.
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!m_signIn->isWaiting());
    // The authorization URL is cleared once the sign-in ends.
    QVERIFY(m_signIn->authorizationUrl().isEmpty());
}

void CalendarSidebarTest::signInEndsWithoutSigningIn()
{
    QFETCH(QString, query);
    QFETCH(int, tokenStatus);
    QFETCH(QString, message);

    m_settings->setGoogleClientID(ClientID);
    // A row with status 200 gets the normal token answer; otherwise it gets a 400-style
    // invalid_grant body.
    m_provider->setResponse(
        "POST", FakeGoogleProvider::tokenPath(),
        {tokenStatus, tokenStatus == 200 ? tokenAnswer() : QByteArray(R"({"error": "invalid_grant"})")});
    makeService(false);
    makeSidebar();
    // Shortened so the "no answer in time" row ends within the 10-second wait below.
    m_signIn->setTimeout(std::chrono::milliseconds(300));
    m_sidebar->show();
    QSignalSpy finished(m_signIn.get(), &LoopbackSignIn::finished);

    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    // value(0) gives an empty URL rather than crashing if nothing was opened.
    const QUrlQuery consent(m_opened.value(0));
    const QUrl redirect(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    if (!query.isEmpty()) {
        QUrl back = redirect;
        back.setQuery(QString(query).replace(QStringLiteral("%STATE%"),
                                             consent.queryItemValue(QStringLiteral("state"))));
        // A refused consent and a refused exchange both give the browser a 400. In the exchange
        // row, that shows the listener answers the browser only after the token endpoint has
        // replied.
        QCOMPARE(browse(back).status, 400);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // false reports the failed sign-in.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!m_service->isSignedIn());
    QVERIFY(!m_signIn->isWaiting());
    QVERIFY2(m_service->lastErrorText().startsWith(message), qPrintable(m_service->lastErrorText()));
    // The signed-out body says so, and offers the sign-in again.
    auto *error = visibleChild<QLabel>(m_sidebar.get(), QStringLiteral("sidebarErrorLabel"));
    QVERIFY(error);
    // The sidebar's error label shows the service's error text verbatim.
    QCOMPARE(error->text(), m_service->lastErrorText());
    QVERIFY(visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton")));

    // Whatever comes later, even with the right state, finds nobody listening.
    QUrl late = redirect;
    late.setQuery(QStringLiteral("state=") + consent.queryItemValue(QStringLiteral("state")) +
                  QStringLiteral("&code=late"));
    // A late callback with the correct state meets a closed port and cannot sign in.
    QCOMPARE(browse(late).error, QNetworkReply::ConnectionRefusedError);
    QVERIFY(!m_service->isSignedIn());
}

void CalendarSidebarTest::otherRequestsDoNotEndTheSignIn()
{
    m_settings->setGoogleClientID(ClientID);
    makeService(false);
    makeSidebar();
    // The sign-in is started directly, without a shown sidebar or the button.
    m_signIn->start(ClientID);
    QVERIFY(m_signIn->isWaiting());
    // A path other than the callback gets a 400, yet the sign-in keeps waiting and records no
    // error.
    QUrl other(QStringLiteral("http://127.0.0.1/favicon.ico"));
    other.setPort(m_signIn->port());
    QCOMPARE(browse(other).status, 400);
    QVERIFY(m_signIn->isWaiting());
    QVERIFY(!m_service->lastError());
    // Cancelled so the listener is closed before cleanup destroys the service.
    m_signIn->cancel();
}

void CalendarSidebarTest::cancelledSignIn()
{
    m_settings->setGoogleClientID(ClientID);
    makeService(false);
    makeSidebar();
    m_sidebar->show();
    QSignalSpy finished(m_signIn.get(), &LoopbackSignIn::finished);
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    // The port is kept so the closed listener can be probed after the cancel.
    const quint16 port = m_signIn->port();
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("cancelSignInButton"))->click();
    QVERIFY(!m_signIn->isWaiting());
    QVERIFY(visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton")));
    // A cancel is no error.
    QVERIFY(!m_service->lastError());
    // A cancel does not emit finished.
    QCOMPARE(finished.size(), 0);
    QUrl late(QStringLiteral("http://127.0.0.1/oauth/callback?code=x"));
    late.setPort(port);
    // After the cancel the port is closed.
    QCOMPARE(browse(late).error, QNetworkReply::ConnectionRefusedError);
}

// ---- the schedule dialog ------------------------------------------------------------------

ScheduleMeetingDialog *CalendarSidebarTest::openSchedule()
{
    m_settings->setGoogleClientID(ClientID);
    makeService(true);
    makeSidebar();
    m_sidebar->show();
    // Waits up to 10 seconds for the first listing, so the signed-in body with its Schedule button
    // is in place.
    if (!QTest::qWaitFor([this] { return !m_sidebar->isLoading(); }, 10000))
        return nullptr;
    auto *bottom = visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("bottomButton"));
    // The bottom button reads Schedule only when signed in; anything else means the sidebar is not
    // where the tests need it.
    if (!bottom || bottom->text() != QStringLiteral("Schedule"))
        return nullptr;
    bottom->click();
    // Clicking Schedule creates the dialog, which the sidebar keeps and returns.
    return m_sidebar->scheduleDialog();
}

void CalendarSidebarTest::scheduleForm()
{
    ScheduleMeetingDialog *dialog = openSchedule();
    QVERIFY(dialog);
    auto *title = dialog->findChild<QLineEdit *>(QStringLiteral("titleField"));
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("createButton"));
    // The form opens with the title "Team sync", a Meet link requested and a 30-minute duration.
    QCOMPARE(title->text(), QStringLiteral("Team sync"));
    QVERIFY(create->isEnabled());
    // A title of only spaces disables Create; a title with spaces around a letter enables it.
    title->setText(QStringLiteral("   "));
    QVERIFY(!create->isEnabled());
    title->setText(QStringLiteral(" a "));
    QVERIFY(create->isEnabled());
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("meetLinkToggle"))->isChecked());

    auto *duration = dialog->findChild<QSpinBox *>(QStringLiteral("durationField"));
    // The spin box text includes its prefix and suffix; steps are 5 minutes.
    QCOMPARE(duration->text(), QStringLiteral("Duration: 30 min"));
    duration->stepUp();
    QCOMPARE(duration->value(), 35);
    // The range is 5 to 480 minutes: stepping below 5 or above 480 leaves the value at the bound.
    duration->setValue(5);
    duration->stepDown();
    QCOMPARE(duration->value(), 5);
    duration->setValue(480);
    duration->stepUp();
    QCOMPARE(duration->value(), 480);

    // Cancel discards the form; the next one starts afresh.
    dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    // Polled, because the dialog may be dropped only on a later turn of the event loop.
    QTRY_VERIFY(!m_sidebar->scheduleDialog());
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("bottomButton"))->click();
    QTRY_VERIFY(m_sidebar->scheduleDialog());
    // The new dialog is built fresh, not reused: its title is the default again.
    QCOMPARE(m_sidebar->scheduleDialog()->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(),
             QStringLiteral("Team sync"));
}

void CalendarSidebarTest::createWithoutMeetLink()
{
    ScheduleMeetingDialog *dialog = openSchedule();
    QVERIFY(dialog);
    const QString eventsPath = FakeGoogleProvider::eventsPath(QStringLiteral("primary"));
    m_provider->setResponse(
        "POST", eventsPath,
        {200, R"({"id": "new-1", "summary": "Planning", "start": {"dateTime": "2030-01-07T09:00:00Z"}})"});
    // Counted before creating, to show that creation triggers exactly one more listing.
    const int listingsBefore = int(m_provider->requests("GET", eventsPath).size());

    // The title is padded with spaces and a tab; the request must carry it trimmed.
    dialog->findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("  Planning\t"));
    // Parsed with attendeesFromText's rule, so "bob" and the empty piece are dropped and two
    // attendees remain.
    dialog->findChild<QLineEdit *>(QStringLiteral("attendeesField"))
        ->setText(QStringLiteral("ann@example.com, , bob , cy@example.org"));
    // With the toggle off, the request carries no conferenceData.
    dialog->findChild<QCheckBox *>(QStringLiteral("meetLinkToggle"))->setChecked(false);
    // 45 minutes, so end minus start must be 45 × 60 = 2700 seconds.
    dialog->findChild<QSpinBox *>(QStringLiteral("durationField"))->setValue(45);
    QSignalSpy creating(dialog, &ScheduleMeetingDialog::creatingChanged);
    dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    // Creating starts synchronously on click and keeps Create disabled until the answer comes.
    QVERIFY(dialog->isCreating());
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCreating(), 10000);

    const auto posts = m_provider->requests("POST", eventsPath);
    QCOMPARE(posts.size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(posts.first().body).object();
    QCOMPARE(sent.value(QStringLiteral("summary")).toString(), QStringLiteral("Planning"));
    QJsonArray attendees = sent.value(QStringLiteral("attendees")).toArray();
    QCOMPARE(attendees.size(), 2);
    QCOMPARE(attendees.at(0).toObject().value(QStringLiteral("email")).toString(),
             QStringLiteral("ann@example.com"));
    QCOMPARE(attendees.at(1).toObject().value(QStringLiteral("email")).toString(),
             QStringLiteral("cy@example.org"));
    QVERIFY(!sent.contains(QStringLiteral("conferenceData")));
    const QDateTime start = QDateTime::fromString(
        sent.value(QStringLiteral("start")).toObject().value(QStringLiteral("dateTime")).toString(),
        Qt::ISODate);
    const QDateTime end = QDateTime::fromString(
        sent.value(QStringLiteral("end")).toObject().value(QStringLiteral("dateTime")).toString(),
        Qt::ISODate);
    QCOMPARE(start.secsTo(end), 45 * 60);

    // No link: no "Created:" row, no error; the events were listed again and
    // the dialog stays open.
    QVERIFY(!dialog->createdLink());
    QVERIFY(!dialog->errorText());
    QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("createdRow"))->isVisibleTo(dialog));
    // A successful creation lists the events once more.
    QCOMPARE(int(m_provider->requests("GET", eventsPath).size()), listingsBefore + 1);
    QVERIFY(dialog->isVisible());
}

void CalendarSidebarTest::createWithMeetLink()
{
    ScheduleMeetingDialog *dialog = openSchedule();
    QVERIFY(dialog);
    const QString eventsPath = FakeGoogleProvider::eventsPath(QStringLiteral("primary"));
    // The answer carries a hangoutLink, which becomes the dialog's created link. The form keeps
    // its defaults, with the Meet link toggle on.
    m_provider->setResponse(
        "POST", eventsPath,
        {200,
         R"({"id": "new-2", "summary": "Team sync", "hangoutLink": "https://meet.google.com/xyz-abcd-efg"})"});
    dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCreating(), 10000);
    const QUrl link(QStringLiteral("https://meet.google.com/xyz-abcd-efg"));
    QCOMPARE(dialog->createdLink(), link);
    QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("createdRow"))->isVisibleTo(dialog));
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("createdLink"))->text().contains(link.toString()));

    dialog->findChild<QPushButton *>(QStringLiteral("copyLinkButton"))->click();
    // Copy puts the link's string form on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), link.toString());

    dialog->findChild<QPushButton *>(QStringLiteral("joinCreatedButton"))->click();
    // Join routes to the new meeting and the dialog goes away.
    QCOMPARE(m_router->destination(), Destination::join(link));
    QTRY_VERIFY(!m_sidebar->scheduleDialog());
}

void CalendarSidebarTest::failingCreationKeepsTheForm()
{
    ScheduleMeetingDialog *dialog = openSchedule();
    QVERIFY(dialog);
    // A 403 with a plain-text body for the creation.
    m_provider->setResponse("POST", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {403, QByteArray("Calendar usage limits exceeded."), "text/plain"});
    dialog->findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("Retro"));
    dialog->findChild<QLineEdit *>(QStringLiteral("attendeesField"))
        ->setText(QStringLiteral("ann@example.com"));
    dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCreating(), 10000);

    QVERIFY(dialog->errorText());
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("scheduleErrorLabel"));
    QVERIFY(error->isVisibleTo(dialog));
    QCOMPARE(error->text(), *dialog->errorText());
    QVERIFY2(error->text().contains(QStringLiteral("403")), qPrintable(error->text()));
    // The error text is drawn in this exact colour.
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor(0xc0, 0x1c, 0x28));
    // The form keeps what the user typed, and Create is enabled again for a retry.
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(), QStringLiteral("Retro"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("attendeesField"))->text(),
             QStringLiteral("ann@example.com"));
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->isEnabled());
    QVERIFY(!dialog->createdLink());
}

void CalendarSidebarTest::creationWithoutConferenceSaysWhy()
{
    ScheduleMeetingDialog *dialog = openSchedule();
    QVERIFY(dialog);
    // Success, but the conference request failed and no hangoutLink came back.
    m_provider->setResponse("POST", FakeGoogleProvider::eventsPath(QStringLiteral("primary")),
                            {200, R"({"id": "new-3", "summary": "Team sync",
                                      "conferenceData": {"createRequest": {"status": {"statusCode": "failure"}}}})"});
    dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCreating(), 15000);
    QVERIFY(!dialog->createdLink());
    QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("createdRow"))->isVisibleTo(dialog));
    auto *notice = dialog->findChild<QLabel *>(QStringLiteral("conferenceNotice"));
    QVERIFY(notice->isVisibleTo(dialog));
    // Instead of a link, the dialog shows a notice that the event exists without a Meet link.
    QCOMPARE(notice->text(),
             QStringLiteral("The meeting was created, but Google could not add a Meet link to it."));
}

// ---- the one-shot listener -------------------------------------------------------------

namespace {
// Sends one request as written, byte for byte (no client library would send
// some of these), and returns the answer's status line.
QByteArray rawRequest(quint16 port, const QByteArray &request)
{
    // The listener runs on this thread: wait with the event loop running.
    QTcpSocket socket;
    // The connection completes asynchronously; the wait runs the event loop. On failure the
    // returned text cannot match any expected status line, so the comparison fails and shows it.
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            // Bytes are gathered until the status line ends, or until the listener closes without
            // answering.
            answer += socket.readAll();
            return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    // Only the status line is returned, for example "HTTP/1.1 400 Bad Request".
    return answer.left(answer.indexOf("\r\n"));
}

QByteArray callback(quint16 port, const QByteArray &target, const QByteArray &host = {})
{
    return "GET " + target +
           " HTTP/1.1\r\nHost: " + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) +
           "\r\nConnection: close\r\n\r\n";
}
} // namespace

void CalendarSidebarTest::strayCallbacksDoNotEndTheSignIn_data()
{
    // %STATE% is swapped for this sign-in's state before sending.
    QTest::addColumn<QByteArray>("target"); // %STATE% stands for this sign-in's state
    QTest::addColumn<QByteArray>("host");   // empty: 127.0.0.1:port

    // Rows with a wrong or missing state.
    QTest::newRow("wrong state") << QByteArray("/oauth/callback?state=NOT-OURS&code=abc") << QByteArray();
    QTest::newRow("no state") << QByteArray("/oauth/callback?code=abc") << QByteArray();
    // The path must be exactly /oauth/callback: a longer name, a trailing slash or dot segments
    // don't match, since the path is not normalised.
    QTest::newRow("prefix of the path")
        << QByteArray("/oauth/callbackEVIL/../x?state=%STATE%&code=abc") << QByteArray();
    QTest::newRow("longer path") << QByteArray("/oauth/callback/?state=%STATE%&code=abc") << QByteArray();
    QTest::newRow("dot segments") << QByteArray("/x/../oauth/callback?state=%STATE%&code=abc")
                                  << QByteArray();
    QTest::newRow("another host name (DNS rebinding)")
        << QByteArray("/oauth/callback?state=%STATE%&code=abc") << QByteArray("evil.example:%PORT%");
    QTest::newRow("localhost") << QByteArray("/oauth/callback?state=%STATE%&code=abc")
                               << QByteArray("localhost:%PORT%");
    QTest::newRow("another port") << QByteArray("/oauth/callback?state=%STATE%&code=abc")
                                  << QByteArray("127.0.0.1:1");
}

// Another local user, or a web page that found the port, cannot end the
// sign-in or slip a code in: each such request gets a 400, nothing is
// exchanged, and the real answer still signs in.
void CalendarSidebarTest::strayCallbacksDoNotEndTheSignIn()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);

    m_settings->setGoogleClientID(ClientID);
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), {200, tokenAnswer()});
    makeService(false);
    makeSidebar();
    m_sidebar->show();
    QSignalSpy finished(m_signIn.get(), &LoopbackSignIn::finished);
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    // The state is read from the consent URL and converted to Latin-1 to splice into raw request
    // bytes.
    const QByteArray state = QUrlQuery(m_opened.value(0)).queryItemValue(QStringLiteral("state")).toLatin1();
    const quint16 port = m_signIn->port();
    const QByteArray portText = QByteArray::number(port);

    // The stray request gets a 400 and changes nothing: still waiting, nothing finished, nothing
    // exchanged, no error.
    QCOMPARE(rawRequest(port, callback(port, QByteArray(target).replace("%STATE%", state),
                                       QByteArray(host).replace("%PORT%", portText))),
             QByteArray("HTTP/1.1 400 Bad Request"));
    QVERIFY(m_signIn->isWaiting());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_provider->requests("POST", FakeGoogleProvider::tokenPath()).size(), 0);
    QVERIFY(!m_service->lastError());

    // The genuine callback on the same listener still succeeds with its own code.
    QCOMPARE(rawRequest(port, callback(port, "/oauth/callback?state=" + state + "&code=real")),
             QByteArray("HTTP/1.1 200 OK"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(m_service->isSignedIn());
    const auto exchanges = m_provider->requests("POST", FakeGoogleProvider::tokenPath());
    QCOMPARE(exchanges.size(), 1);
    QVERIFY(
        exchanges.first().formFields().contains(std::pair(QStringLiteral("code"), QStringLiteral("real"))));
}

// Callbacks on connections the listener had already accepted: the first is
// exchanged, the others are turned away, and a provider that refuses a
// code's reuse is never asked.
void CalendarSidebarTest::oneCodeExchangePerSignIn()
{
    m_settings->setGoogleClientID(ClientID);
    // A held answer keeps the token request open until releaseHeld, so all three callbacks reach
    // the listener while the first exchange is still pending.
    FakeGoogleProvider::Response held{200, tokenAnswer()};
    held.hold = true;
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), held);
    makeService(false);
    makeSidebar();
    m_sidebar->show();
    QSignalSpy finished(m_signIn.get(), &LoopbackSignIn::finished);
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    const QByteArray state = QUrlQuery(m_opened.value(0)).queryItemValue(QStringLiteral("state")).toLatin1();
    const quint16 port = m_signIn->port();

    // Three browsers connect before any of them has sent its request.
    std::vector<std::unique_ptr<QTcpSocket>> browsers;
    for (int i = 0; i < 3; ++i) {
        browsers.push_back(std::make_unique<QTcpSocket>());
        browsers.back()->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(browsers.back()->waitForConnected(10000));
    }
    // One pass of the event loop lets the listener accept the three connections before any request
    // is written.
    QTest::qWait(0);
    for (auto &browser : browsers)
        browser->write(callback(port, "/oauth/callback?state=" + state + "&code=same"));
    // Exactly one held token request means only one exchange was started for the three callbacks.
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->heldCount(), 1, 10000);
    m_provider->releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(m_provider->requests("POST", FakeGoogleProvider::tokenPath()).size(), 1);

    QList<QByteArray> statuses;
    for (auto &browser : browsers) {
        // The listener writes on this thread: wait with the event loop running.
        QByteArray answer;
        (void)QTest::qWaitFor(
            [&] {
                answer += browser->readAll();
                return answer.contains("\r\n") || browser->state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        // A socket closed without any answer leaves answer empty, giving an empty status, which
        // the checks below accept.
        statuses << answer.left(answer.indexOf("\r\n"));
    }
    // The others are turned away, or find the listener gone.
    QCOMPARE(statuses.count("HTTP/1.1 200 OK"), 1);
    for (const QByteArray &status : std::as_const(statuses))
        QVERIFY2(status == "HTTP/1.1 200 OK" || status == "HTTP/1.1 400 Bad Request" || status.isEmpty(),
                 status.constData());
    QVERIFY(m_service->isSignedIn());
    QVERIFY(!m_service->lastError());
}

// The user cancels while the provider is still answering the exchange: the
// tokens that arrive afterwards are not kept.
void CalendarSidebarTest::cancelledDuringTheExchangeKeepsNoTokens()
{
    m_settings->setGoogleClientID(ClientID);
    FakeGoogleProvider::Response held{200, tokenAnswer()};
    held.hold = true;
    // The token request is held so the cancel below lands while the exchange is still in flight.
    m_provider->setResponse("POST", FakeGoogleProvider::tokenPath(), held);
    makeService(false);
    makeSidebar();
    m_sidebar->show();
    visibleChild<QAbstractButton>(m_sidebar.get(), QStringLiteral("signInButton"))->click();
    const QByteArray state = QUrlQuery(m_opened.value(0)).queryItemValue(QStringLiteral("state")).toLatin1();
    const quint16 port = m_signIn->port();
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(browser.waitForConnected(10000));
    browser.write(callback(port, "/oauth/callback?state=" + state + "&code=abc"));
    // The exchange has reached the provider before the cancel.
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->heldCount(), 1, 10000);

    m_signIn->cancel();
    // Released only after the cancel, so the tokens arrive for a sign-in that has already ended.
    m_provider->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(browser.bytesAvailable() > 0, 10000);
    // The waiting browser gets a 400 instead of the success page.
    QVERIFY(browser.readAll().startsWith("HTTP/1.1 400"));
    QVERIFY(!m_service->isSignedIn());
    // No refresh token was stored.
    QCOMPARE(Test::readKeychain(*m_keychain, RefreshAccount), std::nullopt);
}

// Generates main(), which builds the application object and runs every slot; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(CalendarSidebarTest)
#include "tst_calendarsidebar.moc"
