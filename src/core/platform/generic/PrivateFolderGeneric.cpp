#include "core/platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

namespace Tavlo::Platform {

// Platforms without owner checks rely on the folder's permissions alone.
bool ensurePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace Tavlo::Platform
