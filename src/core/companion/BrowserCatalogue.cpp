/*
 * Lists the browsers the companion extension can go into and tells the settings and walkthrough
 * screens what to show for each. Store listing addresses come from the build configuration and are
 * kept only when they are absolute http or https URLs. catalogue then gives each browser a store
 * address, the locally installed install page, or guidance text. all() builds that list once and
 * returns it on every call, and the other functions derive a button's text, its tooltip and the
 * no-install message from one entry.
 */
#include "core/companion/BrowserCatalogue.h"

#include "core/app/DataFiles.h"

#include "BuildConfig.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcCompanion, "tavlo.companion")

namespace Tavlo {

StoreListings StoreListings::configured()
{
    return {QString::fromUtf8(BuildConfig::ChromeStoreListing),
            QString::fromUtf8(BuildConfig::EdgeStoreListing),
            QString::fromUtf8(BuildConfig::FirefoxStoreListing)};
}

namespace BrowserInstall {
namespace {

// An empty setting quietly means no listing; anything else that is not an absolute http(s) address
// with a host, such as a relative path or a file URL, is dropped with a warning.
std::optional<QUrl> listingUrl(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCWarning(lcCompanion, "store listing \"%s\" is not an absolute web address; the browser gets none",
                  qUtf8Printable(text));
        return std::nullopt;
    }
    return url;
}

} // namespace

QList<Browser> catalogue(const StoreListings &listings, const std::optional<QUrl> &installPage)
{
    // Arc, Brave and Chromium reuse the Chrome listing below, so an empty Chrome setting leaves
    // all four without a store address.
    const std::optional<QUrl> chrome = listingUrl(listings.chrome);
    const std::optional<QUrl> edge = listingUrl(listings.edge);
    const std::optional<QUrl> firefox = listingUrl(listings.firefox);

    // Arc and Safari have no Linux build, so no desktop entry ever names
    // them; they stay in the list so that every platform shows one catalogue.
    QList<Browser> browsers{
        {QStringLiteral("chrome"),
         QStringLiteral("Google Chrome"),
         {QStringLiteral("google-chrome.desktop"), QStringLiteral("com.google.Chrome.desktop")},
         chrome,
         std::nullopt},
        {QStringLiteral("edge"),
         QStringLiteral("Microsoft Edge"),
         {QStringLiteral("microsoft-edge.desktop"), QStringLiteral("com.microsoft.Edge.desktop")},
         edge,
         std::nullopt},
        {QStringLiteral("firefox"),
         QStringLiteral("Firefox"),
         {QStringLiteral("firefox.desktop"), QStringLiteral("firefox-esr.desktop"),
          QStringLiteral("org.mozilla.firefox.desktop")},
         firefox,
         std::nullopt},
        {QStringLiteral("arc"), QStringLiteral("Arc"), {}, chrome, std::nullopt},
        {QStringLiteral("brave"),
         QStringLiteral("Brave"),
         {QStringLiteral("brave-browser.desktop"), QStringLiteral("brave-browser-beta.desktop"),
          QStringLiteral("brave-browser-nightly.desktop"), QStringLiteral("com.brave.Browser.desktop")},
         chrome,
         std::nullopt},
        {QStringLiteral("chromium"),
         QStringLiteral("Chromium"),
         {QStringLiteral("chromium.desktop"), QStringLiteral("chromium-browser.desktop"),
          QStringLiteral("org.chromium.Chromium.desktop")},
         chrome,
         std::nullopt},
        {QStringLiteral("safari"),
         QStringLiteral("Safari"),
         {},
         std::nullopt,
         QStringLiteral(
             "Safari extensions ship inside a signed app via TestFlight/App Store, so there is no "
             "one-click install yet. In Safari, open Settings \u2192 Extensions after installing a "
             "Safari build.")},
    };
    // Without a listing, a browser that runs here can still load the
    // companion by hand; the shipped page tells how.
    for (Browser &browser : browsers) {
        // Only browsers with desktop IDs get the page. With no Chrome listing, Chrome, Brave and
        // Chromium fall back to the install page, while Arc, which has no IDs, is left with no
        // target at all, and Safari keeps its guidance instead.
        if (!browser.storeURL && !browser.desktopIds.isEmpty())
            browser.installPageURL = installPage;
    }
    return browsers;
}

// Empty when DataFiles finds no installed copy of the page; otherwise a local file URL to it.
std::optional<QUrl> installedInstallPage()
{
    const QString page = DataFiles::locate(QStringLiteral("companion/install.html"));
    if (page.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(page);
}

std::optional<QUrl> installTarget(const Browser &browser)
{
    // A store listing wins over the install page when both are set.
    return browser.storeURL ? browser.storeURL : browser.installPageURL;
}

std::optional<QString> noInstallText(const Browser &browser)
{
    // Safari's guidance counts as something to show, so it gets no message here. An entry with
    // nothing at all and no desktop IDs is one that cannot run on this system.
    if (installTarget(browser) || browser.guidance)
        return std::nullopt;
    if (browser.desktopIds.isEmpty())
        return QStringLiteral("Not available for this system.");
    return QStringLiteral("Not in a store yet, and the companion's install page is not installed with "
                          "this Tavlo (share/tavlo/companion/).");
}

QString installButtonText(const Browser &browser)
{
    // Entries that have only the install page and entries that have nothing at all both read "How
    // to install".
    return browser.storeURL ? QStringLiteral("Install") : QStringLiteral("How to install");
}

const QList<Browser> &all()
{
    // Built on the first call and kept for the rest of the process, so a listing or data file that
    // changes later is not seen.
    static const QList<Browser> browsers = catalogue(StoreListings::configured(), installedInstallPage());
    return browsers;
}

QString installToolTip(const Browser &browser)
{
    // A browser with neither address falls through to the listing wording as well.
    if (!browser.storeURL && browser.installPageURL)
        return QStringLiteral("Open the companion's install page in ") + browser.name;
    return QStringLiteral("Open the ") + browser.name + QStringLiteral(" extension listing");
}

QString settingsIntroText()
{
    return QStringLiteral(
        "Install the Tavlo companion so Meet links clicked in your browser open here instead of a tab.");
}

QString settingsEmptyText()
{
    return QStringLiteral("No supported browser detected (Chrome, Edge, Firefox, Brave, Chromium).");
}

QString walkthroughHeaderTitle()
{
    return QStringLiteral("Browser companion");
}

QString walkthroughHeaderCaption()
{
    return QStringLiteral(
        "Optional \u2014 Meet links clicked in your browser open in Tavlo instead of a tab.");
}

QString walkthroughEmptyText()
{
    return QStringLiteral("No supported browser detected on this computer.");
}

} // namespace BrowserInstall
} // namespace Tavlo
