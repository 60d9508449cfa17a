#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tavlo {

// The applications installed on the desktop, named by their desktop entry
// IDs ("firefox.desktop"). Every question goes to the desktop's own index,
// which follows installs and removals; nothing is cached here.
class DesktopApps
{
public:
    virtual ~DesktopApps() = default;

    // Whether the entry is installed: it exists, is not hidden (a hidden
    // entry stands for a deleted one) and its program can be found.
    virtual bool isInstalled(const QString &desktopId) = 0;
    // The first of the IDs that is installed.
    std::optional<QString> firstInstalled(const QStringList &desktopIds);

    // Starts the entry's program with the URLs, the way the desktop would
    // (the entry's Exec line and its field codes). False when it could not
    // be started.
    virtual bool launch(const QString &desktopId, const QList<QUrl> &urls) = 0;

    // The one for the platform Tavlo was built for.
    static DesktopApps &shared();
};

} // namespace Tavlo
