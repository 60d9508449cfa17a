#include "modules/mediaprobe/MediaProbe.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QFileInfo>
#include <QMediaDevices>

namespace Tavlo::MediaProbe {
namespace {

using Diagnostics::FeatureProbe::Authorization;
using Diagnostics::FeatureProbe::MediaInventory;

// A desktop without a per-application permission store has nothing to ask:
// a camera is usable when its device node can be opened. With no camera at
// all nothing has been decided yet.
int cameraAuthorization(const QList<QCameraDevice> &cameras)
{
    if (cameras.isEmpty())
        return int(Authorization::NotDetermined);
    for (const QCameraDevice &camera : cameras) {
        const QString id = QString::fromUtf8(camera.id());
        if (!id.startsWith(u'/'))
            return int(Authorization::Authorized); // handed out by a media service, not a device node
        const QFileInfo node(id);
        if (node.isReadable() && node.isWritable())
            return int(Authorization::Authorized);
    }
    return int(Authorization::Denied);
}

// Microphones come from the sound server, which lists only what this user
// may record from.
int microphoneAuthorization(const QList<QAudioDevice> &microphones)
{
    return microphones.isEmpty() ? int(Authorization::NotDetermined) : int(Authorization::Authorized);
}

MediaInventory discover()
{
    MediaInventory media;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        media.videoDevices << camera.description();
    const QList<QAudioDevice> microphones = QMediaDevices::audioInputs();
    for (const QAudioDevice &microphone : microphones)
        media.audioDevices << microphone.description();
    media.cameraAuthorization = cameraAuthorization(cameras);
    media.microphoneAuthorization = microphoneAuthorization(microphones);
    return media;
}

} // namespace

} // namespace Tavlo::MediaProbe

extern "C" Q_DECL_EXPORT int tavlo_media_probe_interface_version()
{
    return Tavlo::MediaProbe::InterfaceVersion;
}

extern "C" Q_DECL_EXPORT void
tavlo_media_probe_discover(Tavlo::Diagnostics::FeatureProbe::MediaInventory *media)
{
    if (media)
        *media = Tavlo::MediaProbe::discover();
}
