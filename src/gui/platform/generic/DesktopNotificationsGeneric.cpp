#include "gui/platform/DesktopNotifications.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotifications, "tavlo.notifications")

namespace Tavlo {
namespace {

// Platforms without a known notification service: reminders show in
// Tavlo's own windows only.
class NoDesktopNotifications final : public DesktopNotifications
{
public:
    quint32 notify(const Notification &, quint32) override
    {
        if (!m_reported) {
            m_reported = true;
            qCInfo(lcNotifications, "desktop notifications are not available on this platform");
        }
        return 0;
    }
    void close(quint32) override {}

private:
    bool m_reported = false;
};

} // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::createForPlatform()
{
    return std::make_unique<NoDesktopNotifications>();
}

} // namespace Tavlo
