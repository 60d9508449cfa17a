#include "gui/ui/TitledWindows.h"

#include <QWidget>

namespace Tavlo {

bool hasTitleBar(Qt::WindowFlags flags)
{
    const Qt::WindowType type = Qt::WindowType(int(flags & Qt::WindowType_Mask));
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    if (flags.testFlag(Qt::FramelessWindowHint))
        return false;
    // A customised frame has a title bar only when it asks for one.
    if (flags.testFlag(Qt::CustomizeWindowHint) && !flags.testFlag(Qt::WindowTitleHint))
        return false;
    return true;
}

bool isVisibleTitledWindow(const QWidget *widget)
{
    return widget && widget->isWindow() && widget->isVisible() && hasTitleBar(widget->windowFlags());
}

} // namespace Tavlo
