#pragma once

#include "core/permissions/DesktopPermissionRules.h"
#include "gui/platform/MediaPermissionService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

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
// The portal and the store are other processes: they are asked with
// asynchronous calls, and the service keeps their last answers (DesktopFacts)
// while the device nodes, which are this process's own reading, are looked
// at on every query. Only what the environment needs is asked: nothing
// outside a sandbox on X11, the ScreenCast portal only on Wayland with an
// engine that shares through it. The first reading starts with the
// service, once the session bus is there. Before it is in, a sandboxed camera and microphone are
// NotDetermined (a request waits for the reading before deciding whether
// to prompt), and screen recording on Wayland is NotDetermined (it may
// still turn out granted); the device nodes still decide everything else.
//
// Privacy settings: the desktop's own page (GNOME's privacy panels, KDE's
// audio page), where one is installed.
class MediaPermissionServiceLinux final : public MediaPermissionService
{
    Q_OBJECT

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
        // Empty: the session bus, taken once Tavlo's own connection to it
        // has settled (SessionBus), so that making the service never waits
        // for a bus to start.
        std::optional<QDBusConnection> bus;
        // Holds the video nodes, and the sound nodes in its "snd".
        QString deviceFolder = QStringLiteral("/dev");
        // The Flatpak application ID; empty outside a sandbox.
        QString sandboxAppId;
        DesktopPermissions::DisplaySession session = DesktopPermissions::DisplaySession::X11;
        // The web engine shares screens through the ScreenCast portal (it
        // was built with the PipeWire capturer).
        bool engineUsesScreenCastPortal = engineHasPipeWireCapturer();
        // A portal that does not answer in this time counts as absent.
        // Nothing waits for it meanwhile: a portal that D-Bus starts on the
        // first call may take seconds.
        int callTimeoutMs = 10000;

        // This process's: /dev, the Flatpak ID (from FLATPAK_ID or
        // /.flatpak-info) and the session type.
        static Environment detect();
    };

    MediaPermissionServiceLinux(Environment environment, KeyValueStore &defaults, DesktopApps &apps);

    void refresh() override;
    void refresh(QObject *context, std::function<void()> done) override;
    bool isReading() const override { return m_outstanding > 0; }

    AuthorizationStatus status(PermissionKind kind) override;
    void requestAccess(PermissionKind kind, QObject *context, Completion done) override;
    bool canPrompt(PermissionKind kind) override;
    bool canOpenPrivacySettings(const QString &anchor) override;
    void openPrivacySettings(const QString &anchor) override;

    // What opening each device node of the kind would do.
    QList<DesktopPermissions::DeviceAccess> deviceAccess(PermissionKind kind) const;

protected:
    bool isScreenRecordingGranted() override;
    bool canAskForScreenRecording() override;
    void askForScreenRecording() override;

private:
    // What the portal and the permission store said at one reading.
    struct DesktopFacts
    {
        // Whether the Camera portal reports a camera; nothing when there is
        // no Camera portal.
        std::optional<bool> cameraPresent;
        // The application's entries in the store's "devices" table; nothing
        // when the store has none or does not answer.
        std::optional<QStringList> cameraEntry;
        std::optional<QStringList> microphoneEntry;
        bool screenCastPortal = false;

        bool operator==(const DesktopFacts &) const = default;
    };

    bool isSandboxed() const { return !m_env.sandboxAppId.isEmpty(); }
    // Whether the ScreenCast portal's presence decides screen recording.
    bool asksForScreenCast() const;
    void startReading();
    // Sends one call of a reading; fill takes its reply into m_reading.
    void ask(const QDBusMessage &call, std::function<void(const QDBusMessage &reply)> fill);
    void readingDone();
    // Runs done on context's thread, later, once m_facts holds a reading
    // started after this call.
    void afterNextReading(QObject *context, std::function<void()> done);
    // Runs done now when a reading is in, or else after the first one.
    void onceRead(QObject *context, std::function<void()> done);
    void accessCameraThroughPortal(QObject *context, Completion done);

    Environment m_env;
    DesktopApps &m_apps;
    // The last complete reading; nothing before the first is in.
    std::optional<DesktopFacts> m_facts;
    // The reading under way and its calls still unanswered.
    DesktopFacts m_reading;
    int m_outstanding = 0;
    // refresh() was called while a reading was under way.
    bool m_readAgain = false;
    // Run on their context's thread at the end of the reading under way,
    // and at the end of the one after it (m_readAgain).
    using Waiter = std::pair<QPointer<QObject>, std::function<void()>>;
    QList<Waiter> m_afterReading;
    QList<Waiter> m_afterNextReading;
};

} // namespace Tavlo
