#include "gui/reminders/WindowActivator.h"

#include "gui/ui/TitledWindows.h"

#include <QApplication>
#include <QWidget>

namespace Tavlo {

WindowActivator &WindowActivator::shared()
{
    static WindowActivator activator;
    return activator;
}

void WindowActivator::activateApplication()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!isVisibleTitledWindow(window))
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

} // namespace Tavlo
