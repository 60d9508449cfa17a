/*
 * Builds the update configuration from the values fixed at build time and decides, from it and the
 * process environment, whether an updater may run and, if not, why.
 */
#include "core/update/UpdateConfiguration.h"

#include "BuildConfig.h"
#include "core/update/UpdateSignature.h"

#include <QUrl>

namespace Tavlo {

UpdateConfiguration UpdateConfiguration::fromBuild()
{
    return {QString::fromUtf8(BuildConfig::UpdateFeedUrl), QString::fromUtf8(BuildConfig::UpdatePublicKey)};
}

bool runsInSandbox(const QProcessEnvironment &environment)
{
    // Any one of these variables set to a non-empty value counts; a variable that is set but empty
    // counts as absent.
    static const char *const variables[] = {"APP_SANDBOX_CONTAINER_ID", "FLATPAK_ID", "SNAP"};
    for (const char *name : variables) {
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return true;
    }
    return false;
}

UpdaterDecision decideUpdater(const UpdateConfiguration &configuration,
                              const QProcessEnvironment &environment)
{
    // The order of the checks decides which reason is reported: no feed wins even in a sandbox,
    // and a sandbox is reported before a missing key. Only after that are the URL and the key
    // themselves checked.
    if (configuration.feedUrl.isEmpty())
        return UpdaterDecision::NoFeed;
    if (runsInSandbox(environment))
        return UpdaterDecision::Sandboxed;
    if (configuration.publicKey.isEmpty())
        return UpdaterDecision::NoPublicKey;

    // Parsed strictly, as UpdateChecker's constructor also does, so the URL accepted here is the
    // one that is fetched.
    const QUrl feed(configuration.feedUrl, QUrl::StrictMode);
    if (!feed.isValid() ||
        (feed.scheme() != QLatin1String("https") && feed.scheme() != QLatin1String("http")) ||
        feed.host().isEmpty())
        return UpdaterDecision::UnusableFeedUrl;
    if (!UpdateSignature::decodePublicKey(configuration.publicKey))
        return UpdaterDecision::UnusablePublicKey;
    return UpdaterDecision::Start;
}

} // namespace Tavlo
