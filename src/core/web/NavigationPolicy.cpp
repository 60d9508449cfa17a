/*
 * Decides what the meeting view does with a navigation or a new-window request, and answers two
 * smaller questions about media-capture hosts and alert texts. decideNavigation walks a fixed
 * table in order and returns the first row whose test applies; decideNewWindow reuses that
 * decision and only adds where an allowed page opens.
 */
#include "core/web/NavigationPolicy.h"

#include "core/app/AppInfo.h"
#include "core/app/MeetRouter.h"

#include <array>

namespace Tavlo::Web {

QStringList externalSchemes()
{
    static const QStringList schemes = {QStringLiteral("mailto"), QStringLiteral("tel"),
                                        QStringLiteral("sms"), QStringLiteral("facetime"),
                                        QStringLiteral("facetime-audio")};
    return schemes;
}

namespace {

struct Row
{
    NavigationRule rule;
    bool allow;
    // Only the OAuthRedirect row writes code; the others leave it empty.
    bool (*applies)(const QUrl &url, const RedirectCodeReader &reader, std::optional<QString> &code);
};

// The decision table, in the order the rows are checked.
constexpr std::array<Row, 6> Table{{
    {NavigationRule::NoUrl, false,
     [](const QUrl &url, const RedirectCodeReader &, std::optional<QString> &) {
         return url.isEmpty() || !url.isValid();
     }},
    {NavigationRule::OAuthRedirect, false,
     [](const QUrl &url, const RedirectCodeReader &reader, std::optional<QString> &code) {
         // With an empty reader this row never applies.
         if (!reader)
             return false;
         // The reader sees every valid URL before the Web row, so a loopback http redirect is
         // cancelled and its code taken instead of being loaded as a page.
         code = reader(url);
         return code.has_value();
     }},
    {NavigationRule::Web, true,
     [](const QUrl &url, const RedirectCodeReader &, std::optional<QString> &) {
         return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
     }},
    {NavigationRule::AppScheme, false,
     [](const QUrl &url, const RedirectCodeReader &, std::optional<QString> &) {
         return url.scheme() == QLatin1String(MeetRouter::AppScheme);
     }},
    {NavigationRule::ExternalScheme, false,
     [](const QUrl &url, const RedirectCodeReader &, std::optional<QString> &) {
         return externalSchemes().contains(url.scheme());
     }},
    {NavigationRule::Other, false,
     [](const QUrl &, const RedirectCodeReader &, std::optional<QString> &) {
         return true;
     }},
}};

} // namespace

NavigationDecision decideNavigation(const QUrl &url, const RedirectCodeReader &codeFromRedirect)
{
    for (const Row &row : Table) {
        // Fresh for each row, so a code reaches the decision only from the row that returns it.
        std::optional<QString> code;
        if (row.applies(url, codeFromRedirect, code))
            return NavigationDecision{row.rule, row.allow, std::move(code)};
    }
    // The Other row always applies, so the loop returns first; this default would be NoUrl, not
    // allowed.
    return {};
}

NewWindowDecision decideNewWindow(const QUrl &url, const RedirectCodeReader &codeFromRedirect, bool inCall)
{
    NewWindowDecision decision;
    decision.navigation = decideNavigation(url, codeFromRedirect);
    // Cancelled navigations, the OAuth redirect included, open nowhere; the reader has already run
    // for them.
    if (!decision.navigation.allow)
        decision.placement = NewWindowPlacement::Nowhere;
    else if (inCall && !MeetRouter::isMeetHost(url.host()))
        decision.placement = NewWindowPlacement::DefaultBrowser;
    else
        decision.placement = NewWindowPlacement::ThisView;
    return decision;
}

bool isMediaCaptureAllowedHost(const QString &host)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    const QString root = QString::fromLatin1(AppInfo::ProviderRootDomain);
    const QString api = QString::fromLatin1(AppInfo::ApiDomain);
    // The leading dot keeps a host that merely ends with the root's letters from matching; the API
    // domain itself, unlike the root, matches only through a subdomain.
    return h == root || h.endsWith(QLatin1Char('.') + root) || h.endsWith(QLatin1Char('.') + api);
}

bool isBenignAlert(const QString &message)
{
    static const std::array<QLatin1String, 4> markers = {
        QLatin1String("uri://"), QLatin1String("unknown scheme"), QLatin1String("cannot open"),
        QLatin1String("no application")};
    // Markers are matched as substrings anywhere in the lowercased message, so case in the alert
    // text does not matter.
    const QString lower = message.toLower();
    for (const QLatin1String &marker : markers) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

} // namespace Tavlo::Web
