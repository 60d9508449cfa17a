/*
 * Sets environment variables that the web engine reads when it starts, so each must run before the
 * first web view or profile exists.
 */
#include "support/WebEngineTest.h"

#include "support/LocalWebServer.h"

#include <QtGlobal>

namespace Tavlo::Test {

void prepareWebEngineProcess()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void routeHostsToSites(const LocalWebServer &sites, const QStringList &hosts, const QByteArray &moreFlags)
{
    // Flags already set in the environment come first, then moreFlags, then the resolver rules in
    // quotes as a single flag value.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!moreFlags.isEmpty())
        flags += ' ' + moreFlags;
    flags += " --ignore-certificate-errors --host-resolver-rules=\"" +
             sites.hostResolverRules(hosts).toUtf8() + '"';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace Tavlo::Test
