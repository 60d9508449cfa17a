#include "gui/platform/ScreenCastService.h"

namespace Tavlo {

namespace {

// The web engine's own capture serves everywhere else.
class ScreenCastServiceGeneric final : public ScreenCastService
{
public:
    bool sharesScreens() override { return false; }
    QUrl channelUrl() override { return {}; }
};

} // namespace

ScreenCastService &ScreenCastService::shared()
{
    static ScreenCastServiceGeneric service;
    return service;
}

} // namespace Tavlo
