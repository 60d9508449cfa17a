#include "gui/reminders/WindowActivator.h"

#include "gui/platform/WindowSystem.h"
#include "gui/ui/TitledWindows.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>

namespace Tavlo {

WindowActivator::WindowActivator(std::unique_ptr<WindowSystem> windowSystem, QObject *parent)
    : QObject(parent), m_windowSystem(std::move(windowSystem))
{}

WindowActivator::~WindowActivator() = default;

WindowActivator &WindowActivator::shared()
{
    static WindowActivator *activator = new WindowActivator(WindowSystem::createForPlatform());
    return *activator;
}

void WindowActivator::activateApplication(const QString &activationToken)
{
    // One window takes the keyboard: a desktop's activation token is good
    // for one activation only.
    QWidget *front = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Closed to the tray, Tavlo has no window on screen: coming to the front
    // (a reminder's Join now, a link handed over, a second launch) brings
    // the main window back, or the user would see nothing happen.
    if (std::none_of(windows.cbegin(), windows.cend(), isVisibleTitledWindow)) {
        for (QWidget *window : windows) {
            if (qobject_cast<QMainWindow *>(window) && window->isHidden() &&
                window->objectName() == QLatin1String("main")) {
                window->show();
                break;
            }
        }
    }
    for (QWidget *window : windows) {
        if (!isVisibleTitledWindow(window))
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        if (!front || (!qobject_cast<QMainWindow *>(front) && qobject_cast<QMainWindow *>(window)))
            front = window;
    }
    if (front)
        m_windowSystem->activate(front->windowHandle(), activationToken);
    Q_EMIT activationRequested(front, activationToken);
}

} // namespace Tavlo
