/*
 * A plain SleepWatcher that never emits resumed, since nothing here watches for suspend.
 */
#include "gui/platform/SleepWatcher.h"

namespace Tavlo {

SleepWatcher *SleepWatcher::createForPlatform(QObject *parent)
{
    return new SleepWatcher(parent);
}

} // namespace Tavlo
