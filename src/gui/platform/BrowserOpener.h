#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace Tavlo {

// Opens web addresses in the user's default browser and says whether that
// worked. The answer comes later, on the event loop: finding the browser
// and starting it takes another process, and nothing on the GUI thread
// waits for one. Nothing of the address is ever written to a log or to
// standard error (a sign-in address carries its state).
class BrowserOpener
{
public:
    // opened: false when no browser could be started for the address.
    using Done = std::function<void(bool opened)>;

    virtual ~BrowserOpener() = default;

    // done is called once; context ends the wait when it is destroyed.
    virtual void open(const QUrl &url, QObject *context, Done done) = 0;

    // The one for the platform Tavlo was built for.
    static BrowserOpener &shared();
};

} // namespace Tavlo
