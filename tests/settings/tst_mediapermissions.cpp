// The Linux permission service against fake portal services on a private
// session bus of the test's own, and against a folder of device nodes.
//
// Whether a node "can be opened" is the kernel's answer to access(), which
// never refuses root; so when started as root the test runs itself as the
// unprivileged "nobody" (from a copy every user can read), inside its own
// dbus-run-session either way. That bus starts no real desktop portal on
// demand: "no portal" means none, however long the service waits.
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
    // portal, as one built with the PipeWire capturer does. slowPortal,
    // slowStore: that service keeps its answers until the test lets them go.
    // answers: the store's entries from the start (fillStore).
    std::unique_ptr<Setup> setUp(bool sandboxed, FakePortal portal, bool wayland, bool engineCaptures = true,
                                 bool slowPortal = false, bool slowStore = false, const QString &answers = {})
    {
        auto setup = std::make_unique<Setup>();
        QDir().mkpath(setup->devices());
        fillStore(setup->state, answers);
        setup->state.holdPortal = slowPortal;
        setup->state.holdStore = slowStore;
        setup->portal = startPortal(portal, setup->state, AppId);
        setup->store = startPermissionStore(setup->state);
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = setup->devices();
        env.sandboxAppId = sandboxed ? AppId : QString();
        env.session = wayland ? DisplaySession::Wayland : DisplaySession::X11;
        env.engineUsesScreenCastPortal = engineCaptures;
        // Longer than any test keeps an answer: a late answer still counts.
        env.callTimeoutMs = 60000;
        setup->service =
            std::make_unique<MediaPermissionServiceLinux>(env, setup->defaults, DesktopApps::shared());
        return setup;
    }

    // Whether the service is done reading what the desktop says.
    static bool settle(MediaPermissionService &service)
    {
        return QTest::qWaitFor([&service] { return !service.isReading(); }, 10000);
    }

    static AuthorizationStatus read(MediaPermissionService &service, PermissionKind kind)
    {
        return kind == PermissionKind::ScreenRecording ? service.screenRecordingStatus()
                                                       : service.status(kind);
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
        const QString noCamera =
            QStringLiteral("No camera found \u2014 you can still join calls without one.");
        const QString noScreen =
            QStringLiteral("Not available on this desktop \u2014 sharing a screen on Wayland needs "
                           "xdg-desktop-portal with a screen cast back end for this desktop.");

        // A plain desktop: the device nodes decide.
        // No device: decided by the machine, nothing to ask, no button.
        QTest::newRow("desktop, no camera")
            << cam << false << none << true << "" << QStringList{} << false << "unavailable"
            << "No camera found" << noCamera << "" << false;
        QTest::newRow("desktop, no microphone, speakers usable")
            << mic << false << none << true << "" << QStringList{"snd/pcmC0D0p=666"} << false << "unavailable"
            << "No microphone found"
            << "No microphone found \u2014 you can still join calls, listening only."
            << "" << false;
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
        QTest::newRow("sandbox, camera to be asked") << cam << true << full << true << "camera=ask"
                                                     << QStringList{"video0=666"} << false << "notDetermined"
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

        const auto setup = setUp(sandboxed, portal, wayland,
                                 !QByteArray(QTest::currentDataTag()).contains("without capturer"));
        if (setup->portal)
            QVERIFY(setup->portal->isRegistered());
        QVERIFY(setup->store->isRegistered());
        setup->state.cameraPresent = cameraPresent;
        fillStore(setup->state, store);
        QVERIFY(makeNodes(setup->devices(), nodes));

        MediaPermissionServiceLinux &service = *setup->service;
        // The desktop as it is now, after the reading the service started
        // with.
        service.refresh();
        QVERIFY(settle(service));
        const AuthorizationStatus state = read(service, kind);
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
        QVERIFY(settle(service));
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::NotDetermined);

        // Undecided: the portal prompts once and the answer sticks; the
        // service has read it by the time it hands it on.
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
        // Once the service knows the portal, a request goes out at once.
        QVERIFY(settle(*setup->service));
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
        QVERIFY(settle(*setup->service));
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

    // A portal or permission store that takes its time: every query answers
    // at once while the answer is outstanding, the GUI thread's event loop
    // keeps turning, and the answer shows as soon as it comes.
    void aSlowDesktopNeverHoldsTheGuiThread_data()
    {
        QTest::addColumn<PermissionKind>("kind");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<FakePortal>("portal");
        QTest::addColumn<bool>("slowPortal");
        QTest::addColumn<bool>("slowStore");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QStringList>("nodes");
        // While the answer is outstanding, and once it came.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        const auto cam = PermissionKind::Camera;
        const auto mic = PermissionKind::Microphone;
        const auto full = FakePortal::CameraAndScreenCast;
        QTest::newRow("sandboxed camera, slow permission store")
            << cam << true << false << full << false << true << "camera=yes" << QStringList{"video0=000"}
            << "notDetermined"
            << "authorized";
        QTest::newRow("sandboxed camera, slow Camera portal")
            << cam << true << false << full << true << false << "camera=no" << QStringList{"video0=666"}
            << "notDetermined"
            << "denied";
        QTest::newRow("sandboxed microphone, slow permission store")
            << mic << true << false << full << false << true << "microphone=no"
            << QStringList{"snd/pcmC0D0c=666"} << "notDetermined"
            << "denied";
        QTest::newRow("wayland screen recording, slow ScreenCast portal")
            << PermissionKind::ScreenRecording << false << true << full << true << false << ""
            << QStringList{} << "notDetermined"
            << "authorized";
        // Nothing to wait for: the device nodes answer, as they did.
        QTest::newRow("desktop camera beside a slow portal")
            << cam << false << false << full << true << true << "camera=no" << QStringList{"video0=666"}
            << "authorized"
            << "authorized";
    }

    void aSlowDesktopNeverHoldsTheGuiThread()
    {
        QFETCH(PermissionKind, kind);
        QFETCH(bool, sandboxed);
        QFETCH(bool, wayland);
        QFETCH(FakePortal, portal);
        QFETCH(bool, slowPortal);
        QFETCH(bool, slowStore);
        QFETCH(QString, store);
        QFETCH(QStringList, nodes);
        QFETCH(QString, before);

        PortalState *state = nullptr;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Counts the turns of this thread's event loop while an answer is
        // held back.
        connect(&ticker, &QTimer::timeout, &ticker, [&state, &ticks] {
            if (state && state->heldCount() > 0)
                ++ticks;
        });
        ticker.start();

        const auto setup = setUp(sandboxed, portal, wayland, true, slowPortal, slowStore, store);
        state = &setup->state;
        QVERIFY(makeNodes(setup->devices(), nodes));
        MediaPermissionServiceLinux &service = *setup->service;
        QSignalSpy changed(&service, &MediaPermissionService::changed);
        // Outside a sandbox on X11 nothing is asked of the desktop.
        const bool asksDesktop = sandboxed || wayland;
        if (asksDesktop) {
            // The slow service has the question and keeps its answer.
            QTRY_VERIFY(setup->state.heldCount() > 0);
            QVERIFY(service.isReading());
        }

        // Every query answers before the slow service has.
        QTEST(Permissions::statusWord(read(service, kind)), "before");
        (void)service.settingsBadge(kind);
        (void)service.isGranted(kind);
        service.refresh();
        QCOMPARE(setup->state.slowAnswersSent(), 0);
        if (asksDesktop) {
            const int seen = ticks;
            QTRY_VERIFY(ticks > seen + 2);
            QCOMPARE(setup->state.slowAnswersSent(), 0);
            QCOMPARE(changed.count(), 0);
        }

        letGo(setup->state);
        QVERIFY(settle(service));
        QTEST(Permissions::statusWord(read(service, kind)), "after");
        if (asksDesktop) {
            QVERIFY(setup->state.slowAnswersSent() > 0);
            QCOMPARE(changed.count(), 1);
        }
        QCOMPARE(setup->state.prompts, 0);
    }

    // A refresh asked for while a reading is under way is answered by a
    // reading made after it: a change in between is not missed, and whoever
    // waits on it hears once that reading is in.
    void aRefreshDuringAReadingReadsAgain()
    {
        const auto setup = setUp(true, FakePortal::CameraAndScreenCast, false, true, false, true,
                                 QStringLiteral("camera=ask"));
        MediaPermissionServiceLinux &service = *setup->service;
        // The first reading's three questions: IsCameraPresent goes to the
        // portal, which answers; the store's two Lookups wait.
        QTRY_COMPARE(setup->state.heldCount(), 2);
        answerHeld(setup->state);
        QVERIFY(settle(service));
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::NotDetermined);

        QSignalSpy changed(&service, &MediaPermissionService::changed);
        service.refresh();
        QTRY_COMPARE(setup->state.heldCount(), 2);
        // The user decides while the store's answers are on their way.
        fillStore(setup->state, QStringLiteral("camera=yes"));
        bool heard = false;
        QObject context;
        service.refresh(&context, [&heard] { heard = true; });
        service.refresh();
        answerHeld(setup->state);
        // The first reading is in, unchanged; the next one is asked.
        QTRY_COMPARE(setup->state.heldCount(), 2);
        QVERIFY(service.isReading());
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::NotDetermined);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!heard);

        letGo(setup->state);
        QTRY_VERIFY(heard);
        QCOMPARE(service.status(PermissionKind::Camera), AuthorizationStatus::Authorized);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!service.isReading());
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

// A session bus configuration in folder that starts every service the
// system offers on demand except the desktop portals, whose names the fakes
// take (as scripts/test.sh does for the other tests); its path, or empty
// when the system's configuration cannot be read.
std::string busConfigWithoutPortals(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::ifstream system("/usr/share/dbus-1/session.conf");
    std::string text((std::istreambuf_iterator<char>(system)), std::istreambuf_iterator<char>());
    const std::string standard = "<standard_session_servicedirs />";
    const std::size_t at = text.find(standard);
    if (at == std::string::npos)
        return {};
    const fs::path services = fs::path(folder) / "services";
    std::error_code error;
    fs::create_directory(services, error);
    for (const auto &entry : fs::directory_iterator("/usr/share/dbus-1/services", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("org.freedesktop.portal.", 0) == 0 ||
            name.rfind("org.freedesktop.impl.portal.", 0) == 0)
            continue;
        fs::create_symlink(entry.path(), services / name, error);
    }
    text.replace(at, standard.size(), "<servicedir>" + services.string() + "</servicedir>");
    const std::string config = folder + "/session.conf";
    std::ofstream(config) << text;
    ::chmod(config.c_str(), 0644);
    ::chmod(services.c_str(), 0755);
    return config;
}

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
    const std::string config = busConfigWithoutPortals(folder);
    const std::string configOption = "--config-file=" + config;

    std::vector<char *> args{const_cast<char *>("setpriv"), const_cast<char *>("--reuid=65534"),
                             const_cast<char *>("--regid=65534"), const_cast<char *>("--clear-groups"),
                             const_cast<char *>("dbus-run-session")};
    if (!config.empty())
        args.push_back(const_cast<char *>(configOption.c_str()));
    args.push_back(const_cast<char *>("--"));
    args.push_back(const_cast<char *>(copy.c_str()));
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
    std::error_code error;
    std::filesystem::remove_all(folder, error);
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
