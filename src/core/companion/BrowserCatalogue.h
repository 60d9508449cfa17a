#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Tavlo {

// One browser that can receive the companion extension. Lists of browsers
// are keyed by id.
struct Browser
{
    QString id;   // short, lower case, unique in the catalogue
    QString name; // display name
    // Desktop entry IDs under which the browser may be installed, in search
    // order (distribution packages first, then Flatpak).
    QStringList desktopIds;
    std::optional<QUrl> storeURL; // the companion's listing for this browser
    std::optional<QString> guidance;

    friend bool operator==(const Browser &, const Browser &) = default;
};

// The companion's store listings, as configured when Tavlo is built. An
// empty text means the browser has no listing.
struct StoreListings
{
    QString chrome;
    QString edge;
    QString firefox;

    static StoreListings configured();
};

namespace BrowserInstall {

// The catalogue for the configured listings, built once.
const QList<Browser> &all();
// The catalogue for the given listings. A listing that is not a valid
// absolute http(s) address counts as none (and is logged).
QList<Browser> catalogue(const StoreListings &listings);

// The Install button's tooltip: "Open the <name> extension listing".
QString installToolTip(const Browser &browser);

// The settings section's texts.
QString settingsIntroText();
QString settingsEmptyText();

// The walkthrough panel's texts.
QString walkthroughHeaderTitle();
QString walkthroughHeaderCaption();
QString walkthroughEmptyText();

} // namespace BrowserInstall
} // namespace Tavlo
