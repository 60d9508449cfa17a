#pragma once

#include <QObject>

#include <functional>

namespace Tavlo::SessionBus {

// The desktop's session bus, connected on a thread of its own. Where no bus
// address is set (a bare window manager, a remote X session), the first
// connection starts a bus daemon for the display, which takes seconds; Qt
// makes every thread that asks for the session bus wait for that. Tavlo's
// own D-Bus users therefore take the session bus only once this attempt has
// finished, connected or not, and the window and the first page load go
// ahead meanwhile.

// Starts the attempt; later calls do nothing.
void connectInBackground();
// Whether the attempt has finished; after that, QDBusConnection::sessionBus()
// answers at once.
bool isSettled();
// Runs then on context's thread once the attempt has finished (starting it
// when nobody has): later, never before this returns, and not at all once
// context is gone.
void whenSettled(QObject *context, std::function<void()> then);

} // namespace Tavlo::SessionBus
