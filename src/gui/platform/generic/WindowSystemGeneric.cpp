#include "gui/platform/WindowSystem.h"

namespace Tavlo {
namespace {

// Desktops without a known way to ask: trust Qt's window flags and assume a
// compositor, as every current desktop system outside X11 has one.
class GenericWindowSystem final : public WindowSystem
{
public:
    bool placesOwnWindows() const override { return true; }
    bool blendsTranslucentWindows() const override { return true; }
    void showOnAllDesktops(QWindow *) const override {}
};

} // namespace

std::unique_ptr<WindowSystem> WindowSystem::createForPlatform()
{
    return std::make_unique<GenericWindowSystem>();
}

} // namespace Tavlo
