/*
 * Lays out the main window's content: toolbar and divider above a row of calendar sidebar, divider
 * and Meet web view. A Services bundle supplies the router, settings, calendar, web services, a
 * browser opener and a start-up hook; shared() fills it from the singletons. Browser requests from
 * sign-in and toolbar go through openInBrowser, which drops the outcome once the view is gone. The
 * start-up hook runs on non-spontaneous shows, and a finished sign-in moves to the calendar unless
 * a call is on.
 */
#include "gui/ui/ContentView.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/calendar/LoopbackSignIn.h"
#include "core/reminders/ReminderService.h"
#include "gui/app/CallStateManager.h"
#include "gui/calendar/AutomaticListing.h"
#include "gui/calendar/CalendarSidebar.h"
#include "gui/reminders/ReminderPanelController.h"
#include "gui/reminders/WindowActivator.h"
#include "gui/ui/BrowserFailureNotice.h"
#include "gui/ui/ToolbarView.h"
#include "gui/web/MeetWebView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcContent, "tavlo.ui")

namespace Tavlo {

ContentView::Services ContentView::Services::shared()
{
    Services services;
    services.router = &MeetRouter::instance();
    services.settings = &SettingsStore::instance();
    services.calendar = &GoogleCalendarService::instance();
    services.web = MeetWebViewCoordinator::Services::shared();
    // qApp as context ties the opener's callback to the application rather than to a widget.
    services.openInBrowser = [](const QUrl &url, BrowserOpener::Done done) {
        BrowserOpener::shared().open(url, qApp, std::move(done));
    };
    services.startUp = [] {
        ReminderService::instance().startMonitoring();
        // Without this nothing of the engine's state ever reaches the screen.
        ReminderPanelController::instance().beginObserving();
        // Reminders are only as good as the last listing: keep it fresh.
        AutomaticListing::start(GoogleCalendarService::instance(), SettingsStore::instance(), qApp);
    };
    return services;
}

ContentView::ContentView(Services services, QAction *toggleSidebar, QAction *settings, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // Router, settings and calendar are required; the assertion checks only in debug builds.
    Q_ASSERT(m_services.router && m_services.settings && m_services.calendar);
    setObjectName(QStringLiteral("content"));
    // The web view gets the same router and settings as the rest of the view, whatever the bundle
    // held.
    m_services.web.router = m_services.router;
    m_services.web.settings = m_services.settings;

    // The sign-in page goes to the browser; when no browser takes it, the
    // sidebar offers its address to copy and the sign-in keeps waiting.
    m_signIn = new LoopbackSignIn(
        *m_services.calendar,
        [this](const QUrl &url) {
            // m_signIn is read when the lambda runs, after the constructor has assigned it.
            QPointer<LoopbackSignIn> signIn = m_signIn;
            openInBrowser(url, [signIn](bool opened) {
                if (!opened && signIn)
                    signIn->reportBrowserFailed();
            });
            // True at once; a failure reaches the sign-in later through reportBrowserFailed.
            return true;
        },
        this);
    connect(m_signIn, &LoopbackSignIn::finished, this, [this](bool signedIn) {
        if (signedIn)
            onSignedIn();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new ToolbarView(
        *m_services.router, toggleSidebar, settings,
        [this](const QUrl &url) {
            QPointer<ContentView> self(this);
            openInBrowser(url, [self, url](bool opened) {
                if (!opened && self)
                    BrowserFailureNotice::show(self->window(), url);
            });
        },
        this);
    column->addWidget(m_toolbar);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new CalendarSidebar(*m_services.router, *m_services.calendar, *m_services.settings, *m_signIn,
                                    settings, this);
    row->addWidget(m_sidebar);
    m_sidebarDivider = new QFrame(this);
    m_sidebarDivider->setFrameShape(QFrame::VLine);
    m_sidebarDivider->setFrameShadow(QFrame::Sunken);
    row->addWidget(m_sidebarDivider);
    m_webView = new MeetWebView(m_services.web, this);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(m_webView, 1);
    column->addLayout(row, 1);
}

ContentView::~ContentView() = default;

void ContentView::openInBrowser(const QUrl &url, BrowserOpener::Done done)
{
    // Without an opener the callback hears false at once, so callers show their fallback.
    if (!m_services.openInBrowser) {
        done(false);
        return;
    }
    QPointer<ContentView> self(this);
    // The callback runs only while this view exists.
    m_services.openInBrowser(url, [self, done = std::move(done)](bool opened) {
        if (self)
            done(opened);
    });
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show made by the program counts, not only the first, so startUp is called again when
    // the view is shown anew.
    if (!event->spontaneous() && m_services.startUp)
        m_services.startUp();
}

void ContentView::setSidebarVisible(bool visible)
{
    // Stopping deletes the running animation without its finished handler, and the new one starts
    // from the current width.
    if (m_animation)
        m_animation->stop();
    m_sidebarVisible = visible;
    Q_EMIT sidebarVisibleChanged(visible);

    // The sidebar slides by its maximum width; its own limits come back when
    // it has arrived.
    const int from = m_sidebar->isVisible() ? m_sidebar->width() : 0;
    const int to = visible ? CalendarSidebar::IdealWidth : 0;
    // A zero minimum lets the maximum shrink below MinimumWidth while sliding.
    m_sidebar->setMinimumWidth(0);
    m_sidebar->setMaximumWidth(from);
    if (visible) {
        m_sidebar->show();
        m_sidebarDivider->show();
    }
    auto *animation = new QPropertyAnimation(m_sidebar, "maximumWidth", this);
    animation->setDuration(SidebarAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, [this, visible] {
        // Visibility and the sidebar's usual limits are restored only when the slide ends.
        m_sidebar->setVisible(visible);
        m_sidebarDivider->setVisible(visible);
        m_sidebar->setMinimumWidth(CalendarSidebar::MinimumWidth);
        m_sidebar->setMaximumWidth(CalendarSidebar::MaximumWidth);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ContentView::onSignedIn()
{
    qCInfo(lcContent, "signed in; navigating to Calendar");
    // The browser sign-in can take minutes; a call that started meanwhile
    // stays on screen.
    if (!m_services.web.callState || !m_services.web.callState->inCall())
        m_services.router->setDestination(Destination::calendar());
    // Sign-in happens in the browser, so the window is brought back to the front.
    WindowActivator::shared().activateApplication();
}

} // namespace Tavlo
