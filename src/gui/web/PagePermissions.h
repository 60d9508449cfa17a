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
};

// Answers every permission request of the page at once: granted when
// decide() says so, refused otherwise, so that no request is left hanging.
// Qt 6.8 replaced the page's feature permissions by QWebEnginePermission;
// this file is the one place that knows both.
void answerPermissionRequests(QWebEnginePage &page,
                              std::function<bool(const PagePermissionRequest &)> decide);

// Makes the profile ask the page again on every request. From Qt 6.8 a
// profile on disk otherwise remembers some answers across launches, and a
// remembered answer would outlive a change of Tavlo's decisions.
void askPermissionsEveryTime(QWebEngineProfile &profile);

} // namespace Tavlo
