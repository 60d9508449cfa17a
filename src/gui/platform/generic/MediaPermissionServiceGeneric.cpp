#include "gui/platform/MediaPermissionService.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMetaObject>

namespace Tavlo {
namespace {

// Platforms without a permission service Tavlo knows: a device that is
// there may be used, and screen capture is left to the meeting page. Every
// answer is this process's own (Qt's device lists), so a reading is over as
// soon as it starts.
class OpenMediaPermissions final : public MediaPermissionService
{
public:
    explicit OpenMediaPermissions(KeyValueStore &defaults) : MediaPermissionService(defaults) {}

    void refresh() override
    {
        // The devices may have changed: whoever draws them draws again, as
        // after any reading, from the event loop.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
    }
    void refresh(QObject *context, std::function<void()> done) override
    {
        refresh();
        if (context && done)
            QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    }
    bool isReading() const override { return false; }

    AuthorizationStatus status(PermissionKind kind) override
    {
        bool present = false;
        if (kind == PermissionKind::Camera)
            present = !QMediaDevices::videoInputs().isEmpty();
        else if (kind == PermissionKind::Microphone)
            present = !QMediaDevices::audioInputs().isEmpty();
        return present ? AuthorizationStatus::Authorized : AuthorizationStatus::Unavailable;
    }
    void requestAccess(PermissionKind kind, QObject *context, Completion done) override
    {
        completeLater(context, std::move(done), isGranted(kind));
    }
    bool canPrompt(PermissionKind) override { return false; }
    bool canOpenPrivacySettings(const QString &) override { return false; }
    void openPrivacySettings(const QString &) override {}

protected:
    bool isScreenRecordingGranted() override { return true; }
    bool canAskForScreenRecording() override { return false; }
    void askForScreenRecording() override {}
};

} // namespace

std::unique_ptr<MediaPermissionService> MediaPermissionService::createForPlatform(KeyValueStore &defaults)
{
    return std::make_unique<OpenMediaPermissions>(defaults);
}

} // namespace Tavlo
