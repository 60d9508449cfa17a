#include "gui/app/TavloApp.h"

#include "core/app/AppInfo.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/app/SingleInstance.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/reminders/ReminderService.h"
#include "gui/app/CallControls.h"
#include "gui/calendar/CalendarSidebar.h"
#include "gui/diagnostics/DiagnosticModes.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/GlobalShortcuts.h"
#include "gui/platform/SessionBus.h"
#include "gui/platform/WindowSystem.h"
#include "gui/reminders/WindowActivator.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/tray/MainWindowTray.h"
#include "gui/ui/MainWindow.h"
#include "gui/update/UpdateController.h"

#include <QAction>
#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(lcApp, "tavlo.app")

namespace Tavlo {

void TavloApp::prepareProcess()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tavlo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo"));
    QCoreApplication::setApplicationVersion(AppInfo::version());
    // The web engine shares its GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

TavloApp::TavloApp(QStringList arguments, QObject *parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_options(LaunchOptions::parse(m_arguments))
{
    QGuiApplication::setDesktopFileName(AppInfo::appIdentifier());
}

TavloApp::~TavloApp()
{
    delete m_mainWindow;
}

std::optional<int> TavloApp::start()
{
    // Meant for this launch's first window, or for the instance that is
    // already running; never for programs Tavlo starts.
    const QString launchToken = WindowSystem::takeLaunchActivationToken();
    // Connecting may start a bus daemon first (no bus address set), which
    // takes seconds: it happens beside the start, not in its way.
    SessionBus::connectInBackground();
    for (const QString &note : std::as_const(m_options.ignored))
        std::fprintf(stderr, "tavlo: %s\n", qPrintable(note));
    // Before anything else: later steps may read the client secret.
    GoogleCalendarService::storeResourceClientSecret();
    // The updater starts in every launch mode, after the client secret has
    // been seeded and before the launch mode is chosen.
    UpdateController::startIfConfigured();

    if (!m_options.isDiagnostic()) {
        const QList<QUrl> urls = urlArguments(m_arguments);
        if (SingleInstance::sendToRunningInstance(urls, launchToken)) {
            qCInfo(lcApp, "Tavlo is already running; handed over %lld URL(s)",
                   static_cast<long long>(urls.size()));
            return 0;
        }
        m_instance = new SingleInstance(this);
        if (!m_instance->listen() && SingleInstance::sendToRunningInstance(urls, launchToken)) {
            // Another launch won the race for the socket.
            return 0;
        }
        m_instance->setUrlHandler([](const QUrl &url) { return MeetRouter::instance().handleOpenURL(url); });
        connect(m_instance, &SingleInstance::activationRequested, this, [](const QString &activationToken) {
            WindowActivator::shared().activateApplication(activationToken);
        });
        m_instance->setCallCommandHandler(
            [](CallCommand command) { return CallControls::instance().perform(command); });

        // Only interactive runs watch for meetings (the main content starts the
        // reminder machinery when it is shown): a diagnostic run must not
        // prune the records that the reminder self-test backs up.
        buildScenes();
        // A Wayland compositor that launched Tavlo with a token gives the
        // new window the keyboard when it is shown the token.
        if (!launchToken.isEmpty())
            WindowActivator::shared().activateApplication(launchToken);
        for (const QUrl &url : urls)
            MeetRouter::instance().handleOpenURL(url);
        return std::nullopt;
    }

    // Headless modes open only their own windows: the main window would start
    // loading Meet over the network and hold the same web profile open.
    QTimer::singleShot(0, this, &TavloApp::dispatchDiagnostic);
    return std::nullopt;
}

void TavloApp::buildScenes()
{
    // Joining from a reminder brings these windows to the front.
    ReminderService::instance().setActivator(&WindowActivator::shared());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavlo/tavlo.svg")));
    m_mainWindow = new MainWindow(ContentView::Services::shared());
    // The menu's "Settings…", the toolbar's Settings and the sidebar's "Add
    // OAuth client ID…" are this one action.
    QAction *settings = m_mainWindow->settingsAction();
    settings->setEnabled(true);
    connect(settings, &QAction::triggered, this, [settings] {
        if (settings->data().toString() == QLatin1String(CalendarSidebar::CalendarSettingsPage))
            SettingsWindow::showSharedAt(SettingsWindow::Tab::Calendar);
        else
            SettingsWindow::showShared();
    });
    m_notifications = DesktopNotifications::createForPlatform().release();
    m_notifications->setParent(this);
    startCallControls();
    m_mainWindow->show();
    // Whether the desktop shows tray icons is a question to the session bus:
    // asked once the window is up and the bus is there.
    SessionBus::whenSettled(this, [this] {
        if (m_mainWindow)
            MainWindowTray::attach(*m_mainWindow, m_notifications, this);
    });
}

void TavloApp::startCallControls()
{
    CallControls &controls = CallControls::instance();
    // Outside a call a command changes nothing; a short notice says why.
    QPointer<DesktopNotifications> notifier(m_notifications);
    auto shown = std::make_shared<quint32>(0);
    connect(&controls, &CallControls::noticeRequested, this,
            [notifier, shown](const QString &summary, const QString &body) {
                if (!notifier)
                    return;
                DesktopNotifications::Notification note;
                note.summary = summary;
                note.body = body;
                note.iconName = AppInfo::appIdentifier();
                note.desktopEntry = AppInfo::appIdentifier();
                note.urgency = DesktopNotifications::Urgency::Low;
                note.expireTimeoutMs = NoCallNoticeMs;
                *shown = notifier->notify(note, *shown);
            });

    // The desktop's shortcuts come through the session bus: once it is there.
    SessionBus::whenSettled(this, [this] {
        m_shortcuts = GlobalShortcuts::createForPlatform().release();
        m_shortcuts->setParent(this);
        CallControls::instance().useGlobalShortcuts(*m_shortcuts);
    });
}

void TavloApp::dispatchDiagnostic()
{
    switch (m_options.mode()) {
    case LaunchOptions::Mode::ReminderTest:
        Diagnostics::runReminderSelfTest();
        break;
    case LaunchOptions::Mode::EmbedCredentials:
        Diagnostics::runCredentialEmbedding(*m_options.embedCredentialsPath);
        break;
    case LaunchOptions::Mode::SelfTest:
        Diagnostics::runFeatureProbe();
        break;
    case LaunchOptions::Mode::Snapshot:
        Diagnostics::runPageSnapshot(*m_options.snapshotUrl, m_options.outPath);
        break;
    case LaunchOptions::Mode::Interactive:
        break;
    }
}

} // namespace Tavlo
