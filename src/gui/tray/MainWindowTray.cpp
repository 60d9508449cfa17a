/*
 * Builds the tray's services from the main window: its router, quit action and call controls, and
 * two lambdas that bring the window back and open pages in the browser. With a tray, closing the
 * last window stops quitting the application, and the first close request sends one desktop
 * notification; with none, null comes back and quitting on last close stays on.
 */
#include "gui/tray/MainWindowTray.h"

#include "core/app/AppInfo.h"
#include "gui/platform/BrowserOpener.h"
#include "gui/platform/DesktopNotifications.h"
#include "gui/reminders/WindowActivator.h"
#include "gui/tray/TrayMenu.h"
#include "gui/ui/BrowserFailureNotice.h"
#include "gui/ui/MainWindow.h"

#include <QApplication>
#include <QPointer>

namespace Tavlo::MainWindowTray {

TrayIcon *attach(MainWindow &window, DesktopNotifications *notifications, QObject *parent)
{
    // The lambdas outlive this call and may run after the window is gone; the guarded pointer then
    // reads null and the window is skipped.
    QPointer<MainWindow> main(&window);
    TrayServices services;
    services.router = &window.router();
    services.showMainWindow = [main] {
        // The window may have been closed to the tray: the activator only
        // raises windows that are on screen.
        if (main && !main->isVisible())
            main->show();
        WindowActivator::shared().activateApplication();
    };
    services.openInBrowser = [main](const QUrl &url) {
        BrowserOpener::shared().open(url, main.data(), [main, url](bool opened) {
            if (!opened && main)
                BrowserFailureNotice::show(main, url);
        });
        // The browser's outcome arrives later through the callback, so this returns true at once;
        // a failure shows the notice only while the window still exists.
        return true;
    };
    services.quit = window.quitAction();
    services.callControls = window.callControls();

    TrayIcon *tray = TrayIcon::createIfAvailable(std::move(services), parent);
    QApplication::setQuitOnLastWindowClosed(tray == nullptr);
    if (!tray)
        return nullptr;

    QPointer<DesktopNotifications> notifier(notifications);
    // Every copy of the lambda shares this one flag, so the notification goes out at most once per
    // tray; the tray as context ends the connection with it.
    auto told = std::make_shared<bool>(false);
    QObject::connect(&window, &MainWindow::closeRequested, tray, [notifier, told] {
        if (*told || !notifier)
            return;
        *told = true;
        DesktopNotifications::Notification note;
        note.summary = QString::fromUtf8(HiddenSummary);
        note.body = QString::fromUtf8(HiddenBody);
        note.iconName = AppInfo::appIdentifier();
        note.desktopEntry = AppInfo::appIdentifier();
        notifier->notify(note, 0);
    });
    return tray;
}

} // namespace Tavlo::MainWindowTray
