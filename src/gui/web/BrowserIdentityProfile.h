#pragma once

#include "core/web/BrowserIdentity.h"

class QWebEngineProfile;

namespace Tavlo {

// The identity of the Chromium inside the running Qt WebEngine.
const Web::BrowserIdentity &engineBrowserIdentity();

// Whether this Qt WebEngine sends client hints of its own and lets Tavlo set
// them (QWebEngineClientHints, Qt 6.8 and later).
bool engineHasClientHints();

// Gives a profile the engine's identity on every surface: the User-Agent
// header and navigator.userAgent, the client hints (through the engine's
// own where it has them, else a request interceptor and a script at the
// start of every document), and the desktop's languages in Accept-Language
// and navigator.languages. With `googleAccountsAsFirefox`, Google's account
// pages get the Firefox identity instead. Calling it again replaces what an
// earlier call set up.
void applyBrowserIdentity(QWebEngineProfile &profile, bool googleAccountsAsFirefox);

} // namespace Tavlo
