#include "gui/platform/GlobalShortcuts.h"

#include <QTimer>

namespace Tavlo {
namespace {

// Platforms without a known way to take keys from anywhere: the commands are
// reached from the command line and the menus.
class NoGlobalShortcuts final : public GlobalShortcuts
{
public:
    void registerShortcuts(const QList<Shortcut> &) override
    {
        QTimer::singleShot(0, this, &GlobalShortcuts::unavailable);
    }
};

} // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::createForPlatform()
{
    return std::make_unique<NoGlobalShortcuts>();
}

} // namespace Tavlo
