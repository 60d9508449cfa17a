#pragma once

#include <QString>

#include <memory>

namespace Tavlo {

// Keeps the display from going to sleep while the user sits in a call. The
// identifier stands for one held inhibition; 0 means none was taken.
class PowerInhibitor
{
public:
    virtual ~PowerInhibitor() = default;

    // Takes an inhibition of idle display sleep, named with the reason text.
    // Returns its identifier, or 0 (and logs why) when none could be taken.
    virtual quint32 inhibit(const QString &reason) = 0;
    // Gives up an inhibition taken by inhibit(); unknown identifiers are
    // ignored.
    virtual void release(quint32 id) = 0;

    // The inhibitor of the platform Tavlo was built for.
    static std::unique_ptr<PowerInhibitor> createForPlatform();
};

} // namespace Tavlo
