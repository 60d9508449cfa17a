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
    const bool granted = isGranted(kind);
    const AuthorizationStatus state = (granted || !Permissions::hasAuthorizationStatus(kind))
                                          ? AuthorizationStatus::NotDetermined
                                          : status(kind);
    return Permissions::settingsBadge(kind, granted, state);
}

MediaPermissionService &MediaPermissionService::shared()
{
    static MediaPermissionService *service = createForPlatform(KeyValueStore::instance()).release();
    return *service;
}

void MediaPermissionService::completeLater(QObject *context, Completion done, bool granted)
{
    if (!context || !done)
        return;
    QMetaObject::invokeMethod(
        context, [done = std::move(done), granted] { done(granted); }, Qt::QueuedConnection);
}

} // namespace Tavlo
