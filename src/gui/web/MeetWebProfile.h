#pragma once

class QWebEngineProfile;

namespace Tavlo {

// The one persistent web profile of the meeting views: cookies and site data
// survive restarts and are shared by every view Tavlo makes, so the user
// signs in to Meet once. Created on first use, released with the
// application object.
QWebEngineProfile &meetWebProfile();

// Applies the meeting views' configuration (the browser identity, media
// playback without a click, screen capture) to a profile.
void configureMeetWebProfile(QWebEngineProfile &profile, bool googleSignInAsFirefox);

} // namespace Tavlo
