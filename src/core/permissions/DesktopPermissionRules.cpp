/*
 * Turns raw facts about the desktop into permission answers: which device nodes count as cameras
 * or microphones, what opening them says, what the sandbox permission store holds, whether the
 * session is X11 or Wayland, and which settings pages to offer. Each function is pure and
 * independent; callers gather the facts and pass them in, so the rules can be checked without
 * touching a real device or portal.
 */
#include "core/permissions/DesktopPermissionRules.h"

#include <QRegularExpression>

namespace Tavlo::DesktopPermissions {

AuthorizationStatus statusFromDevices(const QList<DeviceAccess> &nodes)
{
    // Openable is checked before NoRights, so one usable node wins: {NoRights, Openable} gives
    // Authorized, {NoRights, Unusable} gives Denied, and an empty list or all Unusable gives
    // Unavailable.
    if (nodes.contains(DeviceAccess::Openable))
        return AuthorizationStatus::Authorized;
    if (nodes.contains(DeviceAccess::NoRights))
        return AuthorizationStatus::Denied;
    return AuthorizationStatus::Unavailable;
}

bool isCameraNode(const QString &name)
{
    // Anchored at both ends and the "+" needs a digit, so "video" alone or "video0x" do not match.
    static const QRegularExpression pattern(QStringLiteral("^video[0-9]+$"));
    return pattern.match(name).hasMatch();
}

bool isMicrophoneNode(const QString &name)
{
    // The trailing "c" keeps capture devices only: "pcmC0D0c" matches, while the playback node
    // "pcmC0D0p" does not.
    static const QRegularExpression pattern(QStringLiteral("^pcmC[0-9]+D[0-9]+c$"));
    return pattern.match(name).hasMatch();
}

AuthorizationStatus statusFromPermissionStore(const std::optional<QStringList> &entry)
{
    if (!entry || entry->isEmpty())
        return AuthorizationStatus::NotDetermined;
    // Only the first string of the entry decides; any later strings are ignored.
    const QString &answer = entry->constFirst();
    if (answer == QLatin1String("yes"))
        return AuthorizationStatus::Authorized;
    if (answer == QLatin1String("no"))
        return AuthorizationStatus::Denied;
    return AuthorizationStatus::NotDetermined;
}

DisplaySession sessionFromEnvironment(const QString &xdgSessionType, const QString &waylandDisplay)
{
    // Either hint alone is enough: a session type of "x11" with a non-empty Wayland display still
    // yields Wayland.
    if (xdgSessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
        !waylandDisplay.isEmpty())
        return DisplaySession::Wayland;
    return DisplaySession::X11;
}

bool screenRecordingGranted(DisplaySession session, bool screenCastPortalPresent,
                            bool engineUsesScreenCastPortal)
{
    return session == DisplaySession::X11 || (screenCastPortalPresent && engineUsesScreenCastPortal);
}

QStringList privacySettingsEntries(const QString &anchor)
{
    // An anchor that names no kind falls back to ScreenRecording, so it too gets the empty list.
    switch (Permissions::kindForAnchor(anchor).value_or(PermissionKind::ScreenRecording)) {
    case PermissionKind::Camera:
        return {QStringLiteral("gnome-camera-panel.desktop"), QStringLiteral("gnome-privacy-panel.desktop")};
    case PermissionKind::Microphone:
        return {QStringLiteral("gnome-microphone-panel.desktop"),
                QStringLiteral("gnome-privacy-panel.desktop"), QStringLiteral("kcm_pulseaudio.desktop")};
    case PermissionKind::ScreenRecording:
        break;
    }
    // Neither GNOME nor KDE has a page for screen capture: the portal asks
    // at the moment of sharing.
    return {};
}

} // namespace Tavlo::DesktopPermissions
