/*
 * Builds the meetings column and keeps it in step with the calendar service, the browser sign-in
 * and the settings. The constructor builds three bodies once (not configured, signed out, signed
 * in), and updateBody shows the one matching CalendarSidebarModel::body for the current client ID
 * and signed-in state. Service and sign-in signals drive updateBody, updateEvents, updateError,
 * updateSignInState and setLoading, and the constructor calls each of these once so the widgets
 * match the state that already exists. Event rows are rebuilt only when the listed events differ
 * from those shown. Each row's Join button and the bottom button hand their work to the router or
 * to the schedule dialog.
 */
#include "gui/calendar/CalendarSidebar.h"

#include "core/app/CredentialsResource.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/LoopbackSignIn.h"
#include "gui/calendar/ScheduleMeetingDialog.h"
#include "gui/ui/ElidedLabel.h"
#include "gui/ui/Icons.h"
#include "gui/ui/TextStyles.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tavlo {

namespace {
using Body = CalendarSidebarModel::Body;

// True when CredentialsResource has a value under the client ID key. updateBody uses it to pick
// the not-configured text and to decide whether "Add OAuth client ID…" is offered.
bool resourceHasClientID()
{
    return CredentialsResource::resourceCredential(QLatin1String(CredentialsResource::ClientIdKey))
        .has_value();
}

// Plain text format keeps characters in the caption from ever being read as markup, and word wrap
// lets long captions fit the narrow column.
QLabel *captionText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    TextStyles::caption(label);
    TextStyles::secondary(label);
    return label;
}

// A column padded 12 left and right, 8 between items.
QVBoxLayout *paddedColumn(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(8);
    return column;
}

// A Maximum horizontal policy keeps the button no wider than its size hint instead of stretching
// across the column. Its accessible name repeats its label.
QPushButton *leadingButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}
} // namespace

CalendarSidebar::CalendarSidebar(MeetRouter &router, GoogleCalendarService &calendar, SettingsStore &settings,
                                 LoopbackSignIn &signIn, QAction *settingsAction, QWidget *parent)
    : QWidget(parent), m_router(router), m_calendar(calendar), m_settings(settings), m_signIn(signIn),
      m_settingsAction(settingsAction)
{
    setObjectName(QStringLiteral("calendarSidebar"));
    setAccessibleName(QStringLiteral("Meetings"));
    setMinimumWidth(MinimumWidth);
    setMaximumWidth(MaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    auto *title = new QLabel(QStringLiteral("Meetings"), this);
    TextStyles::headline(title);
    header->addWidget(title);
    header->addStretch(1);
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setIcon(Icons::icon(Icons::Symbol::Reload));
    m_refreshButton->setToolTip(QStringLiteral("Refresh"));
    m_refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    m_refreshButton->setAutoRaise(true);
    connect(m_refreshButton, &QToolButton::clicked, this, &CalendarSidebar::refresh);
    header->addWidget(m_refreshButton);
    column->addLayout(header);

    m_notConfigured = buildNotConfigured();
    m_signedOut = buildSignedOut();
    m_signedIn = buildSignedIn();
    column->addWidget(m_notConfigured);
    column->addWidget(m_signedOut);
    // The large stretch factor gives the signed-in body nearly all spare height, so the event list
    // grows while the stretch under the error label stays small.
    column->addWidget(m_signedIn, 1000);

    // Shown under every body: a failed sign-in must not be silent either.
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("sidebarErrorLabel"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setContentsMargins(12, 8, 12, 0);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyles::error(m_errorLabel);
    column->addWidget(m_errorLabel);
    // When the signed-in body is hidden, this stretch takes the spare height, so the divider and
    // the bottom button stay at the foot of the column.
    column->addStretch(1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    bottom->setSpacing(8);
    m_bottomButton = new QPushButton(this);
    m_bottomButton->setObjectName(QStringLiteral("bottomButton"));
    m_bottomButton->setIcon(Icons::icon(Icons::Symbol::Add));
    connect(m_bottomButton, &QPushButton::clicked, this, &CalendarSidebar::onBottomButton);
    bottom->addWidget(m_bottomButton);
    bottom->addStretch(1);
    column->addLayout(bottom);

    // Every listing, also the ones the service starts by itself, lists the
    // calendar and client the settings name at that moment.
    SettingsStore *store = &m_settings;
    // The lambda captures a pointer to the store, not the values, so the client ID and calendar ID
    // are read afresh on every call.
    m_calendar.setListingSource([store] {
        return GoogleCalendarService::ListingSource{store->defaultCalendarID(), store->googleClientID()};
    });
    // setLoading ignores repeats, so only real changes of the service's listing flag reach the
    // widgets and loadingChanged.
    connect(&m_calendar, &GoogleCalendarService::isListingChanged, this,
            [this] { setLoading(m_calendar.isListing()); });

    // Adding or removing a client ID in settings can move the column between the not-configured
    // body and the signed-out body without any sign-in change.
    connect(&m_settings, &SettingsStore::googleClientIDChanged, this, &CalendarSidebar::updateBody);
    connect(&m_calendar, &GoogleCalendarService::isSignedInChanged, this, [this] {
        updateBody();
        // std::exchange reads and clears the flag in one step, so the deferred listing runs at
        // most once per show. For example, a sidebar shown before the keychain answered sets the
        // flag; the first change to signed in clears it and refreshes, and any later change finds
        // it false.
        if (std::exchange(m_listWhenSignedInKnown, false) && m_calendar.isSignedIn() && isVisible())
            refresh();
    });
    connect(&m_calendar, &GoogleCalendarService::upcomingEventsChanged, this, &CalendarSidebar::updateEvents);
    connect(&m_calendar, &GoogleCalendarService::lastErrorChanged, this, &CalendarSidebar::updateError);
    connect(&m_signIn, &LoopbackSignIn::waitingChanged, this, &CalendarSidebar::updateSignInState);

    // Set directly rather than through setLoading, which returns early on an equal value and emits
    // loadingChanged. The calls below bring every part in step with the state present now, because
    // the signals only report later changes.
    m_loading = m_calendar.isListing();
    updateBody();
    updateEvents();
    updateError();
    updateSignInState();
}

CalendarSidebar::~CalendarSidebar() = default;

// The width is always IdealWidth and the height is what the layout asks for. The minimum and
// maximum widths set in the constructor still bound the width the column actually gets.
QSize CalendarSidebar::sizeHint() const
{
    return {IdealWidth, QWidget::sizeHint().height()};
}

QWidget *CalendarSidebar::buildNotConfigured()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("notConfiguredBody"));
    QVBoxLayout *column = paddedColumn(body);
    // Left empty here: updateBody sets the text, because it depends on whether the credentials
    // resource has a client ID.
    m_notConfiguredText = captionText(QString(), body);
    m_notConfiguredText->setObjectName(QStringLiteral("notConfiguredText"));
    column->addWidget(m_notConfiguredText);

    m_addClientButton =
        leadingButton(QStringLiteral("addClientButton"), QStringLiteral("Add OAuth client ID\u2026"), body);
    connect(m_addClientButton, &QPushButton::clicked, this, [this] {
        // The action is held through a QPointer, so if the action has been deleted this button
        // does nothing.
        if (!m_settingsAction)
            return;
        // Settings opens where the client is entered.
        m_settingsAction->setData(QString::fromLatin1(CalendarSettingsPage));
        // The triggered handler runs during trigger and reads the data, so it opens the calendar
        // tab. Clearing the data right after makes the menu and toolbar open Settings at its
        // default tab again.
        m_settingsAction->trigger();
        m_settingsAction->setData(QVariant());
    });
    column->addWidget(m_addClientButton);

    QPushButton *openCalendar =
        leadingButton(QStringLiteral("openCalendarWeekButton"), QStringLiteral("Open Calendar week"), body);
    connect(openCalendar, &QPushButton::clicked, this,
            [this] { m_router.setDestination(Destination::calendar()); });
    column->addWidget(openCalendar);
    return body;
}

QWidget *CalendarSidebar::buildSignedOut()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("signedOutBody"));
    QVBoxLayout *column = paddedColumn(body);
    column->addWidget(captionText(
        QStringLiteral(
            "Sign in with Google to list upcoming meetings and create scheduled ones with a Meet link."),
        body));

    m_signInButton =
        leadingButton(QStringLiteral("signInButton"), QStringLiteral("Sign in with Google"), body);
    m_signInButton->setDefault(true);
    connect(m_signInButton, &QPushButton::clicked, this, [this] {
        // Once the user starts a sign-in here, a flag left over from an earlier show is dropped,
        // so the signed-in change this sign-in brings does not also call refresh from the handler
        // in the constructor.
        m_listWhenSignedInKnown = false;
        m_signIn.start(m_settings.googleClientID());
    });
    column->addWidget(m_signInButton);

    m_waitingRow = new QWidget(body);
    m_waitingRow->setObjectName(QStringLiteral("signInWaiting"));
    auto *waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    auto *waitingText =
        captionText(QStringLiteral("Waiting for sign-in in your browser\u2026"), m_waitingRow);
    waiting->addWidget(waitingText, 1);
    QPushButton *cancel =
        leadingButton(QStringLiteral("cancelSignInButton"), QStringLiteral("Cancel"), m_waitingRow);
    connect(cancel, &QPushButton::clicked, this, [this] { m_signIn.cancel(); });
    waiting->addWidget(cancel);
    column->addWidget(m_waitingRow);

    // Always there while waiting: a browser may have failed without telling,
    // or opened on another screen; the user can open the page by hand.
    m_copySignInLink =
        leadingButton(QStringLiteral("copySignInLinkButton"), QStringLiteral("Copy sign-in link"), body);
    connect(m_copySignInLink, &QPushButton::clicked, this, [this] {
        const QUrl url = m_signIn.authorizationUrl();
        // An empty URL leaves both the clipboard and the button text untouched.
        if (url.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded));
        // The "copied" label lasts until the next updateSignInState, which restores the original
        // text whenever waiting starts or stops.
        m_copySignInLink->setText(QStringLiteral("Sign-in link copied"));
        m_copySignInLink->setAccessibleName(m_copySignInLink->text());
    });
    column->addWidget(m_copySignInLink);
    return body;
}

QWidget *CalendarSidebar::buildSignedIn()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("signedInBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("loadingIndicator"));
    m_progress->setAccessibleName(QStringLiteral("Loading meetings"));
    // A 0 to 0 range makes QProgressBar show a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(40, 16, 40, 0);
    progressRow->addWidget(m_progress);
    column->addLayout(progressRow);

    auto *scroll = new QScrollArea(body);
    m_eventScroll = scroll;
    scroll->setObjectName(QStringLiteral("eventScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eventList = new QWidget(scroll);
    m_eventList->setObjectName(QStringLiteral("eventList"));
    m_eventList->setAccessibleName(QStringLiteral("Upcoming meetings"));
    m_eventRows = new QVBoxLayout(m_eventList);
    m_eventRows->setContentsMargins(12, 0, 12, 0);
    m_eventRows->setSpacing(4);
    // This stretch stays the last item of the list: updateEvents inserts rows before it and
    // removes everything but it, so rows always sit at the top.
    m_eventRows->addStretch(1);
    scroll->setWidget(m_eventList);
    column->addWidget(scroll, 1);

    m_noEvents = captionText(QStringLiteral("No upcoming events with Meet links."), body);
    m_noEvents->setObjectName(QStringLiteral("noEventsText"));
    m_noEvents->setContentsMargins(12, 0, 12, 0);
    column->addWidget(m_noEvents);
    return body;
}

CalendarSidebarModel::Body CalendarSidebar::body() const
{
    return CalendarSidebarModel::body(m_settings.googleClientID(), m_calendar.isSignedIn());
}

void CalendarSidebar::updateBody()
{
    const Body shown = body();
    // Read on every update, so the not-configured text follows whatever the resource holds now.
    const bool hasResource = resourceHasClientID();
    m_notConfiguredText->setText(CalendarSidebarModel::notConfiguredText(hasResource));
    m_addClientButton->setVisible(CalendarSidebarModel::offersAddClientID(hasResource));
    m_notConfigured->setVisible(shown == Body::NotConfigured);
    m_signedOut->setVisible(shown == Body::SignedOut);
    m_signedIn->setVisible(shown == Body::SignedIn);
    // Visibility depends on the signed-in state alone, not on the body shown, and the button is
    // disabled while a listing runs.
    m_refreshButton->setVisible(m_calendar.isSignedIn());
    m_refreshButton->setEnabled(!m_loading);

    const CalendarSidebarModel::BottomButton bottom =
        CalendarSidebarModel::bottomButton(m_calendar.isSignedIn());
    m_bottomButton->setText(bottom.title);
    m_bottomButton->setToolTip(bottom.help);
    m_bottomButton->setAccessibleName(bottom.title);
    m_bottomButton->setAccessibleDescription(bottom.help);
    // Ends with updateEvents so the list, the progress bar and the empty text match the new body
    // and loading state.
    updateEvents();
}

void CalendarSidebar::updateSignInState()
{
    const bool waiting = m_signIn.isWaiting();
    m_signInButton->setVisible(!waiting);
    m_waitingRow->setVisible(waiting);
    m_copySignInLink->setVisible(waiting);
    // Runs whenever waiting changes, which also undoes a "Sign-in link copied" label from an
    // earlier attempt.
    m_copySignInLink->setText(QStringLiteral("Copy sign-in link"));
    m_copySignInLink->setAccessibleName(m_copySignInLink->text());
}

void CalendarSidebar::updateEvents()
{
    const CalendarEventList events = m_calendar.upcomingEvents();
    // Listings run by themselves every few minutes: the list stays while
    // one runs, with the indicator above it.
    const bool showList = !m_loading || !events.isEmpty();
    m_progress->setVisible(m_loading);

    // Example: loading with no events shows only the progress bar; loading with three events shows
    // the bar and the list; not loading with none shows only "No upcoming events with Meet links."
    m_eventScroll->setVisible(showList && !events.isEmpty());
    m_noEvents->setVisible(!m_loading && events.isEmpty());
    // Rows are rebuilt when the list changes; a listing that brings the same
    // events (most of them) leaves them alone.
    if (m_rowsBuilt && events == m_shownEvents)
        return;
    // Without this flag, a first listing equal to the default empty m_shownEvents would return
    // above before the first build.
    m_rowsBuilt = true;
    m_shownEvents = events;
    // Removes every item but the trailing stretch. Deleting a row widget deletes its children too,
    // which removes its Join button and that button's connection.
    while (m_eventRows->count() > 1) {
        QLayoutItem *item = m_eventRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (const CalendarEvent &event : events) {
        auto *row = new QWidget(m_eventList);
        row->setObjectName(QStringLiteral("eventRow"));
        row->setProperty("eventId", event.id);
        row->setAccessibleName(event.summary);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 4, 0, 4);
        rowColumn->setSpacing(3);

        auto *summary = new ElidedLabel(event.summary, row);
        summary->setObjectName(QStringLiteral("eventSummary"));
        TextStyles::semibold(summary);
        rowColumn->addWidget(summary);

        // With a note, the second line reads the start label, a middle dot, then the note; without
        // one, it is the start label alone.
        const std::optional<QString> note = CalendarSidebarModel::eventNote(event);
        auto *start = new QLabel(
            note ? event.startLabel() + QStringLiteral(" \u00b7 ") + *note : event.startLabel(), row);
        start->setObjectName(QStringLiteral("eventStart"));
        TextStyles::caption(start);
        TextStyles::secondary(start);
        rowColumn->addWidget(start);

        // Events without a Meet link get a row with no Join button.
        if (event.meetLink) {
            QPushButton *join =
                leadingButton(QStringLiteral("eventJoinButton"), QStringLiteral("Join now"), row);
            join->setAccessibleDescription(event.summary);
            // The URL is captured by value, so a click does not depend on the event list that
            // built the row.
            const QUrl link = *event.meetLink;
            connect(join, &QPushButton::clicked, this, [this, link] { m_router.join(link); });
            rowColumn->addWidget(join);
        }
        // Inserting at count() - 1 keeps the stretch last and the rows in the order the service
        // listed them.
        m_eventRows->insertWidget(m_eventRows->count() - 1, row);
    }
}

void CalendarSidebar::updateError()
{
    const std::optional<QString> error = m_calendar.lastError();
    // With no error, the label is cleared as well as hidden, so an old message cannot reappear
    // when it is next shown.
    m_errorLabel->setText(error.value_or(QString()));
    // A screen reader reads the message itself.
    m_errorLabel->setAccessibleName(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void CalendarSidebar::setLoading(bool loading)
{
    // Repeating the current state changes nothing and emits nothing.
    if (m_loading == loading)
        return;
    m_loading = loading;
    m_refreshButton->setEnabled(!loading);
    updateEvents();
    Q_EMIT loadingChanged();
}

void CalendarSidebar::refresh()
{
    // Through the service's schedule: a listing already under way answers
    // this one too, and a provider that asked to wait is left alone.
    m_calendar.refreshEvents();
}

void CalendarSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example restoring a minimized window.
    // Only shows that the program makes itself start a listing.
    if (event->spontaneous())
        return;
    // If signed in, list now. If not signed in and no browser sign-in is running, the stored
    // sign-in may not be known yet, so the flag lets a later change to signed in list once.
    if (m_calendar.isSignedIn())
        refresh();
    else if (!m_signIn.isWaiting())
        m_listWhenSignedInKnown = true;
}

void CalendarSidebar::onBottomButton()
{
    // Signed in, the button opens the schedule dialog; otherwise it asks the router for a new
    // meeting. updateBody gives the button the matching title from the model.
    if (m_calendar.isSignedIn())
        showSchedule();
    else
        m_router.newMeeting();
}

void CalendarSidebar::showSchedule()
{
    // At most one dialog exists at a time. The QPointer becomes null when the dialog deletes
    // itself on close, so the next click builds a new one.
    if (m_scheduleDialog) {
        m_scheduleDialog->raise();
        return;
    }
    // Its parent is the top-level window, so the window-modal dialog blocks that window.
    m_scheduleDialog = new ScheduleMeetingDialog(m_router, m_calendar, m_settings, window());
    m_scheduleDialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog and returns at once, without a nested event loop.
    m_scheduleDialog->open();
}

} // namespace Tavlo
