#pragma once

#include <QUrl>
#include <QtGlobal>

#include <functional>

class QWebEnginePage;

namespace Tavlo {

// Where the engine offers the screens and windows a page may capture (Qt
// WebEngine 6.7 and later), the user picks one in a small dialog of Tavlo's
// own; "Cancel" refuses the capture and the page is told it was not
// allowed. Older engines capture the whole primary screen without asking,
// and so does this function's absence of work there.
//
// The engine asks for the source before it asks for the permission, so a
// page whose address may not capture (mayCapture false for the page's URL)
// is refused at once rather than shown a choice that is then denied.
//
// The dialog belongs to the page: it goes away, refusing, when the page
// does (see ScreenSharePicker::closeFor).
void offerScreenSharePicker(QWebEnginePage &page, std::function<bool(const QUrl &)> mayCapture);

// True where offerScreenSharePicker() shows a dialog.
constexpr bool hasScreenSharePicker()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 7, 0);
}

namespace ScreenSharePicker {

// The object names tests and the accessibility tree find the dialog and its
// parts by.
inline constexpr char DialogName[] = "screenSharePicker";
inline constexpr char ScreensName[] = "screenSharePickerScreens";
inline constexpr char WindowsName[] = "screenSharePickerWindows";

// Closes a dialog still open for the page, refusing its request. Called by
// the page before it is torn down, while the engine can still be answered.
void closeFor(QWebEnginePage &page);

} // namespace ScreenSharePicker

} // namespace Tavlo
