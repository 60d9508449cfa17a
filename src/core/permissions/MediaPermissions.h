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

// The state of a permission. The desktop's answer is kept as a plain
// integer: a value outside the known ones is possible and is shown like
// NotDetermined, but never leads to a request.
enum class AuthorizationStatus : int
{
    NotDetermined = 0, // never asked
    Restricted = 1,    // a policy forbids it; the user cannot change it
    Denied = 2,        // refused; only the desktop's settings can change it
    Authorized = 3,
    // Decided by the machine rather than by anyone's answer: no camera or
    // no microphone is there, or nothing on this desktop can capture the
    // screen. Nothing Tavlo asks changes it.
    Unavailable = 4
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

// Why "Continue anyway" is offered, and the note shown while the walkthrough
// completes.
struct ContinueAnyway
{
    QString reason; // "Camera is off"
    QString note;   // "Continuing with camera is off. …"

    friend bool operator==(const ContinueAnyway &, const ContinueAnyway &) = default;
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

// "notDetermined", "restricted", "denied", "authorized", "unavailable" or
// "unknown".
QString statusWord(AuthorizationStatus status);

// Screen recording is granted, not granted (and may be asked for), or
// unavailable; it is never refused.
inline AuthorizationStatus screenRecordingState(bool granted, bool available = true)
{
    if (granted)
        return AuthorizationStatus::Authorized;
    return available ? AuthorizationStatus::NotDetermined : AuthorizationStatus::Unavailable;
}

// The line under the permission's title in the walkthrough.
QString walkthroughDetail(PermissionKind kind, AuthorizationStatus state);
// The walkthrough's button while the permission is not granted; empty when
// there is nothing a button could do (Unavailable).
QString walkthroughActionTitle(PermissionKind kind, AuthorizationStatus state);
// The Permissions tab's badge, from the state just read. For screen
// recording only Unavailable counts; any other state not granted is "Not
// decided", never refused.
SettingsBadge settingsBadge(PermissionKind kind, bool granted, AuthorizationStatus status);

// Whether the walkthrough's "Continue" may be pressed: the camera and the
// microphone are each allowed, or not there at all (a machine without a
// camera has nothing to grant, and nothing to fix).
bool canContinue(AuthorizationStatus camera, AuthorizationStatus microphone);

// The walkthrough's way past a camera or microphone that no button of it
// can bring to Authorized: refused, blocked by policy, or undecided where
// nothing can prompt (askable is false) or in a state Tavlo does not know.
// The camera is looked at first. Nothing when each is allowed, absent, or
// can still be asked for.
std::optional<ContinueAnyway> continueAnyway(AuthorizationStatus camera, bool cameraAskable,
                                             AuthorizationStatus microphone, bool microphoneAskable);

// The status line after the walkthrough's "Ask" or the Permissions tab's
// "Ask again", from screen recording's state read right after: the press
// always says what happened, also when there was nothing to ask.
QString screenRecordingAskNote(AuthorizationStatus stateAfter);

// The caption of the Permissions tab's camera and microphone section: it
// points at the buttons below only where the desktop has settings pages
// for them.
QString settingsMediaCaption(bool settingsPagesAvailable);

} // namespace Permissions
} // namespace Tavlo
