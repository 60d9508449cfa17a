#pragma once

#include <QString>

namespace Tavlo {

// Brings the application in front of all others. The reminder engine lives in
// the core library, which knows no windows; the GUI supplies the real one.
class AppActivator
{
public:
    virtual ~AppActivator() = default;

    // activationToken: the desktop's permission to come forward, when the
    // request came from outside the application (a later launch, a button
    // of a desktop notification); empty when there is none.
    virtual void activateApplication(const QString &activationToken) = 0;
    void activateApplication() { activateApplication(QString()); }
};

} // namespace Tavlo
