#include "gui/platform/SessionBus.h"

namespace Tavlo::SessionBus {

// Platforms without a session bus have nothing to wait for.
void connectInBackground() {}

bool isSettled()
{
    return true;
}

void whenSettled(QObject *context, std::function<void()> then)
{
    if (context)
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

} // namespace Tavlo::SessionBus
