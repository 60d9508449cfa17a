// Draws the welcome walkthrough in the main window (a fresh settings file,
// the desktop's own permission answers and browsers) and the tray popup,
// and saves screenshots of both: docs/onboarding.png and docs/tray-popup.png
// come from here (scripts/screenshots.sh runs it on a virtual X server).
// With a third file name, it also draws the walkthrough of a machine
// without camera and microphone in a first window on the screen it runs on
// (docs/onboarding-no-devices.png comes from a 1280 x 800 screen), and the
// same scrolled to its end when it does not fit (the name with "-end"
// before ".png").
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "gui/tray/TrayMenu.h"
#include "gui/ui/MainWindow.h"
#include "support/TempUserDirs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace Tavlo;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <walkthrough.png> <tray-popup.png> [<no-devices.png>]\n", argv[0]);
        return 2;
    }
    Test::TempUserDirs dirs;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavlo/tavlo.svg")));
    KeyValueStore defaults(dirs.settingsFile());
    SettingsStore settings(defaults);
    MeetRouter router(defaults);

    ContentView::Services services;
    services.router = &router;
    services.settings = &settings;
    MainWindow window(services);
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;

    TrayServices tray;
    tray.router = &router;
    tray.showMainWindow = [] {
    };
    tray.openInBrowser = [](const QUrl &) {
        return true;
    };
    tray.quit = window.quitAction();
    TrayActions actions(tray);
    TrayPopup popup(actions);
    popup.popUpNear(QRect(900, 0, 24, 24));
    if (!QTest::qWaitForWindowExposed(&popup))
        return 1;
    QTest::qWait(300);
    popup.joinField()->setText(QStringLiteral("abc-defg-hij"));
    QTest::qWait(100);
    if (!popup.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;
    popup.hide();
    window.hide();
    if (argc < 4)
        return 0;

    // A machine without devices: an empty device folder, no sandbox.
    Test::TempUserDirs bare;
    KeyValueStore bareDefaults(bare.settingsFile());
    SettingsStore bareSettings(bareDefaults);
    MeetRouter bareRouter(bareDefaults);
    MediaPermissionServiceLinux::Environment env = MediaPermissionServiceLinux::Environment::detect();
    env.deviceFolder = bare.root() + QStringLiteral("/dev");
    env.sandboxAppId.clear();
    QDir().mkpath(env.deviceFolder);
    MediaPermissionServiceLinux permissions(env, bareDefaults, DesktopApps::shared());
    ContentView::Services bareServices;
    bareServices.router = &bareRouter;
    bareServices.settings = &bareSettings;
    MainWindow first(bareServices, OnboardingView::Services{&bareSettings, &permissions, &DesktopApps::shared(),
                                                            BrowserInstall::all()});
    first.show();
    if (!QTest::qWaitForWindowExposed(&first))
        return 1;
    QTest::qWait(500);
    const QString top = QString::fromLocal8Bit(argv[3]);
    // The whole screen, so that what is off it shows too.
    QScreen *screen = first.screen();
    auto shoot = [&](const QString &file) {
        return screen->grabWindow(0).save(file);
    };
    if (!shoot(top))
        return 1;
    QScrollBar *scroll = first.onboarding()->scrollArea()->verticalScrollBar();
    if (scroll->maximum() == 0)
        return 0;
    scroll->setValue(scroll->maximum());
    QTest::qWait(300);
    return shoot(QString(top).replace(QStringLiteral(".png"), QStringLiteral("-end.png"))) ? 0 : 1;
}
