/*
 * Returns the first ID in list order that isInstalled accepts, or nullopt for none or an empty
 * list.
 */
#include "gui/platform/DesktopApps.h"

namespace Tavlo {

std::optional<QString> DesktopApps::firstInstalled(const QStringList &desktopIds)
{
    for (const QString &id : desktopIds) {
        if (isInstalled(id))
            return id;
    }
    return std::nullopt;
}

} // namespace Tavlo
