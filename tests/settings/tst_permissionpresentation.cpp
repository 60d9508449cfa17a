// The permission wordings shared by the walkthrough and the Permissions tab,
// and the rules that turn what a free desktop says into a permission state.
#include "core/permissions/DesktopPermissionRules.h"
#include "core/permissions/MediaPermissions.h"

#include <QSet>
#include <QTest>

using namespace Tavlo;
using namespace Tavlo::DesktopPermissions;

// Checks, through Qt Test data-driven slots, the permission wordings from the Permissions
// namespace and the desktop rules that turn device nodes, permission-store entries and session
// variables into an AuthorizationStatus. Each `_data` slot builds named rows of columns. The
// matching slot reads inputs with QFETCH and checks each result with QTEST, which compares it with
// the column of the same name in the current row. The metatype declarations let these enums and
// DisplaySession be used as column types. Every check calls free functions with fixed inputs, so
// no state is shared between slots and their order does not matter.
Q_DECLARE_METATYPE(Tavlo::PermissionKind)
Q_DECLARE_METATYPE(Tavlo::AuthorizationStatus)
Q_DECLARE_METATYPE(Tavlo::SettingsBadge::Tone)
Q_DECLARE_METATYPE(Tavlo::DesktopPermissions::DisplaySession)

namespace {
// Expected walkthrough detail for a camera that is not determined, which the unknown-status row
// also expects.
const QString NotAsked = QStringLiteral("Not asked yet \u2014 click Allow.");
// Expected badge text for a denied camera or microphone.
const QString Blocked = QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings");
} // namespace

// QTest runs each private slot as a test function, and runs each data-driven one once per row of
// its `_data` slot.
class PermissionPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the order of AllKinds and the title, walkthrough symbol and privacy anchor of each
    // kind.
    void kinds()
    {
        // Every list shows the three in this order, each with its title,
        // symbol and settings anchor.
        QStringList titles, symbols, anchors;
        for (PermissionKind kind : Permissions::AllKinds) {
            titles << Permissions::title(kind);
            symbols << Permissions::walkthroughSymbol(kind);
            anchors << Permissions::privacyAnchor(kind);
            // Each anchor must map back to its own kind, so no two kinds can share an anchor.
            QCOMPARE(Permissions::kindForAnchor(Permissions::privacyAnchor(kind)), kind);
        }
        QCOMPARE(titles, (QStringList{"Camera", "Microphone", "Screen Recording"}));
        QCOMPARE(symbols, (QStringList{"video.fill", "mic.fill", "display.and.arrow.down"}));
        QCOMPARE(anchors, (QStringList{"Privacy_Camera", "Privacy_Microphone", "Privacy_ScreenCapture"}));
        // An anchor outside the three kinds gives no kind rather than a default.
        QCOMPARE(Permissions::kindForAnchor(QStringLiteral("Privacy_Location")), std::nullopt);
    }

    // Each row pairs a kind and a status with every string and badge part the walkthrough and the
    // Permissions tab show for them.
    void wordings_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<AuthorizationStatus>("status");
        // Passed only to settingsBadge; rows set it true exactly where the badge reads "Allowed".
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<SettingsBadge::Tone>("tone");

        using S = AuthorizationStatus;
        using T = SettingsBadge::Tone;
        const auto cam = PermissionKind::Camera;
        const auto mic = PermissionKind::Microphone;
        const auto screen = PermissionKind::ScreenRecording;
        // A status value that no other row names, used to check the fallback: word "unknown", with
        // the camera detail, action and badge the same as for a status that is not determined.
        const S unknown = S(7);

        // The action stays "Allow" even when access is already granted.
        QTest::newRow("camera authorized") << cam << S::Authorized << true << "authorized"
                                           << "So people can see you on calls."
                                           << "Allow"
                                           << "Allowed"
                                           << "checkmark.circle.fill" << T::Green;
        // A denied device gets "Open Settings" instead of "Allow", because asking again would not
        // prompt; its badge is the orange warning.
        QTest::newRow("camera denied")
            << cam << S::Denied << false << "denied"
            << "Denied in your desktop's privacy settings \u2014 Meet will show "
               "\"camera off\". Re-enable there, or continue and fix later."
            << "Open Settings" << Blocked << "exclamationmark.triangle.fill" << T::Orange;
        // The walkthrough and the tab word a policy block differently.
        QTest::newRow("camera restricted") << cam << S::Restricted << false << "restricted"
                                           << "Blocked by a device policy."
                                           << "Allow"
                                           << "Not decided"
                                           << "questionmark.circle" << T::Secondary;
        QTest::newRow("camera not determined")
            << cam << S::NotDetermined << false << "notDetermined" << NotAsked << "Allow"
            << "Not decided"
            << "questionmark.circle" << T::Secondary;
        // An unrecognised status falls back to the not-asked wording, so an unexpected value still
        // offers Allow.
        QTest::newRow("camera unknown value") << cam << unknown << false << "unknown" << NotAsked << "Allow"
                                              << "Not decided"
                                              << "questionmark.circle" << T::Secondary;
        // No device: nothing to ask, so no button.
        QTest::newRow("camera unavailable") << cam << S::Unavailable << false << "unavailable"
                                            << "No camera found \u2014 you can still join calls without one."
                                            << ""
                                            << "No camera found"
                                            << "info.circle" << T::Secondary;
        // Unavailable gives an empty action title. everyStateHasAWayForward relies on this being
        // the only state without a button.
        QTest::newRow("microphone unavailable")
            << mic << S::Unavailable << false << "unavailable"
            << "No microphone found \u2014 you can still join calls, listening only."
            << ""
            << "No microphone found"
            << "info.circle" << T::Secondary;
        QTest::newRow("microphone authorized") << mic << S::Authorized << true << "authorized"
                                               << "So people can hear you on calls."
                                               << "Allow"
                                               << "Allowed"
                                               << "checkmark.circle.fill" << T::Green;
        QTest::newRow("microphone denied")
            << mic << S::Denied << false << "denied"
            << "Denied in your desktop's privacy settings \u2014 Meet will show "
               "\"mic off\". Re-enable there, or continue and fix later."
            << "Open Settings" << Blocked << "exclamationmark.triangle.fill" << T::Orange;
        QTest::newRow("microphone restricted") << mic << S::Restricted << false << "restricted"
                                               << "Blocked by a device policy."
                                               << "Allow"
                                               << "Not decided"
                                               << "questionmark.circle" << T::Secondary;
        // Screen rows take their status from screenRecordingState instead of naming it; a granted
        // screen gives the status whose word is "authorized".
        QTest::newRow("screen granted")
            << screen << Permissions::screenRecordingState(true) << true << "authorized"
            << "Screen sharing works."
            << "Ask"
            << "Allowed"
            << "checkmark.circle.fill" << T::Green;
        // Not granted gives a not-determined status. The screen action is "Ask" rather than
        // "Allow", and the detail calls it optional.
        QTest::newRow("screen not granted")
            << screen << Permissions::screenRecordingState(false) << false << "notDetermined"
            << "Only needed when you share your screen. Optional now \u2014 Settings can ask again later."
            << "Ask"
            << "Not decided"
            << "questionmark.circle" << T::Secondary;
        // Passing false as the second argument gives Unavailable, which removes the button and
        // explains the portal requirement.
        QTest::newRow("screen unavailable")
            << screen << Permissions::screenRecordingState(false, false) << false << "unavailable"
            << "Not available on this desktop \u2014 sharing a screen on Wayland needs xdg-desktop-portal "
               "with a screen cast back end for this desktop."
            << ""
            << "Not available on this desktop"
            << "info.circle" << T::Secondary;
        // Screen recording is never shown as refused, whatever is passed.
        QTest::newRow("screen with a denied status")
            << screen << S::Denied << false << "denied"
            << "Only needed when you share your screen. Optional now \u2014 Settings can ask again later."
            << "Ask"
            << "Not decided"
            << "questionmark.circle" << T::Secondary;
    }

    // Runs once per row of wordings_data. Each QTEST reads its expected value from the column
    // named in its second argument.
    void wordings()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(AuthorizationStatus, status);
        QFETCH(bool, granted);

        // statusWord depends only on the status. For that reason the screen row with a denied
        // status still expects "denied" while its badge says "Not decided".
        QTEST(Permissions::statusWord(status), "word");
        QTEST(Permissions::walkthroughDetail(kind, status), "detail");
        QTEST(Permissions::walkthroughActionTitle(kind, status), "action");
        // The badge takes the granted flag as well as the status, and the test checks its text,
        // symbol and tone separately.
        const SettingsBadge badge = Permissions::settingsBadge(kind, granted, status);
        QTEST(badge.text, "badge");
        QTEST(badge.symbol, "symbol");
        QTEST(badge.tone, "tone");
    }

    // The askable flags say whether pressing Allow would raise a prompt for that device. Only
    // continueAnyway takes them; canContinue sees statuses alone.
    void continueRules_data()
    {
        QTest::addColumn<AuthorizationStatus>("camera");
        QTest::addColumn<bool>("cameraAskable");
        QTest::addColumn<AuthorizationStatus>("microphone");
        QTest::addColumn<bool>("microphoneAskable");
        QTest::addColumn<bool>("canContinue");
        // Empty: no "Continue anyway".
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("note");

        using S = AuthorizationStatus;
        // A null string, which matches the QString() that continueRules substitutes when
        // continueAnyway returns no value.
        const QString none;
        // Both authorized: plain Continue is allowed and there is no "Continue anyway".
        QTest::newRow("both allowed") << S::Authorized << false << S::Authorized << false << true << none << none;
        // Both undecided and askable: neither way is offered, because Allow can still settle the
        // question.
        QTest::newRow("undecided, can be asked")
            << S::NotDetermined << true << S::NotDetermined << true << false << none << none;
        QTest::newRow("camera denied")
            << S::Denied << false << S::NotDetermined << true << false << "Camera is off"
            << "Continuing with camera is off. You can fix this in your desktop's privacy settings.";
        QTest::newRow("camera allowed, microphone denied")
            << S::Authorized << false << S::Denied << false << false << "Microphone is off"
            << "Continuing with microphone is off. You can fix this in your desktop's privacy settings.";
        // With both denied, only one reason is given and the camera is reported, so the camera is
        // checked first.
        QTest::newRow("both denied: the camera first")
            << S::Denied << false << S::Denied << false << false << "Camera is off"
            << "Continuing with camera is off. You can fix this in your desktop's privacy settings.";
        // A machine without devices: nothing to grant, nothing to fix.
        QTest::newRow("no camera, no microphone")
            << S::Unavailable << false << S::Unavailable << false << true << none << none;
        QTest::newRow("no camera, microphone allowed")
            << S::Unavailable << false << S::Authorized << false << true << none << none;
        // No camera but a microphone still to be asked: the user must press Allow, so neither
        // Continue nor Continue anyway is offered.
        QTest::newRow("no camera, microphone still to be asked")
            << S::Unavailable << false << S::NotDetermined << true << false << none << none;
        QTest::newRow("no camera, microphone denied")
            << S::Unavailable << false << S::Denied << false << false << "Microphone is off"
            << "Continuing with microphone is off. You can fix this in your desktop's privacy settings.";
        // Allow can only read these again: the user must not be held.
        QTest::newRow("camera restricted")
            << S::Restricted << false << S::Authorized << false << false << "Camera is blocked"
            << "Continuing without the camera: a device policy blocks it.";
        // NotDetermined without a prompt cannot be settled by Allow, so it gets its own reason.
        // The camera's askable flag is ignored here because the camera is authorized.
        QTest::newRow("microphone undecided where nothing prompts")
            << S::Authorized << true << S::NotDetermined << false << false
            << "Microphone can't be asked for here"
            << "Continuing without asking for the microphone: your desktop decides when a call uses it.";
        // The camera is marked askable but has an unrecognised status, and it still gets the
        // "can't be asked" reason. The askable flag only matters together with NotDetermined.
        QTest::newRow("camera in a state not known")
            << S(7) << true << S::Authorized << false << false << "Camera can't be asked for here"
            << "Continuing without asking for the camera: your desktop decides when a call uses it.";
    }

    // Checks canContinue and continueAnyway separately, because a row can expect canContinue false
    // with no Continue anyway.
    void continueRules()
    {
        QFETCH(AuthorizationStatus, camera);
        QFETCH(bool, cameraAskable);
        QFETCH(AuthorizationStatus, microphone);
        QFETCH(bool, microphoneAskable);
        QTEST(Permissions::canContinue(camera, microphone), "canContinue");
        const std::optional<ContinueAnyway> why =
            Permissions::continueAnyway(camera, cameraAskable, microphone, microphoneAskable);
        // A missing ContinueAnyway becomes an empty reason and note, matching the `none` columns.
        QTEST(why ? why->reason : QString(), "reason");
        QTEST(why ? why->note : QString(), "note");
    }

    // Runs every pair of 7 states with every askable combination, 196 cases, including two
    // out-of-range values, so a gap in the rules fails here even if no row above covers it.
    void everyStateHasAWayForward()
    {
        // Whatever the desktop says, the walkthrough can be left: by
        // Continue, by Continue anyway, or by an Allow whose prompt will
        // decide (and a decision leads to one of the first two).
        const QList<AuthorizationStatus> states{
            AuthorizationStatus::NotDetermined, AuthorizationStatus::Restricted, AuthorizationStatus::Denied,
            AuthorizationStatus::Authorized,    AuthorizationStatus::Unavailable, AuthorizationStatus(-1),
            AuthorizationStatus(9)};
        for (AuthorizationStatus camera : states) {
            for (AuthorizationStatus microphone : states) {
                // Bit 0 marks the camera as askable and bit 1 the microphone; for example 2 means
                // only the microphone can prompt.
                for (int askable = 0; askable < 4; ++askable) {
                    const bool cameraAskable = askable & 1;
                    const bool microphoneAskable = askable & 2;
                    // Restates the rule that only a NotDetermined device that can be asked raises
                    // a prompt when Allow is pressed.
                    const bool prompts =
                        (camera == AuthorizationStatus::NotDetermined && cameraAskable) ||
                        (microphone == AuthorizationStatus::NotDetermined && microphoneAskable);
                    const bool onward =
                        Permissions::canContinue(camera, microphone) ||
                        Permissions::continueAnyway(camera, cameraAskable, microphone, microphoneAskable) ||
                        prompts;
                    // On failure, the message names the two status words and the askable value,
                    // for example "denied/authorized/3".
                    QVERIFY2(onward, qPrintable(Permissions::statusWord(camera) + u'/' +
                                                Permissions::statusWord(microphone) + u'/' +
                                                QString::number(askable)));
                    // A row without a button never waits for one.
                    for (PermissionKind kind : {PermissionKind::Camera, PermissionKind::Microphone}) {
                        const AuthorizationStatus state = kind == PermissionKind::Camera ? camera : microphone;
                        // Any camera or microphone state other than Authorized whose action title
                        // is empty must be Unavailable. Otherwise a row would be left with nothing
                        // to press and no reason given.
                        if (state != AuthorizationStatus::Authorized &&
                            Permissions::walkthroughActionTitle(kind, state).isEmpty())
                            QCOMPARE(state, AuthorizationStatus::Unavailable);
                    }
                }
            }
        }
    }

    // Each of the three screen states must leave a note after Ask is pressed.
    void screenAskSaysWhatHappened()
    {
        // The press always leaves words behind, never nothing.
        QSet<QString> notes;
        for (AuthorizationStatus state : {Permissions::screenRecordingState(true),
                                          Permissions::screenRecordingState(false, true),
                                          Permissions::screenRecordingState(false, false)}) {
            const QString note = Permissions::screenRecordingAskNote(state);
            QVERIFY(!note.isEmpty());
            notes.insert(note);
        }
        // Three distinct notes from three states show that no two states share a wording.
        QCOMPARE(notes.size(), 3);
        // Unavailable is passed directly here, which row "screen unavailable" shows is the same
        // status screenRecordingState(false, false) gives.
        QVERIFY(Permissions::screenRecordingAskNote(AuthorizationStatus::Unavailable).contains(u"portal"));
        // The Permissions tab points at buttons below only where they exist.
        QVERIFY(Permissions::settingsMediaCaption(true).contains(u"buttons below"));
        QVERIFY(!Permissions::settingsMediaCaption(false).contains(u"below"));
    }

    // statusFromDevices takes one access result per device node. The rows show that any Openable
    // node gives Authorized, and that NoRights without any Openable node gives Denied. An empty
    // list or a list of only Unusable nodes gives Unavailable.
    void deviceRule_data()
    {
        QTest::addColumn<QList<DeviceAccess>>("nodes");
        QTest::addColumn<AuthorizationStatus>("status");
        using D = DeviceAccess;
        QTest::newRow("no device") << QList<D>{} << AuthorizationStatus::Unavailable;
        QTest::newRow("only vanished nodes") << QList<D>{D::Unusable} << AuthorizationStatus::Unavailable;
        QTest::newRow("one openable") << QList<D>{D::Openable} << AuthorizationStatus::Authorized;
        // NoRights outweighs Unusable, so a refused node is reported even next to one that cannot
        // be used.
        QTest::newRow("refused") << QList<D>{D::NoRights, D::Unusable} << AuthorizationStatus::Denied;
        // A webcam's metadata node may be closed while its capture node is
        // open: the camera can be used.
        QTest::newRow("one of two openable")
            << QList<D>{D::NoRights, D::Openable} << AuthorizationStatus::Authorized;
    }

    void deviceRule()
    {
        QFETCH(QList<DeviceAccess>, nodes);
        QTEST(statusFromDevices(nodes), "status");
    }

    // A camera node must be "video" followed by digits only, so "video", "vbi0" and "video0.bak"
    // are rejected. A microphone node must be a pcm capture node ending in "c"; playback "p" nodes
    // and control nodes are rejected.
    void deviceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("microphone");
        QTest::newRow("video0") << "video0" << true << false;
        QTest::newRow("video12") << "video12" << true << false;
        QTest::newRow("video") << "video" << false << false;
        QTest::newRow("vbi0") << "vbi0" << false << false;
        QTest::newRow("video0.bak") << "video0.bak" << false << false;
        QTest::newRow("capture pcm") << "pcmC0D0c" << false << true;
        // Card and device numbers may have more than one digit.
        QTest::newRow("capture pcm 2") << "pcmC1D10c" << false << true;
        QTest::newRow("playback pcm") << "pcmC0D0p" << false << false;
        QTest::newRow("control") << "controlC0" << false << false;
    }

    void deviceNames()
    {
        QFETCH(QString, name);
        QTEST(isCameraNode(name), "camera");
        QTEST(isMicrophoneNode(name), "microphone");
    }

    // A missing entry and an empty entry both give NotDetermined. Matching is exact and
    // case-sensitive, so "YES" also falls back to NotDetermined rather than Authorized.
    void permissionStore_data()
    {
        QTest::addColumn<std::optional<QStringList>>("entry");
        QTest::addColumn<AuthorizationStatus>("status");
        QTest::newRow("no entry") << std::optional<QStringList>() << AuthorizationStatus::NotDetermined;
        // Class template argument deduction makes an engaged optional holding an empty list, which
        // is distinct from the disengaged optional in the row above.
        QTest::newRow("empty entry") << std::optional(QStringList{}) << AuthorizationStatus::NotDetermined;
        QTest::newRow("yes") << std::optional(QStringList{"yes"}) << AuthorizationStatus::Authorized;
        QTest::newRow("no") << std::optional(QStringList{"no"}) << AuthorizationStatus::Denied;
        QTest::newRow("ask") << std::optional(QStringList{"ask"}) << AuthorizationStatus::NotDetermined;
        QTest::newRow("something else")
            << std::optional(QStringList{"YES"}) << AuthorizationStatus::NotDetermined;
    }

    void permissionStore()
    {
        QFETCH(std::optional<QStringList>, entry);
        QTEST(statusFromPermissionStore(entry), "status");
    }

    // The session comes from the session-type and Wayland-display strings alone. "tty" without a
    // display counts as X11, and a Wayland display with no session type counts as Wayland. The
    // rows grant X11 whatever the portal flag says, but grant Wayland only with both the portal
    // and the engine.
    void screenRecording_data()
    {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<DisplaySession>("session");
        QTest::addColumn<bool>("granted");
        QTest::newRow("x11") << "x11"
                             << "" << false << DisplaySession::X11 << true;
        QTest::newRow("x11 with portal") << "x11"
                                         << "" << true << DisplaySession::X11 << true;
        QTest::newRow("tty without display") << "tty"
                                             << "" << false << DisplaySession::X11 << true;
        QTest::newRow("wayland with portal") << "wayland"
                                             << "wayland-0" << true << DisplaySession::Wayland << true;
        // No column holds the engine flag; screenRecording derives it from this row's tag.
        QTest::newRow("wayland with portal, engine without capturer")
            << "wayland"
            << "wayland-0" << true << DisplaySession::Wayland << false;
        QTest::newRow("wayland without portal") << "wayland"
                                                << "" << false << DisplaySession::Wayland << false;
        QTest::newRow("wayland display only") << ""
                                              << "wayland-1" << false << DisplaySession::Wayland << false;
    }

    void screenRecording()
    {
        QFETCH(QString, sessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(bool, portal);
        // The portal flag plays no part in detecting the session.
        const DisplaySession session = sessionFromEnvironment(sessionType, waylandDisplay);
        QTEST(session, "session");
        // Where neither the engine (no PipeWire capturer) nor Tavlo itself
        // can share through the portal, nothing shares on Wayland.
        const bool engine = !QByteArray(QTest::currentDataTag()).contains("without capturer");
        QTEST(screenRecordingGranted(session, portal, engine), "granted");
    }

    // Maps an anchor to an ordered list of desktop entry file names that can open the matching
    // settings page.
    void privacyPages()
    {
        QCOMPARE(privacySettingsEntries(QStringLiteral("Privacy_Camera")),
                 (QStringList{"gnome-camera-panel.desktop", "gnome-privacy-panel.desktop"}));
        QCOMPARE(privacySettingsEntries(QStringLiteral("Privacy_Microphone")),
                 (QStringList{"gnome-microphone-panel.desktop", "gnome-privacy-panel.desktop",
                              "kcm_pulseaudio.desktop"}));
        // Screen capture has no settings page to open, so its list is empty.
        QVERIFY(privacySettingsEntries(QStringLiteral("Privacy_ScreenCapture")).isEmpty());
        // A trailing space gives no entries, so anchors must match exactly.
        QVERIFY(privacySettingsEntries(QStringLiteral("Privacy_Camera ")).isEmpty());
    }
};

// Builds a main that runs the tests without creating a Qt application object. The moc include is
// needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(PermissionPresentationTest)
#include "tst_permissionpresentation.moc"
