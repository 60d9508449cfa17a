#include "gui/ui/MainWindow.h"

#include "core/app/MeetRouter.h"
#include "gui/ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

namespace Tavlo {

MainWindow::MainWindow(ContentView::Services services, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services))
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

    m_content = new ContentView(m_services, m_toggleSidebarAction, m_settingsAction, this);
    connect(m_toggleSidebarAction, &QAction::triggered, m_content, &ContentView::toggleSidebar);
    setContent(m_content);
    buildMenus();
    resize(DefaultSize);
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
    QAction *quit = fileMenu->addAction(QStringLiteral("Quit Tavlo"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(m_toggleSidebarAction);
    QAction *reload = viewMenu->addAction(QStringLiteral("Reload Page"));
    reload->setObjectName(QStringLiteral("reloadAction"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reload, &QAction::triggered, this, [this] { m_services.router->reload(); });
}

} // namespace Tavlo
