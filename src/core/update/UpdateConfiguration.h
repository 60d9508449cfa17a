#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Tavlo {

// Where updates are announced and the key their announcements are signed
// with, both fixed when Tavlo is built (TAVLO_UPDATE_FEED_URL and
// TAVLO_UPDATE_PUBLIC_KEY). An ordinary build leaves both empty and runs no
// updater.
struct UpdateConfiguration
{
    QString feedUrl;
    // Base64 of the 32-byte Ed25519 public key.
    QString publicKey;

    static UpdateConfiguration fromBuild();
};

enum class UpdaterDecision
{
    Start,
    NoFeed,
    Sandboxed,
    NoPublicKey,
    // Configured, but with something no updater could work with.
    UnusableFeedUrl,
    UnusablePublicKey,
};

// Whether the environment says Tavlo runs inside a sandbox whose own update
// channel owns updates: the system's sandbox variable, Flatpak or Snap.
bool runsInSandbox(const QProcessEnvironment &environment);

// Whether an updater should run for this configuration and environment.
UpdaterDecision decideUpdater(const UpdateConfiguration &configuration,
                              const QProcessEnvironment &environment);

} // namespace Tavlo
