#pragma once

#include <QByteArray>
#include <QStringList>

namespace Tavlo::Test {

class LocalWebServer;

// Before the application object of a test that runs the web engine: the
// engine's sandbox cannot run as root, and without a display server the
// offscreen platform still runs the engine (its pictures are blank).
void prepareWebEngineProcess();

// Leads the host names to `sites` inside this process's web engine only,
// whose certificate is accepted here only; `moreFlags` are added too. Call it
// before the engine starts (the first web view or profile).
void routeHostsToSites(const LocalWebServer &sites, const QStringList &hosts,
                       const QByteArray &moreFlags = {});

} // namespace Tavlo::Test
