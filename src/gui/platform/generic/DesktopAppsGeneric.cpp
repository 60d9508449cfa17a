#include "gui/platform/DesktopApps.h"

namespace Tavlo {
namespace {

// Platforms without freedesktop.org desktop entries: no application can be
// found by entry ID, so nothing is offered that would need one.
class NoDesktopApps final : public DesktopApps
{
public:
    bool isInstalled(const QString &) override { return false; }
    bool launch(const QString &, const QList<QUrl> &) override { return false; }
};

} // namespace

DesktopApps &DesktopApps::shared()
{
    static NoDesktopApps apps;
    return apps;
}

} // namespace Tavlo
