#include "core/permissions/MediaPermissions.h"

namespace Tavlo::Permissions {

QString title(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Camera:
        return QStringLiteral("Camera");
    case PermissionKind::Microphone:
        return QStringLiteral("Microphone");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("Screen Recording");
    }
    return {};
}

QString walkthroughSymbol(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Camera:
        return QStringLiteral("video.fill");
    case PermissionKind::Microphone:
        return QStringLiteral("mic.fill");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("display.and.arrow.down");
    }
    return {};
}

QString privacyAnchor(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Camera:
        return QLatin1String(CameraAnchor);
    case PermissionKind::Microphone:
        return QLatin1String(MicrophoneAnchor);
    case PermissionKind::ScreenRecording:
        return QLatin1String(ScreenCaptureAnchor);
    }
    return {};
}

std::optional<PermissionKind> kindForAnchor(const QString &anchor)
{
    for (PermissionKind kind : AllKinds) {
        if (privacyAnchor(kind) == anchor)
            return kind;
    }
    return std::nullopt;
}

bool hasAuthorizationStatus(PermissionKind kind)
{
    return kind != PermissionKind::ScreenRecording;
}

QString statusWord(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        return QStringLiteral("notDetermined");
    case AuthorizationStatus::Restricted:
        return QStringLiteral("restricted");
    case AuthorizationStatus::Denied:
        return QStringLiteral("denied");
    case AuthorizationStatus::Authorized:
        return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

QString walkthroughDetail(PermissionKind kind, AuthorizationStatus state)
{
    if (kind == PermissionKind::ScreenRecording) {
        if (state == AuthorizationStatus::Authorized)
            return QStringLiteral("Screen sharing works.");
        return QStringLiteral(
            "Only needed when you share your screen. Optional now \u2014 Settings can ask again later.");
    }
    const bool camera = kind == PermissionKind::Camera;
    switch (state) {
    case AuthorizationStatus::Authorized:
        return camera ? QStringLiteral("So people can see you on calls.")
                      : QStringLiteral("So people can hear you on calls.");
    case AuthorizationStatus::Denied:
        return camera ? QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                                       "\"camera off\". Re-enable there, or continue and fix later.")
                      : QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                                       "\"mic off\". Re-enable there, or continue and fix later.");
    case AuthorizationStatus::Restricted:
        return QStringLiteral("Blocked by a device policy.");
    case AuthorizationStatus::NotDetermined:
        break;
    }
    return QStringLiteral("Not asked yet \u2014 tap Allow.");
}

QString walkthroughActionTitle(PermissionKind kind, AuthorizationStatus state)
{
    if (kind == PermissionKind::ScreenRecording)
        return QStringLiteral("Ask");
    if (state == AuthorizationStatus::Denied)
        return QStringLiteral("Open Settings");
    return QStringLiteral("Allow");
}

SettingsBadge settingsBadge(PermissionKind kind, bool granted, AuthorizationStatus status)
{
    if (granted)
        return {QStringLiteral("Allowed"), QStringLiteral("checkmark.circle.fill"),
                SettingsBadge::Tone::Green};
    // Screen recording is only ever granted or not, so it is never shown as
    // refused.
    if (hasAuthorizationStatus(kind) && status == AuthorizationStatus::Denied)
        return {QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings"),
                QStringLiteral("exclamationmark.triangle.fill"), SettingsBadge::Tone::Orange};
    return {QStringLiteral("Not decided"), QStringLiteral("questionmark.circle"),
            SettingsBadge::Tone::Secondary};
}

} // namespace Tavlo::Permissions
