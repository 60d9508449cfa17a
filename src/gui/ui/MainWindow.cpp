#include "gui/ui/MainWindow.h"

#include "core/app/MeetRouter.h"
#include "gui/web/MeetWebView.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

namespace Tavlo {

MainWindow::MainWindow(MeetRouter &router, SettingsStore &settings, QWidget *parent)
    : QMainWindow(parent), m_router(router), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Tavlo"));
    setObjectName(QStringLiteral("main"));
    MeetWebViewCoordinator::Services services = MeetWebViewCoordinator::Services::shared();
    services.router = &m_router;
    services.settings = &m_settings;
    setContent(new MeetWebView(std::move(services), this));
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
    connect(newMeeting, &QAction::triggered, this, [this] { m_router.newMeeting(); });

    QAction *join = fileMenu->addAction(QStringLiteral("Join by Link or Code\u2026"));
    join->setObjectName(QStringLiteral("joinAction"));
    join->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(join, &QAction::triggered, this, [this] { m_router.focusJoinField(); });

    fileMenu->addSeparator();
    QAction *quit = fileMenu->addAction(QStringLiteral("Quit Tavlo"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QAction *reload = viewMenu->addAction(QStringLiteral("Reload Page"));
    reload->setObjectName(QStringLiteral("reloadAction"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reload, &QAction::triggered, this, [this] { m_router.reload(); });
}

} // namespace Tavlo
