#pragma once

class QWebEngineProfile;

namespace Tavlo {

class SettingsStore;

// The one persistent web profile of the meeting views: cookies and site data
// survive restarts and are shared by every view Tavlo makes, so the user
// signs in to Meet once. Created on first use, released with the
// application object.
QWebEngineProfile &meetWebProfile();

// Applies the meeting views' configuration (the browser identity, media
// playback without a click, screen capture) to a profile.
void configureMeetWebProfile(QWebEngineProfile &profile, bool googleSignInAsFirefox);

// Makes the profile's pages of the meeting host find the camera and
// microphone answers recorded in the settings (navigator.permissions.query
// says "granted" for each one allowed), following the record as it changes:
// a page loaded after a change finds the new record.
void answerMediaQueriesFromRecord(QWebEngineProfile &profile, SettingsStore &settings);

} // namespace Tavlo
