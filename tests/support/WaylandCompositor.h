#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace Tavlo::Test {

// What the Wayland compositor of this session (WAYLAND_DISPLAY) offers: the
// interface names of its globals, asked over a connection of the test's own.
// Empty when there is no compositor to ask.
QByteArrayList waylandGlobals();

// Whether it offers xdg_activation_v1, the protocol through which a client
// window comes forward with the compositor's consent.
bool waylandCompositorActivates();

} // namespace Tavlo::Test
