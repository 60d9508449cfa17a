#pragma once

#include <QString>

namespace Tavlo::Test {

// Asks a program's top-level window to close the way a window manager does
// when the user clicks its close button: an X11 WM_DELETE_WINDOW message to
// the mapped window of that process with that title. False when there is no
// X server or no such window. (Under Wayland only the compositor can ask.)
bool requestWindowClose(qint64 pid, const QString &title);

} // namespace Tavlo::Test
