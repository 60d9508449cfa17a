#pragma once

#include "core/companion/BrowserCatalogue.h"

#include <QList>
#include <QString>

#include <optional>

namespace Tavlo {

class DesktopApps;

namespace BrowserInstall {

// The first of the browser's desktop entries that is installed. Asks the
// desktop every time.
std::optional<QString> installedEntry(const Browser &browser, DesktopApps &apps);

// The browsers of the catalogue that are installed, in catalogue order.
QList<Browser> detected(const QList<Browser> &catalogue, DesktopApps &apps);
// The same for the whole catalogue on this desktop.
QList<Browser> detected();

// Opens the browser's companion listing, or without one the companion's
// install page, in that browser (not the default one). Does nothing,
// silently, when the browser has neither, is no longer installed or cannot
// be started; there is no fallback. Returns whether the browser was
// started.
bool install(const Browser &browser, DesktopApps &apps);

} // namespace BrowserInstall
} // namespace Tavlo
