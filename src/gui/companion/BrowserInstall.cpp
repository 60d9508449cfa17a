/*
 * Checks catalogue browsers against installed desktop entries through DesktopApps and starts a
 * chosen one on its install target. detected() and install() both go through installedEntry(), so
 * each check asks the desktop again.
 */
#include "gui/companion/BrowserInstall.h"

#include "gui/platform/DesktopApps.h"

namespace Tavlo::BrowserInstall {

std::optional<QString> installedEntry(const Browser &browser, DesktopApps &apps)
{
    return apps.firstInstalled(browser.desktopIds);
}

QList<Browser> detected(const QList<Browser> &catalogue, DesktopApps &apps)
{
    QList<Browser> found;
    for (const Browser &browser : catalogue) {
        if (installedEntry(browser, apps))
            found.append(browser);
    }
    return found;
}

QList<Browser> detected()
{
    return detected(all(), DesktopApps::shared());
}

bool install(const Browser &browser, DesktopApps &apps)
{
    const std::optional<QUrl> target = installTarget(browser);
    if (!target)
        return false;
    // Looked up again: the browser may have gone since its row was drawn.
    const std::optional<QString> entry = installedEntry(browser, apps);
    if (!entry)
        return false;
    // Returns launch()'s own result, with the target URL as the entry's only argument.
    return apps.launch(*entry, {*target});
}

} // namespace Tavlo::BrowserInstall
