#include "gui/ui/MainWindow.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStackedWidget>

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
    resize(DefaultSize);
    connect(m_services.settings, &SettingsStore::onboardingCompletedChanged, this,
            &MainWindow::applyOnboardingGate);
    applyOnboardingGate();
}

void MainWindow::applyOnboardingGate()
{
    if (m_services.settings->onboardingCompleted()) {
        if (!m_content) {
            // The web view loads its page as it is made, so it is made only now.
            m_content = new ContentView(m_services, m_toggleSidebarAction, m_settingsAction, m_stack);
            connect(m_toggleSidebarAction, &QAction::triggered, m_content, &ContentView::toggleSidebar);
            m_stack->addWidget(m_content);
        }
        m_stack->setCurrentWidget(m_content);
        if (m_onboarding) {
            m_stack->removeWidget(m_onboarding);
            // The walkthrough may be completing from its own handler.
            m_onboarding->deleteLater();
            m_onboarding = nullptr;
        }
        m_toggleSidebarAction->setEnabled(true);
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
    m_toggleSidebarAction->setEnabled(false);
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
}

void MainWindow::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *newMeeting = fileMenu->addAction(QStringLiteral("New Meeting"));
    newMeeting->setObjectName(QStringLiteral("newMeetingAction"));
    newMeeting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newMeeting, &QAction::triggered, this, [this] { m_services.router->newMeeting(); });

    QAction *join = fileMenu->addAction(QStringLiteral("Join by Link or Code\u2026"));
    join->setObjectName(QStringLiteral("joinAction"));
    join->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(join, &QAction::triggered, this, [this] { m_services.router->focusJoinField(); });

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
    QAction *reload = viewMenu->addAction(QStringLiteral("Reload Page"));
    reload->setObjectName(QStringLiteral("reloadAction"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reload, &QAction::triggered, this, [this] { m_services.router->reload(); });
}

} // namespace Tavlo
