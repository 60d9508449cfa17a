#pragma once

#include <QtGlobal>

namespace Tavlo::Platform {

// Whether the process at the other end of a connected local socket runs as
// the same user as this one. Platforms that cannot tell rely on the socket's
// file permissions and answer true.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace Tavlo::Platform
