#pragma once

#include <QString>
#include <QUrl>

namespace Tavlo::Web::MediaAnswers {

// The web engine keeps the camera and microphone answers Tavlo gives the
// meeting page only until Tavlo ends, so Meet would ask for both at every
// first join after a start. Tavlo keeps its own record of what the meeting
// host was allowed (SettingsStore) and, from it, answers the page's
// navigator.permissions.query for the two (docs/qt-versions.md).

// The origin whose answers are recorded: the meeting host over https.
QString meetingOrigin();

// Whether a permission request's origin is the meeting host's.
bool isMeetingOrigin(const QUrl &origin);

// Run at document creation in the page's own world, in every frame: in
// documents of the meeting origin, navigator.permissions.query answers
// "granted" for each of the camera and the microphone that the record
// allows, on the engine's own PermissionStatus object; every other query,
// and every other origin, gets the engine's answer.
QString queryScript(bool cameraAllowed, bool microphoneAllowed);

} // namespace Tavlo::Web::MediaAnswers
