#pragma once

#include <QUrl>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

namespace Tavlo {

// A permission a page asks for, as far as Tavlo's answers tell them apart.
struct PagePermissionRequest
{
    QUrl origin;
    // Camera, microphone or screen.
    bool mediaCapture = false;
    // Which devices a camera or microphone request is for (both for a
    // request of the two at once; neither for a screen).
    bool camera = false;
    bool microphone = false;
};

// Answers every permission request of the page at once: granted when
// decide() says so, refused otherwise, so that no request is left hanging.
// granted(), if given, is told of each request once it has been granted.
// Qt 6.8 replaced the page's feature permissions by QWebEnginePermission;
// this file is the one place that knows both.
void answerPermissionRequests(QWebEnginePage &page, std::function<bool(const PagePermissionRequest &)> decide,
                              std::function<void(const PagePermissionRequest &)> granted = {});

// Makes the profile keep the answers given to its pages where the engine
// can keep them: from Qt 6.8 a profile on disk remembers the persistent
// kinds (notifications, location and the like) across launches. Camera,
// microphone and screen capture are not among them: Qt 6.8 keeps those for
// the page that asked, for the rest of its life (its next loads find them
// "granted"), and Qt 6.4 keeps camera and microphone for every page of the
// profile until the process ends (docs/qt-versions.md).
void keepPermissionAnswers(QWebEngineProfile &profile);

// Forgets every answer the profile keeps on disk or in memory through
// Qt 6.8's permission store. The camera and microphone answers that the
// engine keeps for a page (Qt 6.8) or for the run (Qt 6.4) are out of its
// reach; Tavlo's own record of them is in SettingsStore.
void forgetPermissionAnswers(QWebEngineProfile &profile);

} // namespace Tavlo
