// The Linux permission service against fake portal services on a private
// session bus of the test's own, and against a folder of device nodes.
//
// Whether a node "can be opened" is the kernel's answer to access(), which
// never refuses root; so when started as root the test runs itself as the
// unprivileged "nobody" (from a copy every user can read), inside its own
// dbus-run-session either way.
#include "DesktopEntries.h"
#include "FakePortalServices.h"

#include "core/app/KeyValueStore.h"
#include "core/permissions/MediaPermissions.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "support/PrivateBus.h"
#include "support/TempUserDirs.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace Tavlo;
using namespace Tavlo::Test;
using DesktopPermissions::DisplaySession;

Q_DECLARE_METATYPE(Tavlo::PermissionKind)
Q_DECLARE_METATYPE(Tavlo::Test::FakePortal)

namespace {

constexpr char OwnBusVariable[] = "TAVLO_PERMISSIONS_OWN_BUS";
const QString AppId = QStringLiteral("app.tavlo.Tavlo");
DesktopEntries *entries = nullptr;

// "video0=666" or "snd/pcmC0D0c=000": a node and its mode.
bool makeNodes(const QString &folder, const QStringList &nodes)
{
    for (const QString &described : nodes) {
        const QString name = described.section(u'=', 0, 0);
        const uint mode = described.section(u'=', 1, 1).toUInt(nullptr, 8);
        const QString path = folder + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile node(path);
        if (!node.open(QIODevice::WriteOnly))
            return false;
        node.close();
        if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
            return false;
    }
    return true;
}

// "camera=yes;microphone@other.app=no": store entries, for Tavlo unless an
// application is named.
void fillStore(PortalState &state, const QString &answers)
{
    QMutexLocker locker(&state.lock);
    state.devices.clear();
    const QStringList items = answers.split(u';', Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QString key = item.section(u'=', 0, 0);
        const QString device = key.section(u'@', 0, 0);
        const QString app = key.contains(u'@') ? key.section(u'@', 1) : AppId;
        state.devices[device][app] = {item.section(u'=', 1)};
    }
}

} // namespace

class MediaPermissionsTest : public QObject
{
    Q_OBJECT

private:
    struct Setup
    {
        TempUserDirs dirs;
        KeyValueStore defaults{dirs.settingsFile()};
        PortalState state;
        std::unique_ptr<FakeService> portal;
        std::unique_ptr<FakeService> store;
        std::unique_ptr<MediaPermissionServiceLinux> service;

        QString devices() const { return dirs.root() + QStringLiteral("/dev"); }
    };

    // engineCaptures: the web engine shares screens through the ScreenCast
    // portal, as one built with the PipeWire capturer does.
    std::unique_ptr<Setup> setUp(bool sandboxed, FakePortal portal, bool wayland, bool engineCaptures = true)
    {
        auto setup = std::make_unique<Setup>();
        QDir().mkpath(setup->devices());
        setup->portal = startPortal(portal, setup->state, AppId);
        setup->store = startPermissionStore(setup->state);
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = setup->devices();
        env.sandboxAppId = sandboxed ? AppId : QString();
        env.session = wayland ? DisplaySession::Wayland : DisplaySession::X11;
        env.engineUsesScreenCastPortal = engineCaptures;
        setup->service =
            std::make_unique<MediaPermissionServiceLinux>(env, setup->defaults, DesktopApps::shared());
        return setup;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(::geteuid() != 0, "the rights checks cannot be seen as root");
        qDBusRegisterMetaType<StoreEntries>();
    }

    void situations_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<FakePortal>("portal");
        QTest::addColumn<bool>("cameraPresent");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("action");
        // Whether a request could prompt while it is undecided.
        QTest::addColumn<bool>("askable");

        const auto cam = PermissionKind::Camera;
        const auto mic = PermissionKind::Microphone;
        const auto screen = PermissionKind::ScreenRecording;
        const auto none = FakePortal::None;
        const auto full = FakePortal::CameraAndScreenCast;
        const QString notAsked = QStringLiteral("Not asked yet \u2014 click Allow.");
        const QString blocked = QStringLiteral("Blocked \u2014 enable in your desktop's privacy settings");
        const QString camOff =
            QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                           "\"camera off\". Re-enable there, or continue and fix later.");
        const QString micOff =
            QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                           "\"mic off\". Re-enable there, or continue and fix later.");
        const QString seeYou = QStringLiteral("So people can see you on calls.");
        const QString noCamera = QStringLiteral("No camera found \u2014 you can still join calls without one.");
        const QString noScreen =
            QStringLiteral("Not available on this desktop \u2014 sharing a screen on Wayland needs "
                           "xdg-desktop-portal with a screen cast back end for this desktop.");

        // A plain desktop: the device nodes decide.
        // No device: decided by the machine, nothing to ask, no button.
        QTest::newRow("desktop, no camera") << cam << false << none << true << "" << QStringList{} << false
                                            << "unavailable"
                                            << "No camera found" << noCamera << "" << false;
        QTest::newRow("desktop, no microphone, speakers usable")
            << mic << false << none << true << "" << QStringList{"snd/pcmC0D0p=666"} << false << "unavailable"
            << "No microphone found"
            << "No microphone found \u2014 you can still join calls, listening only." << "" << false;
        QTest::newRow("desktop, camera usable")
            << cam << false << none << true << "" << QStringList{"video0=666"} << false << "authorized"
            << "Allowed" << seeYou << "Allow" << false;
        QTest::newRow("desktop, camera without rights")
            << cam << false << none << true << "" << QStringList{"video0=000"} << false << "denied" << blocked
            << camOff << "Open Settings" << false;
        QTest::newRow("desktop, camera readable only")
            << cam << false << none << true << "" << QStringList{"video0=444"} << false << "denied" << blocked
            << camOff << "Open Settings" << false;
        QTest::newRow("desktop, one of two camera nodes usable")
            << cam << false << none << true << "" << QStringList{"video0=000", "video1=666"} << false
            << "authorized"
            << "Allowed" << seeYou << "Allow" << false;
        QTest::newRow("desktop, other video-like nodes only")
            << cam << false << none << true << "" << QStringList{"vbi0=666", "video0.lock=666"} << false
            << "unavailable"
            << "No camera found" << noCamera << "" << false;
        QTest::newRow("desktop, microphone without rights, speakers usable")
            << mic << false << none << true << "" << QStringList{"snd/pcmC0D0c=000", "snd/pcmC0D0p=666"}
            << false << "denied" << blocked << micOff << "Open Settings" << false;
        QTest::newRow("desktop, microphone usable")
            << mic << false << none << true << "" << QStringList{"snd/pcmC0D0c=660"} << false << "authorized"
            << "Allowed"
            << "So people can hear you on calls."
            << "Allow" << false;
        // The portal keeps no decisions for applications outside a sandbox.
        QTest::newRow("desktop with a portal that says no")
            << cam << false << full << true << "camera=no;camera@=no" << QStringList{"video0=666"} << false
            << "authorized"
            << "Allowed" << seeYou << "Allow" << false;

        // A Flatpak sandbox: the portal and its store decide.
        QTest::newRow("sandbox, camera allowed")
            << cam << true << full << true << "camera=yes" << QStringList{} << false << "authorized"
            << "Allowed" << seeYou << "Allow" << true;
        QTest::newRow("sandbox, camera refused")
            << cam << true << full << true << "camera=no" << QStringList{"video0=666"} << false << "denied"
            << blocked << camOff << "Open Settings" << true;
        QTest::newRow("sandbox, camera to be asked")
            << cam << true << full << true << "camera=ask" << QStringList{"video0=666"} << false
            << "notDetermined"
            << "Not decided" << notAsked << "Allow" << true;
        QTest::newRow("sandbox, only another application decided")
            << cam << true << full << true << "camera@org.other.App=yes" << QStringList{} << false
            << "notDetermined"
            << "Not decided" << notAsked << "Allow" << true;
        QTest::newRow("sandbox, no camera plugged in")
            << cam << true << full << false << "camera=yes" << QStringList{} << false << "unavailable"
            << "No camera found" << noCamera << "" << true;
        // Nothing prompts for a microphone: undecided stays undecided.
        QTest::newRow("sandbox, microphone to be asked in the store")
            << mic << true << full << true << "microphone=ask" << QStringList{"snd/pcmC0D0c=666"} << false
            << "notDetermined"
            << "Not decided" << notAsked << "Allow" << false;
        QTest::newRow("sandbox without a portal: the nodes decide")
            << cam << true << none << true << "camera=no" << QStringList{"video0=666"} << false
            << "authorized"
            << "Allowed" << seeYou << "Allow" << true;
        QTest::newRow("sandbox, microphone refused in the store")
            << mic << true << full << true << "microphone=no" << QStringList{"snd/pcmC0D0c=666"} << false
            << "denied" << blocked << micOff << "Open Settings" << false;
        QTest::newRow("sandbox, microphone not in the store: the nodes decide")
            << mic << true << full << true << "camera=yes" << QStringList{"snd/pcmC0D0c=666"} << false
            << "authorized"
            << "Allowed"
            << "So people can hear you on calls."
            << "Allow" << false;

        // Screen recording: granted or unavailable here, never "Blocked".
        QTest::newRow("x11") << screen << false << none << true << "" << QStringList{} << false
                             << "authorized"
                             << "Allowed"
                             << "Screen sharing works."
                             << "Ask" << false;
        QTest::newRow("wayland with the ScreenCast portal")
            << screen << false << full << true << "" << QStringList{} << true << "authorized"
            << "Allowed"
            << "Screen sharing works."
            << "Ask" << false;
        // Debian's Qt WebEngine: a portal is there, but the engine cannot
        // use it; screen sharing is not counted as allowed.
        QTest::newRow("wayland with the ScreenCast portal, engine without capturer")
            << screen << false << full << true << "" << QStringList{} << true << "unavailable"
            << "Not available on this desktop" << noScreen << "" << false;
        QTest::newRow("wayland, portal without ScreenCast")
            << screen << false << FakePortal::CameraOnly << true << "" << QStringList{} << true
            << "unavailable"
            << "Not available on this desktop" << noScreen << "" << false;
        QTest::newRow("wayland without a portal")
            << screen << false << none << true << "" << QStringList{} << true << "unavailable"
            << "Not available on this desktop" << noScreen << "" << false;
    }

    void situations()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(bool, sandboxed);
        QFETCH(FakePortal, portal);
        QFETCH(bool, cameraPresent);
        QFETCH(QString, store);
        QFETCH(QStringList, nodes);
        QFETCH(bool, wayland);

        const auto setup =
            setUp(sandboxed, portal, wayland, !QByteArray(QTest::currentDataTag()).contains("without capturer"));
        if (setup->portal)
            QVERIFY(setup->portal->isRegistered());
        QVERIFY(setup->store->isRegistered());
        setup->state.cameraPresent = cameraPresent;
        fillStore(setup->state, store);
        QVERIFY(makeNodes(setup->devices(), nodes));

        MediaPermissionServiceLinux &service = *setup->service;
        const AuthorizationStatus state = kind == PermissionKind::ScreenRecording
                                              ? service.screenRecordingStatus()
                                              : service.status(kind);
        QTEST(Permissions::statusWord(state), "status");
        if (kind != PermissionKind::ScreenRecording)
            QTEST(service.canPrompt(kind), "askable");
        QTEST(service.settingsBadge(kind).text, "badge");
        QTEST(Permissions::walkthroughDetail(kind, state), "detail");
        QTEST(Permissions::walkthroughActionTitle(kind, state), "action");
        // Reading never prompts.
        QCOMPARE(setup->state.prompts, 0);
    }

    void cameraRequestThroughThePortal()
    {
        const auto setup = setUp(true, FakePortal::CameraAndScreenCast, false);
        MediaPermissionServiceLinux &service = *setup->service;
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::NotDetermined);

        // Undecided: the portal prompts once and the answer sticks.
        std::optional<bool> answer;
        QObject context;
        service.requestAccess(PermissionKind::Camera, &context,
                              [&answer](bool granted) { answer = granted; });
        QVERIFY(!answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        QCOMPARE(setup->state.prompts, 1);
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::Authorized);

        // Decided: no second prompt, the stored answer at once.
        answer.reset();
        service.requestAccess(PermissionKind::Camera, &context,
                              [&answer](bool granted) { answer = granted; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        QCOMPARE(setup->state.prompts, 1);
    }

    void cameraRefusedAtThePrompt()
    {
        const auto setup = setUp(true, FakePortal::CameraAndScreenCast, false);
        setup->state.userAllows = false;
        std::optional<bool> answer;
        QObject context;
        setup->service->requestAccess(PermissionKind::Camera, &context,
                                      [&answer](bool granted) { answer = granted; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        QCOMPARE(setup->service->status(PermissionKind::Camera), AuthorizationStatus::Denied);
        QCOMPARE(Permissions::walkthroughActionTitle(PermissionKind::Camera,
                                                     setup->service->status(PermissionKind::Camera)),
                 QStringLiteral("Open Settings"));
    }

    void requestWithoutAPromptAnswersLater_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("granted");
        QTest::newRow("camera usable") << PermissionKind::Camera << QStringList{"video0=666"} << true;
        QTest::newRow("camera refused") << PermissionKind::Camera << QStringList{"video0=000"} << false;
        QTest::newRow("no microphone") << PermissionKind::Microphone << QStringList{} << false;
    }

    void requestWithoutAPromptAnswersLater()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(QStringList, nodes);
        const auto setup = setUp(false, FakePortal::CameraAndScreenCast, false);
        QVERIFY(makeNodes(setup->devices(), nodes));

        std::optional<bool> answer;
        auto context = std::make_unique<QObject>();
        setup->service->requestAccess(kind, context.get(), [&answer](bool granted) { answer = granted; });
        QVERIFY2(!answer, "answered before returning");
        QTRY_VERIFY(answer.has_value());
        QTEST(*answer, "granted");
        QCOMPARE(setup->state.prompts, 0);

        // Nobody is told once the asker is gone.
        answer.reset();
        setup->service->requestAccess(kind, context.get(), [&answer](bool granted) { answer = granted; });
        context.reset();
        QTest::qWait(100);
        QVERIFY(!answer);
    }

    void portalAnswerAfterTheAskerIsGone()
    {
        const auto setup = setUp(true, FakePortal::CameraAndScreenCast, false);
        bool called = false;
        auto context = std::make_unique<QObject>();
        setup->service->requestAccess(PermissionKind::Camera, context.get(),
                                      [&called](bool) { called = true; });
        context.reset();
        QTRY_COMPARE(setup->state.prompts, 1);
        QTest::qWait(200);
        QVERIFY(!called);
    }

    void screenRecordingRequest_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<FakePortal>("portal");
        QTest::addColumn<bool>("flagWritten");
        QTest::newRow("x11: granted, nothing recorded") << false << FakePortal::None << false;
        QTest::newRow("wayland with ScreenCast: granted, nothing recorded")
            << true << FakePortal::CameraAndScreenCast << false;
        QTest::newRow("wayland without ScreenCast: asked, recorded")
            << true << FakePortal::CameraOnly << true;
    }

    void screenRecordingRequest()
    {
        QFETCH(bool, wayland);
        QFETCH(FakePortal, portal);
        QFETCH(bool, flagWritten);
        const auto setup = setUp(false, portal, wayland);
        const QString key = QLatin1String(Permissions::ScreenRecordingPromptShownKey);
        setup->service->requestScreenRecording();
        QCOMPARE(setup->defaults.contains(key), flagWritten);
        if (flagWritten) {
            QCOMPARE(setup->defaults.storedBool(key), true);
            // In the settings file itself, beside the other settings.
            KeyValueStore reread(setup->dirs.settingsFile());
            QCOMPARE(reread.storedBool(key), true);
        }
    }

    void privacySettingsPages()
    {
        const auto setup = setUp(false, FakePortal::None, false);
        MediaPermissionServiceLinux &service = *setup->service;
        const QString camera = QLatin1String(Permissions::CameraAnchor);
        const QString microphone = QLatin1String(Permissions::MicrophoneAnchor);
        const QString screen = QLatin1String(Permissions::ScreenCaptureAnchor);

        // main() installed GNOME's camera panel only.
        QVERIFY(service.canOpenPrivacySettings(camera));
        QVERIFY(!service.canOpenPrivacySettings(microphone));
        QVERIFY(!service.canOpenPrivacySettings(screen));
        service.openPrivacySettings(camera);
        QTRY_COMPARE_WITH_TIMEOUT(entries->recorded(QStringLiteral("settings")), QStringList{"camera"},
                                  10000);

        // Without a page, opening does nothing.
        QFile::remove(entries->records() + QStringLiteral("/settings"));
        service.openPrivacySettings(microphone);
        service.openPrivacySettings(screen);

        // KDE's audio page, installed while Tavlo runs.
        QVERIFY(DesktopEntries::writeEntry(
            entries->systemApplications(), QStringLiteral("kcm_pulseaudio.desktop"), QStringLiteral("Audio"),
            entries->bin() + QStringLiteral("/settings microphone"), {QStringLiteral("NoDisplay=true")}));
        QTRY_VERIFY(service.canOpenPrivacySettings(microphone));
        QVERIFY(entries->recorded(QStringLiteral("settings")).isEmpty());
        service.openPrivacySettings(microphone);
        QTRY_COMPARE_WITH_TIMEOUT(entries->recorded(QStringLiteral("settings")), QStringList{"microphone"},
                                  10000);
    }
};

namespace {

// Runs argv as "nobody" from a copy of this program that every user can
// read, and returns its exit status.
int runUnprivileged(char **argv)
{
    char folder[] = "/tmp/tavlo-permissions-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string copy = std::string(folder) + "/tst_mediapermissions";
    {
        std::ifstream from("/proc/self/exe", std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    ::chmod(folder, 0755);
    ::chmod(copy.c_str(), 0755);

    std::vector<char *> args{const_cast<char *>("setpriv"),          const_cast<char *>("--reuid=65534"),
                             const_cast<char *>("--regid=65534"),    const_cast<char *>("--clear-groups"),
                             const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                             const_cast<char *>(copy.c_str())};
    for (int i = 1; argv[i]; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // Folders of root's that nobody may enter are no use to the child.
        ::setenv("HOME", "/tmp", 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::execvp("setpriv", args.data());
        std::perror("setpriv");
        ::_exit(127);
    }
    int status = 1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    ::unlink(copy.c_str());
    ::rmdir(folder);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(OwnBusVariable)) {
        qputenv(OwnBusVariable, "1");
        if (::geteuid() == 0)
            return runUnprivileged(argv);
        return Tavlo::Test::execOnOwnSessionBus(argc, argv);
    }

    // Settings pages for the privacy anchors, before anything asks GIO.
    DesktopEntries folders;
    entries = &folders;
    const QString program = folders.recordingProgram(QStringLiteral("settings"));
    DesktopEntries::writeEntry(folders.systemApplications(), QStringLiteral("gnome-camera-panel.desktop"),
                               QStringLiteral("Camera"), program + QStringLiteral(" camera"),
                               {QStringLiteral("NoDisplay=true")});
    folders.install();

    QCoreApplication app(argc, argv);
    MediaPermissionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediapermissions.moc"
