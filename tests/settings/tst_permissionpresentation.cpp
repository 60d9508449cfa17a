// The permission wordings shared by the walkthrough and the Permissions tab,
// and the rules that turn what a free desktop says into a permission state.
#include "core/permissions/DesktopPermissionRules.h"
#include "core/permissions/MediaPermissions.h"

#include <QTest>

using namespace Tavlo;
using namespace Tavlo::DesktopPermissions;

Q_DECLARE_METATYPE(Tavlo::PermissionKind)
Q_DECLARE_METATYPE(Tavlo::AuthorizationStatus)
Q_DECLARE_METATYPE(Tavlo::SettingsBadge::Tone)
Q_DECLARE_METATYPE(Tavlo::DesktopPermissions::DisplaySession)

namespace {
const QString NotAsked = QStringLiteral("Not asked yet \u2014 tap Allow.");
const QString Blocked = QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings");
} // namespace

class PermissionPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds()
    {
        // Every list shows the three in this order, each with its title,
        // symbol and settings anchor.
        QStringList titles, symbols, anchors;
        for (PermissionKind kind : Permissions::AllKinds) {
            titles << Permissions::title(kind);
            symbols << Permissions::walkthroughSymbol(kind);
            anchors << Permissions::privacyAnchor(kind);
            QCOMPARE(Permissions::kindForAnchor(Permissions::privacyAnchor(kind)), kind);
        }
        QCOMPARE(titles, (QStringList{"Camera", "Microphone", "Screen Recording"}));
        QCOMPARE(symbols, (QStringList{"video.fill", "mic.fill", "display.and.arrow.down"}));
        QCOMPARE(anchors, (QStringList{"Privacy_Camera", "Privacy_Microphone", "Privacy_ScreenCapture"}));
        QCOMPARE(Permissions::kindForAnchor(QStringLiteral("Privacy_Location")), std::nullopt);
    }

    void wordings_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<AuthorizationStatus>("status");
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
        const S unknown = S(7);

        QTest::newRow("camera authorized") << cam << S::Authorized << true << "authorized"
                                           << "So people can see you on calls."
                                           << "Allow"
                                           << "Allowed"
                                           << "checkmark.circle.fill" << T::Green;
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
        QTest::newRow("camera unknown value") << cam << unknown << false << "unknown" << NotAsked << "Allow"
                                              << "Not decided"
                                              << "questionmark.circle" << T::Secondary;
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
        QTest::newRow("screen granted")
            << screen << Permissions::screenRecordingState(true) << true << "authorized"
            << "Screen sharing works."
            << "Ask"
            << "Allowed"
            << "checkmark.circle.fill" << T::Green;
        QTest::newRow("screen not granted")
            << screen << Permissions::screenRecordingState(false) << false << "notDetermined"
            << "Only needed when you share your screen. Optional now \u2014 Settings can ask again later."
            << "Ask"
            << "Not decided"
            << "questionmark.circle" << T::Secondary;
        // Screen recording is never shown as refused, whatever is passed.
        QTest::newRow("screen with a denied status")
            << screen << S::Denied << false << "denied"
            << "Only needed when you share your screen. Optional now \u2014 Settings can ask again later."
            << "Ask"
            << "Not decided"
            << "questionmark.circle" << T::Secondary;
    }

    void wordings()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(AuthorizationStatus, status);
        QFETCH(bool, granted);

        QTEST(Permissions::statusWord(status), "word");
        QTEST(Permissions::walkthroughDetail(kind, status), "detail");
        QTEST(Permissions::walkthroughActionTitle(kind, status), "action");
        const SettingsBadge badge = Permissions::settingsBadge(kind, granted, status);
        QTEST(badge.text, "badge");
        QTEST(badge.symbol, "symbol");
        QTEST(badge.tone, "tone");
    }

    void deviceRule_data()
    {
        QTest::addColumn<QList<DeviceAccess>>("nodes");
        QTest::addColumn<AuthorizationStatus>("status");
        using D = DeviceAccess;
        QTest::newRow("no device") << QList<D>{} << AuthorizationStatus::NotDetermined;
        QTest::newRow("only vanished nodes") << QList<D>{D::Unusable} << AuthorizationStatus::NotDetermined;
        QTest::newRow("one openable") << QList<D>{D::Openable} << AuthorizationStatus::Authorized;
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

    void permissionStore_data()
    {
        QTest::addColumn<std::optional<QStringList>>("entry");
        QTest::addColumn<AuthorizationStatus>("status");
        QTest::newRow("no entry") << std::optional<QStringList>() << AuthorizationStatus::NotDetermined;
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
        const DisplaySession session = sessionFromEnvironment(sessionType, waylandDisplay);
        QTEST(session, "session");
        QTEST(screenRecordingGranted(session, portal), "granted");
    }

    void privacyPages()
    {
        QCOMPARE(privacySettingsEntries(QStringLiteral("Privacy_Camera")),
                 (QStringList{"gnome-camera-panel.desktop", "gnome-privacy-panel.desktop"}));
        QCOMPARE(privacySettingsEntries(QStringLiteral("Privacy_Microphone")),
                 (QStringList{"gnome-microphone-panel.desktop", "gnome-privacy-panel.desktop",
                              "kcm_pulseaudio.desktop"}));
        QVERIFY(privacySettingsEntries(QStringLiteral("Privacy_ScreenCapture")).isEmpty());
        QVERIFY(privacySettingsEntries(QStringLiteral("Privacy_Camera ")).isEmpty());
    }
};

QTEST_APPLESS_MAIN(PermissionPresentationTest)
#include "tst_permissionpresentation.moc"
