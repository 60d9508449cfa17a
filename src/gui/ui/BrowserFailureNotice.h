#pragma once

#include <QUrl>

class QWidget;

namespace Tavlo {

// Tells the user that no browser could be opened for a page, and offers the
// page's address to copy, so that they can open it some other way.
namespace BrowserFailureNotice {

// A message over parent that does not block the window; one at a time.
void show(QWidget *parent, const QUrl &url);

} // namespace BrowserFailureNotice

} // namespace Tavlo
