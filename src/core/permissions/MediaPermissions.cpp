/*
 * Maps each permission kind and authorization state to what the walkthrough and settings screens
 * show: titles, symbol names, detail sentences, button titles and badges. It also decides whether
 * onboarding may go on: canContinue accepts only settled states, and continueAnyway explains why
 * the user is stuck, checking the camera before the microphone through the helper stuck.
 * privacyAnchor and kindForAnchor map between kinds and anchor strings through AllKinds. All
 * functions are pure and keep no state.
 */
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
    // Reached only for a value outside the enum, since every listed kind returns inside the
    // switch.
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
    // Linear search over AllKinds comparing each kind's anchor; the first match wins and an
    // unknown anchor gives nullopt.
    for (PermissionKind kind : AllKinds) {
        if (privacyAnchor(kind) == anchor)
            return kind;
    }
    return std::nullopt;
}

bool hasAuthorizationStatus(PermissionKind kind)
{
    // Screen recording has no stored per-application answer; it is only granted or not, as the
    // badge logic below relies on.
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
    case AuthorizationStatus::Unavailable:
        return QStringLiteral("unavailable");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("unknown");
}

QString walkthroughDetail(PermissionKind kind, AuthorizationStatus state)
{
    // For screen recording only Authorized and Unavailable have their own text; Denied, Restricted
    // and NotDetermined all get the optional-for-now sentence.
    if (kind == PermissionKind::ScreenRecording) {
        if (state == AuthorizationStatus::Authorized)
            return QStringLiteral("Screen sharing works.");
        if (state == AuthorizationStatus::Unavailable)
            return QStringLiteral("Not available on this desktop \u2014 sharing a screen on Wayland needs "
                                  "xdg-desktop-portal with a screen cast back end for this desktop.");
        return QStringLiteral(
            "Only needed when you share your screen. Optional now \u2014 Settings can ask again later.");
    }
    // Any kind other than the camera here is the microphone, since screen recording returned
    // above.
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
    case AuthorizationStatus::Unavailable:
        return camera
                   ? QStringLiteral("No camera found \u2014 you can still join calls without one.")
                   : QStringLiteral("No microphone found \u2014 you can still join calls, listening only.");
    case AuthorizationStatus::NotDetermined:
        break;
    }
    // NotDetermined breaks out of the switch to reach this line, as does any value outside the
    // enum.
    return QStringLiteral("Not asked yet \u2014 click Allow.");
}

QString walkthroughActionTitle(PermissionKind kind, AuthorizationStatus state)
{
    // Unavailable is checked before the kind, so it gives no button title even for screen
    // recording.
    if (state == AuthorizationStatus::Unavailable)
        return {};
    // Screen recording always offers "Ask", even when Denied.
    if (kind == PermissionKind::ScreenRecording)
        return QStringLiteral("Ask");
    if (state == AuthorizationStatus::Denied)
        return QStringLiteral("Open Settings");
    return QStringLiteral("Allow");
}

SettingsBadge settingsBadge(PermissionKind kind, bool granted, AuthorizationStatus status)
{
    // A granted permission shows "Allowed" whatever the status says.
    if (granted)
        return {QStringLiteral("Allowed"), QStringLiteral("checkmark.circle.fill"),
                SettingsBadge::Tone::Green};
    if (status == AuthorizationStatus::Unavailable) {
        QString text;
        switch (kind) {
        case PermissionKind::Camera:
            text = QStringLiteral("No camera found");
            break;
        case PermissionKind::Microphone:
            text = QStringLiteral("No microphone found");
            break;
        case PermissionKind::ScreenRecording:
            text = QStringLiteral("Not available on this desktop");
            break;
        }
        return {text, QStringLiteral("info.circle"), SettingsBadge::Tone::Secondary};
    }
    // Screen recording is only ever granted or not, so it is never shown as
    // refused.
    if (hasAuthorizationStatus(kind) && status == AuthorizationStatus::Denied)
        return {QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings"),
                QStringLiteral("exclamationmark.triangle.fill"), SettingsBadge::Tone::Orange};
    // Covers NotDetermined, Restricted, and Denied for screen recording.
    return {QStringLiteral("Not decided"), QStringLiteral("questionmark.circle"),
            SettingsBadge::Tone::Secondary};
}

bool canContinue(AuthorizationStatus camera, AuthorizationStatus microphone)
{
    // Denied, Restricted or NotDetermined on either device blocks; for example a camera that is
    // Unavailable and a microphone that is Authorized give true.
    const auto settled = [](AuthorizationStatus state) {
        return state == AuthorizationStatus::Authorized || state == AuthorizationStatus::Unavailable;
    };
    return settled(camera) && settled(microphone);
}

namespace {

// Returns the explanation to show when this device keeps onboarding from going on, or nullopt when
// it does not.
std::optional<ContinueAnyway> stuck(PermissionKind kind, AuthorizationStatus state, bool askable)
{
    const bool camera = kind == PermissionKind::Camera;
    switch (state) {
    case AuthorizationStatus::Authorized:
    case AuthorizationStatus::Unavailable:
        return std::nullopt;
    case AuthorizationStatus::Denied:
        return camera ? ContinueAnyway{QStringLiteral("Camera is off"),
                                       QStringLiteral("Continuing with camera is off. You can fix this in "
                                                      "your desktop's privacy settings.")}
                      : ContinueAnyway{QStringLiteral("Microphone is off"),
                                       QStringLiteral("Continuing with microphone is off. You can fix this "
                                                      "in your desktop's privacy settings.")};
    case AuthorizationStatus::Restricted:
        return camera ? ContinueAnyway{QStringLiteral("Camera is blocked"),
                                       QStringLiteral("Continuing without the camera: a device policy "
                                                      "blocks it.")}
                      : ContinueAnyway{QStringLiteral("Microphone is blocked"),
                                       QStringLiteral("Continuing without the microphone: a device policy "
                                                      "blocks it.")};
    case AuthorizationStatus::NotDetermined:
        // An undecided device that can still prompt is not stuck: Allow can ask, so no explanation
        // is given.
        if (askable)
            return std::nullopt;
        break;
    }
    // Undecided where nothing can prompt, or a state Tavlo does not know:
    // Allow can only read it again.
    return camera ? ContinueAnyway{QStringLiteral("Camera can't be asked for here"),
                                   QStringLiteral("Continuing without asking for the camera: your desktop "
                                                  "decides when a call uses it.")}
                  : ContinueAnyway{QStringLiteral("Microphone can't be asked for here"),
                                   QStringLiteral("Continuing without asking for the microphone: your "
                                                  "desktop decides when a call uses it.")};
}

} // namespace

std::optional<ContinueAnyway> continueAnyway(AuthorizationStatus camera, bool cameraAskable,
                                             AuthorizationStatus microphone, bool microphoneAskable)
{
    // The camera goes first; when both devices are stuck only the camera's reason is returned.
    if (std::optional<ContinueAnyway> why = stuck(PermissionKind::Camera, camera, cameraAskable))
        return why;
    return stuck(PermissionKind::Microphone, microphone, microphoneAskable);
}

QString screenRecordingAskNote(AuthorizationStatus stateAfter)
{
    switch (stateAfter) {
    case AuthorizationStatus::Authorized:
        return QStringLiteral("Nothing to ask: screen sharing is allowed. You pick the screen or window "
                              "each time you share in Meet.");
    case AuthorizationStatus::Unavailable:
        return QStringLiteral("Nothing here can ask: sharing a screen on Wayland needs xdg-desktop-portal "
                              "with a screen cast back end for this desktop.");
    // Denied, Restricted and NotDetermined land here and all get the "asked" note.
    default:
        break;
    }
    return QStringLiteral("Asked \u2014 answer your desktop's prompt; this updates when you come back to "
                          "Tavlo.");
}

QString settingsMediaCaption(bool settingsPagesAvailable)
{
    // With settings pages the caption points to the re-enable buttons; without them it explains
    // access through device permissions and groups.
    if (settingsPagesAvailable)
        return QStringLiteral("Tavlo asked once at first launch; your desktop remembers your answers. If a "
                              "call ever shows no camera/mic, re-enable Tavlo with the buttons below.");
    return QStringLiteral("Tavlo may use a camera or microphone that your user may open. If a call ever "
                          "shows no camera/mic, check that it is plugged in and that your user may use it "
                          "(on most systems, as a member of the \"video\" and \"audio\" groups).");
}

} // namespace Tavlo::Permissions
