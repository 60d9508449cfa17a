#pragma once

#include "gui/platform/SleepWatcher.h"

#include <QDBusConnection>

namespace Tavlo {

// logind's PrepareForSleep signal on the system bus: false means the
// computer has just woken up. Only a signal subscription, so nothing waits
// for logind; without a system bus (some containers) nothing is reported.
class SleepWatcherLogind final : public SleepWatcher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepWatcherLogind)

public:
    explicit SleepWatcherLogind(QDBusConnection bus, QObject *parent = nullptr);
    ~SleepWatcherLogind() override;

    bool isWatching() const { return m_watching; }

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};

} // namespace Tavlo
