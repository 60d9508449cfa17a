/*
 * Answers screen recording through the platform's isScreenRecordingGranted and
 * canAskForScreenRecording, and the other kinds through status(). requestScreenRecording stores
 * the prompt flag in the key-value store before the platform asks. shared() creates the platform
 * service once and keeps it for the rest of the process.
 */
#include "gui/platform/MediaPermissionService.h"

#include "core/app/KeyValueStore.h"

#include <QMetaObject>

namespace Tavlo {

bool MediaPermissionService::isGranted(PermissionKind kind)
{
    if (kind == PermissionKind::ScreenRecording)
        return isScreenRecordingGranted();
    return status(kind) == AuthorizationStatus::Authorized;
}

AuthorizationStatus MediaPermissionService::screenRecordingStatus()
{
    const bool granted = isScreenRecordingGranted();
    return Permissions::screenRecordingState(granted, granted || canAskForScreenRecording());
}

void MediaPermissionService::requestScreenRecording()
{
    if (isScreenRecordingGranted())
        return;
    // Recorded before asking, also when the user then refuses.
    m_defaults.setValue(QLatin1String(Permissions::ScreenRecordingPromptShownKey), true);
    askForScreenRecording();
}

SettingsBadge MediaPermissionService::settingsBadge(PermissionKind kind)
{
    if (!Permissions::hasAuthorizationStatus(kind)) {
        const AuthorizationStatus state = screenRecordingStatus();
        return Permissions::settingsBadge(kind, state == AuthorizationStatus::Authorized, state);
    }
    const AuthorizationStatus state = status(kind);
    return Permissions::settingsBadge(kind, state == AuthorizationStatus::Authorized, state);
}

MediaPermissionService &MediaPermissionService::shared()
{
    // Released into a plain pointer that is never deleted.
    static MediaPermissionService *service = createForPlatform(KeyValueStore::instance()).release();
    return *service;
}

void MediaPermissionService::completeLater(QObject *context, Completion done, bool granted)
{
    // With no context or no callback there is nothing to run, so the answer is dropped.
    if (!context || !done)
        return;
    // Queued on context's thread, so done runs only after the caller returns, and not at all once
    // context is destroyed.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), granted] { done(granted); }, Qt::QueuedConnection);
}

} // namespace Tavlo
