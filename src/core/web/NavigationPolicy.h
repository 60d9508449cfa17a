#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace Tavlo::Web {

// Schemes that belong to other applications (mail, phone, messages, calls):
// handed to the system, never loaded in the meeting view.
QStringList externalSchemes();

// What the meeting view does with a navigation. Rows are checked in this
// order; the first that applies wins.
enum class NavigationRule
{
    NoUrl,          // cancel
    OAuthRedirect,  // cancel, exchange the code
    Web,            // allow: every web page stays in the embedded view
    AppScheme,      // cancel: links to Tavlo's own scheme inside pages are ignored
    ExternalScheme, // cancel, hand the URL to the system
    Other,          // cancel
};

struct NavigationDecision
{
    NavigationRule rule = NavigationRule::NoUrl;
    bool allow = false;
    // The authorization code, for OAuthRedirect.
    std::optional<QString> code;
};

// Recognises the loopback redirect of a sign-in in progress.
using RedirectCodeReader = std::function<std::optional<QString>(const QUrl &)>;

NavigationDecision decideNavigation(const QUrl &url, const RedirectCodeReader &codeFromRedirect);

// Where a page that asks for a new window (target="_blank", window.open)
// goes. Tavlo never makes a second window.
enum class NewWindowPlacement
{
    ThisView,       // load it in the meeting view
    DefaultBrowser, // hand it to the desktop's browser
    Nowhere,        // the navigation decision cancelled it
};

struct NewWindowDecision
{
    // The same decision as for any navigation, side effects included.
    NavigationDecision navigation;
    NewWindowPlacement placement = NewWindowPlacement::Nowhere;
};

// A new window is first decided like any navigation. A web page it may show
// opens in this view, except during a call: replacing the call with a help
// page or a document would end it, so pages off the meeting host then go to
// the default browser.
NewWindowDecision decideNewWindow(const QUrl &url, const RedirectCodeReader &codeFromRedirect, bool inCall);

// Camera and microphone are granted to the provider's own sites and to hosts
// below its API domain, denied everywhere else (never asked).
bool isMediaCaptureAllowedHost(const QString &host);

// Alerts that pages raise when a link to another application fails to open;
// they would only confuse.
bool isBenignAlert(const QString &message);

// Failed page loads are retried, a bounded number of times over the life of
// the view, after a short pause.
namespace LoadRetry {
inline constexpr int MaxRetries = 2;
inline constexpr std::chrono::milliseconds Delay{1500};
inline constexpr std::chrono::seconds LoadTimeout{60};

// Whether one more retry is allowed after this many retries.
inline bool mayRetry(int retriesSoFar)
{
    return retriesSoFar < MaxRetries;
}
} // namespace LoadRetry

} // namespace Tavlo::Web
