#include "gui/diagnostics/FeatureProbeMedia.h"

#include "modules/mediaprobe/MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMediaProbe, "tavlo.diagnostics")

namespace Tavlo::Diagnostics {
namespace {

// Modules sit in one folder fixed relative to the program's own, the same in
// the build tree as where the package puts them; no search path is used.
QString mediaProbePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + QLatin1String(TAVLO_MODULE_DIR) +
                           u'/' + QLatin1String(TAVLO_MEDIA_PROBE_FILE));
}

MediaProbe::DiscoverFunction loadMediaProbe()
{
    const QString path = mediaProbePath();
    if (!QFileInfo::exists(path)) {
        qCWarning(lcMediaProbe, "cameras and microphones cannot be listed: %s is missing", qPrintable(path));
        return nullptr;
    }
    QLibrary module(path);
    if (!module.load()) {
        qCWarning(lcMediaProbe, "cameras and microphones cannot be listed: %s",
                  qPrintable(module.errorString()));
        return nullptr;
    }
    const auto version = reinterpret_cast<MediaProbe::InterfaceVersionFunction>(
        module.resolve(MediaProbe::InterfaceVersionSymbol));
    const auto discover =
        reinterpret_cast<MediaProbe::DiscoverFunction>(module.resolve(MediaProbe::DiscoverSymbol));
    if (!version || !discover || version() != MediaProbe::InterfaceVersion) {
        qCWarning(lcMediaProbe,
                  "cameras and microphones cannot be listed: %s belongs to another version of Tavlo",
                  qPrintable(path));
        module.unload();
        return nullptr;
    }
    // The module stays loaded for the rest of the run.
    return discover;
}

} // namespace

FeatureProbe::MediaInventory discoverMedia()
{
    // Loaded on first use only: the run may ask twice (the page's report and
    // the poll's), and says once if the module is missing.
    static const MediaProbe::DiscoverFunction discover = loadMediaProbe();
    FeatureProbe::MediaInventory media;
    if (discover)
        discover(&media);
    return media;
}

} // namespace Tavlo::Diagnostics
