#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Tavlo::Web {

// One brand of the user-agent client hints ("Chromium" and its version).
struct Brand
{
    QString name;
    QString version;

    bool operator==(const Brand &other) const = default;
};

// What Tavlo's pages are told about the browser they run in, on every
// surface (the User-Agent header, navigator.userAgent, the Sec-CH-UA headers
// and navigator.userAgentData). It is derived from the Chromium inside the
// running Qt WebEngine, so the version a page reads agrees with the features
// it finds, and it says "Chromium" as Debian's Chromium package does.
struct BrowserIdentity
{
    QString userAgent;
    // "122" and "122.0.6261.171".
    QString majorVersion;
    QString fullVersion;
    // In the order a page sees them, with the made-up "grease" brand that
    // Chromium adds so that servers do not depend on an exact list.
    QList<Brand> brands;
    QList<Brand> fullVersionList;
    QString platform = QStringLiteral("Linux");
    // Chrome on Linux reports no operating system version.
    QString platformVersion;
    QString architecture;
    QString bitness;
    bool mobile = false;

    // A full Chromium version ("122.0.6261.171") and a CPU architecture as
    // QSysInfo::currentCpuArchitecture() names it ("x86_64", "arm64").
    static BrowserIdentity fromEngine(const QString &chromiumVersion, const QString &cpuArchitecture);

    // The Sec-CH-UA and Sec-CH-UA-Full-Version-List header values:
    // "Chromium";v="122", "Not(A:Brand";v="24".
    static QString brandHeader(const QList<Brand> &brands);
    QString mobileHeader() const { return mobile ? QStringLiteral("?1") : QStringLiteral("?0"); }
    // A structured-header string: "Linux".
    static QString quoted(const QString &value);
};

// Google's account pages refuse sign-in from browsers they take for embedded
// frameworks; the identity that other Qt WebEngine browsers found Google to
// accept there is Firefox's. It has no client hints and no userAgentData.
inline constexpr char GoogleAccountsUserAgent[] =
    "Mozilla/5.0 (X11; Linux x86_64; rv:140.0) Gecko/20100101 Firefox/140.0";

// The host whose pages get the Firefox identity when the setting allows it.
bool isGoogleAccountsHost(const QString &host);

// The Accept-Language list from the desktop's UI languages, most preferred
// first ("de-DE", "de", "en-US", "en"): each language followed by its base
// language unless that comes later anyway, English at the end as the last
// resort Chromium adds too, no duplicates. Never empty.
QStringList acceptLanguages(const QStringList &uiLanguages);

// The script that runs at the start of every document of the meeting view
// (in the page's own world, before the page's scripts). On an engine without
// client hints of its own (`engineHasClientHints` false) it gives
// navigator.userAgentData the identity's values; with `accountsAsFirefox` it
// makes navigator on Google's account pages agree with the Firefox
// User-Agent header sent there. Everywhere it takes picture-in-picture out
// of the page's reach: the engine has no window to show it in.
QString identityScript(const BrowserIdentity &identity, bool engineHasClientHints, bool accountsAsFirefox);

} // namespace Tavlo::Web
