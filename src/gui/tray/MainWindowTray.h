#pragma once

class QObject;

namespace Tavlo {

class DesktopNotifications;
class MainWindow;
class TrayIcon;

namespace MainWindowTray {

// Puts Tavlo in the desktop's tray, working on the window's router. With a
// tray, closing the window only hides it (reminders go on; the first time a
// desktop notification says so) and Quit ends Tavlo; without one (null
// returned), closing the window quits as before. notifications may be null.
TrayIcon *attach(MainWindow &window, DesktopNotifications *notifications, QObject *parent);

// Title and text of the notification shown the first time the window is
// closed to the tray.
inline constexpr char HiddenSummary[] = "Tavlo is still running";
inline constexpr char HiddenBody[] =
    "Tavlo keeps reminding you of meetings from the tray. Choose \u201cQuit Tavlo\u201d there to end it.";

} // namespace MainWindowTray
} // namespace Tavlo
