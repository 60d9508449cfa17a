#pragma once

#include "core/permissions/MediaPermissions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo::DesktopPermissions {

// How a free desktop answers for the camera and the microphone. Outside a
// sandbox nothing keeps a per-application decision: Tavlo may use a device
// exactly when it may open its device node. Inside a sandbox the portal's
// permission store keeps the user's answer for the application.

// What opening one device node would do.
enum class DeviceAccess
{
    Openable, // the node can be opened for reading and writing
    NoRights, // refused for lack of rights
    Unusable  // gone, or failing for another reason
};

// No usable node: Unavailable (there is no device, so nothing to decide
// about, and no request can change that); a node that can be opened:
// Authorized; otherwise, a node refused for lack of rights: Denied.
AuthorizationStatus statusFromDevices(const QList<DeviceAccess> &nodes);

// Video capture nodes directly in the device folder: "video0", "video1", …
bool isCameraNode(const QString &name);
// ALSA capture nodes in the device folder's "snd": "pcmC0D0c", …
bool isMicrophoneNode(const QString &name);

// The application's entry in the permission store: "yes" is Authorized, "no"
// is Denied; "ask", an empty entry or none is NotDetermined.
AuthorizationStatus statusFromPermissionStore(const std::optional<QStringList> &entry);

enum class DisplaySession
{
    X11,
    Wayland
};

// Wayland when the session says so or a Wayland display is set.
DisplaySession sessionFromEnvironment(const QString &xdgSessionType, const QString &waylandDisplay);

// X11 lets any client capture the screen. On Wayland only the ScreenCast
// portal can, and it asks the user at the moment of sharing; without it
// nothing can. The web engine reaches the portal only when it was built
// with Chromium's PipeWire capturer, which Debian's Qt WebEngine is not: a
// portal alone shares nothing.
bool screenRecordingGranted(DisplaySession session, bool screenCastPortalPresent, bool engineUsesScreenCastPortal);

// The desktop entries (GNOME's privacy panels, KDE's audio page) that show
// the settings for a privacy anchor, in the order they are tried; empty
// when no desktop has such a page.
QStringList privacySettingsEntries(const QString &anchor);

} // namespace Tavlo::DesktopPermissions
