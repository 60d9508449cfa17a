// The welcome walkthrough over the permission situations a desktop can be
// in, read by the real Linux permission service from a fake portal and
// permission store on a session bus of the test's own.
#include "../settings/DesktopEntries.h"
#include "../settings/FakePortalServices.h"

#include "core/app/KeyValueStore.h"
#include "core/app/SettingsStore.h"
#include "gui/companion/BrowserRow.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "support/PrivateBus.h"
#include "support/TempUserDirs.h"

#include <QApplication>
#include <QDBusMetaType>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

constexpr char OwnBusVariable[] = "TAVLO_ONBOARDING_OWN_BUS";
const QString AppId = QStringLiteral("app.tavlo.Tavlo");
DesktopEntries *entries = nullptr;

const QString NotAsked = QStringLiteral("Not asked yet \u2014 click Allow.");
const QString NoCamera = QStringLiteral("No camera found \u2014 you can still join calls without one.");
const QString NoMic = QStringLiteral("No microphone found \u2014 you can still join calls, listening only.");
const QString NoScreen = QStringLiteral("Not available on this desktop \u2014 sharing a screen on Wayland "
                                        "needs xdg-desktop-portal with a screen cast back end for this "
                                        "desktop.");
// The trailing control of a row: a button's text, this, or nothing.
const QString AllowedMark = QStringLiteral("(allowed)");
const QString CameraOff = QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                                         "\"camera off\". Re-enable there, or continue and fix later.");
const QString MicOff = QStringLiteral("Denied in your desktop's privacy settings \u2014 Meet will show "
                                      "\"mic off\". Re-enable there, or continue and fix later.");
const QString SeeYou = QStringLiteral("So people can see you on calls.");
const QString HearYou = QStringLiteral("So people can hear you on calls.");

// "camera=yes;microphone=no": Tavlo's answers in the permission store.
void fillStore(PortalState &state, const QString &answers)
{
    QMutexLocker locker(&state.lock);
    state.devices.clear();
    const QStringList items = answers.split(u';', Qt::SkipEmptyParts);
    for (const QString &item : items)
        state.devices[item.section(u'=', 0, 0)][AppId] = {item.section(u'=', 1)};
}

// Shown as far as the view goes (the view itself is on screen).
bool shown(const QWidget *widget, const QWidget *view)
{
    return widget && widget->isVisibleTo(view);
}

} // namespace

class OnboardingTest : public QObject
{
    Q_OBJECT

private:
    // A sandboxed Tavlo on Wayland without a screen-cast portal: camera and
    // microphone are decided in the store, screen recording is not granted.
    struct Setup
    {
        TempUserDirs dirs;
        KeyValueStore defaults{dirs.settingsFile()};
        SettingsStore settings{defaults};
        PortalState state;
        std::unique_ptr<FakeService> portal;
        std::unique_ptr<FakeService> store;
        std::unique_ptr<MediaPermissionServiceLinux> permissions;
        std::unique_ptr<OnboardingView> view;
    };

    // sandboxed false: a plain desktop on X11, where the device nodes of an
    // empty device folder decide. slowStore: the store keeps its answers
    // until the test lets them go; otherwise the walkthrough shows what the
    // desktop said when this returns.
    std::unique_ptr<Setup> setUp(const QString &answers, const QList<Browser> &browsers = {},
                                 bool sandboxed = true, bool cameraPresent = true, bool slowStore = false)
    {
        auto setup = std::make_unique<Setup>();
        fillStore(setup->state, answers);
        setup->state.cameraPresent = cameraPresent;
        setup->state.holdStore = slowStore;
        setup->portal = startPortal(FakePortal::CameraOnly, setup->state, AppId);
        setup->store = startPermissionStore(setup->state);
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = setup->dirs.root() + QStringLiteral("/dev");
        QDir().mkpath(env.deviceFolder);
        env.sandboxAppId = sandboxed ? AppId : QString();
        env.session =
            sandboxed ? DesktopPermissions::DisplaySession::Wayland : DesktopPermissions::DisplaySession::X11;
        // Longer than any test keeps an answer: a late answer still counts.
        env.callTimeoutMs = 60000;
        setup->permissions =
            std::make_unique<MediaPermissionServiceLinux>(env, setup->defaults, DesktopApps::shared());
        OnboardingView::Services services{&setup->settings, setup->permissions.get(), &DesktopApps::shared(),
                                          browsers};
        setup->view = std::make_unique<OnboardingView>(services);
        setup->view->resize(980, 760);
        setup->view->show();
        setup->view->activateWindow();
        if (!QTest::qWaitForWindowActive(setup->view.get()))
            return nullptr;
        if (!slowStore && !QTest::qWaitFor([&setup] { return !setup->permissions->isReading(); }, 10000))
            return nullptr;
        return setup;
    }

    static QList<Browser> oneMissingBrowser()
    {
        return {Browser{QStringLiteral("nonesuch"),
                        QStringLiteral("Nonesuch"),
                        {QStringLiteral("tavlo-test-nonesuch.desktop")},
                        std::nullopt,
                        std::nullopt}};
    }

private Q_SLOTS:
    void initTestCase() { qDBusRegisterMetaType<StoreEntries>(); }

    void rowsAndButtonsFollowThePermissions_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("cameraPresent");
        QTest::addColumn<QString>("cameraDetail");
        QTest::addColumn<QString>("micDetail");
        // A button's text, AllowedMark, or empty for nothing at all.
        QTest::addColumn<QString>("cameraButton");
        QTest::addColumn<QString>("micButton");
        QTest::addColumn<bool>("continueEnabled");
        // Empty: no "Continue anyway".
        QTest::addColumn<QString>("reason");

        // The device folder is empty: the microphone, which no portal
        // stands for, is not there.
        QTest::newRow("camera undecided, no microphone")
            << QString() << true << NotAsked << NoMic << u"Allow"_s << QString() << false << QString();
        QTest::newRow("camera and microphone granted")
            << u"camera=yes;microphone=yes"_s << true << SeeYou << HearYou << AllowedMark << AllowedMark
            << true << QString();
        QTest::newRow("camera denied") << u"camera=no"_s << true << CameraOff << NoMic << u"Open Settings"_s
                                       << QString() << false << u"Camera is off"_s;
        QTest::newRow("camera granted, microphone denied")
            << u"camera=yes;microphone=no"_s << true << SeeYou << MicOff << AllowedMark << u"Open Settings"_s
            << false << u"Microphone is off"_s;
        QTest::newRow("both denied: the camera is the reason")
            << u"camera=no;microphone=no"_s << true << CameraOff << MicOff << u"Open Settings"_s
            << u"Open Settings"_s << false << u"Camera is off"_s;
        // Nothing can ever decide these: the user goes on regardless.
        QTest::newRow("no camera, no microphone")
            << QString() << false << NoCamera << NoMic << QString() << QString() << true << QString();
        QTest::newRow("microphone undecided where nothing prompts")
            << u"camera=yes;microphone=ask"_s << true << SeeYou << NotAsked << AllowedMark << u"Allow"_s
            << false << u"Microphone can't be asked for here"_s;
    }

    void rowsAndButtonsFollowThePermissions()
    {
        QFETCH(QString, answers);
        QFETCH(bool, cameraPresent);
        QFETCH(QString, cameraDetail);
        QFETCH(QString, micDetail);
        QFETCH(QString, cameraButton);
        QFETCH(QString, micButton);
        QFETCH(bool, continueEnabled);
        QFETCH(QString, reason);

        auto setup = setUp(answers, {}, true, cameraPresent);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QCOMPARE(view.detailLabel(PermissionKind::Camera)->text(), cameraDetail);
        QCOMPARE(view.detailLabel(PermissionKind::Microphone)->text(), micDetail);
        const struct
        {
            PermissionKind kind;
            QString button;
        } rows[] = {{PermissionKind::Camera, cameraButton}, {PermissionKind::Microphone, micButton}};
        for (const auto &row : rows) {
            QPushButton *button = view.permissionButton(row.kind);
            const bool hasButton = !row.button.isEmpty() && row.button != AllowedMark;
            QCOMPARE(shown(button, &view), hasButton);
            QCOMPARE(shown(view.allowedLabel(row.kind), &view), row.button == AllowedMark);
            if (hasButton) {
                QCOMPARE(button->text(), row.button);
                QVERIFY(button->isEnabled());
            }
            // A screen reader hears the detail line.
            QCOMPARE(view.detailLabel(row.kind)->accessibleDescription(), view.detailLabel(row.kind)->text());
        }
        // Nothing on this desktop can capture the screen: said so, with no
        // button that could do nothing, and it never holds Continue back.
        QCOMPARE(view.detailLabel(PermissionKind::ScreenRecording)->text(), NoScreen);
        QVERIFY(!shown(view.permissionButton(PermissionKind::ScreenRecording), &view));
        QVERIFY(!view.screenGranted());

        QCOMPARE(view.continueButton()->isEnabled(), continueEnabled);
        QCOMPARE(shown(view.continueAnywayButton(), &view), !reason.isEmpty());
        QCOMPARE(view.continueAnywayReason().value_or(QString()), reason);
        if (!reason.isEmpty())
            QCOMPARE(view.continueAnywayButton()->accessibleDescription(), reason);
        // Never a state without a way on.
        QVERIFY(continueEnabled || !reason.isEmpty() ||
                shown(view.permissionButton(PermissionKind::Camera), &view));

        // Return presses Continue, and only when it can be pressed.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(setup->settings.onboardingCompleted(), continueEnabled);
        // Nothing was asked on the way.
        QCOMPARE(setup->state.prompts, 0);
    }

    void aDesktopWithoutDevicesLetsTheUserOn()
    {
        // No camera, no microphone, no sandbox, X11: this machine, and
        // every virtual one.
        auto setup = setUp(QString(), {}, false);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QCOMPARE(view.detailLabel(PermissionKind::Camera)->text(), NoCamera);
        QCOMPARE(view.detailLabel(PermissionKind::Microphone)->text(), NoMic);
        for (PermissionKind kind : {PermissionKind::Camera, PermissionKind::Microphone}) {
            QVERIFY(!shown(view.permissionButton(kind), &view));
            QVERIFY(!shown(view.allowedLabel(kind), &view));
        }
        QVERIFY(view.screenGranted());
        QVERIFY(view.continueButton()->isEnabled());
        QVERIFY(!shown(view.continueAnywayButton(), &view));
        QTest::mouseClick(view.continueButton(), Qt::LeftButton);
        QVERIFY(setup->settings.onboardingCompleted());
    }

    void aSmallWindowScrollsToContinue()
    {
        auto setup = setUp(u"camera=no"_s);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        view.resize(640, 360);
        QTRY_VERIFY(view.scrollArea()->verticalScrollBar()->maximum() > 0);
        // Nothing inside is squeezed below the height it needs, once the
        // layout has taken in the texts the desktop's answers brought.
        for (PermissionKind kind : Permissions::AllKinds) {
            QLabel *detail = view.detailLabel(kind);
            QTRY_VERIFY2(detail->height() >= detail->heightForWidth(detail->width()),
                         qPrintable(Permissions::title(kind)));
        }
        // Tab reaches the buttons, and the area follows the focus.
        view.continueAnywayButton()->setFocus(Qt::TabFocusReason);
        view.scrollArea()->ensureWidgetVisible(view.continueAnywayButton());
        QWidget *viewport = view.scrollArea()->viewport();
        const QRect inViewport(view.continueAnywayButton()->mapTo(viewport, QPoint(0, 0)),
                               view.continueAnywayButton()->size());
        QVERIFY(viewport->rect().contains(inViewport));
        QTest::mouseClick(view.continueAnywayButton(), Qt::LeftButton);
        QTRY_VERIFY(setup->settings.onboardingCompleted());
    }

    void deniedCameraOpensTheSettingsPageAndReadsAgain()
    {
        auto setup = setUp(u"camera=no;microphone=yes"_s);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QPushButton *open = view.permissionButton(PermissionKind::Camera);
        QTRY_VERIFY(shown(open, &view));
        QCOMPARE(open->text(), u"Open Settings"_s);

        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_COMPARE(entries->recorded(QStringLiteral("panel")), QStringList{u"camera"_s});
        // The user allows it in the desktop's settings; the walkthrough
        // notices without Tavlo being activated again.
        fillStore(setup->state, u"camera=yes;microphone=yes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.cameraGranted(), 10000);
        QVERIFY(shown(view.allowedLabel(PermissionKind::Camera), &view));
        QVERIFY(view.continueButton()->isEnabled());
        QVERIFY(!shown(view.continueAnywayButton(), &view));
        QCOMPARE(setup->state.prompts, 0);
    }

    void deniedWithoutASettingsPageOffersNoButton()
    {
        const QString page = entries->systemApplications() + QStringLiteral("/gnome-camera-panel.desktop");
        QVERIFY(QFile::rename(page, page + QStringLiteral(".away")));
        auto setup = setUp(u"camera=no"_s);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QTRY_VERIFY(!setup->permissions->canOpenPrivacySettings(QLatin1String(Permissions::CameraAnchor)));
        view.refresh();
        QVERIFY(!shown(view.permissionButton(PermissionKind::Camera), &view));
        QCOMPARE(view.detailLabel(PermissionKind::Camera)->text(), CameraOff);
        QVERIFY(shown(view.continueAnywayButton(), &view));
        QVERIFY(QFile::rename(page + QStringLiteral(".away"), page));
        QTRY_VERIFY(setup->permissions->canOpenPrivacySettings(QLatin1String(Permissions::CameraAnchor)));
    }

    void aRequestInFlightDisablesEveryButton()
    {
        auto setup = setUp(QString());
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QTest::mouseClick(view.permissionButton(PermissionKind::Camera), Qt::LeftButton);
        // The portal's answer comes through the event loop, not before.
        QVERIFY(view.isBusy());
        for (PermissionKind kind : Permissions::AllKinds)
            QVERIFY(!view.permissionButton(kind)->isEnabled());
        QVERIFY(!view.continueButton()->isEnabled());

        QTRY_VERIFY(!view.isBusy());
        QVERIFY(view.cameraGranted());
        QCOMPARE(setup->state.prompts, 1);
        QVERIFY(view.permissionButton(PermissionKind::Microphone)->isEnabled());

        // Asked once: the same button again would prompt nothing (it is gone).
        QVERIFY(!shown(view.permissionButton(PermissionKind::Camera), &view));
    }

    void decidedCameraIsNeverAskedAgain()
    {
        // Refused in the store, but the row says "Allow" for a moment (the
        // store changed after the last reading): the press re-reads only.
        auto setup = setUp(QString());
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        fillStore(setup->state, u"camera=no"_s);
        QTest::mouseClick(view.permissionButton(PermissionKind::Camera), Qt::LeftButton);
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(setup->state.prompts, 0);
        QCOMPARE(view.permissionButton(PermissionKind::Camera)->text(), u"Open Settings"_s);
    }

    // A permission store that takes its time: the walkthrough is drawn and
    // answers clicks meanwhile, shows the camera as not yet decided, and
    // a press on Allow waits for the store instead of asking the portal
    // about a camera already refused.
    void aSlowStoreIsShownWhenItAnswers()
    {
        auto setup = setUp(u"camera=no;microphone=yes"_s, {}, true, true, true);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QTRY_VERIFY(setup->state.heldCount() > 0);
        QCOMPARE(view.detailLabel(PermissionKind::Camera)->text(), NotAsked);
        QPushButton *allow = view.permissionButton(PermissionKind::Camera);
        QVERIFY(shown(allow, &view));
        QCOMPARE(allow->text(), u"Allow"_s);
        QVERIFY(!view.continueButton()->isEnabled());
        QTest::mouseClick(allow, Qt::LeftButton);
        QVERIFY(view.isBusy());
        QTest::qWait(200);
        QVERIFY(view.isBusy());
        QCOMPARE(setup->state.slowAnswersSent(), 0);

        letGo(setup->state);
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.detailLabel(PermissionKind::Camera)->text(), CameraOff);
        QCOMPARE(allow->text(), u"Open Settings"_s);
        QCOMPARE(view.detailLabel(PermissionKind::Microphone)->text(), HearYou);
        QVERIFY(view.micGranted());
        QVERIFY(shown(view.continueAnywayButton(), &view));
        QCOMPARE(setup->state.prompts, 0);
    }

    void continueAnywayShowsItsNoteThenCompletes()
    {
        auto setup = setUp(u"camera=no;microphone=yes"_s);
        QVERIFY(setup);
        OnboardingView &view = *setup->view;
        QVERIFY(!view.continueButton()->isEnabled());
        QTest::mouseClick(view.continueAnywayButton(), Qt::LeftButton);
        const QString note =
            u"Continuing with camera is off. You can fix this in your desktop's privacy settings."_s;
        QCOMPARE(view.statusNote(), note);
        QVERIFY(shown(view.findChild<QLabel *>(u"statusNote"_s), &view));
        QVERIFY(!view.continueAnywayButton()->isEnabled());
        QTRY_VERIFY(setup->settings.onboardingCompleted());
    }

    void browserPanelListsTheInstalledOnes()
    {
        {
            auto setup = setUp(QString(), oneMissingBrowser());
            QVERIFY(setup);
            QVERIFY(shown(setup->view->noBrowserLabel(), setup->view.get()));
            QCOMPARE(setup->view->noBrowserLabel()->text(),
                     u"No supported browser detected on this computer."_s);
            QVERIFY(setup->view->findChildren<BrowserRow *>().isEmpty());
        }
        // Installed before the test started (GIO reads the folders once).
        const QList<Browser> browsers{
            oneMissingBrowser().constFirst(),
            Browser{QStringLiteral("present"),
                    QStringLiteral("Present Browser"),
                    {QStringLiteral("tavlo-test-present.desktop")},
                    QUrl(QStringLiteral("https://store.example.test/present/tavlo")),
                    std::nullopt}};
        auto setup = setUp(QString(), browsers);
        QVERIFY(setup);
        const QList<BrowserRow *> rows = setup->view->findChildren<BrowserRow *>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst()->browser().name, u"Present Browser"_s);
        QVERIFY(rows.constFirst()->installButton());
        QVERIFY(!shown(setup->view->noBrowserLabel(), setup->view.get()));
    }

    void everyControlHasAName()
    {
        auto setup = setUp(QString());
        QVERIFY(setup);
        const QList<QWidget *> widgets = setup->view->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (qobject_cast<QPushButton *>(widget))
                QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        }
    }
};

int main(int argc, char **argv)
{
    // The fake portal owns its well-known names on a bus of this test's own.
    if (!qEnvironmentVariableIsSet(OwnBusVariable)) {
        qputenv(OwnBusVariable, "1");
        return Tavlo::Test::execOnOwnSessionBus(argc, argv);
    }
    // Desktop entries of the test's own, before anything asks GIO.
    DesktopEntries folders;
    entries = &folders;
    const QString program = folders.recordingProgram(QStringLiteral("panel"));
    DesktopEntries::writeEntry(folders.systemApplications(), QStringLiteral("gnome-camera-panel.desktop"),
                               QStringLiteral("Camera"), program + QStringLiteral(" camera"));
    DesktopEntries::writeEntry(folders.systemApplications(), QStringLiteral("gnome-microphone-panel.desktop"),
                               QStringLiteral("Microphone"), program + QStringLiteral(" microphone"));
    DesktopEntries::writeEntry(folders.systemApplications(), QStringLiteral("tavlo-test-present.desktop"),
                               QStringLiteral("Present Browser"), QStringLiteral("true"));
    folders.install();
    QApplication app(argc, argv);
    OnboardingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onboarding.moc"
