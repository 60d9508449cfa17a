#include "gui/platform/PowerInhibitor.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPower, "tavlo.power")

namespace Tavlo {
namespace {

// Platforms without a known way to keep the display awake: calls go on
// without it, as when the desktop refuses.
class NoPowerInhibitor final : public PowerInhibitor
{
public:
    void inhibit(const QString &, Done done) override
    {
        qCInfo(lcPower, "display sleep cannot be prevented on this platform");
        if (done)
            done(0);
    }
    void release(quint32) override {}
};

} // namespace

std::unique_ptr<PowerInhibitor> PowerInhibitor::createForPlatform()
{
    return std::make_unique<NoPowerInhibitor>();
}

} // namespace Tavlo
