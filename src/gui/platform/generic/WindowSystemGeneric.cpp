#include "gui/platform/WindowSystem.h"

#include <QString>
#include <QWindow>

namespace Tavlo {
namespace {

// Desktops without a known way to ask: trust Qt's window flags and assume a
// compositor, as every current desktop system outside X11 has one.
class GenericWindowSystem final : public WindowSystem
{
public:
    bool placesOwnWindows() const override { return true; }
    bool keepsWindowsAbove() const override { return true; }
    bool blendsTranslucentWindows() const override { return true; }
    void showOnAllDesktops(QWindow *) const override {}

    void activate(QWindow *window, const QString &) const override
    {
        if (!window)
            return;
        window->raise();
        window->requestActivate();
    }
};

} // namespace

std::unique_ptr<WindowSystem> WindowSystem::createForPlatform()
{
    return std::make_unique<GenericWindowSystem>();
}

QString WindowSystem::takeLaunchActivationToken()
{
    return {};
}

} // namespace Tavlo
