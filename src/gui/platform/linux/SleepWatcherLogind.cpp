#include "gui/platform/linux/SleepWatcherLogind.h"

#include <QDBusError>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSleep, "tavlo.sleep")

namespace Tavlo {

namespace {
constexpr char Path[] = "/org/freedesktop/login1";
constexpr char Interface[] = "org.freedesktop.login1.Manager";
constexpr char Signal[] = "PrepareForSleep";
} // namespace

SleepWatcherLogind::SleepWatcherLogind(QDBusConnection bus, QObject *parent)
    : SleepWatcher(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        qCInfo(lcSleep, "no system bus: waking from suspend is not noticed");
        return;
    }
    // No service name: naming one would make Qt look up its owner and wait
    // for the answer. A stray signal only brings an early listing, which
    // the listing schedule spaces out.
    m_watching = m_bus.connect(QString(), QLatin1String(Path), QLatin1String(Interface),
                               QLatin1String(Signal), this, SLOT(onPrepareForSleep(bool)));
    if (!m_watching)
        qCWarning(lcSleep, "cannot watch logind's PrepareForSleep: %s",
                  qPrintable(m_bus.lastError().message()));
}

SleepWatcherLogind::~SleepWatcherLogind()
{
    if (m_watching)
        m_bus.disconnect(QString(), QLatin1String(Path), QLatin1String(Interface), QLatin1String(Signal),
                         this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatcherLogind::onPrepareForSleep(bool goingToSleep)
{
    if (goingToSleep)
        return;
    qCInfo(lcSleep, "woke from suspend");
    Q_EMIT resumed();
}

SleepWatcher *SleepWatcher::createForPlatform(QObject *parent)
{
    return new SleepWatcherLogind(QDBusConnection::systemBus(), parent);
}

} // namespace Tavlo
