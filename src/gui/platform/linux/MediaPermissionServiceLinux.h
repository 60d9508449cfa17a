#pragma once

#include "core/permissions/DesktopPermissionRules.h"
#include "gui/platform/MediaPermissionService.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo {

class DesktopApps;

// Media permissions on a free desktop.
//
// Camera and microphone: inside a Flatpak sandbox, where xdg-desktop-portal
// keeps a decision per application, the portal's Camera interface and the
// permission store answer; everywhere else the device nodes do: no node
// means no device (unavailable), a node Tavlo may open means granted, nodes
// refused for lack of rights mean denied. Only the Camera portal can prompt;
// an undecided microphone stays undecided whatever Tavlo does.
//
// Screen recording: any X11 client may capture the screen; on Wayland the
// ScreenCast portal asks the user at the moment of sharing, so it counts as
// granted exactly when that portal is there, and as unavailable otherwise.
//
// Privacy settings: the desktop's own page (GNOME's privacy panels, KDE's
// audio page), where one is installed.
class MediaPermissionServiceLinux final : public MediaPermissionService
{
public:
    static constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char CameraInterface[] = "org.freedesktop.portal.Camera";
    static constexpr char ScreenCastInterface[] = "org.freedesktop.portal.ScreenCast";
    static constexpr char StoreService[] = "org.freedesktop.impl.portal.PermissionStore";
    // Whether the Qt WebEngine Tavlo was built with has the capturer.
    static bool engineHasPipeWireCapturer();

    static constexpr char StorePath[] = "/org/freedesktop/impl/portal/PermissionStore";
    static constexpr char StoreInterface[] = "org.freedesktop.impl.portal.PermissionStore";
    static constexpr char StoreTable[] = "devices";

    // What the service looks at. Tests point it at a bus and a device folder
    // of their own.
    struct Environment
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Holds the video nodes, and the sound nodes in its "snd".
        QString deviceFolder = QStringLiteral("/dev");
        // The Flatpak application ID; empty outside a sandbox.
        QString sandboxAppId;
        DesktopPermissions::DisplaySession session = DesktopPermissions::DisplaySession::X11;
        // The web engine shares screens through the ScreenCast portal (it
        // was built with the PipeWire capturer).
        bool engineUsesScreenCastPortal = engineHasPipeWireCapturer();
        // A portal that does not answer in this time counts as absent.
        int callTimeoutMs = 1000;

        // This process's: the session bus, /dev, the Flatpak ID (from
        // FLATPAK_ID or /.flatpak-info) and the session type.
        static Environment detect();
    };

    MediaPermissionServiceLinux(Environment environment, KeyValueStore &defaults, DesktopApps &apps);

    AuthorizationStatus status(PermissionKind kind) override;
    void requestAccess(PermissionKind kind, QObject *context, Completion done) override;
    bool canPrompt(PermissionKind kind) override;
    bool canOpenPrivacySettings(const QString &anchor) override;
    void openPrivacySettings(const QString &anchor) override;

    // What opening each device node of the kind would do.
    QList<DesktopPermissions::DeviceAccess> deviceAccess(PermissionKind kind) const;

protected:
    bool isScreenRecordingGranted() override;
    bool canAskForScreenRecording() override { return false; }
    void askForScreenRecording() override;

private:
    bool isSandboxed() const { return !m_env.sandboxAppId.isEmpty(); }
    // Whether the Camera portal reports a camera; nothing when there is no
    // Camera portal.
    std::optional<bool> portalCameraPresent() const;
    // The application's entry in the store's "devices" table under the ID
    // ("camera", "microphone"); nothing when the store has none or does not
    // answer.
    std::optional<QStringList> storeEntry(const QString &deviceId) const;
    bool hasScreenCastPortal() const;
    void accessCameraThroughPortal(QObject *context, Completion done);

    Environment m_env;
    DesktopApps &m_apps;
};

} // namespace Tavlo
