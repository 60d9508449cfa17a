#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Tavlo {

// Keeps the display from going to sleep while the user sits in a call. The
// identifier stands for one held inhibition; 0 means none was taken.
//
// Neither call waits for the desktop: a desktop service that owns its name
// but does not answer must not freeze the window at the start of a call.
// Requests reach the desktop in the order they are made.
class PowerInhibitor
{
public:
    // Called once with the identifier of the inhibition taken, or 0 (after a
    // log line saying why) when none could be taken. Never called after the
    // inhibitor is gone.
    using Done = std::function<void(quint32 id)>;

    virtual ~PowerInhibitor() = default;

    // Asks for an inhibition of idle display sleep, named with the reason
    // text; the answer comes through done, on this thread.
    virtual void inhibit(const QString &reason, Done done) = 0;
    // Gives up an inhibition that inhibit() reported; unknown identifiers are
    // ignored.
    virtual void release(quint32 id) = 0;

    // The inhibitor of the platform Tavlo was built for.
    static std::unique_ptr<PowerInhibitor> createForPlatform();
};

} // namespace Tavlo
