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
    // The companion's own install page, for a browser that runs on Linux and
    // has no listing: its button becomes "How to install".
    std::optional<QUrl> installPageURL = std::nullopt;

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
// absolute http(s) address counts as none (and is logged). The install page
// goes to every browser with a Linux build that has no listing.
QList<Browser> catalogue(const StoreListings &listings,
                         const std::optional<QUrl> &installPage = std::nullopt);

// The install page shipped with the companion (share/tavlo/companion/
// install.html in Tavlo's data folders), when it is installed.
std::optional<QUrl> installedInstallPage();

// What the browser's row offers: a listing, else the install page, else
// nothing.
std::optional<QUrl> installTarget(const Browser &browser);

// Why the browser's row has no button, when it has neither a listing nor
// the install page: a row never leaves the user guessing. Nothing when it
// has a button, or guidance of its own that says it.
std::optional<QString> noInstallText(const Browser &browser);

// The button's text and tooltip: "Install" and "Open the <name> extension
// listing" for a listing; "How to install" and "Open the companion's install
// page in <name>" for the install page.
QString installButtonText(const Browser &browser);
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
