#pragma once

#include <QString>

namespace Tavlo::Web {

// Chromium carries a built-in component extension for Google's meeting
// pages (its "hangout services": WebRTC logs, CPU figures, audio outputs),
// and Qt WebEngine ships it. Meet messages it with chrome.runtime whenever
// chrome.runtime is there, which on Google's pages it is only because of
// that extension. docs/qt-versions.md says what each engine does with the
// messages and why Tavlo takes chrome.runtime out of those pages.
inline constexpr char ComponentExtensionId[] = "nkeimhogjdpnpccoofpliimaahmaaome";

// Run at document creation in the page's own world, in every frame: takes
// chrome.runtime out of the page, so that the page finds what it finds in
// a browser without the extension. Pages without chrome.runtime are left
// as they are.
const QString &componentExtensionBlockScript();

} // namespace Tavlo::Web
