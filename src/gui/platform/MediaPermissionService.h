#pragma once

#include "core/permissions/MediaPermissions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Tavlo {

class KeyValueStore;

// The camera, microphone and screen-recording permissions as the desktop
// knows them.
//
// Reading never waits for another process. What only another process can
// tell (a desktop portal, its permission store) is kept as the answers of
// the last reading, and every query answers at once from them together
// with what this process can see for itself (the device nodes). refresh()
// asks those processes again; changed() follows when their answers differ
// from the last ones (and after the first reading). Until it is in, each
// implementation answers a state that promises nothing (documented there),
// and a request waits for that reading before it decides anything. Users
// call refresh() after each action and whenever Tavlo becomes active, and
// draw again on changed().
class MediaPermissionService : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool granted)>;

    ~MediaPermissionService() override = default;
    Q_DISABLE_COPY_MOVE(MediaPermissionService)

    // Asks the desktop again; returns at once. A call made while a reading
    // is under way is answered by one more reading after it, so that what
    // changed before the call is seen.
    virtual void refresh() = 0;
    // refresh(), then runs done on context's thread once that reading is in
    // (never before this returns), and not at all once context is gone.
    virtual void refresh(QObject *context, std::function<void()> done) = 0;
    // Whether a reading is under way.
    virtual bool isReading() const = 0;

    // Camera and microphone only. Never prompts. Unavailable when there is
    // no such device.
    virtual AuthorizationStatus status(PermissionKind kind) = 0;
    // Camera and microphone: status is Authorized. Screen recording: whether
    // Tavlo may capture the screen. Never prompts.
    bool isGranted(PermissionKind kind);
    // Screen recording: Authorized, NotDetermined (a request may still
    // grant it) or Unavailable (nothing on this desktop can). Never prompts.
    AuthorizationStatus screenRecordingStatus();

    // Camera and microphone: whether requestAccess can make the desktop
    // prompt while the kind is NotDetermined. Where it cannot, nothing Tavlo
    // does turns an undecided state into a decision, so the walkthrough
    // must not wait for one.
    virtual bool canPrompt(PermissionKind kind) = 0;

    // Camera and microphone only. Asks the desktop, which prompts only when
    // the status is NotDetermined and otherwise answers with the current
    // grant. done runs later on context's thread (never before this
    // returns), and not at all once context is gone; by then the queries
    // answer what the desktop holds after the request.
    virtual void requestAccess(PermissionKind kind, QObject *context, Completion done) = 0;

    // Does nothing when screen recording is granted. Otherwise records under
    // "screenRecordingPromptShown_v1" that it asked, then asks the desktop;
    // returns at once, and the user decides outside Tavlo.
    void requestScreenRecording();

    // Whether the desktop has a settings page for the anchor
    // ("Privacy_Camera", "Privacy_Microphone", "Privacy_ScreenCapture").
    // Where it has none, the buttons that would open it are left out.
    virtual bool canOpenPrivacySettings(const QString &anchor) = 0;
    // Opens that page; does nothing when there is none or it cannot start.
    virtual void openPrivacySettings(const QString &anchor) = 0;

    // The Permissions tab's badge, from the same answers as status().
    SettingsBadge settingsBadge(PermissionKind kind);

    // The one the application uses, created on first use on the user's
    // settings file.
    static MediaPermissionService &shared();
    // The service of the platform Tavlo was built for.
    static std::unique_ptr<MediaPermissionService> createForPlatform(KeyValueStore &defaults);

Q_SIGNALS:
    // A reading came in: the first one, or one whose answers differ from
    // the reading before. Whoever shows a permission reads it again.
    void changed();

protected:
    explicit MediaPermissionService(KeyValueStore &defaults, QObject *parent = nullptr)
        : QObject(parent), m_defaults(defaults)
    {}

    virtual bool isScreenRecordingGranted() = 0;
    // Whether askForScreenRecording can ever grant what is not granted now.
    virtual bool canAskForScreenRecording() = 0;
    // Asks the desktop for screen recording; returns at once.
    virtual void askForScreenRecording() = 0;

    // Runs done with the answer on context's thread, after the caller has
    // returned.
    static void completeLater(QObject *context, Completion done, bool granted);

private:
    KeyValueStore &m_defaults;
};

} // namespace Tavlo
