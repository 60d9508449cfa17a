#include "gui/reminders/ReminderPanelController.h"

#include "core/app/SettingsStore.h"
#include "core/reminders/ReminderService.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/platform/WindowSystem.h"
#include "gui/reminders/FullScreenReminderView.h"
#include "gui/reminders/ReminderNotifier.h"
#include "gui/reminders/ReminderPanelView.h"
#include "gui/reminders/ReminderWindow.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcReminderWindows, "tavlo.reminders.windows")

namespace Tavlo {
namespace {

QScreen *mainScreen()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.constFirst();
}

} // namespace

ReminderPanelController::ReminderPanelController(ReminderService &service, SettingsStore &settings,
                                                 std::unique_ptr<WindowSystem> windowSystem,
                                                 std::unique_ptr<DesktopNotifications> notifications,
                                                 QObject *parent)
    : QObject(parent), m_service(service), m_settings(settings), m_windowSystem(std::move(windowSystem)),
      m_notifications(std::move(notifications))
{
    m_holdLimit = new QTimer(this);
    m_holdLimit->setSingleShot(true);
    m_holdLimit->setInterval(ReminderNotifier::HeadsUpMs + 1500);
    connect(m_holdLimit, &QTimer::timeout, this, &ReminderPanelController::releaseHeld);
    if (m_notifications) {
        m_notifier = new ReminderNotifier(m_service, m_settings, *m_notifications, this);
        m_notifier->setAlertHasWindow(m_windowSystem->placesOwnWindows());
        connect(m_notifier, &ReminderNotifier::notificationIdChanged, this, [this](quint32 id) {
            if (id == 0)
                releaseHeld();
        });
    }
}

void ReminderPanelController::setHoldLimitMs(int ms)
{
    m_holdLimit->setInterval(ms);
}

ReminderPanelController::~ReminderPanelController()
{
    delete m_panelWindow;
    delete m_fullScreenWindow;
}

ReminderWindow *ReminderPanelController::panelWindow() const
{
    return m_panelWindow;
}

ReminderWindow *ReminderPanelController::fullScreenWindow() const
{
    return m_fullScreenWindow;
}

ReminderPanelController &ReminderPanelController::instance()
{
    static ReminderPanelController *controller = new ReminderPanelController(
        ReminderService::instance(), SettingsStore::instance(), WindowSystem::createForPlatform(),
        DesktopNotifications::createForPlatform());
    return *controller;
}

void ReminderPanelController::beginObserving()
{
    if (!m_subscriptions.isEmpty())
        return;
    // Queued, so that the windows see a whole evaluation pass at once and
    // never change while the engine is still deciding.
    m_subscriptions << connect(&m_service, &ReminderService::activeReminderChanged, this,
                               &ReminderPanelController::updatePanel, Qt::QueuedConnection);
    m_subscriptions << connect(&m_service, &ReminderService::showFullScreenChanged, this,
                               &ReminderPanelController::updateFullScreen, Qt::QueuedConnection);
    // The current values first, so the windows start in step with the engine.
    const std::optional<Reminder> reminder = m_service.activeReminder();
    const bool fullScreen = m_service.showFullScreen();
    QMetaObject::invokeMethod(
        this, [this, reminder] { updatePanel(reminder); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this, fullScreen] { updateFullScreen(fullScreen); }, Qt::QueuedConnection);
}

void ReminderPanelController::updatePanel(const std::optional<Reminder> &reminder)
{
    if (m_notifier)
        m_notifier->reminderChanged(reminder);

    if (!reminder) {
        m_held.reset();
        m_holdLimit->stop();
        m_panelKey.reset();
        if (m_panelWindow)
            m_panelWindow->hide();
        Q_EMIT panelUpdated(reminder);
        return;
    }

    // The same occurrence again keeps its panel; a new one waits for its
    // heads-up to go.
    const bool panelUp = m_panelKey == reminderKey(*reminder) && m_panelWindow && m_panelWindow->isVisible();
    if (m_notifier && m_notifier->notificationId() != 0 && !panelUp) {
        // The heads-up is on screen: the panel comes when it has gone.
        if (!m_held)
            m_holdLimit->start();
        m_held = reminder;
        m_panelKey.reset();
        if (m_panelWindow)
            m_panelWindow->hide();
        return;
    }
    m_held.reset();
    m_holdLimit->stop();
    showPanel(*reminder);
}

void ReminderPanelController::releaseHeld()
{
    if (!m_held)
        return;
    m_held.reset();
    m_holdLimit->stop();
    // What the engine holds now: a button on the notification may have
    // snoozed or dismissed it a moment ago.
    const std::optional<Reminder> &current = m_service.activeReminder();
    if (current)
        showPanel(*current);
}

void ReminderPanelController::showPanel(const Reminder &reminder)
{
    m_panelKey = reminderKey(reminder);
    const bool blends = m_windowSystem->blendsTranslucentWindows();
    if (!m_panelWindow)
        m_panelWindow = new ReminderWindow(ReminderWindow::Kind::Panel);
    m_panelWindow->setMovesItself(m_windowSystem->placesOwnWindows());
    m_panelWindow->setContent(new ReminderPanelView(m_service, reminder, !blends), blends);
    placePanel();
    if (!m_panelWindow->isVisible()) {
        m_panelWindow->winId(); // the native window, to hold the property
        m_windowSystem->showOnAllDesktops(m_panelWindow->windowHandle());
    }
    m_panelWindow->show();
    m_panelWindow->raise();
    Q_EMIT panelUpdated(reminder);
}

void ReminderPanelController::placePanel()
{
    // A Wayland compositor places the window itself.
    if (!m_windowSystem->placesOwnWindows())
        return;
    QScreen *screen = mainScreen();
    if (!screen)
        return;
    // The window's margins hold the card's shadow and are as wide as the
    // card's distance from the edges, so the window's top-right corner goes
    // in the corner of the available area.
    const QRect available = screen->availableGeometry();
    const QSize size = m_panelWindow->size();
    m_panelWindow->move(available.x() + available.width() - size.width(), available.y());
}

void ReminderPanelController::updateFullScreen(bool showFullScreen)
{
    if (m_notifier)
        m_notifier->fullScreenChanged(showFullScreen);

    const std::optional<Reminder> &reminder = m_service.activeReminder();
    if (showFullScreen && reminder && !m_windowSystem->placesOwnWindows()) {
        // A Wayland client can neither cover the screen above other windows
        // nor keep the keyboard where the user is typing: the panel and the
        // critical desktop notification stand in for the alert.
        qCInfo(lcReminderWindows, "full-screen reminder not shown: the compositor places windows here");
        showFullScreen = false;
    }
    if (!showFullScreen || !reminder) {
        if (m_fullScreenWindow)
            m_fullScreenWindow->hide();
        Q_EMIT fullScreenUpdated(false);
        return;
    }

    QScreen *screen = mainScreen();
    const QRect frame = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    const bool blends = m_windowSystem->blendsTranslucentWindows();
    if (!m_fullScreenWindow)
        m_fullScreenWindow = new ReminderWindow(ReminderWindow::Kind::FullScreen);
    m_fullScreenWindow->setGeometry(frame);
    m_fullScreenWindow->setContent(new FullScreenReminderView(m_service, *reminder, !blends), blends);
    if (!m_fullScreenWindow->isVisible()) {
        m_fullScreenWindow->winId();
        m_windowSystem->showOnAllDesktops(m_fullScreenWindow->windowHandle());
    }
    m_fullScreenWindow->show();
    m_fullScreenWindow->raise();
    Q_EMIT fullScreenUpdated(true);
}

} // namespace Tavlo
