// Draws the welcome walkthrough in the main window (a fresh settings file,
// the desktop's own permission answers and browsers) and the tray popup,
// and saves screenshots of both: docs/onboarding.png and docs/tray-popup.png
// come from here (scripts/screenshots.sh runs it on a virtual X server).
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "gui/tray/TrayMenu.h"
#include "gui/ui/MainWindow.h"
#include "support/TempUserDirs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace Tavlo;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <walkthrough.png> <tray-popup.png>\n", argv[0]);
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
    return popup.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
