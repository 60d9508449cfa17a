/*
 * Treats every peer as the same user, whatever the descriptor.
 */
#include "core/platform/PeerCredentials.h"

namespace Tavlo::Platform {

bool peerIsSameUser(qintptr)
{
    return true;
}

} // namespace Tavlo::Platform
