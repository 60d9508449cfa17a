#include "gui/ui/MainWindow.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/app/CallControls.h"
#include "gui/ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QWindow>

namespace Tavlo {

MainWindow::MainWindow(ContentView::Services services, QWidget *parent)
    : MainWindow(std::move(services), std::nullopt, parent)
{}

MainWindow::MainWindow(ContentView::Services services, OnboardingView::Services onboarding, QWidget *parent)
    : MainWindow(std::move(services), std::optional(std::move(onboarding)), parent)
{}

MainWindow::MainWindow(ContentView::Services services, std::optional<OnboardingView::Services> onboarding,
                       QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services)), m_onboardingServices(std::move(onboarding))
{
    setWindowTitle(QStringLiteral("Tavlo"));
    setObjectName(QStringLiteral("main"));
    // Before the first icon is looked up.
    Icons::installFallbackTheme();
    setWindowIcon(QIcon(QStringLiteral(":/tavlo/tavlo.svg")));

    m_settingsAction = new QAction(QStringLiteral("Settings\u2026"), this);
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    m_settingsAction->setIcon(Icons::icon(Icons::Symbol::Settings));
    m_settingsAction->setEnabled(false);

    m_toggleSidebarAction = new QAction(QStringLiteral("Toggle Sidebar"), this);
    m_toggleSidebarAction->setObjectName(QStringLiteral("toggleSidebarAction"));
    m_toggleSidebarAction->setShortcut(QKeySequence(Qt::Key_F9));
    m_toggleSidebarAction->setIcon(Icons::icon(Icons::Symbol::ToggleSidebar));
    m_toggleSidebarAction->setToolTip(QStringLiteral("Show/hide meetings sidebar"));

    m_stack = new QStackedWidget(this);
    setContent(m_stack);
    buildMenus();
    // The screen it opens on: the primary one until the window exists.
    if (const QScreen *opensOn = screen()) {
        resize(initialSize(opensOn->availableGeometry()));
        fitMinimumToScreen();
    } else {
        resize(DefaultSize);
    }
    connect(m_services.settings, &SettingsStore::onboardingCompletedChanged, this,
            &MainWindow::applyOnboardingGate);
    applyOnboardingGate();
}

void MainWindow::applyOnboardingGate()
{
    if (m_services.settings->onboardingCompleted()) {
        if (!m_content) {
            // Qt 6.4's Wayland client can crash when a web view starts its
            // page inside a window on screen: the page's widget begins as a
            // window of its own, and taking that window down redraws a
            // decoration it has already deleted. The window steps off the
            // screen for that moment (docs/platform.md).
            const bool stepOff = QT_VERSION < QT_VERSION_CHECK(6, 5, 0) && isVisible() &&
                                 QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
            if (stepOff)
                hide();
            // The web view loads its page as it is made, so it is made only now.
            m_content = new ContentView(m_services, m_toggleSidebarAction, m_settingsAction, m_stack);
            connect(m_toggleSidebarAction, &QAction::triggered, m_content, &ContentView::toggleSidebar);
            m_stack->addWidget(m_content);
            if (stepOff)
                show();
        }
        m_stack->setCurrentWidget(m_content);
        if (m_onboarding) {
            m_stack->removeWidget(m_onboarding);
            // The walkthrough may be completing from its own handler.
            m_onboarding->deleteLater();
            m_onboarding = nullptr;
        }
        for (QAction *command : meetingCommands())
            command->setEnabled(true);
        return;
    }
    if (!m_onboarding) {
        if (!m_onboardingServices)
            m_onboardingServices = OnboardingView::Services::shared();
        // Each time it comes back, the walkthrough starts afresh.
        m_onboarding = new OnboardingView(*m_onboardingServices, m_stack);
        m_stack->addWidget(m_onboarding);
    }
    m_stack->setCurrentWidget(m_onboarding);
    // Nothing of the meeting view is on screen: a command would act
    // unseen (and New Meeting would still be remembered as the page to
    // open next time).
    for (QAction *command : meetingCommands())
        command->setEnabled(false);
}

QList<QAction *> MainWindow::meetingCommands() const
{
    return {m_newMeetingAction, m_joinAction, m_reloadAction, m_toggleSidebarAction};
}

QSize MainWindow::initialSize(const QRect &available)
{
    return DefaultSize.boundedTo(available.size() - FrameAllowance).expandedTo(QSize(1, 1));
}

QSize MainWindow::minimumContentSize(const QRect &available, int menuBarHeight)
{
    return MinimumContentSize.boundedTo(available.size() - FrameAllowance - QSize(0, menuBarHeight))
        .expandedTo(QSize(1, 1));
}

void MainWindow::fitMinimumToScreen()
{
    const QScreen *current = screen();
    if (!current)
        return;
    const QSize minimum = minimumContentSize(current->availableGeometry(), menuBar()->sizeHint().height());
    if (centralWidget() && centralWidget()->minimumSize() != minimum)
        centralWidget()->setMinimumSize(minimum);
}

void MainWindow::followScreen(QScreen *screen)
{
    disconnect(m_screenGeometry);
    if (screen)
        m_screenGeometry =
            connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::fitMinimumToScreen);
    fitMinimumToScreen();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (QWindow *window = windowHandle(); window && !m_screenGeometry) {
        connect(window, &QWindow::screenChanged, this, &MainWindow::followScreen, Qt::UniqueConnection);
        followScreen(window->screen());
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && !m_quitting)
        Q_EMIT closeRequested();
}

void MainWindow::setContent(QWidget *content)
{
    content->setMinimumSize(MinimumContentSize);
    setCentralWidget(content);
    fitMinimumToScreen();
}

void MainWindow::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_newMeetingAction = fileMenu->addAction(QStringLiteral("New Meeting"));
    m_newMeetingAction->setObjectName(QStringLiteral("newMeetingAction"));
    m_newMeetingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newMeetingAction, &QAction::triggered, this, [this] { m_services.router->newMeeting(); });

    m_joinAction = fileMenu->addAction(QStringLiteral("Join by Link or Code\u2026"));
    m_joinAction->setObjectName(QStringLiteral("joinAction"));
    m_joinAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(m_joinAction, &QAction::triggered, this, [this] { m_services.router->focusJoinField(); });

    fileMenu->addSeparator();
    fileMenu->addAction(m_settingsAction);

    fileMenu->addSeparator();
    m_quitAction = fileMenu->addAction(QStringLiteral("Quit Tavlo"));
    m_quitAction->setObjectName(QStringLiteral("quitAction"));
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_quitAction->setIcon(Icons::icon(Icons::Symbol::Quit));
    connect(m_quitAction, &QAction::triggered, this, [this] {
        // Quitting closes every window; that is no "closed to the tray".
        m_quitting = true;
        QCoreApplication::quit();
    });

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(m_toggleSidebarAction);
    m_reloadAction = viewMenu->addAction(QStringLiteral("Reload Page"));
    m_reloadAction->setObjectName(QStringLiteral("reloadAction"));
    m_reloadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_reloadAction, &QAction::triggered, this, [this] { m_services.router->reload(); });

    // The call controls, shared with the tray: enabled while a call runs.
    if (CallControls *controls = m_services.web.callControls) {
        QMenu *callMenu = menuBar()->addMenu(QStringLiteral("&Call"));
        callMenu->setObjectName(QStringLiteral("callMenu"));
        for (const CallCommand command : AllCallCommands) {
            if (command == CallCommand::LeaveCall)
                callMenu->addSeparator();
            callMenu->addAction(controls->action(command));
        }
    }
}

} // namespace Tavlo
