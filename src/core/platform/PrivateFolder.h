#pragma once

#include <QString>

namespace Tavlo::Platform {

// Makes sure a folder exists that only this user can enter: created with
// owner-only access when missing; an existing one must be a real folder
// (not a link) owned by this user, and is closed to others if it was not.
// False when that cannot be had, for example because another user made the
// folder first.
bool ensurePrivateFolder(const QString &path);

} // namespace Tavlo::Platform
