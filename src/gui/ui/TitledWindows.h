#pragma once

#include <Qt>

class QWidget;

namespace Tavlo {

// Whether a top-level window of these flags has a title bar. Tavlo's titled
// windows (the main window, the settings window, dialogs) are the ones that
// stay on top during a call, come forward on activation and host page
// dialogs; frameless windows, tool windows, popups and the like never do.
bool hasTitleBar(Qt::WindowFlags flags);

// A visible top-level window with a title bar.
bool isVisibleTitledWindow(const QWidget *widget);

} // namespace Tavlo
