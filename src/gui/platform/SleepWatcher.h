#pragma once

#include <QObject>

namespace Tavlo {

// Tells when the computer has woken from suspend: meetings may have been
// added or moved meanwhile, and timers stood still.
class SleepWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepWatcher)

public:
    using QObject::QObject;
    ~SleepWatcher() override = default;

    // The watcher of the platform Tavlo was built for. Where the platform's
    // service is missing it never reports anything.
    static SleepWatcher *createForPlatform(QObject *parent);

Q_SIGNALS:
    void resumed();
};

} // namespace Tavlo
