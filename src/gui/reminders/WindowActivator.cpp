#include "gui/reminders/WindowActivator.h"

#include <QApplication>
#include <QWidget>

namespace Tavlo {
namespace {

bool isTitledWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace

WindowActivator &WindowActivator::shared()
{
    static WindowActivator activator;
    return activator;
}

void WindowActivator::activateApplication()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || !isTitledWindow(window))
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

} // namespace Tavlo
