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

// Makes the profile keep the answers given to its pages: from Qt 6.8 a
// profile on disk remembers them across launches, so a page that was
// allowed the camera and microphone finds them allowed at the next load and
// does not ask again (the page's permission state is "granted"). Answers for
// screen capture are never kept. Qt before 6.8 keeps no answers.
void keepPermissionAnswers(QWebEngineProfile &profile);

// Forgets every answer the profile keeps; the pages ask again.
void forgetPermissionAnswers(QWebEngineProfile &profile);

} // namespace Tavlo
