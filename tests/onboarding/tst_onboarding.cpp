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
#include <QTest>

using namespace Tavlo;
using namespace Qt::StringLiterals;
using namespace Tavlo::Test;

namespace {

constexpr char OwnBusVariable[] = "TAVLO_ONBOARDING_OWN_BUS";
const QString AppId = QStringLiteral("app.tavlo.Tavlo");
DesktopEntries *entries = nullptr;

const QString NotAsked = QStringLiteral("Not asked yet \u2014 tap Allow.");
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

    std::unique_ptr<Setup> setUp(const QString &answers, const QList<Browser> &browsers = {})
    {
        auto setup = std::make_unique<Setup>();
        fillStore(setup->state, answers);
        setup->portal = startPortal(FakePortal::CameraOnly, setup->state, AppId);
        setup->store = startPermissionStore(setup->state);
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = setup->dirs.root() + QStringLiteral("/dev");
        QDir().mkpath(env.deviceFolder);
        env.sandboxAppId = AppId;
        env.session = DesktopPermissions::DisplaySession::Wayland;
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
        QTest::addColumn<QString>("cameraDetail");
        QTest::addColumn<QString>("micDetail");
        // Empty: the row shows "Allowed" instead of a button.
        QTest::addColumn<QString>("cameraButton");
        QTest::addColumn<QString>("micButton");
        QTest::addColumn<bool>("continueEnabled");
        // Empty: no "Continue anyway".
        QTest::addColumn<QString>("reason");

        QTest::newRow("every one undecided")
            << QString() << NotAsked << NotAsked << u"Allow"_s << u"Allow"_s << false << QString();
        QTest::newRow("camera and microphone granted") << u"camera=yes;microphone=yes"_s << SeeYou << HearYou
                                                       << QString() << QString() << true << QString();
        QTest::newRow("camera denied") << u"camera=no"_s << CameraOff << NotAsked << u"Open Settings"_s
                                       << u"Allow"_s << false << u"Camera is off"_s;
        QTest::newRow("camera granted, microphone denied")
            << u"camera=yes;microphone=no"_s << SeeYou << MicOff << QString() << u"Open Settings"_s << false
            << u"Microphone is off"_s;
        QTest::newRow("both denied: the camera is the reason")
            << u"camera=no;microphone=no"_s << CameraOff << MicOff << u"Open Settings"_s << u"Open Settings"_s
            << false << u"Camera is off"_s;
    }

    void rowsAndButtonsFollowThePermissions()
    {
        QFETCH(QString, answers);
        QFETCH(QString, cameraDetail);
        QFETCH(QString, micDetail);
        QFETCH(QString, cameraButton);
        QFETCH(QString, micButton);
        QFETCH(bool, continueEnabled);
        QFETCH(QString, reason);

        auto setup = setUp(answers);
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
            QCOMPARE(shown(button, &view), !row.button.isEmpty());
            QCOMPARE(shown(view.allowedLabel(row.kind), &view), row.button.isEmpty());
            if (!row.button.isEmpty()) {
                QCOMPARE(button->text(), row.button);
                QVERIFY(button->isEnabled());
            }
        }
        // Screen recording is not granted here; it never holds Continue back.
        QCOMPARE(view.permissionButton(PermissionKind::ScreenRecording)->text(), u"Ask"_s);
        QVERIFY(!view.screenGranted());

        QCOMPARE(view.continueButton()->isEnabled(), continueEnabled);
        QCOMPARE(shown(view.continueAnywayButton(), &view), !reason.isEmpty());
        QCOMPARE(view.continueAnywayReason().value_or(QString()), reason);

        // Return presses Continue, and only when it can be pressed.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(setup->settings.onboardingCompleted(), continueEnabled);
        // Nothing was asked on the way.
        QCOMPARE(setup->state.prompts, 0);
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
        QVERIFY(!view.isBusy());
        QCOMPARE(setup->state.prompts, 0);
        QCOMPARE(view.permissionButton(PermissionKind::Camera)->text(), u"Open Settings"_s);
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
