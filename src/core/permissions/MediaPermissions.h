#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Tavlo {

// The three permissions a call needs, in the order every list shows them.
enum class PermissionKind
{
    Camera,
    Microphone,
    ScreenRecording
};

// The state of the camera or the microphone. The desktop's answer is kept as
// a plain integer: a value outside the four known ones is possible and is
// shown like NotDetermined, but never leads to a request.
enum class AuthorizationStatus : int
{
    NotDetermined = 0, // never asked
    Restricted = 1,    // a policy forbids it; the user cannot change it
    Denied = 2,        // refused; only the desktop's settings can change it
    Authorized = 3
};

// What the Permissions tab shows for one permission.
struct SettingsBadge
{
    enum class Tone
    {
        Green,
        Orange,
        Secondary
    };

    QString text;
    QString symbol;
    Tone tone = Tone::Secondary;

    friend bool operator==(const SettingsBadge &, const SettingsBadge &) = default;
};

namespace Permissions {

// Set to true right before each request for screen recording; nothing reads
// it back.
inline constexpr char ScreenRecordingPromptShownKey[] = "screenRecordingPromptShown_v1";

inline constexpr char CameraAnchor[] = "Privacy_Camera";
inline constexpr char MicrophoneAnchor[] = "Privacy_Microphone";
inline constexpr char ScreenCaptureAnchor[] = "Privacy_ScreenCapture";

inline constexpr std::array<PermissionKind, 3> AllKinds{PermissionKind::Camera, PermissionKind::Microphone,
                                                        PermissionKind::ScreenRecording};

QString title(PermissionKind kind);
QString walkthroughSymbol(PermissionKind kind);
QString privacyAnchor(PermissionKind kind);
std::optional<PermissionKind> kindForAnchor(const QString &anchor);
bool hasAuthorizationStatus(PermissionKind kind);

// "notDetermined", "restricted", "denied", "authorized" or "unknown".
QString statusWord(AuthorizationStatus status);

// Screen recording is only ever granted or not; the walkthrough functions
// take it as Authorized or NotDetermined.
inline AuthorizationStatus screenRecordingState(bool granted)
{
    return granted ? AuthorizationStatus::Authorized : AuthorizationStatus::NotDetermined;
}

// The line under the permission's title in the walkthrough.
QString walkthroughDetail(PermissionKind kind, AuthorizationStatus state);
// The walkthrough's button while the permission is not granted.
QString walkthroughActionTitle(PermissionKind kind, AuthorizationStatus state);
// The Permissions tab's badge, from the state just read. status is ignored
// for screen recording.
SettingsBadge settingsBadge(PermissionKind kind, bool granted, AuthorizationStatus status);

} // namespace Permissions
} // namespace Tavlo
