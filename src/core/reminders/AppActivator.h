#pragma once

namespace Tavlo {

// Brings the application in front of all others. The reminder engine lives in
// the core library, which knows no windows; the GUI supplies the real one.
class AppActivator
{
public:
    virtual ~AppActivator() = default;
    virtual void activateApplication() = 0;
};

} // namespace Tavlo
